#!/usr/bin/env python3
"""Simulated Corvalink board.

Plays the board's side of the binary message protocol over TCP (loopback
only) or over one end of a pty pair, keeps a board state that requests change
and queries report, records every request it receives, and injects faults on
demand. Standard library only; Linux.

    boardsim.py --tcp 127.0.0.2 [--port N] [--dark] [--control PATH] [--lifetime S]
    boardsim.py --serial /path/to/pty [--baud N] [--control PATH] [--lifetime S]
    (also --verbose for diagnostics on stderr, --no-stdin to run detached)

Prints "ready" once serving. Ends at end of stdin, on SIGTERM, on "quit" or
after --lifetime seconds.

The line. A serial board sends at --baud (default 115200), 10 bit times a
byte, as a real UART does: every byte it sends, replies and "stale" bytes
alike, joins one output queue and leaves at that rate, written to the pty a
few milliseconds' worth at a time as the bytes come due, so the far end sees
a reply trickle in (a 2,008-byte reply takes about 174 ms). A later write
waits behind the bytes already queued. --baud 0 sends as fast as the pty
takes. A TCP board is never paced.

Faults that shape a reply on the line:
    partial   only the first "bytes" bytes of the reply (default: all but its
              0D 0A) are sent; the rest never comes. "bytes": 2 stops after
              the kind and code, 6 after an EEPROM read's address and count.
    split     the first "at" bytes (default half the reply) go out at the
              line's rate, then the line is silent for "delay_ms" (default
              150) counted from the moment the last of them has left it, then
              the rest follows at the line's rate: a real gap on the line,
              paced or not.
    late      the whole reply begins "delay_ms" (default 500) after the
              request was taken (behind any bytes still queued).
A board that reboots does so once the bytes it has queued have left the line.

Dark (TCP only). A dark board answers no connection attempt: its listener
has a backlog of one, filled by a connection of the simulator's own that is
never accepted, so a client's SYNs go unanswered and its connect times out
(it is neither accepted nor refused). A client connected before the board
went dark is neither read, nor answered, nor closed; replies and closes that
were scheduled for it are dropped. When the board comes back (dark off) it
listens normally again and resets that old client, which it no longer knows.
While dark, "state" still shows that client under "link" as "client": true.

Control: JSON lines on the Unix socket, one answer line per command:
    {"cmd":"log"}         requests received, as hex, with "unknown" and "ignored"
    {"cmd":"clearlog"}
    {"cmd":"state"}       the board state (see default_state) plus "link"
    {"cmd":"set","key":K,"value":V}   K may be "list.index" ("digital.7",
                          "analog.A0") or "eeprom.N" with V a hex string
    {"cmd":"fault","fault":F, "count":1, "kind":k, "code":c, "delay_ms":ms,
                          "at":split offset, "bytes":partial length (count_over:
                          bytes promised beyond the data; oversize: filler bytes
                          before 0D 0A), "hex":garbage}
    {"cmd":"faults"}, {"cmd":"clearfaults"}
    {"cmd":"stale","hex":H}   put bytes on the link now (behind any queued)
    {"cmd":"baud","baud":N}   serial only: the line's rate from now on (0:
                          unpaced); bytes already queued go on at the new rate
    {"cmd":"dark","on":true|false}   TCP only: go dark (the default) or come
                          back (see above); the same state again changes nothing
    {"cmd":"quit"}

"state" reports under "link": for a serial board "baud" and "queued" (bytes
not yet on the line), for a TCP board "dark".
"""

import argparse
import collections
import errno
import ipaddress
import json
import os
import select
import signal
import socket
import struct
import sys
import termios
import time

TCP_PORT = 5001

KIND_READ, KIND_WRITE, KIND_QUERY, KIND_SET, KIND_REBOOT = 2, 3, 4, 5, 6
CRLF = b"\r\n"
ERROR_REPLY = b"E\r\n"

PIN_COUNT = 20
ANALOG_FIRST = 14
# The board's whole EEPROM: a 2,000-byte read from address 0 fits; the plug-in addresses 0..700.
EEPROM_SIZE = 2048
QUERY_PIN_SETTING = 10
MODE_LCD, MODE_STEPPER = 7, 8

# A request arrives in one burst. Open-ended frames (I2C/SPI writes carry no
# length) end when the line has been quiet this long.
QUIET_S = 0.03
# Bytes that never become a request are dropped after this long.
JUNK_S = 0.5

MAX_CONTROL_LINE = 1 << 20
LOOP_TICK_S = 0.1

DEFAULT_BAUD = 115200
BITS_PER_BYTE = 10          # start bit, 8 data bits, stop bit
# While bytes are queued the loop wakes this often and writes what has come due;
# less often while the far end takes nothing.
PACE_TICK_S = 0.002
BLOCKED_TICK_S = 0.02

NEED = 0
BAD = -1


def hexs(data):
    return bytes(data).hex()


# ---------------------------------------------------------------- framing

def _fixed(buf, n):
    if len(buf) < n:
        return NEED
    return n if buf[n - 2:n] == CRLF else BAD


def _terminated_text(buf, start):
    """Frame ... text 00 0D 0A, the text beginning at start (it holds no 00)."""
    nul = buf.find(b"\0", start)
    if nul < 0:
        return NEED
    return _fixed(buf, nul + 3)


def _open_ended(buf, quiet, minimum):
    # No length field and the data may hold 0D 0A: the terminator is the
    # last pair of the burst.
    if not quiet:
        return NEED
    end = buf.rfind(CRLF)
    return end + 2 if end + 2 >= minimum else NEED


def _query_length(buf, quiet):
    # The plug-in sends a 00 after a query's 0D 0A; its serial connect probe
    # (04 01 0D 0A) comes without one, so a query without it ends on quiet.
    n = _fixed(buf, 5 if buf[1] == QUERY_PIN_SETTING else 4)
    if n <= 0:
        return n
    if len(buf) > n:
        return n + 1 if buf[n] == 0 else n
    return n if quiet else NEED


