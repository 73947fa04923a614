"""The README's main job: one session through the test host that uses all nine functions, on a
simulated board over TCP and one on a pty pair linked into the Wine prefix as COM23 (sending at
the line's real speed), each call printed as a FileMaker calculation would write it, with its
result; a third board, switched off, answers no connection attempt."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

from harness import BIN, BoardSim, ComPort, addr  # noqa: E402

SESSION = """\
say FileMaker Pro (a client application, API version 55) loads the plug-in.
init\t55\t0
call\tZentilo_Version\tlong
say
say Two boards: one over TCP, one on a USB serial port (about 3 s: settle and probe).
call\tZentilo_Connect\t{tcp}
call\tZentilo_Connect\t{com}
call\tZentilo_Connect\t{tcp}
call\tZentilo_Get\tlastErrorMessage
say A third board is switched off on the LAN: the connect gives up after 3 s.
call\tZentilo_Connect\t{dark}
call\tZentilo_Get\tlastErrorMessage
call\tZentilo_Get\tconnectedDevices
call\tZentilo_Get\tfirmwareVersion\t{tcp}
call\tZentilo_Get\tlanType\t{com}
call\tZentilo_Get\tpinSetting\t{com}\tA0
say
say Inputs and sensors.
call\tZentilo_Read\t{tcp}\tinputState\t7
call\tZentilo_Read\t{com}\tsensorRawValue\tA0
call\tZentilo_Read\t{tcp}\ttemperature\tA0
call\tZentilo_Read\t{tcp}\tvoltage\tA0
say
say Settings: pin 13 as an output, the LCD on, the Ethernet address.
call\tZentilo_Set\tpinSetting\tdigitalOutput\t{com}\t13
call\tZentilo_Set\tlcdEnabled\t1\t{tcp}
call\tZentilo_Set\tethernetIP\t192.168.0.50\t{tcp}
call\tZentilo_Get\tethernet\t{tcp}
say
say Outputs, the LCD and the EEPROM.
call\tZentilo_Write\t{com}\toutputState\t13\t1
call\tZentilo_Write\t{tcp}\tdisplayString\t1\tHello
call\tZentilo_Write\t{tcp}\teeprom\ttext\t10\t5\tHello
call\tZentilo_Read\t{tcp}\teeprom\ttext\t10\t5
say
say A refusal: the stepper is off. The session's last error tells why.
call\tZentilo_Set\tstepperVelocity\t1000\t{tcp}
call\tZentilo_Get\tlastError
call\tZentilo_Get\tlastErrorMessage
say
say Script events: while FileMaker is idle, each idle message reads one watched pin.
evaluate\tGet ( FileName)\tDemo
call\tZentilo_SetScriptEvent\t{tcp}\tonSensorChange\tLevel\tA0\t10
call\tZentilo_SetScriptEvent\t{com}\tonInputChange\tButton\t7
say The sensor moved from 0 to 512, at least the change amount of 10: "Level" starts.
idle\t0
say The button on pin 7 of COM23 still reads 0, no change from the start value 0: nothing starts.
idle\t0
say Removing every watch: the next idle message reads nothing.
call\tZentilo_SetScriptEvent\tall\t\t
idle\t0
say
say The TCP board restarts and is connected again; then both are disconnected.
call\tZentilo_Reboot\t{tcp}
call\tZentilo_Disconnect\t{tcp}
call\tZentilo_Disconnect\t{com}
call\tZentilo_Get\tconnectedDevices
shutdown
"""


def main():
    with BoardSim(tcp=addr(2)) as tcp_board, ComPort(23) as serial_board, BoardSim(tcp=addr(3), dark=True) as dark:
        session = SESSION.format(tcp=tcp_board.address, com=serial_board.name, dark=dark.address)
        rc = subprocess.run(["wine", "testhost.exe"], cwd=BIN, input=session, text=True).returncode
        print()
        print("Requests the TCP board received:   ", " ".join(tcp_board.log()))
        print("Requests the serial board received:", " ".join(serial_board.sim.log()))
    return rc


if __name__ == "__main__":
    sys.exit(main())
