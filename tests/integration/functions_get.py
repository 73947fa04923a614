"""Zentilo_Get through the built plug-in: every selector against a simulated TCP board, with the
result, the stored last error and the exact bytes the board received; "availableBoards" against
pty pairs linked as COM ports."""

import os
import unittest

from harness import INVALID, NOT_CONNECTED, OK, PROBE, BoardSim, ComPort, PluginTestCase, addr, prefix

STEPPER_OFF = ("-24", "You have to enable stepper to get access to this value")
NOT_IMPLEMENTED = ("-4", "Not Implemented")
UNPARSABLE = ("-22", "Could not parse response from Zentilo")


def query(code):
    return "04%02x0d0a00" % code


def shown(text):
    """A result as the test host prints it."""
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def board_info(modes):
    names = ["pin %d" % i for i in range(14)] + ["pin a%d" % i for i in range(6)]
    return "".join("%s: %s\r" % (n, m) for n, m in zip(names, modes))


class Get(PluginTestCase):
    def setUp(self):
        self.boards = []

    def tearDown(self):
        super().tearDown()
        for board in self.boards:
            board.close()

    def board(self, n, **state):
        sim = BoardSim(tcp=addr(n))
        self.boards.append(sim)
        for key, value in state.items():
            sim.set(key, value)
        self.assertEqual(self.call("Zentilo_Connect", sim.address)[0], "0")
        return sim

    def check(self, sim, rows):
        """Rows of Zentilo_Get calls, each result as the board gives it."""
        self.check_rows(sim, "Zentilo_Get", [(p, sent, shown(r), e) for p, sent, r, e in rows])

    def test_every_selector(self):
        b = self.board(2, lan_type=2, wifi_ssid="ZentiloNet", stepper_speed=1000, stepper_acceleration=300,
                       stepper_max_speed=40000, firmware_version=[1, 0, -1, -128])
        b.set("pin_modes.A5", 4)
        a = b.address
        self.check(b, [
            (("firmwareVersion",), [query(1)], "1.0.-1.-128", OK),
            (("FIRMWAREversion", a), [query(1)], "1.0.-1.-128", OK),
            (("lanType", "-1"), [query(2)], "ethernet", OK),
            (("ethernet",), [query(3)], "192.168.0.177", OK),
            (("ethernetMAC",), [query(14)], "DE:AD:BE:EF:FE:ED", OK),
            (("boardInfo",), [query(5)], board_info(["none"] * 19 + ["analogInput"]), OK),
            (("lcdSetting",), [query(6)], "RS=12;E=11;D4=5;D5=4;D6=3;D7=2", OK),
            (("lcdEnabled",), [query(7)], "0", OK),
            (("stepperSetting",), [query(8)], "IN1=8;IN2=9;IN3=10;IN4=11", OK),
            (("stepperEnabled",), [query(9)], "0", OK),
            (("pinSetting", a, "13"), ["040a0d0d0a00"], "none", OK),
            (("pinSetting", "-1", "A5"), ["040a130d0a00"], "analogInput", OK),
            (("pinsetting", a, "a0"), ["040a0e0d0a00"], "none", OK),
            # the stepper is off: only its enabled query goes out
            (("stepperSpeed",), [query(9)], "?", STEPPER_OFF),
            (("stepperAcceleration", a), [query(9)], "?", STEPPER_OFF),
            (("stepperMaxSpeed", "-1"), [query(9)], "?", STEPPER_OFF),
            (("stepperMode",), [query(18)], "step", OK),
            (("wifi",), [query(19)], "ZentiloNet", OK),
            (("connectedDevices",), [], a, OK),
            # no query of their own: FF, which the board echoes
            (("ethernetSubnetMask",), [query(0xFF)], "?", NOT_IMPLEMENTED),
            (("wifiSettings",), [query(0xFF)], "?", NOT_IMPLEMENTED),
            (("wifiSSID",), [query(0xFF)], "?", NOT_IMPLEMENTED),
            (("wifiPassword",), [query(0xFF)], "?", NOT_IMPLEMENTED),
        ])
        self.assertEqual(self.stored(), NOT_IMPLEMENTED, "reading the last error leaves it")

        b.set("stepper_enabled", 1)
        self.check(b, [
            (("stepperEnabled",), [query(9)], "1", OK),
            (("stepperSpeed",), [query(9), query(15)], "1000", OK),
            (("stepperAcceleration",), [query(9), query(16)], "300", OK),
            (("stepperMaxSpeed",), [query(9), query(17)], "40000", OK),
        ])

        # A board that answers E to what it does not know: the TCP exchange sends again once.
        b.set("unknown_reply", "error")
        self.check(b, [(("wifiPassword", a), [query(0xFF)] * 2, "?", INVALID)])

    def test_parameters_and_lookups_fail_before_anything_is_sent(self):
        self.assertEqual(self.call("Zentilo_Get", "firmwareVersion")[0], "?")
        self.assertEqual(self.stored(), NOT_CONNECTED)
        self.assertEqual(self.call("Zentilo_Get", "connectedDevices")[0], "")
        b = self.board(2)
        a = b.address
        self.check(b, [
            (("bogus", a, "1", "2"), [], "?", ("-50", "Selector not recognized")),
            (("firmwareVersionX",), [], "?", ("-50", "Selector not recognized")),
            (("boardInfo", addr(9), "x"), [], "?", ("-50", "Invalid parameters count")),
            (("stepperSpeed", a, "1"), [], "?", ("-50", "Invalid parameters count")),
            (("pinSetting", a), [], "?", ("-50", "Invalid parameters count")),
            (("firmwareVersion", addr(3)), [], "?", NOT_CONNECTED),
            (("pinSetting", addr(3), "99"), [], "?", NOT_CONNECTED),
            (("pinSetting", a, "20"), [], "?", ("-50", "Invalid pin number")),
            (("lastError", "a", "b", "c"), [], "-50", ("-50", "Invalid pin number")),
            (("connectedDevices", "x", "y", "z"), [], a, OK),
        ])

    def test_replies_the_board_gets_wrong(self):
        b = self.board(2, lan_type=5, stepper_mode=3)
        b.set("pin_modes.13", 0)
        self.check(b, [
            (("pinSetting", b.address, "13"), ["040a0d0d0a00"], "?", ("-22", "unknown")),
            (("lanType",), [query(2)], "?", UNPARSABLE),
            (("stepperMode",), [query(18)], "?", INVALID),
        ])
        rows = [
            # too short for the four version bytes: never decoded from what did not arrive
            (dict(fault="partial", bytes=4), ("firmwareVersion",), "?", INVALID),
            (dict(fault="partial", bytes=3), ("pinSetting", "-1", "13"), "?", INVALID),
            # a text without its 00 ends with the last byte received
            (dict(fault="garbage", hex="0413616263"), ("wifi",), "abc", OK),
            (dict(fault="garbage", hex="04136162630d0a"), ("wifi",), "abc\r\n", OK),
        ]
        for fault, params, result, stored in rows:
            with self.subTest(fault=fault, params=params):
                b.fault(**fault)
                self.assertEqual(self.call("Zentilo_Get", *params)[0], shown(result))
                self.assertEqual(self.stored(), stored)

    def test_connected_devices_in_connect_order_and_the_first_link(self):
        first = self.board(3, firmware_version=[3, 0, 0, 0])
        second = self.board(2, firmware_version=[2, 0, 0, 0])
        self.assertEqual(self.call("Zentilo_Get", "connectedDevices")[0], shown(first.address + "\r" + second.address))
        self.assertEqual(self.call("Zentilo_Get", "firmwareVersion")[0], "3.0.0.0")
        self.assertEqual(self.call("Zentilo_Get", "firmwareVersion", second.address)[0], "2.0.0.0")
        self.assertEqual(self.call("Zentilo_Disconnect", first.address)[0], "0")
        self.assertEqual(self.call("Zentilo_Get", "firmwareVersion", "-1")[0], "2.0.0.0")
        self.assertEqual((first.log(), second.log()), ([query(1)], [query(1), query(1)]))

    def test_available_boards_probes_com1_to_com9(self):
        links = [os.path.join(prefix(), "dosdevices", "com%d" % n) for n in range(1, 10)]
        self.assertEqual([p for p in links if os.path.lexists(p)], [], "COM1 to COM9 must be free")
        result, _, seconds = self.call("Zentilo_Get", "availableBoards", "x")
        self.assertEqual((result, self.stored()), ("", OK))
        self.assertLess(seconds, 1.0)

        with ComPort(2) as answering, ComPort(4) as silent, ComPort(7) as also, ComPort(10) as beyond:
            silent.sim.fault("silent", count=-1)
            result, printed, seconds = self.call("Zentilo_Get", "availableBoards")
            self.assertEqual((result, printed), (shown("COM2\rCOM7"), ""))
            self.assertEqual(self.stored(), OK)
            for port in (answering, also):
                self.assertEqual(port.sim.log(), [PROBE, query(1)], port.name)
            self.assertEqual(silent.sim.log(), [PROBE, query(1), query(1)], "sent once and resent once")
            self.assertEqual(beyond.sim.log(), [])
            # Per port 2 s settle and 100 ms after the probe; the silent one a whole exchange more.
            self.assertGreaterEqual(seconds, 3 * 2.1 + 7.4)
            self.assertLess(seconds, 3 * 2.1 + 7.4 + 2.0)
            self.assertEqual(self.call("Zentilo_Get", "connectedDevices")[0], "")


if __name__ == "__main__":
    unittest.main()