_SET_FIXED = {1: 5, 2: 5, 3: 5, 4: 8, 5: 8, 6: 6, 9: 10, 10: 10, 11: 5,
              12: 8, 13: 5, 14: 6, 15: 6, 16: 6, 17: 6, 18: 5, 19: 5}
_WRITE_FIXED = {1: 6, 2: 6, 9: 9}


def _layout_length(buf, quiet):
    """Length of the request at the head of buf by its kind and code.

    Returns the length, NEED (wait for more bytes) or BAD (no layout fits).
    """
    kind = buf[0]
    if kind == KIND_REBOOT:
        return _fixed(buf, 3)
    if kind not in (KIND_READ, KIND_WRITE, KIND_QUERY, KIND_SET):
        return BAD
    if len(buf) < 2:
        return NEED
    code = buf[1]
    if kind == KIND_QUERY:
        return _query_length(buf, quiet)
    if kind == KIND_READ:
        if code in (1, 2):
            return _fixed(buf, 5)
        if code == 3:
            return _fixed(buf, 8)
        if code in (4, 5):
            # I2C / SPI reads carry as many data bytes as the call had
            # parameters, with no length field; they may hold 0D 0A.
            return _open_ended(buf, quiet, 6)
        return BAD
    if kind == KIND_SET:
        if code in (7, 8):
            if len(buf) < 3:
                return NEED
            return _terminated_text(buf, 3) if buf[2] == 0 else BAD
        return _fixed(buf, _SET_FIXED[code]) if code in _SET_FIXED else BAD
    # write
    if code in _WRITE_FIXED:
        return _fixed(buf, _WRITE_FIXED[code])
    if code == 3:
        if len(buf) < 3:
            return NEED
        return _fixed(buf, {1: 8, 2: 7}[buf[2]]) if buf[2] in (1, 2) else BAD
    if code == 4:
        return _terminated_text(buf, 3)
    if code == 5:
        # At most 55 data bytes, as many as the count says; longer data
        # comes as one request per window.
        if len(buf) < 6:
            return NEED
        return _fixed(buf, 8 + (buf[4] << 8 | buf[5]))
    if code in (6, 7):
        return _open_ended(buf, quiet, 5)
    return BAD


def frame_request(buf, idle):
    """Find the request at the head of buf.

    idle: seconds since the last byte arrived. Returns (length, known):
    length 0 means wait for more bytes; known False means the bytes fit no
    layout and were cut at the next 0D 0A (or dropped after JUNK_S).
    """
    if not buf:
        return 0, False
    n = _layout_length(buf, idle >= QUIET_S)
    if n > 0:
        return n, True
    if n == NEED and idle < QUIET_S:
        return 0, False
    # Unknown layout, or a frame that stopped short: cut at the next pair.
    start = 0 if buf[0] not in (KIND_READ, KIND_WRITE, KIND_QUERY, KIND_SET, KIND_REBOOT) \
        else (1 if buf[0] == KIND_REBOOT else 2)
    end = buf.find(CRLF, start)
    if end >= 0:
        return end + 2, False
    if idle >= JUNK_S:
        return len(buf), False
    return 0, False


# ------------------------------------------------------------------ board

def default_state():
    return {
        "firmware_version": [1, 0, 1, 0],
        "lan_type": 1,
        "ethernet_ip": [192, 168, 0, 177],
        "subnet_mask": [255, 255, 255, 0],
        "mac": [0xDE, 0xAD, 0xBE, 0xEF, 0xFE, 0xED],
        "wifi_pins": [2, 3],
        "wifi_ssid": "",
        "wifi_password": "",
        "query_text": "",
        "pin_modes": [1] * PIN_COUNT,
        "digital": [0] * PIN_COUNT,
        "analog": [512, 0, 0, 0, 0, 0],
        "pwm": [0] * PIN_COUNT,
        "servo": [0] * PIN_COUNT,
        "lcd_enabled": 0,
        "lcd_pins": [12, 11, 5, 4, 3, 2],
        "lcd_cursor_on": 0,
        "lcd_cursor_blink": 0,
        "lcd_lines": ["", ""],
        "stepper_enabled": 0,
        "stepper_pins": [8, 9, 10, 11],
        "stepper_speed": 0,
        "stepper_acceleration": 0,
        "stepper_max_speed": 0,
        "stepper_engaged": 0,
        "stepper_mode": 1,
        "stepper_position": 0,
        "tone": None,
        "iic_last": None,
        "spi_last": None,
        "bus_data": "",
        "eeprom": "",
        "reboot_ms": 300,
        "reboots": 0,
        "unknown_reply": "echo",
        "tcp_takeover": True,
    }


UNKNOWN_REPLIES = ("echo", "error", "silent")


def _text(data):
    return bytes(data).decode("latin-1")


def _bytes_of(text):
    return text.encode("latin-1", errors="replace")


def _u8(values):
    return bytes(v & 0xFF for v in values)


