"""Start and drive a simulated board from Python tests.

    with PtyPair() as pty, BoardSim(serial=pty.b) as sim:
        ...   # the plug-in (or a test) opens pty.a
    with BoardSim(tcp=addr(2), port=0) as sim:
        sim.port   # the port actually listened on

A serial board sends at 115200 baud unless baud= says otherwise (0: unpaced);
a TCP board starts dark with dark=True. See boardsim.py for the semantics.
"""

import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

BOARDSIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "boardsim.py")
READY_TIMEOUT_S = 10.0
CONTROL_TIMEOUT_S = 5.0
# Simulated boards listen on NET.2, NET.3, ...; runs side by side on one machine use other nets.
NET = os.environ.get("CORVALINK_NET", "127.0.0")
if not NET.startswith("127."):
    raise RuntimeError("CORVALINK_NET must lie in 127.0.0.0/8")


def addr(host):
    """The loopback address of simulated board number `host` of this run."""
    return "%s.%d" % (NET, host)


class BoardSim:
    """One simulator process with its control connection."""

    def __init__(self, tcp=None, serial=None, port=None, lifetime=300, verbose=False, baud=None,
                 dark=False):
        if (tcp is None) == (serial is None):
            raise ValueError("give exactly one of tcp= and serial=")
        self.dir = tempfile.mkdtemp(prefix="boardsim-")
        self.control_path = os.path.join(self.dir, "control.sock")
        args = [sys.executable, BOARDSIM, "--control", self.control_path,
                "--lifetime", str(lifetime)]
        args += ["--tcp", tcp] if tcp is not None else ["--serial", serial]
        if port is not None:
            args += ["--port", str(port)]
        if baud is not None:
            args += ["--baud", str(baud)]
        if dark:
            args.append("--dark")
        if verbose:
            args.append("--verbose")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=None if verbose else subprocess.DEVNULL)
        self._sock = None
        self._pending = b""
        try:
            self._wait_ready()
            self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._sock.settimeout(CONTROL_TIMEOUT_S)
            self._sock.connect(self.control_path)
        except BaseException:
            self.close()
            raise
        self.address = tcp
        self.port = self.state()["link"].get("port")

    def _wait_ready(self):
        deadline = time.monotonic() + READY_TIMEOUT_S
        line = b""
        while time.monotonic() < deadline and not line.endswith(b"\n"):
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 64)
                if not chunk:
                    break
                line += chunk
        if line != b"ready\n":
            raise RuntimeError("board simulator did not start (got %r, exit %r)"
                               % (line, self.proc.poll()))

    def command(self, **cmd):
        self._sock.sendall(json.dumps(cmd).encode() + b"\n")
        deadline = time.monotonic() + CONTROL_TIMEOUT_S
        while b"\n" not in self._pending:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer to %r" % cmd)
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ConnectionError("control connection closed")
            self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        return json.loads(line)

    def _ok(self, **cmd):
        answer = self.command(**cmd)
        if not answer.get("ok"):
            raise RuntimeError("%s failed: %s" % (cmd.get("cmd"), answer.get("error")))
        return answer

    def log(self):
        return self._ok(cmd="log")["log"]

    def clear_log(self):
        self._ok(cmd="clearlog")

    def state(self):
        return self._ok(cmd="state")["state"]

    def set(self, key, value):
        self._ok(cmd="set", key=key, value=value)

    def fault(self, fault=None, **kw):
        if fault is not None:
            kw["fault"] = fault
        self._ok(cmd="fault", **kw)

    def clear_faults(self):
        self._ok(cmd="clearfaults")

    def stale(self, hex_bytes):
        self._ok(cmd="stale", hex=hex_bytes)

    def set_baud(self, baud):
        """Serial only: the line's rate from now on; 0 sends unpaced."""
        self._ok(cmd="baud", baud=baud)

    def dark(self, on=True):
        """TCP only: go dark (no connection attempt answered, the client left as it is) or,
        with on=False, come back (a normal listener; the old client is reset)."""
        self._ok(cmd="dark", on=on)

    def close(self):
        if self._sock is not None:
            try:
                self.command(cmd="quit")
            except (OSError, ValueError):
                pass
            self._sock.close()
            self._sock = None
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()          # end of stdin also ends it
            except OSError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream is not None and not stream.closed:
                stream.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class PtyPair:
    """A socat pty pair: links <dir>/a and <dir>/b, killed on close."""

    def __init__(self, directory=None, timeout=5.0):
        self._own_dir = directory is None
        self.dir = directory or tempfile.mkdtemp(prefix="ptypair-")
        self.a = os.path.join(self.dir, "a")
        self.b = os.path.join(self.dir, "b")
        self.proc = subprocess.Popen(
            ["socat", "-d", "-d", "pty,rawer,link=%s" % self.a, "pty,rawer,link=%s" % self.b],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while not (os.path.exists(self.a) and os.path.exists(self.b)):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.close()
                raise RuntimeError("socat did not make the pty pair")
            time.sleep(0.02)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        if self._own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
