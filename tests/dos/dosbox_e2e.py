#!/usr/bin/env python3
"""End-to-end tests of ORTOLANS.COM in DOSBox, driven like a user would.

A private Xvfb display, DOSBox with a work folder mounted as C:, keys sent
with xdotool, and the screen read back from the window's pixels: each 8x16
cell is decoded against the VGA font (dumped by FONTDUMP.COM inside DOSBox)
and the 16 EGA colours. The DOS side runs one batch file; WAITGO.COM holds
it at each step until the harness writes the step's go file, so commands
run in a known order while the harness presses keys in between.

Every check passes only on evidence the programs under test wrote (files,
redirected output) or showed (the screen). Standard library only.
"""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# One module whether run or imported (qemu_session imports it).
if __name__ == "__main__":
    sys.modules.setdefault("dosbox_e2e", sys.modules[__name__])

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

COLS, ROWS = 80, 25
CELL_W, CELL_H = 8, 16
SCREEN_W, SCREEN_H = COLS * CELL_W, ROWS * CELL_H

EGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
EGA_INDEX = {bytes(c): i for i, c in enumerate(EGA)}

# Code page 437 as text, with the glyphs of the control characters.
CP437 = list(" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
             "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
CP437 += [chr(c) for c in range(32, 127)] + ["\u2302"] + list(bytes(range(128, 256)).decode("cp437"))
CP437[255] = " "

KEY_LINE = " ESC-Quit  F1-Help  F2-Local Capture  F3-Set Spool Flags  RET-Spool to Printer "
TITLE = "Choose Printer to Spool To"

# Raw X keycodes for chords (the keysym Shift_R would press Left Shift too).
KC_LALT, KC_LSHIFT, KC_RSHIFT, KC_LCTRL = 64, 50, 62, 37


class HarnessError(Exception):
    pass


# ---------------------------------------------------------------- screen --

class Font:
    """Glyph bitmaps (16 row bytes each) and the character for each."""

    # Characters preferred when several share one bitmap.
    PREFERRED = [32, 219]

    def __init__(self, data):
        if len(data) != 256 * CELL_H:
            raise HarnessError("font file has %d bytes" % len(data))
        self.glyphs = [data[c * CELL_H:(c + 1) * CELL_H] for c in range(256)]
        self.by_bitmap = {}
        for c in self.PREFERRED + list(range(256)):
            self.by_bitmap.setdefault(self.glyphs[c], c)


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg

    @property
    def attr(self):
        return (self.bg << 4) | (self.fg if self.fg is not None else 0)

    def same(self, other):
        """Equal as the user sees it: a blank cell has no foreground."""
        if self.char != other.char or self.bg != other.bg:
            return False
        return self.fg is None or other.fg is None or self.fg == other.fg


class Screen:
    def __init__(self, cells, cursor):
        self.cells = cells          # ROWS lists of COLS cells
        self.cursor = cursor        # (col, row) where a cursor was seen, or None

    def cell(self, col, row):
        return self.cells[row][col]

    def row_text(self, row, start=0, end=COLS):
        return "".join(CP437[c.char] for c in self.cells[row][start:end])

    def text(self):
        return "\n".join(self.row_text(r) for r in range(ROWS))

    def differences(self, other):
        out = []
        for r in range(ROWS):
            for c in range(COLS):
                if not self.cells[r][c].same(other.cells[r][c]):
                    out.append((c, r))
        return out


class Decoder:
    def __init__(self, font):
        self.font = font
        self.cache = {}

    def decode_cell(self, rows):
        """rows: 16 byte strings of 8 RGB pixels. Returns (Cell, cursor)."""
        key = b"".join(rows)
        hit = self.cache.get(key)
        if hit is not None:
            return hit
        result = self._decode(rows, ignore=()) or self._decode(rows, ignore=(13, 14))
        if result is None:
            raise HarnessError("undecodable cell")
        self.cache[key] = result
        return result

    def _decode(self, rows, ignore):
        colours = []
        pix = []
        for y, row in enumerate(rows):
            line = []
            for x in range(CELL_W):
                idx = EGA_INDEX.get(row[x * 3:x * 3 + 3])
                if idx is None:
                    return None
                line.append(idx)
                if y not in ignore and idx not in colours:
                    colours.append(idx)
            pix.append(line)
        cursor = bool(ignore)
        if len(colours) == 1:
            return (Cell(32, None, colours[0]), cursor)
        if len(colours) != 2:
            return None
        for fg, bg in ((colours[0], colours[1]), (colours[1], colours[0])):
            bitmap = bytes(sum(0x80 >> x for x in range(CELL_W) if pix[y][x] == fg) for y in range(CELL_H))
            if ignore:
                for c in range(256):
                    g = self.font.glyphs[c]
                    if all(g[y] == bitmap[y] for y in range(CELL_H) if y not in ignore):
                        return (Cell(c, fg, bg), cursor)
            else:
                c = self.font.by_bitmap.get(bitmap)
                if c is not None:
                    return (Cell(c, fg, bg), cursor)
        return None

    def decode(self, rgb):
        if len(rgb) != SCREEN_W * SCREEN_H * 3:
            raise HarnessError("screen image has %d bytes" % len(rgb))
        stride = SCREEN_W * 3
        cells, cursor = [], None
        for r in range(ROWS):
            line = []
            base = r * CELL_H * stride
            for c in range(COLS):
                x0 = c * CELL_W * 3
                rows = [rgb[base + y * stride + x0: base + y * stride + x0 + CELL_W * 3] for y in range(CELL_H)]
                cell, cur = self.decode_cell(rows)
                if cur:
                    cursor = (c, r)
                line.append(cell)
            cells.append(line)
        return Screen(cells, cursor)


# --------------------------------------------------------------- session --

def exit_code_lines(tag, top=4, folder=""):
    """Batch lines, right after a program, that leave its exit code (0 to
    top) in <folder>C<tag>.TXT as "code N reached". IF ERRORLEVEL only
    chooses a label: shells differ in what an IF does with a redirection
    (FreeCOM and DOSBox make the file even when the condition fails,
    SvarCOM makes it but writes the command's output to the console), and
    every shell keeps GOTO. The labels are C<tag><n> and C<tag>E."""
    lines = ["if errorlevel %d goto C%s%d" % (n, tag, n) for n in range(top, 0, -1)]
    for n in range(top + 1):
        if n:
            lines.append(":C%s%d" % (tag, n))
        lines += ["echo code %d reached> %sC%s.TXT" % (n, folder, tag), "goto C%sE" % tag]
    return lines[:-1] + [":C%sE" % tag]


def exit_code(session, tag):
    """The exit code exit_code_lines(tag) left, None if the file is missing."""
    if not session.exists("C%s.TXT" % tag):
        return None
    reached = [int(n) for n in re.findall(r"code (\d+) reached", session.read("C%s.TXT" % tag))]
    return max(reached) if reached else None


def prepare_work(session):
    """A session's work folder (its drive C: or the files of its floppy):
    the programs from its build folder, samples/sys as NET, then the files
    of its prepare_extra."""
    for name in session.programs:
        src = os.path.join(session.build_dir, name)
        if not os.path.exists(src):
            raise HarnessError("missing %s (build the DOS programs first)" % src)
        shutil.copy(src, os.path.join(session.work, name))
    shutil.copytree(os.path.join(ROOT, "samples", "sys"), os.path.join(session.work, "NET"))
    if session.prepare_extra is not None:
        session.prepare_extra()


class Session:
    """One DOSBox run on a private X display."""

    PROGRAMS = ("ORTOLANS.COM", "NETSHELL.COM", "FONTDUMP.COM", "FREEMEM.COM", "LPTOUT.COM", "WAITGO.COM",
                "HOOK28.COM", "OPENSYS.COM", "RTCHECK.COM", "NETCALL.COM")
    platform = "dosbox"

    def __init__(self, build_dir, keep=False):
        self.build_dir = build_dir
        self.keep = keep
        self.programs = list(self.PROGRAMS)
        self.work = tempfile.mkdtemp(prefix="quayline-e2e-")
        self.xvfb = None
        self.dosbox = None
        self.display = None
        self.win = None
        self.decoder = None
        self.xvfb_fd = None
        self.dosbox_log = None
        self.prepare_extra = None   # more files for C:, made before the start

    # -- set-up

    def add_program(self, name):
        self.programs.append(name)

    def prepare(self):
        prepare_work(self)

    def write(self, name, text):
        path = os.path.join(self.work, name)
        tmp = path + ".tmp"
        with open(tmp, "w", newline="") as f:
            f.write(text.replace("\n", "\r\n"))
        os.replace(tmp, path)

    def read(self, name):
        path = os.path.join(self.work, name)
        with open(path, "rb") as f:
            return f.read().decode("cp437").replace("\r\n", "\n")

    def exists(self, name):
        return os.path.exists(os.path.join(self.work, name))

    def printer_output(self):
        """What reached the printer port: None, DOSBox has no printer."""
        return None

    def remove(self, name):
        os.remove(os.path.join(self.work, name))

    def start(self, batch_lines):
        """Starts DOSBox running the batch (a list of DOS command lines)."""
        self.prepare()
        body = ["FONTDUMP FONT.BIN"] + batch_lines
        self.write("E2E.BAT", "@echo off\n" + "\n".join(body) + "\n")
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(self.config("E2E.BAT"))
        self.start_xvfb()
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        if self.display:
            env["DISPLAY"] = self.display
        self.dosbox_log = open(os.path.join(self.work, "dosbox.log"), "w")
        self.dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, stdout=self.dosbox_log,
                                       stderr=subprocess.STDOUT, cwd=self.work, start_new_session=True)

    def config(self, batch):
        return """[sdl]
fullscreen=false
output=surface
usescancodes=true
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[autoexec]
mount c "{work}"
c:
call {batch}
""".format(work=self.work, batch=batch)

    def start_xvfb(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(w)
        self.xvfb_fd = r
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n"):
            if not select.select([r], [], [], max(0.0, deadline - time.time()))[0]:
                raise HarnessError("Xvfb did not report its display")
            chunk = os.read(r, 16)
            if not chunk:
                raise HarnessError("Xvfb ended before reporting its display")
            number += chunk
        # The read end stays open until the end: closing it stops Xvfb.
        self.display = ":" + number.decode().strip()

    def xdotool(self, *args):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True, text=True,
                              timeout=30)

    def wait_file(self, name, timeout=30.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.exists(name):
                return True
            if self.dosbox.poll() is not None:
                raise HarnessError("DOSBox ended early (exit status %s) waiting for %s%s" %
                                   (self.dosbox.returncode, name, self.log_tail()))
            time.sleep(0.05)
        raise HarnessError("timed out waiting for %s" % name)

    def log_tail(self, lines=5):
        """The last lines DOSBox wrote, for a failure's message."""
        try:
            with open(os.path.join(self.work, "dosbox.log"), errors="replace") as f:
                tail = f.read().splitlines()[-lines:]
        except OSError:
            return ""
        return "".join("\n      " + line for line in tail)

    def attach(self):
        """After the first step's marker: the window, focused, and the font."""
        result = self.xdotool("search", "--sync", "--onlyvisible", "--class", "dosbox")
        ids = result.stdout.split()
        if not ids:
            raise HarnessError("no DOSBox window")
        self.win = ids[0]
        self.xdotool("windowfocus", "--sync", self.win)
        with open(os.path.join(self.work, "FONT.BIN"), "rb") as f:
            self.decoder = Decoder(Font(f.read()))

    def go(self, name):
        """Lets the batch pass the WAITGO that waits for NAME."""
        self.write(name, "go\n")

    # -- keys and screen

    def keys(self, *names):
        self.xdotool("windowfocus", "--sync", self.win)
        self.xdotool("key", "--delay", "40", *names)

    def chord(self, *keycodes_then_key):
        """Holds raw keycodes, taps the last item (a keysym), releases."""
        *held, key = keycodes_then_key
        args = []
        for k in held:
            args += ["keydown", k, "sleep", "0.05"]
        args += ["key", key, "sleep", "0.05"]
        for k in reversed(held):
            args += ["keyup", k, "sleep", "0.03"]
        self.xdotool("windowfocus", "--sync", self.win)
        self.xdotool(*args)

    def hotkey(self):
        self.chord(KC_LALT, KC_LSHIFT, "s")

    def grab(self):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        out = subprocess.run(["import", "-window", self.win, "-depth", "8", "rgb:-"], env=env,
                             capture_output=True, timeout=30)
        if out.returncode != 0:
            raise HarnessError("import failed: %s" % out.stderr.decode(errors="replace"))
        return out.stdout

    def screen(self):
        """The screen now; a frame caught in the middle of an update (a cell
        that decodes to no glyph) is taken again."""
        for _ in range(20):
            try:
                return self.decoder.decode(self.grab())
            except HarnessError:
                time.sleep(0.05)
        return self.decoder.decode(self.grab())

    def wait_screen(self, predicate, timeout=15.0, what="screen state"):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = self.screen()
            except HarnessError:
                # A frame caught mid-update; take the next one.
                time.sleep(0.05)
                continue
            if predicate(last):
                return last
            time.sleep(0.05)
        raise HarnessError("timed out waiting for %s; screen was:\n%s" % (what, last.text() if last else "(none)"))

    def save_png(self, path):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        subprocess.run(["import", "-window", self.win, path], env=env, check=True, timeout=30)

    # -- tear-down

    def stop(self):
        for proc in (self.dosbox, self.xvfb):
            if proc is None or proc.poll() is not None:
                continue
            try:
                os.kill(proc.pid, signal.SIGTERM)
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait()
            except ProcessLookupError:
                pass
        if self.xvfb_fd is not None:
            os.close(self.xvfb_fd)
            self.xvfb_fd = None
        if self.dosbox_log is not None:
            self.dosbox_log.close()
            self.dosbox_log = None
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)