class Board:
    """Board state and the reply to each request."""

    def __init__(self):
        self.s = default_state()
        self.eeprom = bytearray(EEPROM_SIZE)

    # -- state as JSON

    def snapshot(self):
        out = dict(self.s)
        out["eeprom"] = self.eeprom.hex()
        return json.loads(json.dumps(out))

    def set_key(self, key, value):
        """Change one state key; 'name.index' addresses one list element
        ('digital.A0' is pin 14, 'analog.A0' is A0), 'eeprom.N' writes hex
        bytes from address N."""
        name, _, index = key.partition(".")
        if name == "eeprom":
            start = int(index) if index else 0
            data = bytes.fromhex(value)
            if not 0 <= start <= EEPROM_SIZE - len(data):
                raise ValueError("eeprom write beyond %d bytes" % EEPROM_SIZE)
            self.eeprom[start:start + len(data)] = data
            return
        if name not in self.s:
            raise KeyError("unknown state key %r" % name)
        current = self.s[name]
        if index:
            if not isinstance(current, list):
                raise ValueError("%r is not a list" % name)
            i = self._list_index(index, len(current))
            current[i] = self._coerce(current[i], value, name)
            return
        if isinstance(current, list):
            if not isinstance(value, list) or len(value) != len(current):
                raise ValueError("%r needs a list of %d" % (name, len(current)))
            self.s[name] = [self._coerce(c, v, name) for c, v in zip(current, value)]
            return
        if name == "unknown_reply" and value not in UNKNOWN_REPLIES:
            raise ValueError("unknown_reply is one of %s" % ", ".join(UNKNOWN_REPLIES))
        self.s[name] = self._coerce(current, value, name)

    @staticmethod
    def _list_index(index, length):
        if index[:1] in ("a", "A"):
            n = int(index[1:])
            i = n if length == 6 else ANALOG_FIRST + n
        else:
            i = int(index)
        if not 0 <= i < length:
            raise ValueError("index %s out of range" % index)
        return i

    @staticmethod
    def _coerce(current, value, name):
        if isinstance(current, bool):
            return bool(value)
        if isinstance(current, int):
            if isinstance(value, bool) or isinstance(value, int):
                return int(value)
            raise ValueError("%r needs a number" % name)
        if isinstance(current, str):
            if not isinstance(value, str):
                raise ValueError("%r needs a text" % name)
            return value
        return value

    def effective_mode(self, pin):
        # A pin wired to an enabled LCD or stepper reports that use.
        s = self.s
        if s["lcd_enabled"] == 1 and pin in s["lcd_pins"]:
            return MODE_LCD
        if s["stepper_enabled"] == 1 and pin in s["stepper_pins"]:
            return MODE_STEPPER
        return s["pin_modes"][pin] if 0 <= pin < PIN_COUNT else 0

    # -- replies

    def respond(self, req, known):
        """Apply req to the state. Returns (reply or None, reboot)."""
        if known and req[0] == KIND_REBOOT:
            self.s["reboots"] += 1
            return bytes(req), True
        if known and req[0] == KIND_QUERY and req.endswith(CRLF + b"\0"):
            req = req[:-1]           # an echo goes back without the 00
        body = None
        if known:
            # Zero padding lets a payload cut short by a 0D 0A read as zeros.
            payload = bytes(req[2:-2]) + bytes(8)
            if req[0] == KIND_SET:
                body = bytes(req) if self._set(req[1], payload) else None
            else:
                handler = {KIND_READ: self._read, KIND_WRITE: self._write,
                           KIND_QUERY: self._query}[req[0]]
                body = handler(req[1], payload)
        if body is None:
            return self._unknown(req), False
        return body, False

    def _unknown(self, req):
        policy = self.s["unknown_reply"]
        if policy == "error":
            return ERROR_REPLY
        if policy == "silent":
            return None
        return bytes(req)

    def _bus_bytes(self, n):
        data = bytes.fromhex(self.s["bus_data"] or "")
        return (data + bytes(n))[:n]

    def _query(self, code, p):
        s = self.s
        if code == 1:
            v = _u8(s["firmware_version"])
        elif code == 2:
            v = _u8([s["lan_type"]])
        elif code == 3:
            v = _u8(s["ethernet_ip"])
        elif code == 4:
            v = _u8(s["subnet_mask"])
        elif code == 5:
            v = _u8(self.effective_mode(i) for i in range(PIN_COUNT))
        elif code == 6:
            v = _u8(s["lcd_pins"])
        elif code == 7:
            v = _u8([s["lcd_enabled"]])
        elif code == 8:
            v = _u8(s["stepper_pins"])
        elif code == 9:
            v = _u8([s["stepper_enabled"]])
        elif code == QUERY_PIN_SETTING:
            v = _u8([p[0], self.effective_mode(p[0])])
        elif code == 13:
            v = _bytes_of(s["query_text"]) + b"\0"
        elif code == 14:
            v = _u8(s["mac"])
        elif code in (15, 16, 17):
            key = {15: "stepper_speed", 16: "stepper_acceleration", 17: "stepper_max_speed"}[code]
            v = struct.pack("<H", s[key] & 0xFFFF)   # these three go little-endian
        elif code == 18:
            v = _u8([s["stepper_mode"]])
        elif code == 19:
            v = _bytes_of(s["wifi_ssid"]) + b"\0"
        else:
            return None
        return bytes([KIND_QUERY, code]) + v + CRLF

    def _read(self, code, p):
        s = self.s
        head = bytes([KIND_READ, code])
        if code == 1:
            pin = p[0]
            value = s["digital"][pin] if pin < PIN_COUNT else 0
            return head + _u8([pin, value]) + CRLF
        if code == 2:
            pin = p[0]
            raw = s["analog"][pin - ANALOG_FIRST] if ANALOG_FIRST <= pin < PIN_COUNT else 0
            return head + bytes([pin]) + struct.pack(">H", raw & 0xFFFF) + CRLF
        if code == 3:
            address, size = struct.unpack(">HH", p[:4])
            count = max(0, min(size, EEPROM_SIZE - address))
            data = bytes(self.eeprom[address:address + count])
            return head + p[:2] + struct.pack(">H", count) + data + CRLF
        if code in (4, 5):
            # I2C / SPI read: the device answers from bus_data.
            return head + p[:2] + self._bus_bytes(p[1]) + CRLF
        return None

    def _write(self, code, p):
        s = self.s
        head = bytes([KIND_WRITE, code])
        if code in (1, 2):
            pin, value = p[0], p[1]
            if pin < PIN_COUNT:
                s["digital" if code == 1 else "pwm"][pin] = value
            return head + bytes([pin, 0, value]) + CRLF
        if code == 3:
            motor, position = p[0], p[1:3]
            if motor == 1:
                pin = p[3]
                if pin < PIN_COUNT:
                    s["servo"][pin] = int.from_bytes(position, "big")
                return head + bytes([1, pin]) + position + CRLF
            s["stepper_position"] = int.from_bytes(position, "big", signed=True)
            return head + bytes([motor, 0]) + position + CRLF
        if code == 4:
            line = p[0]
            if line in (1, 2):
                s["lcd_lines"][line - 1] = _text(p[1:p.index(0, 1)])
            return head + bytes([line]) + CRLF
        if code == 5:
            address, count = struct.unpack(">HH", p[:4])
            data = p[4:4 + count][:max(0, EEPROM_SIZE - address)]
            self.eeprom[address:address + len(data)] = data
            return head + p[:2] + struct.pack(">H", len(data)) + data + CRLF
        if code in (6, 7):
            target, data = p[0], p[1:-8]
            s["iic_last" if code == 6 else "spi_last"] = {"target": target, "data": data.hex()}
            return head + bytes([target, 0, min(len(data), 255)]) + data[:255] + CRLF
        if code == 9:
            pin, frequency, ms = p[0], p[1] << 8 | p[2], p[3] << 8 | p[4]
            s["tone"] = {"pin": pin, "frequency": frequency, "ms": ms}
            return head + bytes([pin, 0]) + CRLF
        return None

    def _set(self, code, p):
        s = self.s
        simple = {1: "lcd_cursor_on", 2: "lcd_cursor_blink", 3: "lan_type", 11: "lcd_enabled",
                  13: "stepper_enabled", 18: "stepper_engaged", 19: "stepper_mode"}
        lists = {4: ("ethernet_ip", 4), 5: ("subnet_mask", 4), 6: ("wifi_pins", 2),
                 9: ("mac", 6), 10: ("lcd_pins", 6), 12: ("stepper_pins", 4)}
        u16 = {15: "stepper_speed", 16: "stepper_acceleration", 17: "stepper_max_speed"}
        if code in simple:
            s[simple[code]] = p[0]
        elif code in lists:
            key, n = lists[code]
            s[key] = list(p[:n])
        elif code in u16:
            s[u16[code]] = p[0] << 8 | p[1]
        elif code in (7, 8):
            s["wifi_ssid" if code == 7 else "wifi_password"] = _text(p[1:p.index(0, 1)])
        elif code == 14:
            pin, mode = p[0], p[1]
            if pin < PIN_COUNT:
                s["pin_modes"][pin] = mode
        else:
            return False
        return True


