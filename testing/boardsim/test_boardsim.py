"""Tests of the simulated board: framing and replies in-process, then the
real process over TCP on NET.2 and over a socat pty pair."""

import os
import select
import socket
import subprocess
import sys
import time
import unittest

import boardsim
from boardsim import Board, frame_request
from simclient import BOARDSIM, BoardSim, PtyPair, addr

H = bytes.fromhex
HOST = addr(2)


class FramingTest(unittest.TestCase):
    CASES = [
        # buffer, idle seconds, length, known
        ("04010d0a00", 0, 5, True),                      # query with the 00 the plug-in sends
        ("040a0d0d0a00", 0, 6, True),                    # pin query for pin 13 (0D)
        ("04010d0a", 0, 0, False),                       # its 00 may still come
        ("04010d0a", 0.05, 4, True),                     # the connect probe comes without one
        ("04010d0a04", 0, 4, True),                      # ... or another request follows it
        ("040a0d0d0a", 0.05, 5, True),
        ("04ff0d0a00", 0, 5, True),                      # no such query: framed all the same
        ("0201070d0a04", 0, 5, True),                    # a second request behind it waits
        ("02010d0d0a", 0, 5, True),                      # inputState pin 13
        ("0203000d0a000d0a", 0, 8, True),                # EEPROM read holding 0D 0A (address 13)
        ("0203000d0a", 0, 0, False),                     # ... not cut at that pair
        ("02040d0a0d0a", 0, 0, False),                   # I2C read: no length, wait for quiet
        ("02040d0a0d0a", 0.05, 6, True),                 # ... then the whole burst (device 0D, n 10)
        ("020520020d0a0d0a", 0.05, 8, True),             # SPI read with the data bytes 0D 0A
        ("050a0d0a0d0a0d0a0d0a", 0, 10, True),           # LCD pins 13,10,13,10,13,10
        ("050700610d0a62000d0a", 0, 10, True),           # SSID holding CR LF
        ("030401ff0d0a000d0a", 0, 9, True),              # display text holding CR LF
        ("030500000002" "0d0a" "0d0a", 0, 10, True),     # EEPROM write of the bytes 0D 0A
        ("0303010000090d0a", 0, 8, True),                # servo
        ("03030200000d0a", 0, 7, True),                  # stepper
        ("0306200d0aff0d0a", 0, 0, False),               # I2C write: no length, wait for quiet
        ("0306200d0aff0d0a", 0.05, 8, True),             # ... then the whole burst
        ("060d0a", 0, 3, True),
        ("0201070d", 0, 0, False),                       # incomplete
        ("050b01020d0a", 0, 6, False),                   # terminator not where the layout puts it
        ("05ee010d0a", 0, 5, False),                     # unknown set code
        ("030800000d0a", 0, 6, False),                   # write code 8 is never sent
        ("450d0a", 0, 3, False),                         # not a kind byte
        ("4142", 0, 0, False),
        ("4142", 1.0, 2, False),                         # junk without a terminator is dropped
    ]

    def test_table(self):
        for hex_buf, idle, length, known in self.CASES:
            with self.subTest(buf=hex_buf, idle=idle):
                n, k = frame_request(H(hex_buf), idle)
                self.assertEqual(n, length)
                if n:
                    self.assertEqual(k, known)

    def test_eeprom_write_windows(self):
        # A full window of 55 bytes holding 0D 0A pairs, the next window behind it.
        window = H("030500000037") + b"\r\n" * 27 + b"x" + b"\r\n"
        following = H("030500370001") + b"y\r\n"
        self.assertEqual(frame_request(window + following, 0), (63, True))
        self.assertEqual(frame_request(window[:40], 0), (0, False))