# ----------------------------------------------------------------- checks --

class Checks:
    def __init__(self, label, out):
        self.label = label
        self.out = out
        self.failed = 0
        self.count = 0

    def check(self, name, ok, detail=""):
        self.count += 1
        if not ok:
            self.failed += 1
        line = "%s %s%s" % ("PASS" if ok else "FAIL", self.label, name)
        if not ok and detail:
            line += "\n    " + detail.replace("\n", "\n    ")
        self.out(line)
        return ok


# The platform of a run: DOSBox, or QEMU booting the image named here.
BOOT_IMAGE = None


def new_session(build_dir, keep=False):
    if BOOT_IMAGE is None:
        return Session(build_dir, keep=keep)
    import qemu_session
    return qemu_session.QemuSession(build_dir, keep=keep, image=BOOT_IMAGE)


def platform_label():
    return "qemu: " if BOOT_IMAGE is not None else ""


def add_platform_arguments(ap):
    ap.add_argument("--build", default=os.path.join(ROOT, "build-e2e", "dos"), help="folder with the .COM files")
    ap.add_argument("--keep", action="store_true", help="keep the DOS work folders")
    ap.add_argument("--qemu", metavar="IMAGE", help="run on QEMU booting this DOS boot floppy instead of DOSBox")


def set_platform(args):
    global BOOT_IMAGE
    BOOT_IMAGE = args.qemu


