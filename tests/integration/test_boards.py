"""Connect, disconnect and reboot real simulated boards through the built plug-in; long replies
on a serial line at its real speed; boards switched off on the LAN."""

import os
import time
import unittest

from harness import PROBE, BoardSim, ComPort, PluginTestCase, addr, prefix

REBOOT = "060d0a"


class Boards(PluginTestCase):
    def test_serial_connect_probes_and_reboot_reconnects(self):
        with ComPort(21) as port:
            result, printed, seconds = self.call("Zentilo_Connect", port.name)
            self.assertEqual((result, printed), ("0", ""))
            self.assertGreaterEqual(seconds, 3.0, "2 s settle and 1 s for the probe")
            self.assertLess(seconds, 4.0)
            self.assertEqual(port.sim.log(), [PROBE])

            result, printed, seconds = self.call("Zentilo_Reboot", port.name)
            self.assertEqual((result, printed), ("0", ""))
            self.assertEqual(port.sim.log(), [PROBE, REBOOT, PROBE])
            self.assertGreaterEqual(seconds, 4.1)
            self.assertLess(seconds, 5.5)

            self.assertEqual(self.call("Zentilo_Disconnect", port.name)[0], "0")
            self.assertEqual(self.call("Zentilo_Disconnect", port.name)[0], "?")

    def test_tcp_connect_reboot_and_disconnect_of_the_middle_link(self):
        sims = [BoardSim(tcp=addr(n)) for n in (2, 3, 4)]
        try:
            for sim in sims:
                self.assertEqual(self.call("Zentilo_Connect", sim.address)[0], "0")
            self.assertEqual(self.call("Zentilo_Connect", addr(3))[0], "?")

            self.assertEqual(self.call("Zentilo_Disconnect", addr(3))[0], "0")
            # The others stay connected and go on working; the reboot over TCP takes one
            # exchange (about 100 ms), a second's wait and the reconnect.
            for sim in (sims[0], sims[2]):
                result, _, seconds = self.call("Zentilo_Reboot", sim.address)
                self.assertEqual(result, "0")
                self.assertEqual(sim.log(), [REBOOT])
                self.assertGreaterEqual(seconds, 1.1)
                # A TCP exchange takes 100 to 150 ms; Wine's sleeps may run late on a loaded machine.
                self.assertLess(seconds, 1.5, "no wait beyond the exchange, a second and the reconnect")
            self.assertEqual(sims[1].log(), [])
            self.assertEqual(self.call("Zentilo_Reboot", addr(3))[0], "?")
            # Each reboot put its board last, so "-1" is the first board again.
            self.assertEqual(self.call("Zentilo_Reboot", "-1")[0], "0")
            self.assertEqual(sims[0].log(), [REBOOT, REBOOT])
            for address in ("-1", "-1"):
                self.assertEqual(self.call("Zentilo_Disconnect", address)[0], "0")
            self.assertEqual(self.call("Zentilo_Disconnect", "-1")[0], "?")
        finally:
            for sim in sims:
                sim.close()

    def test_failed_connects(self):
        # Nothing listens on board 9's address; COM55 was never linked in this Wine session.
        for name in (addr(9), "COM55", "-1"):
            result, printed, _ = self.call("Zentilo_Connect", name)
            self.assertEqual((result, printed), ("?", ""), name)

    def test_a_file_named_as_port_is_never_written(self):
        path = os.path.join(prefix(), "drive_c", "corvalink-probe.bin")
        with open(path, "wb") as f:
            f.write(b"keep me")
        try:
            result, _, _ = self.call("Zentilo_Connect", "C:\\corvalink-probe.bin")
            self.assertEqual(result, "?")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"keep me")
        finally:
            os.remove(path)

    def test_silent_serial_board_fails_after_the_protocols_waits(self):
        with ComPort(22) as port:
            self.assertEqual(self.call("Zentilo_Connect", port.name)[0], "0")
            port.sim.fault("silent", count=-1)
            port.sim.clear_log()
            result, _, seconds = self.call("Zentilo_Reboot", port.name)
            self.assertEqual(result, "?")
            self.assertGreaterEqual(seconds, 7.4)
            self.assertLess(seconds, 7.7)
            self.assertEqual(port.sim.log(), [REBOOT, REBOOT], "sent once and resent once")
            self.assertEqual(self.call("Zentilo_Disconnect", port.name)[0], "0", "the link stayed connected")