# ----------------------------------------------------------------- faults

FAULTS_NO_ACTION = ("silent", "error_e", "error_e_bare", "garbage", "close", "reset")
FAULTS_ALTER = ("wrong_header", "partial", "split", "late", "bad_echo", "count_over", "oversize")
FAULT_DEFAULT_DELAY_MS = {"split": 150, "late": 500}
COUNT_OVER_DEFAULT = 16       # count_over: how many more bytes the count promises than follow
OVERSIZE_DEFAULT = 300        # oversize: filler bytes before the terminator


class Faults:
    def __init__(self):
        self.items = []

    def add(self, cmd):
        name = cmd.get("fault")
        if name not in FAULTS_NO_ACTION + FAULTS_ALTER:
            raise ValueError("unknown fault %r" % (name,))
        f = {"fault": name, "count": int(cmd.get("count", 1))}
        if f["count"] == 0 or f["count"] < -1:
            raise ValueError("count is a positive number or -1")
        for key in ("kind", "code", "at", "bytes"):
            if cmd.get(key) is not None:
                f[key] = int(cmd[key])
        f["delay_ms"] = int(cmd.get("delay_ms", FAULT_DEFAULT_DELAY_MS.get(name, 0)))
        if name == "garbage":
            f["data"] = bytes.fromhex(cmd.get("hex", ""))
        self.items.append(f)

    def take(self, req):
        for f in self.items:
            if "kind" in f and req[:1] != bytes([f["kind"] & 0xFF]):
                continue
            if "code" in f and (len(req) < 2 or req[1] != (f["code"] & 0xFF)):
                continue
            if f["count"] > 0:
                f["count"] -= 1
                if f["count"] == 0:
                    self.items.remove(f)
            return f
        return None

    def listing(self):
        return [{k: (v.hex() if isinstance(v, bytes) else v) for k, v in f.items()}
                for f in self.items]


def _count_over(reply, extra):
    """The reply with its count field raised by extra and its data as it was; a reply without
    a count (anything but EEPROM reads and writes and I2C/SPI replies) is left alone."""
    b = bytearray(reply)
    head = (b[0], b[1]) if len(b) >= 2 else None
    if head in ((KIND_READ, 3), (KIND_WRITE, 5)) and len(b) >= 6:
        n = min(0xFFFF, (b[4] << 8 | b[5]) + extra)
        b[4], b[5] = n >> 8, n & 0xFF
    elif head in ((KIND_WRITE, 6), (KIND_WRITE, 7)) and len(b) >= 5:
        b[4] = min(0xFF, b[4] + extra)
    elif head in ((KIND_READ, 4), (KIND_READ, 5)) and len(b) >= 4:
        b[3] = min(0xFF, b[3] + extra)
    return bytes(b)


def _oversize(reply, n):
    # Filler 01, 02, ... holds no 00 and no 0D 0A pair, so only the real terminator ends it.
    return reply[:-2] + bytes(i % 250 + 1 for i in range(n)) + reply[-2:]