def run_session(args, checks, batch, run, out, programs=(), prepare=None, make_session=None):
    """One session of a suite: made by make_session(build, keep) (by default
    the platform's) with the programs named and the files prepare(session)
    makes, it starts the batch and runs run(session, checks); a failure of
    the harness is the failed check "run completed". The session stops."""
    session = (make_session or new_session)(args.build, args.keep)
    for program in programs:
        session.add_program(program)
    try:
        if prepare is not None:
            session.prepare_extra = lambda: prepare(session)
        session.start(batch)
        run(session, checks)
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check("run completed", False, str(e))
    finally:
        if args.keep:
            out("work folder kept: %s" % session.work)
        session.stop()


def single_session_main(name, batch, run, prepare=None, programs=(), make_session=None):
    """The entry of a suite of one session a run: --build, --keep, --qemu
    and --repeat; each run's session (from make_session(build, keep), by
    default the platform's) gets the programs named and the files
    prepare(session) makes, starts the batch and runs run(session, checks);
    a summary line; exit status 1 when a check failed or none ran."""
    ap = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__.splitlines()[0])
    add_platform_arguments(ap)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the suite")
    args = ap.parse_args()
    set_platform(args)
    repeat = args.repeat

    def out(line):
        print(line, flush=True)

    count = failed = failed_runs = 0
    for i in range(repeat):
        label = "%s%s: %s" % (platform_label(), name, "[run %d] " % (i + 1) if repeat > 1 else "")
        checks = Checks(label, out)
        run_session(args, checks, batch, run, out, programs, prepare, make_session)
        count += checks.count
        failed += checks.failed
        failed_runs += 1 if checks.failed or checks.count == 0 else 0
    print("%s%s: runs %d, failed runs %d, checks %d, failed checks %d" %
          (platform_label(), name, repeat, failed_runs, count, failed))
    return 1 if failed_runs else 0


# Flags the emulator starts with: bit 04h set in the print flags (it has
# no field: it must survive the dialog), banner "BANNER", timeout 256
# ticks (01h 00h, high byte first), device close FFh (shown as Y, written
# back as it came).
START_FLAGS = "".join("%02X" % b for b in
                      [0x00, 0xC4, 0x08, 0x00, 0x01, 0x00, 0x00] + list(b"BANNER") + [0] * 7 +
                      [0x00, 0x00, 0x01, 0x00, 0xFF])
assert len(START_FLAGS) == 50
SERVERS = "FS1 FS2 ACCT"
CHOSEN_DOWN = 4                       # "FS2 Label printer, shipping dock", 4
CHOSEN_TEXT = "Label printer, shipping dock"


def flag_bytes(hex_text):
    return [int(hex_text[i:i + 2], 16) for i in range(0, len(hex_text), 2)]


# The screen column of each capture flags field's first place, rows 9 on.
FIELD_COLUMNS = [41, 51, 39, 31, 26, 34, 24, 27, 31, 34, 40, 40]


def dialog_filled(sc):
    """The capture flags dialog open, every field drawn (none is blank at
    its first place in the suites' records nor in NETSHELL's defaults)."""
    return " Change Print Flags " in sc.row_text(5) and \
        all(sc.row_text(9 + k, col, col + 1).strip() for k, col in enumerate(FIELD_COLUMNS))


def job_files(s, folder, server, printer, most=40):
    """The print jobs' files the emulator made for server and printer, in
    job order: (number, text) for each of folder\\SERVER_Pn.001 on."""
    out = []
    for n in range(1, most + 1):
        name = os.path.join(folder, "%s_P%d.%03d" % (server, printer, n))
        if s.exists(name):
            out.append((n, s.read(name)))
    return out


def job_output(s, folder, server, printer):
    """All that the jobs of server and printer printed, or None for no job."""
    jobs = job_files(s, folder, server, printer)
    return "".join(text for _, text in jobs) if jobs else None


def status_of(text):
    """NETSHELL STATUS output as a dict of first word -> rest."""
    out = {}
    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        out[word] = rest
    return out


def flags_of(status):
    return [int(b, 16) for b in status.get("flags", "").split()]


def show_flags(values):
    return " ".join("%02X" % b for b in values)


