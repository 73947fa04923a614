"""A short session through the test host: the plug-in's functions, then two simulated boards,
one over TCP on 127.0.0.2 and one on a pty pair linked into the Wine prefix as COM23."""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

from harness import BIN, BoardSim, ComPort  # noqa: E402

SESSION = """\
say A host of version 55, a client application.
init 55 0
functions
call Zentilo_Version
call Zentilo_Version long
call Zentilo_Version platform
call Zentilo_Version autoupdate
say Two boards: one over TCP, one by serial port (about 3 s: settle and probe).
call Zentilo_Connect 127.0.0.2
call Zentilo_Connect {com}
say What the boards tell: firmware, LAN type and pin modes, and which boards are connected.
call Zentilo_Get firmwareVersion 127.0.0.2
call Zentilo_Get lanType {com}
call Zentilo_Get boardInfo
call Zentilo_Get connectedDevices
say The stepper is off, so its speed is refused; the last error says why.
call Zentilo_Get stepperSpeed {com}
call Zentilo_Get lastError
call Zentilo_Get lastErrorMessage
say Read a digital input and a temperature, switch the LAN type, read the input by serial port.
call Zentilo_Read 127.0.0.2 inputState 7
call Zentilo_Read 127.0.0.2 temperature A0
call Zentilo_Set lanType wifi 127.0.0.2
call Zentilo_Read {com} inputState 7
say Connecting the same board twice fails.
call Zentilo_Connect 127.0.0.2
say Pin 13 of the TCP board goes high.
call Zentilo_Write 127.0.0.2 outputState 13 1
say A watch on A0 of the TCP board: the next idle message reads it and starts the script "Level".
evaluate\tGet ( FileName)\tDemo
call Zentilo_SetScriptEvent 127.0.0.2 onSensorChange Level A0
clearlog
idle 0
log
say The TCP board restarts and is connected again.
call Zentilo_Reboot 127.0.0.2
call Zentilo_Disconnect 127.0.0.2
call Zentilo_Disconnect {com}
shutdown
"""


def main():
    with BoardSim(tcp="127.0.0.2") as tcp_board, ComPort(23) as serial_board:
        tcp_board.set("digital.7", 1)
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(SESSION.format(com=serial_board.name))
            session = f.name
        try:
            rc = subprocess.call(["wine", "testhost.exe", session], cwd=BIN)
        finally:
            os.remove(session)
        print("The TCP board received:   ", " ".join(tcp_board.log()))
        print("The serial board received:", " ".join(serial_board.sim.log()))
    return rc


if __name__ == "__main__":
    sys.exit(main())
