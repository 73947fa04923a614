"""Zentilo_Read and Zentilo_Set through the built plug-in against simulated boards: every valueID
and every selector with its result, the stored error and the exact bytes the board received."""

import unittest

from harness import INVALID, LCD_QUERY, NOT_CONNECTED, OK, STEPPER_QUERY, WP, BoardSim, ComPort, PluginTestCase, addr

IPC = ("-50", "Invalid parameter count")


class TcpBoard(PluginTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.address = addr(2)
        cls.sim = BoardSim(tcp=cls.address)

    @classmethod
    def tearDownClass(cls):
        cls.sim.close()
        super().tearDownClass()

    def setUp(self):
        self.assertEqual(self.result("Zentilo_Connect", self.address), "0")
        self.sim.clear_faults()
        for key, value in (("lcd_enabled", 0), ("stepper_enabled", 0), ("pin_modes", [1] * 20),
                           ("lcd_pins", [12, 11, 5, 4, 3, 2]), ("stepper_pins", [8, 9, 10, 11])):
            self.sim.set(key, value)

    def test_read_every_value_id(self):
        b = self.address
        self.sim.set("digital.7", 1)
        self.sim.set("digital.8", 255)
        self.sim.set("analog", [512, 0, 1023, 0, 0, 0])
        self.sim.set("eeprom.0", "6162630078")
        self.sim.set("eeprom.10", "fffe")
        self.sim.set("eeprom.30", "8000000000000000")
        self.check_rows(self.sim, "Zentilo_Read", [
            ((b, "inputState", "7"), ["0201070d0a"], "1", OK),
            (("-1", "INPUTSTATE", "7abc"), ["0201070d0a"], "1", OK),
            ((b, "inputState", "8"), ["0201080d0a"], "-1", OK),
            ((b, "InputState", "13"), ["02010d0d0a"], "0", OK),
            ((b, "sensorRawValue", "A0"), ["02020e0d0a"], "512", OK),
            ((b, "temperature", "a0"), ["02020e0d0a"], "249.744379", OK),
            ((b, "Voltage", "A0"), ["02020e0d0a"], "2.502444", OK),
            ((b, "temperature", "A1"), ["02020f0d0a"], "-0.500000", OK),
            ((b, "voltage", "A2"), ["0202100d0a"], "5.000000", OK),
            ((b, "eeprom", "text", "0", "3"), ["0203000000030d0a"], "abc", OK),
            ((b, "eeprom", "Text", "0", "5"), ["0203000000050d0a"], "abc", OK),
            ((b, "eeprom", "number", "10", "2"), ["0203000a00020d0a"], "-2", OK),
            ((b, "eeprom", "NUMBER", "30", "8"), ["0203001e00080d0a"], "-9223372036854775808", OK),
            ((b, "eeprom", "text", "0", "0"), ["0203000000000d0a"], "", OK),
            # 0D 0A in the payload: all eight bytes go; 2035 promised bytes cannot come in one receive.
            ((b, "eeprom", "text", "13", "2560"), ["0203000d0a000d0a"], "?", INVALID),
            ((b, "iic", "0x0D", "10"), ["02040d0a0d0a"], "?", ("-4", "Not Implemented")),
            ((b, "IIC", "0x20", "2", "0x0D", "0x0A"), ["020420020d0a0d0a"], "?", ("-4", "Not Implemented")),
            ((b, "spi", "2", "1", "0xAA"), ["02050201aa0d0a"], "?", ("-4", "Not Implemented")),
        ])

    def test_read_refusals_send_nothing(self):
        b = self.address
        self.check_rows(self.sim, "Zentilo_Read", [
            ((), [], "?", IPC),
            (("", "bogus"), [], "?", ("-50", "connectionID cannot be empty string")),
            ((addr(9), "bogus"), [], "?", NOT_CONNECTED),
            ((b, "bogus", "7"), [], "?", ("-50", "Selected valueID is not supported")),
            ((b, "inputState"), [], "?", IPC),
            ((b, "inputState", "14"), [], "?", ("-50", "pinNumber has to be number between 2 and 13")),
            ((b, "sensorRawValue", "A6"), [], "?",
             ("-50", 'analogPin has to be "A0", "A1", "A2", "A3", "A4" or "A5"')),
            ((b, "eeprom", "number", "10", "3"), [], "?",
             ("-50", "size of data for type number can be only 1, 2, 4, or 8")),
            ((b, "eeprom", "number", "701", "2"), [], "?", ("-50", "address has to be number between 0 and 700")),
            ((b, "eeprom", "text", "0", "65536"), [], "?",
             ("-50", "size of data for type text has to be number between 0 and 65535")),
            ((b, "iic", "4F", "2"), [], "?", ("-50", "address of device has to be hex char")),
            ((b, "spi", "11", "1"), [], "?", ("-50", "CS has to be number between 2 and 10")),
            ((b, "iic", "0x4F", "1") + ("0x00",) * 2043, [], "?",
             ("-50", "data to be send can be at most 2042 bytes")),
        ])

    def test_read_after_a_wrong_header_is_resent_once(self):
        self.sim.set("digital.7", 1)
        self.sim.fault("wrong_header", count=1, kind=2)
        self.check_rows(self.sim, "Zentilo_Read", [((self.address, "inputState", "7"), ["0201070d0a"] * 2, "1", OK)])
        self.sim.fault("wrong_header", count=-1, kind=2)
        self.check_rows(self.sim, "Zentilo_Read",
                        [((self.address, "inputState", "7"), ["0201070d0a"] * 2, "?", INVALID)])

    def test_temperature_and_voltage_ignore_the_locale(self):
        answer, _ = self.host.send("locale", "German_Germany.1252")
        self.assertEqual(answer, "locale German_Germany.1252 -> ,", "a locale with a decimal comma")
        try:
            self.sim.set("analog", [512, 0, 1023, 0, 0, 0])
            self.assertEqual(self.result("Zentilo_Read", self.address, "temperature", "A0"), "249.744379")
            self.assertEqual(self.result("Zentilo_Read", self.address, "voltage", "A0"), "2.502444")
            self.assertEqual(self.result("Zentilo_Read", self.address, "temperature", "A1"), "-0.500000")
        finally:
            self.host.send("locale", "C")

    def test_set_every_selector(self):
        b = self.address
        self.check_rows(self.sim, "Zentilo_Set", [
            (("LanType", "wifi"), ["0503030d0a"], "wifi", OK),
            (("lanType", "none", "-1", "junk"), ["0503010d0a"], "none", OK),
            (("ethernetIP", "192.168.1.44", b), ["0504c0a8012c0d0a"], "192.168.1.44", OK),
            (("ethernetSubnetMask", "255.255.255.0"), ["0505ffffff000d0a"], "255.255.255.0", OK),
            (("wifiSetting", "RX=4;TX=5"), ["050604050d0a"], "RX=4;TX=5", OK),
            (("wifiSSID", "MyNet"), ["050700" "4d794e6574" "000d0a"], "MyNet", OK),
            (("wifiPassword", "p@ss word"), ["050800" "7040737320776f7264" "000d0a"], "p@ss word", OK),
            (("ethernetMAC", "de:AD:be:EF:00:01"), ["0509deadbeef00010d0a"], "de:AD:be:EF:00:01", OK),
            (("lcdSetting", "RS=7;E=8;D4=9;D5=10;D6=11;D7=12"), [LCD_QUERY, "050a0708090a0b0c0d0a"],
             "RS=7;E=8;D4=9;D5=10;D6=11;D7=12", OK),
            (("stepperSetting", "in1=2;in2=3;in3=4;in4=5"), [STEPPER_QUERY, "050c020304050d0a"],
             "in1=2;in2=3;in3=4;in4=5", OK),
            (("lcdEnabled", "1"), ["050b010d0a"], "1", OK),
            (("stepperEnabled", "1"), ["050d010d0a"], "1", OK),
            (("cursorOn", "1"), [LCD_QUERY, "0501010d0a"], "1", OK),
            (("cursorBlink", "0"), [LCD_QUERY, "0502000d0a"], "0", OK),
            (("stepperVelocity", "1000"), [STEPPER_QUERY, "050f03e80d0a"], "1000", OK),
            (("stepperAcceleration", "3338"), [STEPPER_QUERY, "05100d0a0d0a"], "3338", OK),
            (("stepperMaxVelocity", "65535"), [STEPPER_QUERY, "0511ffff0d0a"], "65535", OK),
            (("stepperEngaged", "1"), [STEPPER_QUERY, "0512010d0a"], "1", OK),
            (("stepperMode", "run"), [STEPPER_QUERY, "0513020d0a"], "run", OK),
            (("pinSetting", "digitalOutput", b, "13"), ["040a0d0d0a00", "050e0d030d0a"], "digitalOutput", OK),
            (("pinSetting", "analogInput", "-1", "A0"), ["040a0e0d0a00", "050e0e040d0a"], "analogInput", OK),
        ])
        state = self.sim.state()
        self.assertEqual(
            (state["lan_type"], state["ethernet_ip"], state["subnet_mask"], state["wifi_pins"], state["mac"]),
            (1, [192, 168, 1, 44], [255, 255, 255, 0], [4, 5], [0xDE, 0xAD, 0xBE, 0xEF, 0, 1]))
        self.assertEqual((state["wifi_ssid"], state["wifi_password"]), ("MyNet", "p@ss word"))
        self.assertEqual((state["lcd_pins"], state["stepper_pins"]), ([7, 8, 9, 10, 11, 12], [2, 3, 4, 5]))
        self.assertEqual((state["lcd_enabled"], state["lcd_cursor_on"], state["stepper_enabled"]), (1, 1, 1))
        self.assertEqual((state["stepper_speed"], state["stepper_acceleration"], state["stepper_max_speed"]),
                         (1000, 3338, 65535))
        self.assertEqual((state["stepper_mode"], state["pin_modes"][13], state["pin_modes"][14]), (2, 3, 4))

    def test_set_pre_checks_see_what_earlier_calls_set(self):
        b = self.address
        lcd_off = ("-26", "You have to enable LCD to get access to this value")
        self.check_rows(self.sim, "Zentilo_Set", [
            (("cursorOn", "1"), [LCD_QUERY], "?", lcd_off),
            (("lcdEnabled", "1"), ["050b010d0a"], "1", OK),
            (("cursorOn", "yes"), [LCD_QUERY], "?", WP),
            (("lcdSetting", ""), [LCD_QUERY], "?", ("-27", "You have to disenable LCD to get access to this value")),
            (("lcdEnabled", "0"), ["050b000d0a"], "0", OK),
            (("lcdSetting", ""), [LCD_QUERY, "050a0c0b050403020d0a"], "", OK),
            (("stepperVelocity", "5"), [STEPPER_QUERY], "?",
             ("-24", "You have to enable stepper to get access to this value")),
            (("stepperEnabled", "1"), ["050d010d0a"], "1", OK),
            (("stepperSetting", "in1=2;in2=3;in3=4;in4=5"), [STEPPER_QUERY], "?",
             ("-25", "You have to disenable stepper to get access to this value")),
            (("pinSetting", "internalPullup", b, "7"), ["040a070d0a00", "050e070c0d0a"], "internalPullup", OK),
            (("pinSetting", "digitalOutput", b, "7"), ["040a070d0a00"], "?",
             ("-28", "This pin is used by another zentilo board")),
            # The pins of the enabled stepper are taken.
            (("pinSetting", "none", b, "8"), ["040a080d0a00"], "?",
             ("-28", "This pin is used by another zentilo board")),
            (("pinSetting", "digitalOutput", b), [], "?", WP),
            (("pinSetting", "none", b, "20"), [], "?", WP),
        ])

    def test_set_refusals_and_failed_exchanges(self):
        self.check_rows(self.sim, "Zentilo_Set", [
            (("bogus", "1", addr(9)), [], "?", WP),
            (("lanType", "Wifi", addr(9)), [], "?", ("-50", "Device is not connected")),
            (("lanType", "Wifi"), [], "?", WP),
            (("ethernetIP", "192.168.1"), [], "?", WP),
            (("ethernetMAC", "1:2:3:4:5:6"), [], "?", WP),
            (("wifiSSID", "a" * 2042), [], "?", ("-50", "value can be at most 2041 bytes long")),
        ])
        self.sim.set("lcd_enabled", 2)
        self.check_rows(self.sim, "Zentilo_Set", [
            (("cursorOn", "1"), [LCD_QUERY], "?", ("-26", "Could not parse response from Zentilo")),
        ])
        self.sim.set("lcd_enabled", 0)
        self.sim.fault("bad_echo", count=1, kind=5)
        self.check_rows(self.sim, "Zentilo_Set", [(("lcdEnabled", "1"), ["050b010d0a"], "?", INVALID)])
        self.sim.fault("wrong_header", count=-1, kind=5)
        self.check_rows(self.sim, "Zentilo_Set", [(("lcdEnabled", "1"), ["050b010d0a"] * 2, "?", INVALID)])

    def test_set_numbers_their_fields_cannot_hold_send_nothing(self):
        """Beyond the pre-check's query nothing goes out, and the board keeps what it had."""
        self.sim.set("stepper_enabled", 1)
        self.check_rows(self.sim, "Zentilo_Set", [
            (("ethernetIP", "10.0.0.177"), ["05040a0000b10d0a"], "10.0.0.177", OK),
            (("ethernetIP", "192.168.1.300"), [], "?", WP),
            (("ethernetIP", "10.0.0.1.7"), [], "?", WP),
            (("ethernetSubnetMask", "255.255.255.-1"), [], "?", WP),
            (("stepperVelocity", "-32768"), [STEPPER_QUERY, "050f80000d0a"], "-32768", OK),
            (("stepperVelocity", "65537"), [STEPPER_QUERY], "?", WP),
            (("stepperAcceleration", "-32769"), [STEPPER_QUERY], "?", WP),
        ])
        state = self.sim.state()
        self.assertEqual((state["ethernet_ip"], state["stepper_speed"]), ([10, 0, 0, 177], 0x8000))

    def test_inline_documentation_switches_the_prototypes(self):
        def prototypes():
            return self.host.lines("functions")

        with_help = prototypes()
        self.assertEqual(len(with_help), 9)
        self.assertTrue(all("\\n/*" in line for line in with_help))
        self.check_rows(self.sim, "Zentilo_Set", [(("inlinedocumentation", "off", addr(9)), [], "off", OK)])
        self.assertEqual(prototypes(), [line[:line.index("\\n/*")] for line in with_help])
        self.check_rows(self.sim, "Zentilo_Set", [(("inlinedocumentation", "On"), [], "?", WP)])
        self.check_rows(self.sim, "Zentilo_Set", [(("InlineDocumentation", "on"), [], "on", OK)])
        self.assertEqual(prototypes(), with_help)


class SerialBoard(PluginTestCase):
    def test_input_state_and_cursor_with_its_lcd_check(self):
        with ComPort(24) as port:
            self.assertEqual(self.result("Zentilo_Connect", port.name), "0")
            port.sim.set("digital.7", 1)
            port.sim.set("eeprom.13", "616263")
            self.check_rows(port.sim, "Zentilo_Read", [
                ((port.name, "inputState", "7"), ["0201070d0a"], "1", OK),
                ((port.name, "eeprom", "text", "13", "2560"), ["0203000d0a000d0a"], "abc", OK),
            ])
            self.check_rows(port.sim, "Zentilo_Set", [
                (("cursorOn", "1", port.name), [LCD_QUERY], "?",
                 ("-26", "You have to enable LCD to get access to this value")),
                (("lcdEnabled", "1", port.name), ["050b010d0a"], "1", OK),
                (("cursorOn", "1", port.name), [LCD_QUERY, "0501010d0a"], "1", OK),
            ])
            self.assertEqual(self.result("Zentilo_Disconnect", port.name), "0")


if __name__ == "__main__":
    unittest.main()