BATCH = [
    "FREEMEM > MEMA.TXT",
    r"NETSHELL %s /D:C:\NET /F:%s > NS.TXT" % (SERVERS, START_FLAGS),
    "FREEMEM > MEM0.TXT",
    "OPENSYS > OPEN.TXT",
    "ORTOLANS",
    "FREEMEM > MEM1.TXT",
    "ORTOLANS > OUT2.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "NETSHELL STATUS > ST1.TXT",
    "LPTOUT hello from LPT1 > LP1.TXT",
    "LPTOUT /H and through DOS > LP2.TXT",
    "NETSHELL STATUS > ST2.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    "NETSHELL STATUS > ST3.TXT",
    "echo ok> R3.TXT",
    "WAITGO G3.TXT",
    "NETSHELL STATUS > ST4.TXT",
    "ORTOLANS UNLOAD > OUT3.TXT"] + exit_code_lines("U1") + [
    "echo ok> R4.TXT",
    "WAITGO G4.TXT",
    "FREEMEM > MEM2.TXT",
    # Nothing resident: UNLOAD and an argument it does not know load nothing.
    "ORTOLANS Unload extra words > OUT5.TXT"] + exit_code_lines("U2") + [
    "FREEMEM > MEM3.TXT",
    "ORTOLANS /U > OUT5B.TXT"] + exit_code_lines("B1") + [
    "FREEMEM > MEM3B.TXT",
    "ORTOLANS > OUT5C.TXT",
    "FREEMEM > MEM3C.TXT",
    "HOOK28 > HK1.TXT",
    "ORTOLANS unload > OUT6.TXT"] + exit_code_lines("U3") + [
    "ORTOLANS UNLOAD > OUT6B.TXT"] + exit_code_lines("U4") + [
    "echo ok> R5.TXT",
    "WAITGO G5.TXT",
    "ORTOLANS > OUT7.TXT",
    "echo ok> R6.TXT",
    "WAITGO G6.TXT",
    "HOOK28 UNLOAD > HK2.TXT",
    "ORTOLANS UNLOAD > OUT8.TXT"] + exit_code_lines("U5") + [
    "echo ok> R7.TXT",
    ":MEM4",
    "WAITGO G7.TXT STOP4.TXT",
    "if errorlevel 1 goto MEM4END",
    "FREEMEM > MEM4.TXT",
    "echo ok> M4.TXT",
    "goto MEM4",
    ":MEM4END",
    "NETSHELL UNLOAD > NSU.TXT",
    "FREEMEM > MEM5.TXT",
    "echo ok> DONE.TXT",
    # The printer's server is the default connection: no preferred one.
    r"NETSHELL %s /C:2 /D:C:\NET > NS2.TXT" % SERVERS,
    "ORTOLANS > OUT9.TXT",
    "echo ok> R8.TXT",
    "WAITGO G8.TXT",
    "NETSHELL STATUS > ST5.TXT",
    "echo ok> R9.TXT",
    "WAITGO END.TXT",
]


def mem(s, name):
    text = s.read(name)
    words = text.split()
    return int(words[-1]) if words and words[-1].isdigit() else None


def chooser_open(sc):
    return sc.row_text(6, 19, 45) == TITLE and sc.row_text(24, 0, 79) == KEY_LINE


def bar_on(sc, row):
    cells = sc.cells[row][15:54]
    return all(c.bg == 7 for c in cells)


def bar_row(sc):
    rows = [r for r in range(8, 19) if bar_on(sc, r)]
    return rows[0] if rows else None