class BoardTest(unittest.TestCase):
    def run_steps(self, board, steps):
        for request, reply in steps:
            with self.subTest(request=request):
                req = H(request)
                n, known = frame_request(req, 1.0)
                self.assertEqual(n, len(req))
                got, _ = board.respond(req, known)
                self.assertEqual(got.hex() if got is not None else None, reply)

    def test_every_kind(self):
        board = Board()
        board.set_key("firmware_version", [1, 0, -1, -128])
        board.set_key("analog.A5", 0x0203)
        board.set_key("eeprom.10", "48656c6c6f")
        self.run_steps(board, [
            ("04010d0a", "04010100ff800d0a"),
            ("04020d0a", "0402010d0a"),
            ("0405" "0d0a", "0405" + "01" * 20 + "0d0a"),
            ("04060d0a", "04060c0b050403020d0a"),
            ("040e0d0a", "040edeadbeeffeed0d0a"),
            ("040b0d0a", "040b0d0a"),                     # no such value: echoed
            ("04ff0d0a00", "04ff0d0a"),                   # ... without the 00
            ("04050d0a00", "0405" + "01" * 20 + "0d0a"),
            ("040a130d0a00", "040a13010d0a"),
            ("0202130d0a", "020213" "0203" "0d0a"),
            ("0203000a00050d0a", "0203000a0005" "48656c6c6f" "0d0a"),
            ("020307ff00100d0a", "020307ff000100" "0d0a"),   # clipped at the end of the EEPROM
            ("020420020d0a", "0204200200000d0a"),
            # writes change what reads report
            ("030107010d0a", "03010700010d0a"),
            ("0201070d0a", "020107010d0a"),
            ("0305000000020d0a0d0a", "0305000000020d0a0d0a"),
            ("020300000002" "0d0a", "020300000002" "0d0a" "0d0a"),
            ("030401616200" "0d0a", "030401" "0d0a"),
            ("030920" "01b8" "00fa" "0d0a", "03092000" "0d0a"),
            ("0306200d0aff0d0a", "03062000030d0aff0d0a"),
            # sets echo and take effect; stepper values go out big-endian
            # and come back little-endian
            ("050f03e80d0a", "050f03e80d0a"),
            ("040f0d0a", "040fe8030d0a"),
            ("050e0d030d0a", "050e0d030d0a"),
            ("040a0d0d0a", "040a0d030d0a"),
            ("050b010d0a", "050b010d0a"),
            ("040a0c0d0a", "040a0c070d0a"),               # an LCD pin while the LCD is on
            ("0508006162000d0a", "0508006162000d0a"),
            ("060d0a", "060d0a"),
        ])
        s = board.snapshot()
        self.assertEqual((s["digital"][7], s["stepper_speed"], s["pin_modes"][13]), (1, 1000, 3))
        self.assertEqual((s["lcd_lines"][0], s["wifi_password"], s["reboots"]), ("ab", "ab", 1))
        self.assertEqual(s["tone"], {"pin": 0x20, "frequency": 440, "ms": 250})

    def test_every_query_from_the_state(self):
        board = Board()
        for key, value in (("lan_type", 3), ("stepper_speed", 1000), ("stepper_acceleration", 300),
                           ("stepper_max_speed", 40000), ("stepper_mode", 2), ("wifi_ssid", "Net"),
                           ("query_text", "abc"), ("lcd_enabled", 1), ("pin_modes.A5", 12)):
            board.set_key(key, value)
        modes = [1] * 20
        modes[2:6] = [7, 7, 7, 7]      # the LCD's D7..D4 while it is on
        modes[11:13] = [7, 7]          # its E and RS
        modes[19] = 12
        self.run_steps(board, [
            ("04020d0a00", "0402030d0a"),
            ("04030d0a00", "0403c0a800b10d0a"),
            ("04040d0a00", "0404ffffff000d0a"),
            ("04050d0a00", "0405" + bytes(modes).hex() + "0d0a"),
            ("04070d0a00", "0407010d0a"),
            ("04080d0a00", "040808090a0b0d0a"),
            ("04090d0a00", "0409000d0a"),
            ("040a0c0d0a00", "040a0c070d0a"),
            ("040a130d0a00", "040a130c0d0a"),
            ("040d0d0a00", "040d" "616263" "00" "0d0a"),
            ("040f0d0a00", "040fe8030d0a"),             # little-endian
            ("04100d0a00", "04102c010d0a"),
            ("04110d0a00", "0411409c0d0a"),
            ("04120d0a00", "0412020d0a"),
            ("04130d0a00", "0413" "4e6574" "00" "0d0a"),
            ("040c0d0a00", "040c0d0a"),                 # no parser on the plug-in's side: echoed
        ])

    def test_unknown_reply_policy(self):
        board = Board()
        for policy, reply in (("echo", "05ee010d0a"), ("error", "450d0a"), ("silent", None)):
            board.set_key("unknown_reply", policy)
            self.run_steps(board, [("05ee010d0a", reply)])

    def test_set_key_refusals(self):
        board = Board()
        for key, value in (("nosuch", 1), ("digital.20", 1), ("lcd_pins", [1, 2]),
                           ("lcd_enabled", "yes"), ("unknown_reply", "maybe"),
                           ("eeprom.2047", "0102")):
            with self.subTest(key=key):
                with self.assertRaises((KeyError, ValueError)):
                    board.set_key(key, value)


