#!/usr/bin/env python3
"""The harness of the DOS end-to-end suites: a DOS session in DOSBox (or
QEMU, qemu_session.py), driven like a user would, and its checks.

A private Xvfb display, DOSBox with a work folder mounted as C:, keys sent
with xdotool, and the screen read back from the window's pixels: each 8x16
cell is decoded against the VGA font (dumped by FONTDUMP.COM inside DOSBox)
and the 16 EGA colours. The DOS side runs one batch file; WAITGO.COM holds
it at each step until the harness writes the step's go file, so commands
run in a known order while the harness presses keys in between. Every
suite (dosbox_e2e.py, the main one, and the *_e2e.py beside it) imports
this module.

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
    STARTS = 3   # tries at a DOSBox that cannot open its display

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
        # Now and then (seen on a loaded machine) SDL cannot open a display
        # Xvfb has just reported: DOSBox ends at once, before the batch runs.
        # Such a start is made again on a new display.
        for attempt in range(self.STARTS):
            self.start_xvfb()
            env = dict(os.environ, SDL_AUDIODRIVER="dummy")
            if self.display:
                env["DISPLAY"] = self.display
            self.dosbox_log = open(os.path.join(self.work, "dosbox.log"), "w")
            self.dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, stdout=self.dosbox_log,
                                           stderr=subprocess.STDOUT, cwd=self.work, start_new_session=True)
            if not self.display_refused() or attempt == self.STARTS - 1:
                return
            sys.stderr.write("    DOSBox could not open display %s; starting again%s\n" %
                             (self.display, self.log_tail(2)))
            self.stop_processes()

    def display_refused(self):
        """Waits for DOSBox's window; true if DOSBox ended failing to open
        its display instead."""
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.dosbox.poll() is not None:
                return "Can't init SDL" in self.log_tail(20)
            if self.xdotool("search", "--onlyvisible", "--class", "dosbox").stdout.split():
                return False
            time.sleep(0.05)
        return False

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
        self.stop_processes()
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def stop_processes(self):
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


def run_suite(args, suite, sessions, out):
    """Runs the suite's sessions, (name, start) pairs where start(checks)
    runs one (run_session), args.repeat times; prints the suite's summary
    line and returns its exit code. A run fails when a check fails or a
    session made none."""
    total = failed = failed_runs = 0
    for i in range(args.repeat):
        run_failed = False
        for name, start in sessions:
            checks = Checks("%s%s %s: %s" % (platform_label(), suite, name,
                                             "[run %d] " % (i + 1) if args.repeat > 1 else ""), out)
            start(checks)
            total += checks.count
            failed += checks.failed
            run_failed = run_failed or checks.failed > 0 or checks.count == 0
        failed_runs += 1 if run_failed else 0
    print("%s%s: runs %d, failed runs %d, checks %d, failed checks %d" %
          (platform_label(), suite, args.repeat, failed_runs, total, failed))
    return 1 if failed_runs else 0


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