class Suite:
    def __init__(self, session, checks, shots=None):
        self.s = session
        self.c = checks.check
        self.out = checks.out
        self.shots = shots

    def steady(self, timeout=3.0):
        """A screen twice the same in a row (nothing is drawing)."""
        prev = None

        def same(sc):
            nonlocal prev
            ok = prev is not None and not sc.differences(prev)
            prev = sc
            return ok
        return self.s.wait_screen(same, timeout=timeout, what="a steady screen")

    def cursor_of(self, timeout=3.0):
        try:
            return self.s.wait_screen(lambda sc: sc.cursor is not None, timeout=timeout, what="the cursor").cursor
        except HarnessError:
            return None

    def popup(self):
        """The hotkey, then the chooser with its bar on the first printer."""
        self.s.hotkey()
        return self.s.wait_screen(lambda sc: chooser_open(sc) and bar_on(sc, 8), timeout=8, what="the chooser")

    def bar_moved(self, row, name, timeout=5):
        """A check that the bar reaches row: the keys that move it each
        arrived once. The steps after it go on either way."""
        try:
            sc = self.s.wait_screen(lambda sc: bar_on(sc, row), timeout=timeout, what="the bar on row %d" % row)
            self.c(name, True)
            return sc
        except HarnessError:
            sc = self.s.screen()
            self.c(name, False, "the bar is on row %s, not %d; screen was:\n%s" % (bar_row(sc), row, sc.text()))
            return None

    def move_bar(self, key, row, moved, end, back):
        """From a steady screen: the pop-up, key, the check moved that the
        bar reaches row, then end and the check back that the screen is
        restored."""
        before = self.steady()
        self.popup()
        self.s.keys(key)
        self.bar_moved(row, moved)
        self.s.keys(end)
        self.back_to(before, back)

    def back_to(self, before, name):
        try:
            self.s.wait_screen(lambda sc: not sc.differences(before), timeout=8, what="the screen before")
            self.c(name + ": screen restored", True)
        except HarnessError as e:
            after = self.s.screen()
            diffs = before.differences(after)
            self.c(name + ": screen restored", False, "%d cells differ, first %s\n%s" % (len(diffs), diffs[:5], e))

    def run(self):
        s, c = self.s, self.c
        s.wait_file("R1.TXT", 60)
        s.attach()

        # First start: the banner on the screen, memory kept.
        sc = s.wait_screen(lambda sc: "Press LeftShift-Alt-S to PopUp" in sc.text(), what="the banner")
        c("first start shows the banner", sc.row_text(0).startswith("Quayline -- Version 1.00"), sc.text())
        out2 = s.read("OUT2.TXT")
        c("second start says already loaded",
          out2 == "Quayline has already been loaded\n  Use ALT-LeftShift-S to PopUp\n", repr(out2))
        m0, m1 = mem(s, "MEM0.TXT"), mem(s, "MEM1.TXT")
        c("going resident keeps memory", m0 is not None and m1 is not None and m1 < m0, "%s %s" % (m0, m1))

        # The emulator's SYS: mapping, bounded.
        opened = s.read("OPEN.TXT").splitlines()
        c("SYS: paths open through the emulator", opened[:4] == [
            "open ok FS1 Laser print", "open-lower ok FS1 Laser print", "extended ok FS1 Laser print",
            "missing error 2"], "\n".join(opened))
        c("over-long SYS: paths refused with error 3", opened[4:] == ["long error 3", "long-extended error 3"],
          "\n".join(opened))

        before = self.steady()
        cursor_before = self.cursor_of()

        # The chooser, cell by cell.
        sc = self.popup()
        if self.shots:
            s.save_png(os.path.join(self.shots, "dos-chooser.png"))
        corners = [sc.cell(10, 5).char, sc.cell(54, 5).char, sc.cell(10, 19).char, sc.cell(54, 19).char]
        c("chooser frame corners", corners == [0xD6, 0xB7, 0xD3, 0xBD], str(corners))
        edges = all(sc.cell(x, 19).char in (196, 193) for x in range(11, 54)) and \
            all(sc.cell(10, y).char == 186 and sc.cell(54, y).char == 186 for y in range(6, 19) if y != 7)
        c("chooser frame edges", edges, sc.text())
        top = sc.row_text(5, 11, 54)
        c("chooser top edge: LPT1 prints locally", top == "\u2500 LPT1: local printer " + "\u2500" * 21, top)
        sep = sc.row_text(7, 10, 55)
        c("chooser separator row", sep == "\u255f───\u252c" + "─" * 39 + "\u2562", sep)
        column = all(sc.cell(14, y).char == 179 for y in range(8, 19)) and sc.cell(14, 19).char == 193
        c("chooser column line", column, sc.text())
        c("chooser title", sc.row_text(6, 19, 45) == TITLE, sc.row_text(6))
        key_cells = sc.cells[24][0:79]
        c("key line text on row 24", sc.row_text(24, 0, 79) == KEY_LINE, sc.row_text(24))
        c("key line yellow on blue", all(k.bg == 1 and k.fg in (14, None) for k in key_cells),
          str([(k.fg, k.bg) for k in key_cells[:6]]))
        c("first printer listed", sc.row_text(8, 16, 16 + 27) == "Laser printer, second floor", sc.row_text(8))
        c("bar on the first printer", bar_on(sc, 8) and all(x.bg == 7 and x.fg in (9, None) for x in sc.cells[8][15:54]),
          str([(x.fg, x.bg) for x in sc.cells[8][15:20]]))
        c("cursor hidden in the chooser", all(self.s.screen().cursor is None for _ in range(4)))

        # F1: the chooser's help topic over it, F1 again gives the chooser back.
        chooser = sc
        s.keys("F1")
        try:
            s.wait_screen(lambda x: "Choose where LPT1 output goes." in x.text(), what="the chooser's help")
            c("F1 shows the chooser's help", True)
        except HarnessError as e:
            c("F1 shows the chooser's help", False, str(e))
        s.keys("F1")
        try:
            s.wait_screen(lambda x: not x.differences(chooser), what="the chooser as before the help")
            c("help closed: chooser as before, bar in place", True)
        except HarnessError as e:
            c("help closed: chooser as before, bar in place", False, str(e))

        # ESC gives the screen back.
        s.keys("Escape")
        self.back_to(before, "ESC")
        c("ESC: cursor back", self.cursor_of() == cursor_before, "%s %s" % (self.cursor_of(), cursor_before))

        # Chords that are not the hotkey.
        for name, chord in (("Alt+Right Shift+S", (KC_LALT, KC_RSHIFT, "s")),
                            ("Ctrl+Alt+Left Shift+S", (KC_LCTRL, KC_LALT, KC_LSHIFT, "s")),
                            ("Left Shift+S", (KC_LSHIFT, "s"))):
            s.chord(*chord)
            popped = False
            deadline = time.time() + 1.5
            while time.time() < deadline:
                if chooser_open(s.screen()):
                    popped = True
                    break
            c("%s does not pop up" % name, not popped)
        # The real hotkey still works afterwards, so the keys did arrive.
        sc = self.popup()
        c("hotkey after the other chords", chooser_open(sc))

        # A printer on another server.
        s.keys(*(["Down"] * CHOSEN_DOWN))
        sc = self.bar_moved(8 + CHOSEN_DOWN, "Down %d times: the bar %d rows down" % (CHOSEN_DOWN, CHOSEN_DOWN))
        c("bar moved to the chosen printer", sc is not None and
          sc.row_text(8 + CHOSEN_DOWN, 16, 16 + len(CHOSEN_TEXT)) == CHOSEN_TEXT,
          sc.row_text(8 + CHOSEN_DOWN) if sc else "")
        s.keys("Return")
        self.back_to(before, "RET")
        s.go("G1.TXT")
        s.wait_file("R2.TXT")
        st1 = status_of(s.read("ST1.TXT"))
        c("RET: capture on FS2 printer 4", st1.get("capture") == "on FS2 4", str(st1))
        # The pop-up made the former default preferred again; WAITGO, the
        # program it popped up over, has ended since: end of job.
        c("RET: preferred connection reset when the program under the pop-up ended",
          st1.get("preferred") == "0" and st1.get("default") == "1", str(st1))
        want = flag_bytes(START_FLAGS)
        want[3] = 4
        c("RET: only the target printer byte changed", flags_of(st1) == want,
          "%s\n%s" % (show_flags(flags_of(st1)), show_flags(want)))
        c("RET: capture ended before it started", st1.get("ends") == "1" and st1.get("starts") == "1", str(st1))
        jobs = job_files(s, "NET", "FS2", 4)
        prn = "".join(text for _, text in jobs)
        c("LPT1 output lands in the capture file, one print job", len(jobs) == 1 and
          prn == "hello from LPT1\nand through DOS\n" and
          s.read("LP1.TXT") == "printer status 90\n" and s.read("LP2.TXT") == "wrote 17 of 17\n",
          "%r %r %r" % (jobs, s.read("LP1.TXT"), s.read("LP2.TXT")))

        # F3, then ESC in the dialog and ESC in the chooser.
        sc = self.popup()
        s.keys("F3")
        sc = s.wait_screen(dialog_filled, what="the flags dialog")
        shown = [sc.row_text(9 + k, 11, 60) for k in range(12)]
        if self.shots:
            s.save_png(os.path.join(self.shots, "dos-flags.png"))
        c("flags dialog open", True)
        s.keys("Escape")
        try:
            s.wait_screen(lambda sc: chooser_open(sc) and bar_on(sc, 8), what="the chooser again")
            c("chooser back after the dialog with the bar at the top", True)
        except HarnessError as e:
            c("chooser back after the dialog with the bar at the top", False, str(e))
        s.keys("Escape")
        self.back_to(before, "F3 ESC ESC")
        s.go("G2.TXT")
        s.wait_file("R3.TXT")
        st3 = status_of(s.read("ST3.TXT"))
        # Status 00h, the 04h bit kept, the timeout and device close as
        # they came: nothing changed.
        c("F3: flags written back unchanged", flags_of(st3) == want,
          "%s\n%s\n%s" % (show_flags(flags_of(st3)), show_flags(want), "\n".join(shown)))
        values = [v.replace("\u2502", " ").split()[-1] if v.split() else "" for v in shown]
        c("F3: the dialog shows the shell's bytes as the shell means them",
          values == ["N", "N", "Y", "Y", "8", "4", "1", "0", "BANNER", "0", "256", "Y"], "\n".join(shown))
        c("F3: capture untouched", st3.get("capture") == "on FS2 4", str(st3))

        # F2 ends the capture.
        sc = self.popup()
        s.keys("F2")
        self.back_to(before, "F2")
        s.go("G3.TXT")
        s.wait_file("R4.TXT")
        st4 = status_of(s.read("ST4.TXT"))
        c("F2: capture off", st4.get("capture") == "off" and st4.get("ends") == "2", str(st4))

        # UNLOAD: the message on the console, not in the redirected file.
        sc = s.wait_screen(lambda sc: "Quayline removed from memory" in sc.text(), what="the unload message")
        c("UNLOAD message on the console", True)
        out3 = s.read("OUT3.TXT")
        c("UNLOAD message not on standard output", out3 == "", repr(out3))
        c("UNLOAD: exit code 1", exit_code(s, "U1") == 1, str(exit_code(s, "U1")))
        # The released copy goes at a timer tick while no other program holds
        # vector 00h (WAITGO gives it back, FREEMEM takes it): some ticks first.
        time.sleep(0.5)
        s.go("G4.TXT")
        s.wait_file("R5.TXT")
        m2 = mem(s, "MEM2.TXT")
        c("UNLOAD gives the memory back", m2 == m0, "before %s, after unload %s" % (m0, m2))
        out5, out5b = s.read("OUT5.TXT"), s.read("OUT5B.TXT")
        m3, m3b = mem(s, "MEM3.TXT"), mem(s, "MEM3B.TXT")
        c("UNLOAD with no copy resident: says so, exit code 3, memory unchanged",
          out5 == "Quayline is not loaded\n" and exit_code(s, "U2") == 3 and m3 == m2,
          "%r, exit %s, memory %s then %s" % (out5, exit_code(s, "U2"), m2, m3))
        c("an unknown argument: the usage, exit code 4, memory unchanged",
          out5b.startswith("Unknown argument /U\nQuayline: a network printer chooser") and
          exit_code(s, "B1") == 4 and m3b == m2, "%r, exit %s, memory %s then %s" % (out5b, exit_code(s, "B1"), m2, m3b))
        out5c, m3c = s.read("OUT5C.TXT"), mem(s, "MEM3C.TXT")
        c("loaded again after them: the same memory", m3c == m1, "%s %s" % (m3c, m1))
        c("banner complete in the redirected output of a resident start",
          out5c.startswith("Quayline -- Version 1.00\n") and out5c.endswith("\nPress LeftShift-Alt-S to PopUp\n"),
          repr(out5c))

        # Released while another program holds a vector: UNLOAD says the copy
        # stays, each time it is asked, and a start restarts it.
        # Both messages whole: their last line drawn twice.
        sc = s.wait_screen(lambda sc: sc.text().count("Quayline switched off; it stays in memory") >= 2 and
                           sc.text().count("loaded after it are removed, the last first.") >= 2,
                           what="two switched-off messages")
        c("UNLOAD behind a later program: switched off, still in memory, exit code 2 each time",
          s.read("OUT6.TXT") == "" and s.read("OUT6B.TXT") == "" and exit_code(s, "U3") == 2 and
          exit_code(s, "U4") == 2 and "loaded after it are removed, the last first." in sc.text(),
          "exit %s %s\n%s" % (exit_code(s, "U3"), exit_code(s, "U4"), sc.text()))
        s.go("G5.TXT")
        s.wait_file("R6.TXT")
        out7 = s.read("OUT7.TXT")
        c("start while released restarts", out7 == "Quayline has already been loaded\n"
          "  But it is currently waiting to be released from memory\n  Restarting Quayline Now...\n", repr(out7))
        before = self.steady()
        sc = self.popup()
        c("restarted copy pops up", chooser_open(sc))
        s.keys("Escape")
        self.back_to(before, "restarted ESC")
        s.go("G6.TXT")
        out = self.out
        s.wait_file("R7.TXT")
        # The kit removes the copy at a later timer tick or idle call: measure
        # until the memory is back, for at most about 10 s.
        readings = []
        while len(readings) < 40 and m0 not in readings:
            if s.exists("M4.TXT"):
                s.remove("M4.TXT")
            s.go("G7.TXT")
            s.wait_file("M4.TXT")
            readings.append(mem(s, "MEM4.TXT"))
            if m0 not in readings:
                time.sleep(0.25)
        s.go("STOP4.TXT")
        s.wait_file("DONE.TXT")
        c("UNLOAD once the other program left: removed, exit code 1", exit_code(s, "U5") == 1,
          str(exit_code(s, "U5")))
        c("removed after the other program left", m0 in readings,
          "before %s, readings %s" % (m0, readings))
        out("    removal seen at reading %d" % (readings.index(m0) + 1 if m0 in readings else -1))
        nsu = s.read("NSU.TXT")
        ma, m5 = mem(s, "MEMA.TXT"), mem(s, "MEM5.TXT")
        c("NETSHELL UNLOAD gives its memory back", "NETSHELL unloaded" in nsu and m5 == ma, "%r %s %s" % (nsu, ma, m5))

        # Default connection 2 (FS2) and a printer on FS2.
        s.wait_file("R8.TXT")
        before = self.steady()
        self.popup()
        s.keys(*(["Down"] * 3))
        self.bar_moved(11, "Down 3 times: the bar on the FS2 laser")
        s.keys("Return")
        self.back_to(before, "RET on the default server")
        s.go("G8.TXT")
        s.wait_file("R9.TXT")
        st5 = status_of(s.read("ST5.TXT"))
        c("printer on the default server: capture there, no preferred connection set",
          st5.get("capture") == "on FS2 0" and st5.get("preferred") == "0" and st5.get("default") == "2", str(st5))
        s.go("END.TXT")


