"""Zentilo_Write and Zentilo_SetScriptEvent through the built plug-in, against simulated boards:
results, stored errors, the exact bytes each board received, and the scripts that idle messages
start."""

import unittest

from harness import INVALID, LCD_QUERY, OK, STEPPER_QUERY, WP, BoardSim, ComPort, PluginTestCase, addr

DIGITS = "0123456789" * 6
WRONG = ("?",) + WP


class WriteAndEvents(PluginTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.send("evaluate", "Get ( FileName)", "Demo")
        cls.board = BoardSim(tcp=addr(2))
        cls.id = cls.board.address

    @classmethod
    def tearDownClass(cls):
        cls.board.close()
        super().tearDownClass()

    def setUp(self):
        self.assertEqual(self.result("Zentilo_Connect", self.id), "0")
        self.board.clear_faults()
        self.board.set("lcd_enabled", 0)
        self.board.set("stepper_enabled", 0)
        self.board.clear_log()
        self.host.send("clearlog")

    def tearDown(self):
        super().tearDown()
        self.assertEqual(self.result("Zentilo_SetScriptEvent", "all", "", ""), "0")
        self.assertEqual(self.host.send("live")[0], "live 0", "host objects left alive")

    def check_write(self, params, result, code, message, sent):
        with self.subTest(params=params[:4]):
            self.board.clear_log()
            self.assertEqual(self.result("Zentilo_Write", *params), result)
            self.assertEqual(self.stored(), (code, message))
            self.assertEqual(self.board.log(), sent)

    def scripts(self):
        """The scripts started since the last look, as the host's callback saw them."""
        lines = self.host.lines("log")
        self.host.send("clearlog")
        return [line[len("log script "):] for line in lines if line.startswith("log script ")]

    def idle(self, level="0"):
        """One idle message: the requests the board received and the scripts started."""
        self.board.clear_log()
        self.host.send("idle", level)
        return self.board.log(), self.scripts()

    def test_every_value_id_sends_its_request(self):
        self.board.set("lcd_enabled", 1)
        self.board.set("stepper_enabled", 1)
        first_window = "030500640037" + DIGITS[:55].encode().hex() + "0d0a"
        cases = [
            ((self.id, "OUTPUTSTATE", "13", "1"), ["03010d010d0a"]),
            (("-1", "outputState", "2", "0"), ["030102000d0a"]),
            ((self.id, "analogWrite", "9", "12abc"), ["0302090c0d0a"]),
            ((self.id, "motorPosition", "Servo", "90", "9"), ["03030100" "5a090d0a"]),
            ((self.id, "motorPosition", "stepper", "-1"), [STEPPER_QUERY, "030302ffff0d0a"]),
            ((self.id, "motorPosition", "stepper", "3338"), [STEPPER_QUERY, "0303020d0a0d0a"]),
            ((self.id, "displayString", "1", "Hi"), [LCD_QUERY, "03040148690" "00d0a"]),
            ((self.id, "eeprom", "text", "10", "5", "Hello World"), ["0305000a000548656c6c6f0d0a"]),
            ((self.id, "eeprom", "text", "100", "60", DIGITS), [first_window, "0305009b00053536373839" "0d0a"]),
            ((self.id, "eeprom", "number", "0", "2", "1000", "-2"), ["03050000000403e8fffe0d0a"]),
            ((self.id, "iic", "x", "13", "1", "10"), ["03060d0a0d0a"]),
            ((self.id, "iic", "x", "32", "2", "1", "255"), ["03062001ff0d0a"]),
            ((self.id, "spi", "10", "0x1F;17;010"), ["03070a1f11080d0a"]),
            ((self.id, "spi", "5", "13;10"), ["0307050d0a0d0a"]),
            ((self.id, "tone", "13", "3338", "0.1"), ["03090d0d0a00640d0a"]),
            ((self.id, "tone", "8", "440,5", "0,25"), ["03090801b800fa0d0a"]),
        ]
        for params, sent in cases:
            self.check_write(params, "0", *OK, sent)
        state = self.board.state()
        self.assertEqual(state["digital"][13], 1)
        self.assertEqual(state["lcd_lines"][0], "Hi")
        self.assertEqual(bytes.fromhex(state["eeprom"])[100:160], DIGITS.encode(), "each window at its address")
        self.assertEqual(state["tone"], {"pin": 8, "frequency": 440, "ms": 250})

    def test_refusals_and_pre_checks(self):
        cases = [
            ((self.id, "outputState"), WRONG, []),
            ((self.id, "steppercontinuously", "1"), WRONG, []),
            (("", "outputState", "13", "1"), ("?", "-50", "connectionID cannot be empty string"), []),
            ((addr(3), "outputState", "13", "1"), ("?", "-50", "Device is not connected"), []),
            ((self.id, "tone", "8", "1e300", "0,25"), WRONG, []),
            ((self.id, "motorPosition", "STEPPER", "-1"),
             ("?", "-24", "You have to enable stepper to get access to this value"), [STEPPER_QUERY]),
            ((self.id, "displayString", "1", "Hi"),
             ("?", "-26", "You have to enable LCD to get access to this value"), [LCD_QUERY]),
        ]
        for params, (result, code, message), sent in cases:
            self.check_write(params, result, code, message, sent)

        self.board.set("lcd_enabled", 1)
        self.check_write((self.id, "displayString", "3", "Hi"), *WRONG, [LCD_QUERY])
        self.check_write((self.id, "displayString", "1", "x" * 2042), "?", "-50", "Display text longer than 2041 bytes",
                         [LCD_QUERY])
        # The board answers the display request for another line.
        self.board.fault("bad_echo", kind=3, code=4)
        self.check_write((self.id, "displayString", "2", "A"), "?", *INVALID,
                         [LCD_QUERY, "030402410" "00d0a"])
        # A window that the board refuses ends the write; the next window is never sent.
        self.board.fault("error_e", kind=3, code=5, count=2)
        first_window = "030500640037" + DIGITS[:55].encode().hex() + "0d0a"
        self.check_write((self.id, "eeprom", "text", "100", "60", DIGITS), "?", *INVALID,
                         [first_window, first_window])

    def test_numbers_their_fields_cannot_hold_send_nothing(self):
        """Beyond the pre-check's query nothing goes out; -1 still goes out as all ones."""
        self.board.set("stepper_enabled", 1)
        tone = self.board.state()["tone"]
        cases = [
            ((self.id, "tone", "8", "440", "-0,5"), WRONG, []),
            ((self.id, "tone", "8", "65536", "0,25"), WRONG, []),
            ((self.id, "motorPosition", "servo", "65626", "9"), WRONG, []),
            ((self.id, "motorPosition", "stepper", "65536"), WRONG, [STEPPER_QUERY]),
            ((self.id, "iic", "x", "32", "1", "256"), WRONG, []),
            ((self.id, "iic", "x", "32", "258", "1", "2"), WRONG, []),
            ((self.id, "spi", "10", "0x100"), WRONG, []),
            ((self.id, "spi", "10", "-129"), WRONG, []),
            ((self.id, "spi", "10", "-1;255;-128"), ("0",) + OK, ["03070affff800d0a"]),
            ((self.id, "motorPosition", "stepper", "-32768"), ("0",) + OK,
             [STEPPER_QUERY, "030302" "80000d0a"]),
        ]
        for params, (result, code, message), sent in cases:
            self.check_write(params, result, code, message, sent)
        state = self.board.state()
        self.assertEqual((state["tone"], state["stepper_position"]), (tone, -32768))

    def test_idle_messages_poll_watches_and_start_scripts(self):
        input7, analog0 = "0201070d0a", "02020e0d0a"
        self.assertEqual(self.result("Zentilo_SetScriptEvent", self.id, "onInputChange", "Pressed", "7"), "0")
        self.assertEqual(self.result("Zentilo_SetScriptEvent", self.id, "onSensorChange", "Level", "A0", "10", "500"),
                         "0")
        level = "Demo|Level|0|%s\\rA0\\r%%d" % self.id
        pressed = "Demo|Pressed|0|%s\\r7\\r%%d" % self.id

        self.board.set("digital.7", 0)
        self.assertEqual(self.idle(), ([input7], []))
        self.board.set("analog.A0", 517)
        self.assertEqual(self.idle(), ([analog0], [level % 517]))
        self.board.set("digital.7", 1)
        self.assertEqual(self.idle(), ([input7], [pressed % 1]))
        self.board.set("analog.A0", 522)
        self.assertEqual(self.idle(), ([analog0], []), "5 from the last start")
        self.assertEqual(self.idle("2"), ([], []))
        self.assertEqual(self.idle("1"), ([input7], []))
        self.board.set("analog.A0", 527)
        self.assertEqual(self.idle(), ([analog0], [level % 527]))
        # The board refuses the read: sent and resent, the watch stays queued.
        self.board.fault("error_e", kind=2, count=2)
        self.assertEqual(self.idle(), ([input7, input7], []))
        self.board.set("analog.A0", 480)
        self.assertEqual(self.idle(), ([analog0], []), "below the threshold")
        self.board.set("digital.7", 0)
        self.assertEqual(self.idle(), ([input7], [pressed % 0]))

        # A watch of a board that is not connected is dropped at its turn; the others go on.
        self.assertEqual(self.result("Zentilo_SetScriptEvent", addr(3), "onInputChange", "Elsewhere"), "0")
        self.board.set("analog.A0", 600)
        self.assertEqual(self.idle(), ([analog0], [level % 600]))
        self.assertEqual(self.idle(), ([input7], []))
        self.assertEqual(self.idle(), ([], []), "the watch of the missing board")
        self.assertEqual(self.idle(), ([analog0], []))
        self.assertEqual(self.idle(), ([input7], []))

        # Removal by event reaches every board; the input watch polls on alone.
        self.assertEqual(self.result("Zentilo_SetScriptEvent", "COM9", "onSensorChange", ""), "0")
        self.assertEqual(self.idle(), ([input7], []))
        self.assertEqual(self.idle(), ([input7], []))

    def test_serial_board(self):
        with ComPort(24) as port:
            self.assertEqual(self.result("Zentilo_Connect", port.name), "0")
            port.sim.clear_log()
            self.assertEqual(self.result("Zentilo_Write", port.name, "outputState", "13", "1"), "0")
            self.assertEqual(port.sim.log(), ["03010d010d0a"])
            self.assertEqual(self.result("Zentilo_SetScriptEvent", port.name, "onSensorChange", "Level"), "0")
            port.sim.set("analog.A0", 513)
            port.sim.clear_log()
            self.host.send("idle", "0")
            self.assertEqual(port.sim.log(), ["02020e0d0a"])
            self.assertEqual(self.scripts(), ["Demo|Level|0|%s\\rA0\\r513" % port.name])
            self.assertEqual(self.result("Zentilo_Disconnect", port.name), "0")


if __name__ == "__main__":
    unittest.main()
