"""Board functions through the built plug-in against simulated boards that misbehave: each fault
of the simulator over TCP and over one serial port, and a few parameters no function expects.
Every call comes back within the protocol's own waits, with "?" and a stored code or with the
board's real value; a later call gets its own reply, not the rest of an earlier one; the test
host stays alive and holds no host object."""

import unittest

from harness import INVALID, NOT_CONNECTED, OK, WP, BoardSim, ComPort, PluginTestCase, addr

INPUT7 = ("inputState", "7")
EEPROM2 = ("eeprom", "text", "4", "2")
LCD_ON = ("lcdEnabled", "1")

# A TCP exchange: at most three receives of 2 s each, a reconnect and two 100 ms waits.
TCP_BOUND_S = 6.8
# A serial exchange: 73 polls 100 ms apart and the resend's wait.
SERIAL_BOUND_S = 7.8


class HostileBoards(PluginTestCase):
    def call(self, name, *params):
        result, _, seconds = self.host.call(name, *params)
        return result, seconds

    def prepare(self, sim):
        sim.clear_faults()
        sim.set("digital.7", 1)
        sim.set("eeprom.4", "6869")
        sim.set("lcd_enabled", 0)

    def check(self, sim, link, cases, bound):
        """cases: (fault, (function, params), outcomes); the params of a call follow its board,
        except for Zentilo_Set, whose board comes after the value. outcomes lists the (result,
        stored error) pairs that may come, more than one where the timing of the line decides
        between them. After each case the board's next replies are taken, each for its own call."""
        for fault, (function, params), outcomes in cases:
            with self.subTest(fault=fault, function=function):
                self.prepare(sim)
                sim.fault(**fault)
                args = params if function == "Zentilo_Set" else (link,) + tuple(params)
                result, seconds = self.call(function, *args)
                self.assertIn((result, self.stored()), outcomes)
                self.assertLess(seconds, bound)
                sim.clear_faults()
                self.assertEqual(self.call("Zentilo_Read", link, *INPUT7)[0], "1")
                self.assertEqual(self.call("Zentilo_Read", link, *EEPROM2)[0], "hi")

    def test_tcp_board(self):
        sim = BoardSim(tcp=addr(6))
        link = sim.address
        read = ("Zentilo_Read", INPUT7)
        eeprom = ("Zentilo_Read", EEPROM2)
        fine = [("1", OK)]
        cases = [
            # A wrong first reply is sent for once more, and the second decides.
            (dict(fault="garbage", hex="ff" * 600), read, fine),
            (dict(fault="wrong_header"), read, fine),
            (dict(fault="error_e_bare"), read, fine),
            (dict(fault="error_e", count=2), read, [("?", INVALID)]),
            (dict(fault="partial", bytes=3), read, [("?", INVALID)]),
            (dict(fault="split", at=1), read, fine + [("?", INVALID)]),
            (dict(fault="split", at=3, delay_ms=50), read, fine),  # whole before the first receive
            (dict(fault="split", at=3, delay_ms=400), read, [("?", INVALID)]),
            (dict(fault="late", delay_ms=600), read, fine),
            (dict(fault="count_over", kind=2, code=3), eeprom, [("?", INVALID)]),
            (dict(fault="count_over", kind=2, code=3, bytes=0xFFFF), eeprom, [("?", INVALID)]),
            # More than one receive takes: read as far as it goes, the rest never taken for the
            # next reply.
            (dict(fault="oversize", bytes=600), read, fine),
            (dict(fault="oversize", bytes=600, kind=2, code=3), eeprom, [("hi", OK)]),
            (dict(fault="bad_echo", kind=5), ("Zentilo_Set", LCD_ON + (link,)), [("?", INVALID)]),
            # Closed: nothing within the receive bound, reconnect and resend.
            (dict(fault="close"), read, fine),
            (dict(fault="reset"), read, fine + [("?", ("-1", "Lost connection with Zentilo.")), ("?", INVALID)]),
            (dict(fault="silent", count=-1, kind=2, code=1), read, [("?", INVALID)]),
        ]
        try:
            self.assertEqual(self.call("Zentilo_Connect", link)[0], "0")
            self.check(sim, link, cases, TCP_BOUND_S)
            # An EEPROM read whose reply alone is longer than one receive.
            self.assertEqual(self.call("Zentilo_Read", link, "eeprom", "text", "0", "300")[0], "?")
            self.assertEqual(self.stored(), INVALID)
            self.assertEqual(self.call("Zentilo_Read", link, *INPUT7)[0], "1")
            self.assertEqual(self.call("Zentilo_Disconnect", link)[0], "0")
        finally:
            sim.close()

    def test_serial_board(self):
        read = ("Zentilo_Read", INPUT7)
        with ComPort(26) as port:
            sim, link = port.sim, port.name
            cases = [
                (dict(fault="error_e"), read, [("?", INVALID)]),
                (dict(fault="error_e_bare"), read, [("?", ("-8", "Serial port couldn't be opened"))]),
                (dict(fault="partial", bytes=3), read, [("?", ("-23", "Error code has no Error Message"))]),
                (dict(fault="split", at=2, delay_ms=300), read, [("?", ("-23", "Error code has no Error Message"))]),
                (dict(fault="late", delay_ms=300), read, [("1", OK)]),
                # An EEPROM reply is whole only once its count's bytes are in.
                (dict(fault="count_over", kind=2, code=3), ("Zentilo_Read", EEPROM2),
                 [("?", ("-23", "Error code has no Error Message"))]),
                (dict(fault="oversize", bytes=600), read, [("1", OK)]),
                (dict(fault="bad_echo", kind=5), ("Zentilo_Set", LCD_ON + (link,)), [("?", INVALID)]),
                # Ignored until the resend after 22 polls, which is answered.
                (dict(fault="garbage", hex="02" * 40 + "0d0a"), read, [("1", OK)]),
            ]
            self.assertEqual(self.call("Zentilo_Connect", link)[0], "0")
            self.check(sim, link, cases, SERIAL_BOUND_S)
            self.assertEqual(self.call("Zentilo_Disconnect", link)[0], "0")

    def test_parameters_no_function_expects(self):
        sim = BoardSim(tcp=addr(6))
        link = sim.address
        cases = [
            ("Zentilo_Connect", ("\u4e2d\u6587",), "?", ("-8", "Serial port couldn't be opened")),
            ("Zentilo_Read", ("\U0001F600", "inputState", "7"), "?", NOT_CONNECTED),
            ("Zentilo_Read", (link, "inputState", "7\u00e9"), "1", OK),
            ("Zentilo_Read", (link, "eeprom", "text", "4", "99999999999999999999"), "?",
             ("-50", "address and size has to be number")),
            ("Zentilo_Read", (link, "eeprom", "number", "-1", "1"), "?",
             ("-50", "address has to be number between 0 and 700")),
            ("Zentilo_Write", (link, "outputState", "7", " 1"), "?", WP),
            ("Zentilo_Write", (link, "tone", "8", "1e999", "1"), "?", WP),
            ("Zentilo_Write", (link, "spi", "10", ";" * 3000), "?", WP),
            ("Zentilo_Get", ("\u0131nlineDocumentation",), "?", ("-50", "Selector not recognized")),
            ("Zentilo_Set", ("stepperVelocity", "-70000x", link), "?",
             ("-24", "You have to enable stepper to get access to this value")),
            ("Zentilo_SetScriptEvent", (link, "onInputChange", "S", "7", "1e400"), "?", WP),
            ("Zentilo_Disconnect", (" " * 3000,), "?", NOT_CONNECTED),
        ]
        try:
            self.prepare(sim)
            self.assertEqual(self.call("Zentilo_Connect", link)[0], "0")
            for function, params, result, stored in cases:
                with self.subTest(function=function, params=[p[:12] for p in params]):
                    self.assertEqual(self.call(function, *params)[0], result)
                    self.assertEqual(self.stored(), stored)
            self.assertEqual(self.call("Zentilo_Disconnect", link)[0], "0")
        finally:
            sim.close()


if __name__ == "__main__":
    unittest.main()