# RTCHECK's text fixture: its checks expect exactly these lines, CR LF at
# the ends, and nothing of what follows the Ctrl+Z.
RTCHECK_TEXT = (b"abc\r\nxxxxxxxxxx\r\nab\r\ncd\r\n" + b"".join(b"line %d\r\n" % i for i in range(400)) +
                b"last\x1aafter the end\r\nnever read\r\n")


def rtcheck(build_dir, checks, keep=False):
    """The runtime and the seam on real DOS: RTCHECK.COM in a short session
    of its own. It writes "failure" to its result file first and "success N"
    only once all its checks passed."""
    s = new_session(build_dir, keep)
    name = "runtime and seam checks on DOS (RTCHECK)"
    try:
        with open(os.path.join(s.work, "RTTEXT.TXT"), "wb") as f:
            f.write(RTCHECK_TEXT)
        s.start(["RTCHECK RTRES.TXT > RTOUT.TXT", "echo ok> RTDONE.TXT"])
        s.wait_file("RTDONE.TXT", 60)
        result = s.read("RTRES.TXT") if s.exists("RTRES.TXT") else "(no result file)\n"
        words = result.split()
        ok = len(words) == 2 and words[0] == "success" and words[1].isdigit() and int(words[1]) > 0
        checks.check(name, ok, result + s.read("RTOUT.TXT"))
        if ok:
            checks.out("    RTCHECK: %s" % result.strip())
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check(name, False, str(e))
    finally:
        if keep:
            checks.out("work folder kept: %s" % s.work)
        s.stop()