class Wire:
    """The plug-in's side of a TCP link, reduced to bytes."""

    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=2)

    def send(self, hex_req):
        self.sock.sendall(H(hex_req))

    def recv(self, timeout=1.0):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(4096).hex()
        except socket.timeout:
            return None

    def ask(self, hex_req, timeout=1.0):
        self.send(hex_req)
        return self.recv(timeout)

    def close(self):
        self.sock.close()


class TcpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = BoardSim(tcp=HOST, port=0)

    @classmethod
    def tearDownClass(cls):
        cls.sim.close()

    def setUp(self):
        self.sim.clear_faults()
        self.sim.clear_log()
        self.wire = Wire(self.sim.port)

    def tearDown(self):
        self.wire.close()

    def test_exchange_and_log(self):
        self.assertNotEqual(self.sim.port, boardsim.TCP_PORT)
        self.assertEqual(self.wire.ask("04010d0a00"), "0401010001000d0a")
        self.assertEqual(self.wire.ask("050d010d0a"), "050d010d0a")
        self.assertEqual(self.sim.state()["stepper_enabled"], 1)
        self.sim.set("digital.5", 1)
        self.assertEqual(self.wire.ask("0201050d0a"), "020105010d0a")
        self.assertEqual(self.sim.log(), ["04010d0a00", "050d010d0a", "0201050d0a"])
        self.sim.stale("0401")
        self.assertEqual(self.wire.recv(), "0401")

    def test_faults(self):
        sim, w = self.sim, self.wire
        sim.fault("silent", kind=4, code=7)
        sim.fault("wrong_header")
        self.assertEqual(w.ask("04070d0a00", timeout=0.3), None)
        self.assertEqual(w.ask("04070d0a00"), "04f8000d0a")
        cases = [
            (dict(fault="error_e"), "450d0a"),
            (dict(fault="error_e_bare"), "45"),
            (dict(fault="bad_echo"), "050b000d0a"),
            (dict(fault="partial"), "050b01"),
            (dict(fault="garbage", hex="0102"), "0102"),
        ]
        for fault, reply in cases:
            with self.subTest(fault=fault["fault"]):
                sim.fault(**fault)
                self.assertEqual(w.ask("050b010d0a"), reply)
        # the board acts on a request whose reply is only altered, but not on
        # one it stays silent to or refuses
        self.assertEqual(sim.state()["lcd_enabled"], 1)
        for name in ("silent", "error_e"):
            sim.fault(name)
            w.ask("0512010d0a", timeout=0.2)
        self.assertEqual(sim.state()["stepper_engaged"], 0)

        # Delays well beyond what a loaded machine takes to schedule this process.
        sim.fault("split", at=2, delay_ms=800)
        t0 = time.monotonic()
        self.assertEqual(w.ask("04120d0a00"), "0412")
        self.assertEqual(w.recv(timeout=2.0), "010d0a")
        self.assertGreater(time.monotonic() - t0, 0.7)

        sim.fault("late", delay_ms=1000)
        self.assertEqual(w.ask("04120d0a00", timeout=0.15), None)
        self.assertEqual(w.recv(timeout=2.0), "0412010d0a")

        # counts that promise more than follows; a reply longer than one TCP receive
        sim.set("eeprom.4", "a1a2")
        sim.fault("count_over", bytes=3)
        self.assertEqual(w.ask("0203000400020d0a"), "020300040005a1a20d0a")
        sim.fault("count_over")
        self.assertEqual(w.ask("0201060d0a"), "020106000d0a", "no count: as it was")
        sim.fault("oversize", bytes=300)
        got = w.ask("04120d0a00")
        while len(got) < 2 * 305:
            got += w.recv()
        self.assertEqual(got, "041201" + bytes(i % 250 + 1 for i in range(300)).hex() + "0d0a")

        sim.fault("error_e", count=-1, kind=2)
        for _ in range(3):
            self.assertEqual(w.ask("0201060d0a"), "450d0a")
        sim.clear_faults()
        self.assertEqual(w.ask("0201060d0a"), "020106000d0a")

    def test_close_and_reset(self):
        for name in ("close", "reset"):
            with self.subTest(fault=name):
                self.sim.fault(name)
                self.wire.send("04010d0a00")
                try:
                    self.assertEqual(self.wire.recv(), "")
                except ConnectionResetError:
                    self.assertEqual(name, "reset")
                self.wire.close()
                self.wire = Wire(self.sim.port)
                self.assertEqual(self.wire.ask("04090d0a00")[:4], "0409")

    def test_new_client_takes_over(self):
        other = Wire(self.sim.port)
        try:
            self.assertEqual(other.ask("04090d0a00")[:4], "0409")
            self.assertEqual(self.wire.recv(), "")       # the old one was closed
        finally:
            other.close()

    def test_reboot(self):
        self.sim.set("reboot_ms", 1500)
        self.assertEqual(self.wire.ask("060d0a"), "060d0a")
        self.assertEqual(self.wire.recv(), "")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((HOST, self.sim.port), timeout=1).close()
        time.sleep(1.6)
        self.wire.close()
        self.wire = Wire(self.sim.port)
        self.assertEqual(self.wire.ask("04010d0a00"), "0401010001000d0a")
        self.assertEqual(self.sim.state()["reboots"], 1)


