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
        return "".join(chr(c.char) if 32 <= c.char < 127 else "\x00" if c.char == 0 else
                       bytes([c.char]).decode("cp437") for c in self.cells[row][start:end])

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

AUTOEXEC_HEAD = """@echo off
mount c "{work}"
c:
"""


class Session:
    """One DOSBox run on a private X display."""

    def __init__(self, build_dir, keep=False, window=False, log=None):
        self.build_dir = build_dir
        self.keep = keep
        self.window = window
        self.log = log or (lambda text: None)
        self.work = tempfile.mkdtemp(prefix="quayline-e2e-")
        self.xvfb = None
        self.dosbox = None
        self.display = None
        self.win = None
        self.decoder = None
        self.step = 0

    # -- set-up

    def prepare(self):
        for name in ("ORTOLANS.COM", "NETSHELL.COM", "FONTDUMP.COM", "FREEMEM.COM", "LPTOUT.COM", "WAITGO.COM"):
            src = os.path.join(self.build_dir, name)
            if not os.path.exists(src):
                raise HarnessError("missing %s (build the DOS programs first)" % src)
            shutil.copy(src, os.path.join(self.work, name))
        shutil.copytree(os.path.join(ROOT, "samples", "sys"), os.path.join(self.work, "NET"))
        # DOS names are upper case; DOSBox maps them case-insensitively anyway.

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

    def start(self, batch_lines):
        """Starts DOSBox running the batch (a list of DOS command lines)."""
        self.prepare()
        body = ["FONTDUMP FONT.BIN"] + batch_lines
        self.write("E2E.BAT", "@echo off\n" + "\n".join(body) + "\n")
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(self.config("E2E.BAT"))
        if not self.window:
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
            if time.time() > deadline:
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
                raise HarnessError("DOSBox ended early")
            time.sleep(0.05)
        raise HarnessError("timed out waiting for %s" % name)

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
            args += ["keydown", k]
        args += ["key", key]
        for k in reversed(held):
            args += ["keyup", k]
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
        if self.xvfb is not None:
            os.close(self.xvfb_fd)
        if getattr(self, "dosbox_log", None):
            self.dosbox_log.close()
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)
