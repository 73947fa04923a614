"""Connect, disconnect and reboot real simulated boards through the built plug-in."""

import os
import unittest

from harness import BoardSim, ComPort, PluginTestCase, addr, prefix

PROBE = "04010d0a"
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


if __name__ == "__main__":
    unittest.main()