def open_raw(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    boardsim.SerialLink._raw(fd)
    return fd


def serial_ask(fd, hex_req, wait=2.0):
    """The reply up to its 0D 0A, or what came within `wait` seconds."""
    os.write(fd, H(hex_req))
    got = b""
    deadline = time.monotonic() + wait
    while not got.endswith(b"\r\n") and time.monotonic() < deadline:
        time.sleep(0.02)
        try:
            got += os.read(fd, 4096)
        except BlockingIOError:
            pass
    return got.hex()


class SerialTest(unittest.TestCase):
    def test_serial_board(self):
        with PtyPair() as pty, BoardSim(serial=pty.b) as sim:
            fd = open_raw(pty.a)
            try:
                self.assertEqual(serial_ask(fd, "04010d0a"), "0401010001000d0a")     # probe
                # 11 and 13 are XON/XOFF: they must pass untouched
                self.assertEqual(serial_ask(fd, "050611130d0a"), "050611130d0a")
                self.assertEqual(sim.state()["wifi_pins"], [0x11, 0x13])
                sim.set("reboot_ms", 1500)
                self.assertEqual(serial_ask(fd, "060d0a"), "060d0a")
                self.assertEqual(serial_ask(fd, "04010d0a00", wait=0.3), "")       # restarting
                time.sleep(1.5)
                self.assertEqual(serial_ask(fd, "02020e0d0a"), "02020e02000d0a")
            finally:
                os.close(fd)
            # the plug-in closes and reopens its port
            fd = open_raw(pty.a)
            try:
                self.assertEqual(serial_ask(fd, "04090d0a00"), "0409000d0a")
            finally:
                os.close(fd)
            self.assertEqual(sim.log(), ["04010d0a", "050611130d0a", "060d0a", "02020e0d0a",
                                         "04090d0a00"])


def arrivals(fd, n, limit):
    """[(time, bytes)] as they come from fd, until n bytes came or `limit` seconds passed."""
    out, got = [], 0
    deadline = time.monotonic() + limit
    while got < n:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            continue
        out.append((time.monotonic(), chunk))
        got += len(chunk)
    return out


def eeprom_read(address, size):
    return H("0203") + address.to_bytes(2, "big") + size.to_bytes(2, "big") + b"\r\n"


class PacedSerialTest(unittest.TestCase):
    """The board's bytes on a 115200-baud line: 10 bit times, about 87 us, a byte."""

    BYTE_S = 10 / 115200
    DATA = bytes(i % 251 for i in range(2000))

    @classmethod
    def setUpClass(cls):
        cls.pty = PtyPair()
        cls.sim = BoardSim(serial=cls.pty.b)
        cls.sim.set("eeprom.0", cls.DATA.hex())
        cls.fd = open_raw(cls.pty.a)

    @classmethod
    def tearDownClass(cls):
        os.close(cls.fd)
        cls.sim.close()
        cls.pty.close()

    def exchange(self, size, limit):
        """Asks for `size` EEPROM bytes: (the reply expected, when asked, what came)."""
        expected = eeprom_read(0, size)[:6] + self.DATA[:size] + b"\r\n"
        t0 = time.monotonic()
        os.write(self.fd, eeprom_read(0, size))
        return expected, t0, arrivals(self.fd, len(expected), limit)

    def test_line_rate(self):
        self.assertEqual(self.sim.state()["link"]["baud"], 115200)
        expected, t0, came = self.exchange(2000, 2.0)
        self.assertEqual(b"".join(c for _, c in came), expected)
        line_s = len(expected) * self.BYTE_S          # 174 ms
        got = 0
        for t, chunk in came:
            got += len(chunk)
            self.assertLessEqual(got, (t - t0) / self.BYTE_S + 1, "faster than the line")
        self.assertGreater(len(came), 5, "the reply trickles in")
        self.assertLess(came[-1][0] - t0, line_s + 0.1)

        self.sim.set_baud(0)
        try:
            expected, t0, came = self.exchange(2000, 2.0)
            self.assertEqual(b"".join(c for _, c in came), expected)
            self.assertLess(came[-1][0] - t0, line_s / 2, "unpaced")
        finally:
            self.sim.set_baud(115200)

    def test_pause_and_stop_on_the_line(self):
        # A pause of 150 ms after the first 500 bytes have left the line.
        self.sim.fault("split", at=500, delay_ms=150)
        expected, t0, came = self.exchange(1000, 2.0)
        self.assertEqual(b"".join(c for _, c in came), expected)
        gap, i = max((came[i + 1][0] - came[i][0], i) for i in range(len(came) - 1))
        self.assertEqual(sum(len(c) for _, c in came[:i + 1]), 500)
        self.assertGreater(gap, 0.13)
        self.assertGreater(came[-1][0] - t0, len(expected) * self.BYTE_S + 0.15)

        # A reply that stops for good after its header (kind, code, address and count).
        self.sim.fault("partial", bytes=6)
        expected, _, came = self.exchange(1000, 0.5)
        self.assertEqual(b"".join(c for _, c in came), expected[:6])
        # The line is clean for the next exchange.
        self.assertEqual(serial_ask(self.fd, "04120d0a00"), "0412010d0a")


class DarkTest(unittest.TestCase):
    def assert_unanswered(self, port):
        # Neither accepted nor refused: the SYNs go unanswered until the client gives up.
        t0 = time.monotonic()
        with self.assertRaises(TimeoutError):
            socket.create_connection((HOST, port), timeout=1).close()
        self.assertGreater(time.monotonic() - t0, 0.9)

    def test_dark_board(self):
        with BoardSim(tcp=HOST, port=0, dark=True) as sim:
            self.assertTrue(sim.state()["link"]["dark"])
            self.assert_unanswered(sim.port)
            sim.dark(False)
            wire = Wire(sim.port)
            try:
                self.assertEqual(wire.ask("04010d0a00"), "0401010001000d0a")
                sim.dark(True)
                # The connected client is neither read, nor answered, nor closed.
                self.assertEqual(wire.ask("04120d0a00", timeout=0.5), None)
                self.assert_unanswered(sim.port)
                self.assertEqual(sim.log(), ["04010d0a00"])
                # Back on: the board no longer knows the old client; a new one is served.
                sim.dark(False)
                self.assertFalse(sim.state()["link"]["dark"])
                with self.assertRaises(ConnectionResetError):
                    wire.recv()
            finally:
                wire.close()
            wire = Wire(sim.port)
            try:
                self.assertEqual(wire.ask("04120d0a00"), "0412010d0a")
            finally:
                wire.close()


class ProcessTest(unittest.TestCase):
    def run_sim(self, *args, stdin=subprocess.DEVNULL, timeout=5):
        return subprocess.run([sys.executable, BOARDSIM, *args], stdin=stdin,
                              capture_output=True, timeout=timeout)

    def test_refuses_addresses_off_loopback_and_options_of_the_other_link(self):
        cases = [("--tcp", a, "--port", "0") for a in ("10.0.0.1", "localhost", "0.0.0.0", "128.0.0.1")]
        cases += [("--tcp", HOST, "--port", "0", "--baud", "9600"), ("--serial", "/nonexistent", "--dark"),
                  ("--serial", "/nonexistent", "--baud", "-1")]
        for args in cases:
            with self.subTest(args=args):
                done = self.run_sim(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")

    def test_ends_by_itself(self):
        # end of stdin, then the lifetime
        for args in ((), ("--no-stdin", "--lifetime", "0.3")):
            with self.subTest(args=args):
                t0 = time.monotonic()
                done = self.run_sim("--tcp", HOST, "--port", "0", *args)
                self.assertEqual((done.returncode, done.stdout), (0, b"ready\n"))
                self.assertLess(time.monotonic() - t0, 3)


if __name__ == "__main__":
    unittest.main()
