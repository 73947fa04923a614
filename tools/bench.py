"""Runs the benchmark in the test host's place with one simulated board over TCP and one on a
serial port (sending at the line's speed); nothing listens on the second address, so that
refused connects join the memory figure."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

from harness import BIN, BoardSim, ComPort, addr  # noqa: E402


def main():
    with BoardSim(tcp=addr(2)) as board, ComPort(24) as serial:
        board.set("digital.7", 1)
        serial.sim.set("eeprom.0", "61" * 1500)  # no zero byte, which would end the text
        return subprocess.call(["wine", "bench.exe", "--board", addr(2), "--serial", serial.name,
                                "--refused", addr(9)], cwd=BIN)


if __name__ == "__main__":
    sys.exit(main())
