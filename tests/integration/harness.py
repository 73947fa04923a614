"""The real plug-in in the test host under Wine, simulated boards on loopback and on pty pairs
linked into the Wine prefix as COM ports."""

import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "testing", "boardsim"))

# addr comes with the rest, so that tests and tools import all they drive boards with from here.
from simclient import BoardSim, PtyPair, addr  # noqa: E402, F401

# Requests as a board receives them, in hex.
PROBE = "04010d0a"
LCD_QUERY = "04070d0a00"
STEPPER_QUERY = "04090d0a00"
# Stored errors as Zentilo_Get gives them: (lastError, lastErrorMessage).
OK = ("0", "No error")
NOT_CONNECTED = ("-20", "Device is not connected")
INVALID = ("-22", "Invalid response from Zentilo")
WP = ("-50", "Wrong Parameter")

BIN = os.environ.get("CORVALINK_BIN") or os.path.join(os.environ.get("CORVALINK_BUILD") or os.path.join(ROOT, "build"), "bin")
ANSWER_TIMEOUT_S = 60.0


def prefix():
    p = os.environ.get("WINEPREFIX")
    if not p:
        raise RuntimeError("WINEPREFIX is not set: run through tools/test.sh")
    return p


class TestHost:
    """testhost.exe in machine mode: one command in, one answer out."""

    def __init__(self):
        # What Wine or the host says on its error stream is kept for the message of a test host
        # that ends.
        self._err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(["wine", "testhost.exe", "--machine"], cwd=BIN, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self._err)
        self._buf = b""

    def _ended(self):
        self._err.seek(0)
        said = self._err.read()[-2000:].decode("utf-8", "replace")
        return EOFError("the test host ended (exit %r): %s" % (self.proc.poll(), said))

    def _line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self._buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the test host")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    self.proc.wait(timeout=10)
                    raise self._ended()
                self._buf += chunk
        line, _, self._buf = self._buf.partition(b"\n")
        return line.decode("utf-8", "replace").rstrip("\r")

    def send(self, *fields, timeout=ANSWER_TIMEOUT_S):
        """Returns (answer, what the plug-in printed before it)."""
        self.proc.stdin.write(("\t".join(fields) + "\n").encode())
        self.proc.stdin.flush()
        line = self._line(timeout)
        printed, sep, answer = line.partition("@ ")
        if not sep:
            raise AssertionError("unexpected output %r" % line)
        return answer, printed

    def lines(self, *fields, timeout=ANSWER_TIMEOUT_S):
        """For a command answered line by line up to "end" (log, functions): the lines."""
        out = []
        answer, _ = self.send(*fields, timeout=timeout)
        while answer != "end":
            out.append(answer)
            printed, sep, answer = self._line(timeout).partition("@ ")
            if not sep:
                raise AssertionError("unexpected output %r" % printed)
        return out

    def call(self, name, *params, timeout=ANSWER_TIMEOUT_S):
        """Returns (result, printed, seconds)."""
        start = time.monotonic()
        answer, printed = self.send("call", name, *params, timeout=timeout)
        elapsed = time.monotonic() - start
        if not answer.startswith("= "):
            raise AssertionError(answer)
        return answer[2:], printed, elapsed

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(timeout=20)
            except Exception:
                self.proc.kill()
                self.proc.wait()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class ComPort:
    """A simulated board on a pty pair, linked into the prefix as COMn for this test only. It sends
    at 115200 baud unless baud= says otherwise (0: unpaced)."""

    def __init__(self, number, **sim_args):
        self.name = "COM%d" % number
        self.link = os.path.join(prefix(), "dosdevices", "com%d" % number)
        self.pty = PtyPair()
        try:
            if os.path.lexists(self.link):
                os.remove(self.link)
            os.symlink(self.pty.a, self.link)
            self.sim = BoardSim(serial=self.pty.b, **sim_args)
        except BaseException:
            self.close()
            raise

    def close(self):
        if getattr(self, "sim", None):
            self.sim.close()
        if os.path.lexists(self.link):
            os.remove(self.link)
        self.pty.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class PluginTestCase(unittest.TestCase):
    """One test host with the plug-in initialised for the whole class; no board stays connected
    after a test and no host object outlives the class."""

    @classmethod
    def setUpClass(cls):
        cls.host = TestHost()
        answer, _ = cls.host.send("init", "55", "0")
        assert answer == "init 55 -> 65", answer

    @classmethod
    def tearDownClass(cls):
        cls.host.send("shutdown")
        answer, _ = cls.host.send("live")
        cls.host.close()
        assert answer == "live 0", "host objects left alive: " + answer

    def tearDown(self):
        # A failed test must not leave its boards connected for the next one.
        for _ in range(8):
            if self.result("Zentilo_Disconnect", "-1") != "0":
                break

    def call(self, name, *params, **kw):
        return self.host.call(name, *params, **kw)

    # What follows goes to the host itself, so that a suite may give call() another shape.
    def result(self, name, *params):
        return self.host.call(name, *params)[0]

    def stored(self):
        """The session's stored error: (lastError, lastErrorMessage)."""
        return self.result("Zentilo_Get", "lastError"), self.result("Zentilo_Get", "lastErrorMessage")

    def check_rows(self, sim, function, rows):
        """rows: (parameters, requests the board receives, result, stored error)."""
        for params, sent, result, stored in rows:
            with self.subTest(function=function, params=params[:6]):
                sim.clear_log()
                self.assertEqual(self.result(function, *params), result)
                self.assertEqual(sim.log(), sent)
                self.assertEqual(self.stored(), stored)