# A site-sized list: 40 printers on four servers, printer i on server
# i mod 4 with number i and a 30-character description.
SITE_SERVERS = ["FS1", "FS2", "ACCT", "ENG"]
SITE_PRINTERS = 40


def site_description(i, width=30):
    """Printer i's description: 30 characters, or width (up to 47: the most
    a record keeps) with more text after the first 30."""
    return ("Printer %02d, east wing room %03d, tray %d, A4 plain paper" % (i, 100 + i, i % 4))[:width]


def site_list(n=SITE_PRINTERS, servers=SITE_SERVERS, width=30):
    return "".join("%s %s\n%d\n" % (servers[i % len(servers)], site_description(i, width), i) for i in range(n))


# Every way a DOS program prints, as LPTOUT options; each prints its text
# and a line end.
PRINT_WAYS = [("INT 17h", ""), ("handle 4", "/H "), ("function 05h", "/F "), ("LPT1 opened", "/O:LPT1 "),
              ("LPT1: opened in a folder", "/O:c:\\lpt1: "), ("PRN opened with 6Ch", "/X:prn "),
              ("LPT1 created", "/C:LPT1 "), ("PRN: opened", "/O:PRN: ")]

SITE_BATCH = (
    [r"NETSHELL %s /D:C:\SITE > NS.TXT" % " ".join(SITE_SERVERS)] +
    # Capture off: passed on to DOS (DOSBox's printer swallows them).
    ["LPTOUT %soff %d > OFF%d.TXT" % (opt, k, k) for k, (_, opt) in enumerate(PRINT_WAYS[:4])] +
    ["NETSHELL STATUS > ST0.TXT",
     # The connection in use, then the end of job.
     "NETCALL D P3 D P6 D P0 D P4 > RULES.TXT",
     "NETSHELL STATUS > ST1.TXT",
     # Capture on FS1 printer 7: every way lands in its file.
     "NETCALL T7 S > CAP.TXT"] +
    ["LPTOUT %sway %d > ON%d.TXT" % (opt, k, k) for k, (_, opt) in enumerate(PRINT_WAYS)] +
    ["NETCALL E > CAPEND.TXT",
     "LPTOUT /F after the end > AFTER.TXT",
     "NETSHELL STATUS > ST2.TXT",
     "ORTOLANS > ORT.TXT",
     "echo ok> S1.TXT",
     "WAITGO G1.TXT",
     "NETSHELL STATUS > ST3.TXT",
     "LPTOUT /F to the last printer > LAST.TXT",
     # A program that prefers ACCT; two pop-ups over it.
     "NETCALL P3 D MP1.TXT WG2.TXT D LONE MP2.TXT WG3.TXT D LTWO > PREF.TXT",
     "NETSHELL STATUS > ST4.TXT",
     "echo ok> S2.TXT",
     "WAITGO END.TXT"])


