"""The end-to-end session on QEMU: a FreeDOS boot floppy, headless.

QemuSession has the interface of harness.Session, so the same suites
drive either platform. The programs and the suite's files go onto a copy of
the boot floppy with mtools before QEMU starts; the batch runs from the
floppy's AUTOEXEC.BAT. Keys go through the QEMU monitor (sendkey), the
screen is read from B800:0 and the cursor from the BIOS data area
(pmemsave): cells and attributes exactly, no pixels. QEMU's COM1 is a unix
socket the harness holds (the serial link of tests/dos/progs/link.h): after
every command of the batch LINKSEND sends the files written since the last
one, and WAITGO (NETCALL, REGWATCH) goes on when the harness sends "go
NAME". LPT1 is a file of the harness (lpt1.bin in the session folder).
The image's path comes from the user; the project ships no DOS. Standard library only, plus the programs qemu-system-i386 and
mtools.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import harness as e2e

IMAGE_VARIABLE = "QUAYLINE_DOS_BOOT_IMAGE"
TOOLS = ("qemu-system-i386", "mcopy", "mmd", "mattrib")

# xdotool's key names (what the suites send) as QEMU's sendkey names.
KEY_NAMES = {
    "Return": "ret", "Escape": "esc", "Tab": "tab", "BackSpace": "backspace", "space": "spc",
    "Up": "up", "Down": "down", "Left": "left", "Right": "right", "Home": "home", "End": "end",
    "Prior": "pgup", "Next": "pgdn", "Page_Up": "pgup", "Page_Down": "pgdn", "Insert": "insert",
    "Delete": "delete", "KP_Enter": "kp_enter", "KP_Down": "kp_2", "period": "dot",
    "ctrl+c": "ctrl-c", "ctrl+Pause": "ctrl-pause",
}
KEY_NAMES.update({"F%d" % n: "f%d" % n for n in range(1, 13)})
# The suites' raw X keycodes of modifiers.
MODIFIERS = {e2e.KC_LALT: "alt", e2e.KC_LSHIFT: "shift", e2e.KC_RSHIFT: "shift_r", e2e.KC_LCTRL: "ctrl"}
KEY_GAP = 0.06          # seconds between two keys


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


def dos_name(name):
    """A file name as the link and the suites both spell it."""
    return name.replace("\\", "/").upper()


def connect_unix(path, timeout, what):
    """A socket connected to the unix socket path, tried until timeout
    seconds have passed (QEMU makes it as it starts)."""
    deadline = time.time() + timeout
    while True:
        try:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(path)
            return sock
        except OSError:
            sock.close()
            if time.time() > deadline:
                raise e2e.HarnessError("no %s at %s" % (what, path))
            time.sleep(0.05)


class Monitor:
    """The QEMU human monitor on a unix socket: one command, one answer."""

    PROMPT = b"(qemu) "

    def __init__(self, path, timeout=20.0):
        self.sock = connect_unix(path, timeout, "QEMU monitor")
        self.sock.settimeout(timeout)
        self.lock = threading.Lock()
        self._read_prompt()

    def _read_prompt(self):
        data = b""
        while not data.endswith(self.PROMPT):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise e2e.HarnessError("QEMU monitor closed")
            data += chunk
        return data

    def command(self, line):
        with self.lock:
            self.sock.sendall(line.encode() + b"\n")
            return self._read_prompt().decode(errors="replace")

    def close(self):
        self.sock.close()


class Link:
    """COM1 of the guest: a reader thread collects the files LINKSEND sends
    ("file NAME SIZE", a line end, SIZE bytes); send() writes lines."""

    def __init__(self, path, log_path, timeout=20.0):
        self.sock = connect_unix(path, timeout, "QEMU serial socket")
        self.files = {}
        self.cond = threading.Condition()
        self.closed = False
        self.log = open(log_path, "wb")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        buf = b""
        want = None        # (name, size) of the file whose bytes come next
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.cond:
                    self.closed = True
                    self.cond.notify_all()
                return
            self.log.write(chunk)
            self.log.flush()
            buf += chunk
            while True:
                if want is not None:
                    name, size = want
                    if len(buf) < size:
                        break
                    with self.cond:
                        self.files[name] = buf[:size]
                        self.cond.notify_all()
                    buf = buf[size:]
                    want = None
                    continue
                end = buf.find(b"\n")
                if end < 0:
                    break
                line, buf = buf[:end].decode("cp437").strip(), buf[end + 1:]
                m = re.match(r"file (\S+) (\d+)$", line)
                if m:
                    want = (dos_name(m.group(1)), int(m.group(2)))

    def send(self, line):
        self.sock.sendall(line.encode("cp437") + b"\n")

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.thread.join(timeout=5)
        self.log.close()


class QemuSession:
    """One QEMU run of a copy of the boot floppy; drive A: is the suites'
    drive C: (the batch's C:\\ paths are rewritten)."""

    PROGRAMS = e2e.Session.PROGRAMS + ("LINKSEND.COM",)
    platform = "qemu"

    def __init__(self, build_dir, keep=False, image=None):
        self.build_dir = build_dir
        self.keep = keep
        self.image = image or os.environ.get(IMAGE_VARIABLE)
        if not self.image:
            raise e2e.HarnessError("no boot image (--boot-image or %s)" % IMAGE_VARIABLE)
        self.base = tempfile.mkdtemp(prefix="quayline-qemu-")
        self.work = os.path.join(self.base, "a")       # the files that go onto A:
        os.makedirs(self.work)
        self.disk = os.path.join(self.base, "A.IMG")
        self.programs = list(self.PROGRAMS)
        self.prepare_extra = None
        self.qemu = None
        self.monitor = None
        self.link = None
        self.qemu_log = None
        self.removed = set()
        self.qemu_args = []        # more of QEMU's arguments (a device)

    # -- set-up

    def add_program(self, name):
        self.programs.append(name)

    def prepare(self):
        e2e.prepare_work(self)

    def write(self, name, text):
        if self.qemu is not None:
            raise e2e.HarnessError("QEMU runs: %s cannot be written now (let a program go with go())" % name)
        path = os.path.join(self.work, name)
        with open(path, "w", newline="") as f:
            f.write(text.replace("\n", "\r\n"))

    def _received(self, name):
        key = dos_name(name)
        if key in self.removed:
            return None
        with self.link.cond:
            return self.link.files.get(key)

    def read(self, name):
        data = self._received(name) if self.link is not None else None
        if data is None:
            raise e2e.HarnessError("%s was not received" % name)
        return data.decode("cp437").replace("\r\n", "\n")

    def printer_output(self):
        """The bytes that reached LPT1 so far."""
        path = os.path.join(self.base, "lpt1.bin")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def exists(self, name):
        return self.link is not None and self._received(name) is not None

    def remove(self, name):
        """Forgets a received file; the next copy sent counts again."""
        key = dos_name(name)
        with self.link.cond:
            self.link.files.pop(key, None)

    def sync_line(self):
        folders = sorted(d for d in os.listdir(self.work) if os.path.isdir(os.path.join(self.work, d)))
        return "LINKSEND *.TXT " + " ".join("%s\\*.*" % d for d in folders)

    def batch(self, batch_lines):
        """The suite's batch for the floppy: C:\\ is A:\\, and the files
        written so far are sent before every command and at the end, so
        that the harness sees them nearly as soon as on DOSBox. Not before
        an IF (it tests the exit code of the command before) or a label."""
        sync = self.sync_line()
        out = []
        for line in batch_lines:
            line = re.sub(r"(?i)\bc:\\", r"A:\\", line)
            if not re.match(r"(?i)(if\s|:)", line):
                out.append(sync)
            out.append(line)
        out.append(sync)
        return out

    def mtools(self, *args):
        result = subprocess.run(list(args), capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise e2e.HarnessError("%s failed: %s" % (" ".join(args), result.stderr.strip()))

    def start(self, batch_lines):
        self.prepare()
        lines = ["@echo off"] + self.batch(batch_lines)
        with open(os.path.join(self.work, "E2E.BAT"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        with open(os.path.join(self.work, "AUTOEXEC.BAT"), "w", newline="") as f:
            f.write("@echo off\r\nA:\r\ncd \\\r\ncall E2E.BAT\r\n")
        shutil.copy(self.image, self.disk)
        os.chmod(self.disk, 0o600)
        entries = ["%s" % os.path.join(self.work, n) for n in sorted(os.listdir(self.work))]
        self.mtools("mcopy", "-s", "-o", "-Q", "-i", self.disk, *entries, "::")
        # Nothing counts as written until DOS writes it.
        self.mtools("mattrib", "-i", self.disk, "-a", "-/", "::*")
        mon = os.path.join(self.base, "monitor.sock")
        ser = os.path.join(self.base, "serial.sock")
        self.qemu_log = open(os.path.join(self.base, "qemu.log"), "w")
        self.qemu = subprocess.Popen(
            ["qemu-system-i386", "-display", "none", "-m", "4", "-boot", "a", "-net", "none",
             "-drive", "file=%s,if=floppy,format=raw" % self.disk,
             "-parallel", "file:%s" % os.path.join(self.base, "lpt1.bin"),
             "-monitor", "unix:%s,server=on,wait=off" % mon,
             "-chardev", "socket,id=link,path=%s,server=on,wait=off" % ser, "-serial", "chardev:link"]
            + self.qemu_args,
            stdout=self.qemu_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        self.monitor = Monitor(mon)
        self.link = Link(ser, os.path.join(self.base, "serial.log"))

    def wait_file(self, name, timeout=30.0):
        key = dos_name(name)
        deadline = time.time() + timeout
        with self.link.cond:
            while key not in self.link.files:
                left = deadline - time.time()
                if self.qemu.poll() is not None:
                    raise e2e.HarnessError("QEMU ended early")
                if left <= 0:
                    raise e2e.HarnessError("timed out waiting for %s" % name)
                self.link.cond.wait(min(left, 0.5))
        return True

    def attach(self):
        pass

    def go(self, name):
        """Lets the program that waits for NAME go on."""
        self.link.send("go %s" % name)

    # -- keys and screen

    def sendkey(self, name):
        self.monitor.command("sendkey %s" % name)
        time.sleep(KEY_GAP)

    def keys(self, *names):
        for n in names:
            self.sendkey(KEY_NAMES.get(n, n))

    def chord(self, *keycodes_then_key):
        *held, key = keycodes_then_key
        self.sendkey("-".join([MODIFIERS[k] for k in held] + [KEY_NAMES.get(key, key)]))

    def hotkey(self):
        self.sendkey("alt-shift-s")

    def memory(self, address, size):
        path = os.path.join(self.base, "mem.bin")
        if os.path.exists(path):
            os.remove(path)
        answer = self.monitor.command('pmemsave 0x%x %d "%s"' % (address, size, path))
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            data = b""
        if len(data) != size:
            raise e2e.HarnessError("pmemsave gave %d bytes: %s" % (len(data), answer.strip()))
        return data

    def screen(self):
        """Cells and attributes of the 80 x 25 text screen; the cursor where
        the BIOS keeps it, None when it is off the screen or switched off."""
        cells = self.memory(0xB8000, e2e.COLS * e2e.ROWS * 2)
        bda = self.memory(0x450, 0x12)            # 0040:0050 cursor of page 0 .. 0040:0061 its shape
        col, row = bda[0], bda[1]
        start = bda[0x11]
        cursor = (col, row) if row < e2e.ROWS and col < e2e.COLS and not (start & 0x20) else None
        rows = []
        for r in range(e2e.ROWS):
            line = []
            for c in range(e2e.COLS):
                ch, attr = cells[(r * e2e.COLS + c) * 2], cells[(r * e2e.COLS + c) * 2 + 1]
                line.append(e2e.Cell(ch, attr & 0x0F, attr >> 4))
            rows.append(line)
        return e2e.Screen(rows, cursor)

    def wait_screen(self, predicate, timeout=15.0, what="screen state"):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            last = self.screen()
            if predicate(last):
                return last
            time.sleep(0.05)
        raise e2e.HarnessError("timed out waiting for %s; screen was:\n%s" % (what, last.text() if last else "(none)"))

    def save_png(self, path):
        raise e2e.HarnessError("QEMU runs take no screenshots")

    # -- tear-down

    def stop(self):
        if self.monitor is not None:
            try:
                self.monitor.command("quit")
            except (OSError, e2e.HarnessError):
                pass
            self.monitor.close()
            self.monitor = None
        if self.qemu is not None and self.qemu.poll() is None:
            try:
                self.qemu.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.qemu.pid, signal.SIGKILL)
                self.qemu.wait()
        if self.link is not None:
            self.link.close()
        if self.qemu_log is not None:
            self.qemu_log.close()
            self.qemu_log = None
        if not self.keep:
            shutil.rmtree(self.base, ignore_errors=True)