SERIAL_READ = "-23", "Error code has no Error Message"
LOST = "-1", "Lost connection with Zentilo."


class RealLines(PluginTestCase):
    """Boards that behave as real ones do: a serial line that carries about 11.5 bytes a
    millisecond, and a TCP board that is switched off."""

    def assert_next_call_is_fresh(self, link, fresh_s, after):
        result, _, seconds = self.call("Zentilo_Read", link, "inputState", "7")
        self.assertEqual(result, "1", "after " + after)
        self.assertLess(seconds, fresh_s + 0.1, "after " + after + ": nothing of it was left in the port")

    def test_long_serial_replies_are_read_whole(self):
        text = "".join(chr(0x61 + i % 26) for i in range(2000))
        with ComPort(27) as port:
            link, sim = port.name, port.sim
            sim.set("eeprom.0", text.encode().hex())
            sim.set("digital.7", 1)
            self.assertEqual(self.call("Zentilo_Connect", link)[0], "0")
            _, _, fresh_s = self.call("Zentilo_Read", link, "inputState", "7")
            eeprom = ("Zentilo_Read", link, "eeprom", "text", "0")
            # 1,508 and 2,008 bytes take 131 and 174 ms on the line: whole at the poll at 200 ms.
            for size in (1500, 2000):
                result, _, seconds = self.call(*eeprom, str(size))
                self.assertEqual(result, text[:size])
                self.assertLess(seconds, 0.35, size)
                self.assert_next_call_is_fresh(link, fresh_s, "%d bytes" % size)

            sim.fault("split", at=40, delay_ms=150, kind=2, code=3)
            result, _, seconds = self.call(*eeprom, "1500")
            self.assertEqual(result, text[:1500], "a pause of 150 ms after the first bytes")
            self.assertLess(seconds, 0.45)
            self.assert_next_call_is_fresh(link, fresh_s, "a pause")

            sim.fault("partial", bytes=6, kind=2, code=3)
            result, _, seconds = self.call(*eeprom, "1500")
            self.assertEqual((result, self.stored()), ("?", SERIAL_READ), "stops for good after its header")
            self.assertLess(seconds, 0.35)
            self.assert_next_call_is_fresh(link, fresh_s, "a reply that stopped")

    def test_boards_switched_off(self):
        with BoardSim(tcp=addr(7), dark=True) as sim:
            result, _, seconds = self.call("Zentilo_Connect", sim.address)
            self.assertEqual((result, self.stored()), ("?", LOST))
            self.assertGreaterEqual(seconds, 2.9)
            self.assertLess(seconds, 3.5, "the connect's own bound")

        with BoardSim(tcp=addr(7)) as sim:
            link = sim.address
            sim.set("digital.7", 1)
            self.assertEqual(self.call("Zentilo_Connect", link)[0], "0")
            self.assertEqual(self.call("Zentilo_SetScriptEvent", link, "onInputChange", "Pressed", "7")[0], "0")
            self.assertEqual(self.call("Zentilo_Read", link, "inputState", "7")[0], "1")
            sim.dark(True)
            # The receive's 2 s, the reconnect's 3 s and 100 ms.
            result, _, seconds = self.call("Zentilo_Read", link, "inputState", "7")
            self.assertEqual((result, self.stored()), ("?", LOST))
            self.assertGreaterEqual(seconds, 5.0)
            self.assertLess(seconds, 5.6)
            # While it stays off, each exchange first tries to reconnect: 3 s and 100 ms. An
            # idle poll of the watch is one such exchange.
            start = time.monotonic()
            self.host.send("idle", "0")
            self.assertLess(time.monotonic() - start, 3.6, "an idle poll")
            result, _, seconds = self.call("Zentilo_Read", link, "inputState", "7")
            self.assertEqual(result, "?")
            self.assertLess(seconds, 3.6)
            # Switched on again: the next call reconnects and is answered.
            sim.dark(False)
            self.assertEqual(self.call("Zentilo_Read", link, "inputState", "7")[0], "1")
            self.assertEqual(self.call("Zentilo_Disconnect", link)[0], "0")


if __name__ == "__main__":
    unittest.main()