class SiteSuite(Suite):
    """The emulator's rules and a site-sized list, in a session of its own."""

    def capture_file(self, server, printer):
        return job_output(self.s, "SITE", server, printer)

    def run(self):
        s, c = self.s, self.c
        s.wait_file("S1.TXT", 60)
        s.attach()

        # Capture off: nothing captured, function 05h answered. The BIOS's
        # printer status is the platform's: DOSBox has no printer (time-out),
        # QEMU a port whose bytes the harness reads.
        off = [s.read("OFF%d.TXT" % k) for k in range(4)]
        printer = s.printer_output()
        status = "printer status %s\n" % ("01" if printer is None else "50")
        c("capture off: every way of printing reaches DOS, function 05h answered",
          off == [status, "wrote 7 of 7\n", "sent 7\n", "wrote 7 of 7\n"], repr(off))
        if printer is not None:
            c("capture off: the printer port gets each way's text",
              printer.startswith(b"".join(b"off %d\r\n" % k for k in range(4))), repr(printer))
        st0 = status_of(s.read("ST0.TXT"))
        c("capture off: nothing printed or lost", st0.get("printed") == "0" and st0.get("lost") == "0", str(st0))

        # AX=F002h: the preferred connection while it names an attached
        # server, else the default; the program's end resets it.
        rules = s.read("RULES.TXT").splitlines()
        in_use = [line for line in rules if line.startswith("in use")]
        c("F002h answers the preferred connection when attached, else the default",
          in_use == ["in use 1", "in use 3", "in use 1", "in use 1"], "\n".join(rules))
        st1 = status_of(s.read("ST1.TXT"))
        c("a program that ends resets the preferred connection", st1.get("preferred") == "0" and
          st1.get("default") == "1", str(st1))

        # Capture on: every way lands in the capture file, in order.
        prn = self.capture_file("FS1", 7)
        want = "".join("way %d\n" % k for k in range(len(PRINT_WAYS)))
        c("capture on: every way of printing is captured (%s)" % ", ".join(w for w, _ in PRINT_WAYS),
          prn == want, "%r\n%r" % (prn, want))
        on = [s.read("ON%d.TXT" % k) for k in range(len(PRINT_WAYS))]
        c("capture on: the programs see the printer ready and every byte written",
          on[0] == "printer status 90\n" and on[2] == "sent 7\n" and
          all(x == "wrote 7 of 7\n" for i, x in enumerate(on) if i not in (0, 2)), repr(on))
        st2 = status_of(s.read("ST2.TXT"))
        c("after the capture: function 05h passed on, nothing more captured",
          s.read("AFTER.TXT") == "sent 15\n" and self.capture_file("FS1", 7) == want and
          st2.get("capture") == "off" and st2.get("printed") == str(len(want) + len(PRINT_WAYS)), str(st2))
        printer = s.printer_output()
        if printer is not None:
            c("after the capture: function 05h reaches the printer port", b"after the end\r\n" in printer, repr(printer))

        # The 40-printer list: F3 and back, End, PgUp, Home, PgDn, all the way
        # down, help (closed with ESC), RET.
        before = self.steady()
        self.popup()
        s.keys("F3")
        try:
            s.wait_screen(lambda sc: " Change Print Flags " in sc.row_text(5), what="the flags dialog")
            c("40 printers: F3 opens the flags dialog", True)
        except HarnessError as e:
            c("40 printers: F3 opens the flags dialog", False, str(e))
        s.keys("Escape")
        s.wait_screen(lambda sc: chooser_open(sc) and bar_on(sc, 8), what="the chooser again")
        # End, PgUp, Home and PgDn: the bar's screen row and the printer there.
        for name, key, row, item in [("End", "End", 18, SITE_PRINTERS - 1), ("PgUp", "Prior", 18, SITE_PRINTERS - 12),
                                     ("Home", "Home", 8, 0), ("PgDn", "Next", 8, 11), ("Home", "Home", 8, 0)]:
            text = site_description(item)
            try:
                s.keys(key)
                s.wait_screen(lambda sc: bar_on(sc, row) and sc.row_text(row, 16, 16 + len(text)) == text,
                              what="the bar on printer %d" % (item + 1))
                c("40 printers: %s puts the bar on printer %d" % (name, item + 1), True)
            except HarnessError as e:
                c("40 printers: %s puts the bar on printer %d" % (name, item + 1), False, str(e))
        s.keys(*(["Down"] * (SITE_PRINTERS - 1)))
        last = site_description(SITE_PRINTERS - 1)
        try:
            sc = s.wait_screen(lambda sc: bar_on(sc, 18) and sc.row_text(18, 16, 16 + len(last)) == last,
                               what="the bar on the 40th printer")
            c("40 printers: Down scrolls to the last", sc.row_text(17, 16, 16 + len(last)) ==
              site_description(SITE_PRINTERS - 2), sc.text())
        except HarnessError as e:
            c("40 printers: Down scrolls to the last", False, str(e))
        chooser = s.screen()
        s.keys("F1")
        try:
            s.wait_screen(lambda x: "Choose where LPT1 output goes." in x.text(), what="the chooser's help")
            c("40 printers: F1 shows the chooser's help", True)
        except HarnessError as e:
            c("40 printers: F1 shows the chooser's help", False, str(e))
        # ESC closes the help window only: the chooser waits on.
        s.keys("Escape")
        try:
            s.wait_screen(lambda x: not x.differences(chooser), what="the chooser as before the help")
            c("40 printers: ESC closes the help, the chooser stays", True)
        except HarnessError as e:
            c("40 printers: ESC closes the help, the chooser stays", False, str(e))
        s.keys("Return")
        self.back_to(before, "40 printers RET")
        s.go("G1.TXT")
        s.wait_file("P1.TXT")
        last_server = SITE_SERVERS[(SITE_PRINTERS - 1) % 4]
        st3 = status_of(s.read("ST3.TXT"))
        c("40 printers: RET on the last captures on its server and number",
          st3.get("capture") == "on %s %d" % (last_server, SITE_PRINTERS - 1), str(st3))
        c("40 printers: output lands on the last printer",
          self.capture_file(last_server, SITE_PRINTERS - 1) == "to the last printer\n")

        # ACCT preferred by the program under the pop-up; a printer of FS1
        # (the default server), then one of FS2.
        before = self.steady()
        self.popup()
        s.keys("Return")
        self.back_to(before, "preferred ACCT, FS1 printer RET")
        s.go("G2.TXT")
        s.wait_file("P2.TXT")
        self.move_bar("Down", 9, "preferred ACCT: Down, the bar on the second printer", "Return",
                      "preferred ACCT, FS2 printer RET")
        s.go("G3.TXT")
        s.wait_file("S2.TXT")
        pref = s.read("PREF.TXT").splitlines()
        c("preferred ACCT: a printer of FS1 is captured on FS1", self.capture_file("FS1", 0) == "ONE\n",
          "%r %r" % (self.capture_file("FS1", 0), self.capture_file("ACCT", 0)))
        c("preferred ACCT: the next spool lands on FS2", self.capture_file("FS2", 1) == "TWO\n",
          "%r %r" % (self.capture_file("FS2", 1), self.capture_file("ACCT", 1)))
        c("preferred ACCT: the program's preferred connection is its own again after each pop-up",
          [line for line in pref if line.startswith("in use")] == ["in use 3"] * 3, "\n".join(pref))
        st4 = status_of(s.read("ST4.TXT"))
        c("preferred ACCT: capture on FS2 1, preferred reset when the program ended",
          st4.get("capture") == "on FS2 1" and st4.get("preferred") == "0", str(st4))
        s.go("END.TXT")


def prepare_site(s):
    public = os.path.join(s.work, "SITE", "PUBLIC")
    os.makedirs(public)
    shutil.copy(os.path.join(ROOT, "samples", "sys", "PUBLIC", "ORTOLANS.HLP"), public)
    s.write(os.path.join("SITE", "PUBLIC", "PRINTERS.LST"), site_list())


def site_session(build_dir, checks, keep=False):
    """The emulator's printing and connection rules, then pop-ups over a
    40-printer list and over a program that prefers ACCT."""
    s = new_session(build_dir, keep)
    try:
        s.prepare_extra = lambda: prepare_site(s)
        s.start(SITE_BATCH)
        SiteSuite(s, checks).run()
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check("site session completed", False, str(e))
    finally:
        if keep:
            checks.out("work folder kept: %s" % s.work)
        s.stop()


def run_once(build_dir, label, out, keep=False, shots=None):
    checks = Checks(label, out)
    session = new_session(build_dir, keep)
    try:
        session.start(BATCH)
        Suite(session, checks, shots).run()
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check("run completed", False, str(e))
    finally:
        if keep:
            out("work folder kept: %s" % session.work)
        session.stop()
    rtcheck(build_dir, checks, keep)
    site_session(build_dir, checks, keep)
    return checks


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_platform_arguments(ap)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the whole suite")
    ap.add_argument("--jobs", type=int, default=1, help="runs at the same time (each on its own display)")
    ap.add_argument("--screenshots", help="save dos-chooser.png and dos-flags.png into this folder (DOSBox)")
    args = ap.parse_args()
    set_platform(args)

    import threading
    lock = threading.Lock()

    def out(line):
        with lock:
            print(line, flush=True)

    results = [None] * args.repeat
    queue = list(range(args.repeat))

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                i = queue.pop(0)
            label = platform_label() + ("[run %d] " % (i + 1) if args.repeat > 1 else "")
            shots = args.screenshots if i == 0 and BOOT_IMAGE is None else None
            results[i] = run_once(args.build, label, out, args.keep, shots)

    threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed_runs = sum(1 for r in results if r.failed)
    checks = sum(r.count for r in results)
    failed = sum(r.failed for r in results)
    print("%sruns %d, failed runs %d, checks %d, failed checks %d" %
          (platform_label(), args.repeat, failed_runs, checks, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