def alter_reply(fault, reply):
    """The pieces (wait_s, bytes) that stand for reply under an altering fault: the first waits
    from the request, each later one is a silence on the line after the piece before it."""
    name = fault["fault"] if fault else None
    delay = fault["delay_ms"] / 1000.0 if fault else 0.0
    if name == "wrong_header":
        return [(0.0, reply[:1] + bytes([reply[1] ^ 0xFF]) + reply[2:])]
    if name == "bad_echo":
        b = bytearray(reply)
        b[2 if len(b) > 4 else 1] ^= 0x01
        return [(0.0, bytes(b))]
    if name == "partial":
        return [(0.0, reply[:fault.get("bytes", len(reply) - 2)])]
    if name == "split":
        at = fault.get("at", len(reply) // 2)
        return [(0.0, reply[:at]), (delay, reply[at:])]
    if name == "late":
        return [(delay, reply)]
    if name == "count_over":
        return [(0.0, _count_over(reply, fault.get("bytes", COUNT_OVER_DEFAULT)))]
    if name == "oversize":
        return [(0.0, _oversize(reply, fault.get("bytes", OVERSIZE_DEFAULT)))]
    return [(0.0, reply)]


# ------------------------------------------------------------------ links

def diag(verbose, *parts):
    if verbose:
        print("boardsim:", *parts, file=sys.stderr, flush=True)


def _send_some(send, data, verbose):
    """How many bytes the far end took: 0 while it takes none, None once it is gone."""
    try:
        return send(data)
    except BlockingIOError:
        return 0
    except OSError as e:
        diag(verbose, "send failed:", e)
        return None


class Line:
    """The board's output queue: bytes leave in order at the line's rate, a few at a time.

    Each piece may start with a gap, a silence after the piece before it has left the line.
    baud 0 sends as fast as the far end takes."""

    def __init__(self, baud, send):
        self.send = send             # bytes -> count taken, or None when the far end is gone
        self.pieces = collections.deque()    # [gap_s, bytearray]; the head's gap is spent
        self.clock = 0.0             # when the head's next byte starts
        self.blocked = False         # the far end took less than was due
        self.set_baud(baud)

    def set_baud(self, baud):
        if baud < 0:
            raise ValueError("baud is 0 (unpaced) or more")
        self.baud = int(baud)
        self.byte_s = BITS_PER_BYTE / self.baud if self.baud else 0.0

    def queued(self):
        return sum(len(data) for _, data in self.pieces)

    def clear(self):
        self.pieces.clear()

    def put(self, data, gap, now):
        if not data:
            return
        if not self.pieces:
            self.clock = max(self.clock, now) + gap
            gap = 0.0
        self.pieces.append([gap, bytearray(data)])

    def drain_time(self):
        """When the last queued byte will have left the line."""
        if not self.pieces:
            return 0.0
        return (self.clock + sum(gap for gap, _ in self.pieces)
                + self.queued() * self.byte_s)

    def wait(self, now):
        """Seconds until the next byte is due, at least PACE_TICK_S; None when nothing is queued."""
        if not self.pieces:
            return None
        if self.blocked:
            return BLOCKED_TICK_S
        return max(PACE_TICK_S, self.clock + self.byte_s - now)

    def pump(self, now):
        # Bounded: each pass ends a piece or returns.
        for _ in range(len(self.pieces) + 1):
            if not self.pieces or now < self.clock:
                return
            data = self.pieces[0][1]
            n = len(data) if not self.byte_s else min(len(data), int((now - self.clock) / self.byte_s))
            if n <= 0:
                return
            sent = self.send(bytes(data[:n]))
            if sent is None:
                self.clear()
                return
            del data[:sent]
            self.clock = self.clock + sent * self.byte_s if self.byte_s else now
            self.blocked = sent < n
            if self.blocked:
                return                   # the far end takes no more for now
            if not data:
                self.pieces.popleft()
                if self.pieces:
                    self.clock += self.pieces[0][0]
                    self.pieces[0][0] = 0.0


class TcpLink:
    """One client at a time on a loopback address."""

    kind = "tcp"

    def __init__(self, address, port, verbose, dark=False):
        self.address, self.port, self.verbose = address, port, verbose
        self.listener = None
        self.filler = None           # while dark: our own connection that fills the backlog
        self.client = None
        self.generation = 0          # replies scheduled for an old client are dropped
        self.down_until = None
        self.takeover = True
        self.dark = dark
        self.line = Line(0, self._send)
        self._listen()

    def _listen(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind((self.address, self.port))
            sock.listen(0 if self.dark else 4)
            sock.setblocking(False)
            self.port = sock.getsockname()[1]
            if self.dark:
                self.filler = self._fill(self.port)
        except BaseException:
            sock.close()
            raise
        self.listener = sock

    def _fill(self, port):
        # A backlog of 0 holds one connection that is never accepted; with it full, the
        # kernel drops every further SYN, so a connect sees no answer at all.
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            filler.bind((self.address, 0))
            filler.setblocking(False)
            filler.connect_ex((self.address, port))
            _, writable, _ = select.select([], [filler], [], 2.0)
            if not writable or filler.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                raise OSError("cannot fill the dark listener's backlog")
        except BaseException:
            filler.close()
            raise
        return filler

    def _close_listener(self):
        for sock in (self.listener, self.filler):
            if sock is not None:
                sock.close()
        self.listener = self.filler = None

    def set_dark(self, on):
        """Dark: no connection attempt answered, the client left as it is. Back on: a
        normal listener, and the old client reset."""
        if on == self.dark:
            return
        self.dark = on
        if on:
            self.line.clear()
        else:
            self.drop_client(reset=True)
        if self.down_until is None:      # a rebooting board listens again in tick()
            self._close_listener()
            self._listen()
        diag(self.verbose, "dark" if on else "back on")

    def info(self):
        return {"kind": "tcp", "address": self.address, "port": self.port,
                "client": self.client is not None, "rebooting": self.down_until is not None,
                "dark": self.dark, "queued": self.line.queued()}

    def read_fds(self):
        if self.dark:
            return []
        fds = []
        if self.listener is not None and (self.client is None or self.takeover):
            fds.append(self.listener)
        if self.client is not None:
            fds.append(self.client)
        return fds

    def tick(self, now):
        if self.down_until is not None and now >= self.down_until:
            try:
                self._listen()
                self.down_until = None
                diag(self.verbose, "back from reboot")
            except OSError as e:
                diag(self.verbose, "re-listen failed:", e)
                self.down_until = now + 0.1

    def on_readable(self, sock):
        """Returns ('data', bytes), ('new', None), ('gone', None) or None."""
        if sock is self.listener:
            try:
                conn, peer = self.listener.accept()
            except OSError:
                return None
            if self.client is not None:
                diag(self.verbose, "new client replaces the current one")
                self.drop_client()
            conn.setblocking(False)
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.client = conn
            self.generation += 1
            diag(self.verbose, "client", peer)
            return ("new", None)
        try:
            data = sock.recv(65536)
        except BlockingIOError:
            return None
        except OSError:
            data = b""
        if not data:
            diag(self.verbose, "client closed")
            self.drop_client()
            return ("gone", None)
        return ("data", data)

    def write(self, data, generation, gap=0.0):
        if self.client is None or self.dark or generation != self.generation:
            return False
        self.line.put(data, gap, time.monotonic())
        self.line.pump(time.monotonic())
        return True

    def _send(self, data):
        return None if self.client is None else _send_some(self.client.send, data, self.verbose)

    def _drain(self):
        # Unread input at close turns the FIN into a RST, which can cost the
        # client the reply that is still in flight.
        for _ in range(64):
            try:
                if not self.client.recv(65536):
                    break
            except OSError:
                break

    def drop_client(self, reset=False):
        self.line.clear()
        if self.client is None:
            return
        if reset:
            self.client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            self._drain()
            try:
                self.client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.client.close()
        self.client = None
        self.generation += 1

    def reboot(self, until):
        # Listener first: a client that sees its connection end may reconnect
        # at once and must find nothing listening.
        self._close_listener()
        self.drop_client()
        self.down_until = until

    def close(self):
        self.drop_client()
        self._close_listener()


class SerialLink:
    """The board's end of a pty pair."""

    kind = "serial"

    def __init__(self, path, verbose, baud=DEFAULT_BAUD):
        self.path, self.verbose = path, verbose
        self.fd = None
        self.generation = 0
        self.down_until = None
        self.reopen_at = None
        self.takeover = True
        self.line = Line(baud, self._send)
        if not self._open():
            raise OSError("cannot open %s" % path)

    def _open(self):
        try:
            fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError as e:
            diag(self.verbose, "open", self.path, "failed:", e)
            return False
        try:
            self._raw(fd)
        except termios.error as e:
            diag(self.verbose, "termios on", self.path, "failed:", e)
        self.fd = fd
        self.generation += 1
        return True

    @staticmethod
    def _raw(fd):
        attrs = termios.tcgetattr(fd)
        iflag, oflag, cflag, lflag, _, _, cc = attrs
        iflag &= ~(termios.IGNBRK | termios.BRKINT | termios.PARMRK | termios.ISTRIP
                   | termios.INLCR | termios.IGNCR | termios.ICRNL | termios.IXON
                   | termios.IXOFF | termios.IXANY | termios.INPCK)
        oflag &= ~termios.OPOST
        lflag &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG | termios.IEXTEN)
        cflag &= ~(termios.CSIZE | termios.PARENB | termios.CSTOPB)
        cflag |= termios.CS8 | termios.CREAD | termios.CLOCAL
        cc[termios.VMIN] = 0
        cc[termios.VTIME] = 0
        speed = termios.B115200
        termios.tcsetattr(fd, termios.TCSANOW, [iflag, oflag, cflag, lflag, speed, speed, cc])

    def info(self):
        return {"kind": "serial", "path": self.path, "open": self.fd is not None,
                "rebooting": self.down_until is not None, "baud": self.line.baud,
                "queued": self.line.queued()}

    def read_fds(self):
        return [self.fd] if self.fd is not None else []

    def tick(self, now):
        if self.down_until is not None and now >= self.down_until:
            self.down_until = None
            diag(self.verbose, "back from reboot")
        if self.fd is None and self.reopen_at is not None and now >= self.reopen_at:
            if self._open():
                self.reopen_at = None
                return ("new", None)
            self.reopen_at = now + 0.2
        return None

    def _hangup(self):
        # The far side went away (socat ended): close and try the path again
        # a little later instead of spinning on a hung-up descriptor.
        diag(self.verbose, "serial hangup on", self.path)
        os.close(self.fd)
        self.fd = None
        self.line.clear()
        self.reopen_at = time.monotonic() + 0.2

    def on_readable(self, fd):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return None
        except OSError as e:
            if e.errno in (errno.EIO, errno.EBADF, errno.ENXIO):
                self._hangup()
                return ("gone", None)
            raise
        if not data:
            self._hangup()
            return ("gone", None)
        return ("data", data)

    def write(self, data, generation, gap=0.0):
        if self.fd is None:
            return False
        self.line.put(data, gap, time.monotonic())
        self.line.pump(time.monotonic())
        return True

    def _send(self, data):
        fd = self.fd
        return None if fd is None else _send_some(lambda d: os.write(fd, d), data, self.verbose)

    def drop_client(self, reset=False):
        pass          # a serial line cannot be closed by the board

    def reboot(self, until):
        self.down_until = until

    def close(self):
        self.line.clear()
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# ----------------------------------------------------------------- server

class Server:
    def __init__(self, link, control_path, lifetime, watch_stdin, verbose):
        self.link = link
        self.control_path = control_path
        self.verbose = verbose
        self.board = Board()
        self.faults = Faults()
        self.log = []
        self.unknown = []
        self.ignored = []
        self.buf = bytearray()
        self.last_rx = 0.0
        self.actions = []            # (time, seq, what, arg, generation)
        self.seq = 0
        self.stopping = False
        self.deadline = time.monotonic() + lifetime
        self.watch_stdin = watch_stdin
        self.control = None
        self.control_clients = {}
        if control_path:
            self._open_control(control_path)

    # -- control socket

    def _open_control(self, path):
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(path)
        sock.listen(8)
        sock.setblocking(False)
        self.control = sock

    def _control_readable(self, sock):
        if sock is self.control:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            conn.settimeout(2.0)
            self.control_clients[conn] = bytearray()
            return
        try:
            data = sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self._control_drop(sock)
            return
        pending = self.control_clients[sock]
        pending += data
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            if line.strip():
                self._control_reply(sock, self._command(line))
        if len(pending) > MAX_CONTROL_LINE:
            self._control_drop(sock)

    def _control_reply(self, sock, answer):
        try:
            sock.sendall(json.dumps(answer).encode() + b"\n")
        except OSError:
            self._control_drop(sock)

    def _control_drop(self, sock):
        self.control_clients.pop(sock, None)
        sock.close()

    def _command(self, line):
        try:
            cmd = json.loads(line)
            if not isinstance(cmd, dict):
                raise ValueError("a command is a JSON object")
            return self._run_command(cmd)
        except Exception as e:         # a bad command must not end the board
            return {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}

    def _run_command(self, cmd):
        name = cmd.get("cmd")
        if name == "log":
            return {"ok": True, "log": list(self.log), "unknown": list(self.unknown),
                    "ignored": list(self.ignored)}
        if name == "clearlog":
            self.log, self.unknown, self.ignored = [], [], []
            return {"ok": True}
        if name == "state":
            state = self.board.snapshot()
            state["link"] = self.link.info()
            return {"ok": True, "state": state}
        if name == "set":
            self.board.set_key(cmd["key"], cmd.get("value"))
            self.link.takeover = bool(self.board.s["tcp_takeover"])
            return {"ok": True}
        if name == "fault":
            self.faults.add(cmd)
            return {"ok": True, "faults": self.faults.listing()}
        if name == "faults":
            return {"ok": True, "faults": self.faults.listing()}
        if name == "clearfaults":
            self.faults.items.clear()
            return {"ok": True}
        if name == "stale":
            data = bytes.fromhex(cmd.get("hex", ""))
            if not self.link.write(data, self.link.generation):
                return {"ok": False, "error": "no open link"}
            return {"ok": True, "written": len(data)}
        if name == "baud":
            if self.link.kind != "serial":
                raise ValueError("a TCP board is not paced")
            baud = cmd.get("baud")
            if isinstance(baud, bool) or not isinstance(baud, int):
                raise ValueError("baud needs a whole number")
            self.link.line.pump(time.monotonic())      # what is due goes at the old rate
            self.link.line.set_baud(baud)
            self.link.line.pump(time.monotonic())
            return {"ok": True, "baud": self.link.line.baud}
        if name == "dark":
            if self.link.kind != "tcp":
                raise ValueError("only a TCP board goes dark")
            on = cmd.get("on", True)
            if not isinstance(on, bool):
                raise ValueError("on is true or false")
            if on:
                # A board switched off sends nothing more and closes nothing.
                self.actions = []
                self._reset_stream()
            self.link.set_dark(on)
            return {"ok": True, "dark": self.link.dark}
        if name == "quit":
            self.stopping = True
            return {"ok": True}
        raise ValueError("unknown cmd %r" % (name,))

    # -- requests

    def _schedule(self, delay, what, arg=None):
        self.seq += 1
        self.actions.append((time.monotonic() + delay, self.seq, what, arg, self.link.generation))
        self.actions.sort()

    def _run_actions(self, now):
        while self.actions and self.actions[0][0] <= now:
            _, _, what, arg, generation = self.actions.pop(0)
            if generation != self.link.generation:
                continue                 # meant for a connection that is gone
            if what == "write":
                for i, (gap, chunk) in enumerate(arg):
                    self.link.write(chunk, generation, gap=gap if i else 0.0)
            elif what in ("close", "reset"):
                self.link.drop_client(reset=(what == "reset"))
                self._reset_stream()
            elif what == "reboot" and self.link.line.drain_time() > now:
                # The board restarts once its reply has left the line.
                self._schedule(self.link.line.drain_time() - now, "reboot")
            elif what == "reboot":
                ms = max(0, int(self.board.s["reboot_ms"]))
                diag(self.verbose, "rebooting for", ms, "ms")
                self.link.reboot(time.monotonic() + ms / 1000.0)
                self._reset_stream()
                self.actions = [a for a in self.actions if a[2] != "write"]

    def _reset_stream(self):
        if self.buf:
            self.ignored.append(hexs(self.buf))
        self.buf = bytearray()

    def _feed(self, data, now):
        if data:
            if self.link.down_until is not None:
                self.ignored.append(hexs(data))     # a rebooting board hears nothing
                return
            self.buf += data
            self.last_rx = now
        for _ in range(10000):                   # bounded: each pass consumes bytes
            if not self.buf:
                return
            if self.buf[0] == 0:
                # No request starts with 00: a query's 00 that came after the quiet time.
                self.ignored.append("00")
                del self.buf[:1]
                continue
            n, known = frame_request(self.buf, now - self.last_rx)
            if n == 0:
                return
            req = bytes(self.buf[:n])
            del self.buf[:n]
            self.log.append(hexs(req))
            if not known:
                self.unknown.append(hexs(req))
                diag(self.verbose, "unknown request", hexs(req))
            self._request(req, known)
            if self.link.down_until is not None:
                return

    def _request(self, req, known):
        fault = self.faults.take(req)
        name = fault["fault"] if fault else None
        diag(self.verbose, "request", hexs(req), "fault", name)
        if name in FAULTS_NO_ACTION:
            if name == "error_e":
                self._schedule(0.0, "write", [(0.0, ERROR_REPLY)])
            elif name == "error_e_bare":
                self._schedule(0.0, "write", [(0.0, ERROR_REPLY[:1])])
            elif name == "garbage":
                self._schedule(0.0, "write", [(0.0, fault["data"])])
            elif name in ("close", "reset"):
                self._schedule(0.0, name)
            return
        reply, reboot = self.board.respond(req, known)
        wait = 0.0
        if reply is not None:
            pieces = alter_reply(fault, reply)
            wait = pieces[0][0]
            self._schedule(wait, "write", pieces)
        if reboot:
            self._schedule(wait, "reboot")
        self._run_actions(time.monotonic())

    # -- main loop

    def run(self):
        # Ends at the deadline at the latest; each pass waits at most LOOP_TICK_S.
        while not self.stopping and time.monotonic() < self.deadline:
            now = time.monotonic()
            self._run_actions(now)
            self.link.line.pump(now)
            event = self.link.tick(now)
            if event and event[0] == "new":
                self._reset_stream()
            if self.buf:
                self._feed(b"", now)
            fds = list(self.link.read_fds())
            if self.control is not None:
                fds.append(self.control)
                fds.extend(self.control_clients)
            if self.watch_stdin:
                fds.append(sys.stdin.fileno())
            timeout = LOOP_TICK_S
            if self.buf:
                timeout = 0.01
            if self.actions:
                timeout = min(timeout, max(0.0, self.actions[0][0] - now))
            line_wait = self.link.line.wait(now)
            if line_wait is not None:        # short waits only while bytes are queued
                timeout = min(timeout, line_wait)
            timeout = min(timeout, max(0.0, self.deadline - now))
            try:
                ready, _, _ = select.select(fds, [], [], timeout)
            except (OSError, ValueError):
                ready = []
                time.sleep(0.01)
            for item in ready:
                if self.watch_stdin and item == sys.stdin.fileno():
                    try:
                        if not os.read(item, 4096):
                            self.stopping = True      # the parent is gone
                    except OSError:
                        self.stopping = True
                elif item is self.control or item in self.control_clients:
                    self._control_readable(item)
                else:
                    event = self.link.on_readable(item)
                    if event is None:
                        continue
                    if event[0] == "data":
                        self._feed(event[1], time.monotonic())
                    else:
                        self._reset_stream()

    def close(self):
        self.link.close()
        for sock in list(self.control_clients):
            self._control_drop(sock)
        if self.control is not None:
            self.control.close()
            try:
                os.unlink(self.control_path)
            except OSError:
                pass


# -------------------------------------------------------------------- CLI

def loopback_address(text):
    try:
        address = ipaddress.IPv4Address(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a dotted IPv4 address" % text)
    if address not in ipaddress.IPv4Network("127.0.0.0/8"):
        raise argparse.ArgumentTypeError("%s is not a loopback address (127.0.0.0/8)" % text)
    return str(address)


def parse_args(argv):
    p = argparse.ArgumentParser(prog="boardsim", description="Simulated Corvalink board.")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--tcp", type=loopback_address, metavar="ADDRESS",
                       help="serve TCP on this 127.x.y.z address")
    where.add_argument("--serial", metavar="PATH", help="serve this tty (one end of a pty pair)")
    p.add_argument("--baud", type=int, metavar="N",
                   help="serial only: send at N baud, 10 bit times a byte (default %d; 0 unpaced)"
                   % DEFAULT_BAUD)
    p.add_argument("--dark", action="store_true", help="TCP only: start dark (no connection answered)")
    p.add_argument("--port", type=int, default=TCP_PORT, help="TCP port (default 5001; 0 picks one)")
    p.add_argument("--control", metavar="PATH", help="Unix socket for JSON-line control commands")
    p.add_argument("--lifetime", type=float, default=600.0, help="seconds before the board ends")
    p.add_argument("--no-stdin", action="store_true",
                   help="do not end at end of stdin (for runs with stdin on /dev/null)")
    p.add_argument("--verbose", action="store_true", help="diagnostics on stderr")
    args = p.parse_args(argv)
    if args.baud is not None and (args.tcp or args.baud < 0):
        p.error("--baud is a number of 0 or more, for a serial board")
    if args.dark and not args.tcp:
        p.error("--dark is for a TCP board")
    return args


def _stdin_usable():
    try:
        os.fstat(sys.stdin.fileno())
        return True
    except (OSError, ValueError, AttributeError):
        return False


def main(argv=None):
    args = parse_args(argv)
    try:
        if args.tcp:
            link = TcpLink(args.tcp, args.port, args.verbose, dark=args.dark)
        else:
            link = None
            for _ in range(50):                  # the pty link may appear a moment late
                try:
                    link = SerialLink(args.serial, args.verbose,
                                      DEFAULT_BAUD if args.baud is None else args.baud)
                    break
                except OSError:
                    time.sleep(0.1)
            if link is None:
                print("boardsim: cannot open %s" % args.serial, file=sys.stderr)
                return 1
        server = Server(link, args.control, args.lifetime,
                        watch_stdin=not args.no_stdin and _stdin_usable(), verbose=args.verbose)
    except OSError as e:
        print("boardsim: %s" % e, file=sys.stderr)
        return 1

    def stop(signum, frame):
        server.stopping = True
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    print("ready", flush=True)
    try:
        server.run()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
