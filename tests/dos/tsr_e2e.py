#!/usr/bin/env python3
"""End-to-end test on QEMU: ORTOLANS among other projects' resident programs.

Needs a DOS boot floppy (--qemu IMAGE) and a folder that holds the other
programs (--tsr-dir DIR or QUAYLINE_DOS_TSR_DIR): the keyboard layout
driver KEYB (with KEYBOARD.SYS), CuteMouse (CTMOUSE.EXE), FDAPM, the NE2000
packet driver (QEMU gets an NE2000 card for it) and JEMMEX; none of them
ships with the project. Without the folder the suite says so in one line.

Three sessions. "after": ORTOLANS, then KEYB GR, CuteMouse and the packet
driver; "before": FDAPM APMDOS and those first, then ORTOLANS. In each,
over KEYLOG (a program reading keys with INT 16h): keys, the pop-up, Down
and RET (the capture to the printer under the bar: NETSHELL STATUS says
so), the screen as before, the keys each once. Then UNLOAD in both orders:
with ORTOLANS unloaded last, and first (with the others loaded after it,
it waits, switched off, until they are gone; with the others loaded before
it, it goes at once and those that refused while it held their vectors
leave afterwards); the
largest free block as before, and no block of ORTOLANS left. FDAPM never
leaves memory (APMOFF only switches it off): loaded after ORTOLANS, at the
end of "after", the pop-up still works, UNLOAD leaves ORTOLANS waiting and
a start restarts it. "upper": JEMMEX with DOS=HIGH,UMB; NETSHELL, ORTOLANS
and CuteMouse loaded high, the pop-up, the capture, UNLOAD, and the
largest free run of upper memory as before. Uses the session and screen
helpers of harness.py. Standard library only.
"""

import argparse
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

DIR_VARIABLE = "QUAYLINE_DOS_TSR_DIR"
# The programs that unload: a short tag (output files are <step><tag>.TXT),
# the files it needs, how it loads, how it unloads and what it says when it
# has gone.
TSRS = [
    ("KB", "KEYB", ["KEYB.EXE", "KEYBOARD.SYS"], "KEYB GR", "KEYB /U", "removed"),
    ("CM", "CTMOUSE", ["CTMOUSE.EXE"], "CTMOUSE", "CTMOUSE /U", "unloaded"),
    ("PD", "NE2000", ["NE2000.COM"], "NE2000 0x60 10 0x300", "NE2000 -u 0x60", "Uninstall completed"),
]
# FDAPM APMDOS stays in memory until the next boot (APMOFF only switches
# it off): loaded after ORTOLANS it keeps ORTOLANS waiting for good.
FDAPM = "FDAPM APMDOS > LFD.TXT"
FILES = ["FDAPM.COM", "JEMMEX.EXE"] + [f for t in TSRS for f in t[2]]
NE2000_CARD = ["-device", "ne2k_isa,iobase=0x300,irq=10"]
CONFIG_UPPER = "DEVICE=A:\\JEMMEX.EXE NOEMS\nDOS=HIGH,UMB\nSHELL=A:\\COMMAND.COM /E:512 /P\n"
# Typed to KEYLOG around the pop-up, with the code INT 16h gives for each
# (none that KEYB GR moves).
KEYS = [("Down", 0x5000), ("Home", 0x4700), ("a", 0x1E61), ("F1", 0x3B00)]
AFTER = [("a", 0x1E61)]
# The printer under the bar after n Downs in the chooser, as NETSHELL
# STATUS names the capture.
CAPTURE = {1: "on FS1 2", 2: "on FS1 3"}
BANNER = "Quayline -- Version 1.00"
WAITING = ("Quayline has already been loaded\n  But it is currently waiting to be released from memory\n"
           "  Restarting Quayline Now...\n")
NETSHELL = r"NETSHELL %s /D:C:\NET > NS.TXT" % e2e.SERVERS


def loads(step):
    return ["%s > %s%s.TXT" % (load, step, tag) for tag, _, _, load, _, _ in TSRS]


def unloads(step):
    return ["%s > %s%s.TXT" % (unload, step, tag) for tag, _, _, _, unload, _ in reversed(TSRS)]


def pause(n):
    return ["echo ok> R%d.TXT" % n, "WAITGO G%d.TXT" % n]


def keys_lines(n):
    return ["KEYLOG K%d.TXT KR%d.TXT" % (n, n), "NETSHELL STATUS > ST%d.TXT" % n]


# ORTOLANS first, the others after it.
AFTER_BATCH = (
    [NETSHELL, "FREEMEM > M0.TXT", "ORTOLANS > OL1.TXT"] + loads("L") + ["MEMMAP > BL.TXT"] + keys_lines(1) +
    # UNLOAD with ORTOLANS last: the others go first.
    unloads("U") + ["ORTOLANS UNLOAD"] + pause(2) + ["FREEMEM > M2.TXT", "MEMMAP > B2.TXT"] +
    # UNLOAD with ORTOLANS first: it waits for the others.
    ["ORTOLANS > OL3.TXT"] + loads("M") + ["ORTOLANS UNLOAD"] + pause(3) + ["MEMMAP > B3.TXT"] +
    unloads("V") + pause(4) + ["FREEMEM > M4.TXT", "MEMMAP > B4.TXT"] +
    # FDAPM after ORTOLANS: UNLOAD leaves ORTOLANS waiting; a start restarts it.
    ["ORTOLANS > OL5.TXT", FDAPM] + keys_lines(2) + ["ORTOLANS UNLOAD"] + pause(5) +
    ["MEMMAP > B5.TXT", "ORTOLANS > OL6.TXT"] + pause(6))

# The others first, then ORTOLANS.
BEFORE_BATCH = (
    [FDAPM, "FREEMEM > MS.TXT"] + loads("L") + ["MEMMAP > BL.TXT", NETSHELL, "FREEMEM > M0.TXT", "ORTOLANS > OL1.TXT"] +
    keys_lines(1) +
    # ORTOLANS, loaded last, unloaded first: removed at once.
    ["ORTOLANS UNLOAD"] + pause(2) + ["FREEMEM > M2.TXT", "MEMMAP > B2.TXT"] +
    # The others first (those that refuse while ORTOLANS holds their
    # vectors are asked again), then ORTOLANS.
    ["ORTOLANS > OL3.TXT"] + unloads("U") + ["ORTOLANS UNLOAD"] + pause(3) +
    ["MEMMAP > B3.TXT"] + unloads("V") + ["NETSHELL UNLOAD > NSU.TXT", "FREEMEM > M4.TXT"] + pause(4))

# JEMMEX and upper memory: everything loaded high (SvarCOM's LH takes no
# redirection).
UPPER_BATCH = (
    ["MEMMAP > B0.TXT", "LH " + NETSHELL.replace(" > NS.TXT", ""), "MEMMAP > B1.TXT", "LH ORTOLANS",
     "LH CTMOUSE", "MEMMAP > B2.TXT"] + keys_lines(1) +
    ["CTMOUSE /U > UCM.TXT", "ORTOLANS UNLOAD"] + pause(2) + ["MEMMAP > B3.TXT"] + pause(3))


def tsr_dir_missing(folder):
    return [n for n in FILES if not os.path.exists(os.path.join(folder, n))]


def prepare(folder, config=None):
    def copy(s):
        for name in FILES:
            shutil.copy(os.path.join(folder, name), os.path.join(s.work, name))
        if config is not None:
            s.write("CONFIG.SYS", config)
    return copy


def blocks(text):
    """MEMMAP's blocks: (segment, paragraphs, owner, name)."""
    out = []
    for line in text.splitlines():
        m = re.match(r"block ([0-9a-f]{4}) size ([0-9a-f]{4}) owner ([0-9a-f]{4}) ?(.*)$", line)
        if m:
            out.append((int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16), m.group(4).strip()))
    return out


def named(text, name):
    return [b for b in blocks(text) if b[3].startswith(name)]


def largest_upper(text):
    """The largest free run of upper memory (from A000h on), in paragraphs:
    free blocks side by side count as one (DOS joins them when it next
    allocates)."""
    best = run = 0
    end = None
    for seg, size, owner, _ in blocks(text):
        if seg < 0xA000 or owner != 0:
            end = None
            run = 0
            continue
        run = run + 1 + size if end == seg - 1 else size
        end = seg + size
        best = max(best, run)
    return best


def go_on(s, n, next_pause=True):
    """Lets the batch sit in WAITGO G<n> for a second of timer ticks (a
    released copy is removed at a tick), then waits for R<n+1> unless the
    batch does something else first."""
    time.sleep(1.0)
    s.go("G%d.TXT" % n)
    if next_pause:
        s.wait_file("R%d.TXT" % (n + 1), 90)


def keys_shown(sc):
    rows = [r for r in range(e2e.ROWS - 1) if sc.row_text(r).startswith("KEYLOG: reading")]
    return " ".join(sc.row_text(r) for r in range(rows[-1] + 1, e2e.ROWS)).split() if rows else []


def popup_flow(s, checks, name, n=1, downs=1):
    """Over KEYLOG K<n>: keys, the pop-up, Down (downs times) and RET, the
    screen as before, a key, q; then the keys each once and the capture."""
    c = checks.check
    suite = e2e.Suite(s, checks)
    s.wait_file("KR%d.TXT" % n, 90)
    s.attach()
    s.keys(*[k for k, _ in KEYS])
    try:
        s.wait_screen(lambda sc: len(keys_shown(sc)) >= len(KEYS), timeout=5, what="the keys logged")
    except e2e.HarnessError:
        pass        # fewer came: the log says which
    before = suite.steady()
    try:
        suite.popup()
        c("%s: the hotkey pops up the chooser" % name, True)
        for row in range(9, 9 + downs):
            s.keys("Down")
            suite.bar_moved(row, "%s: one Down, the bar one row down" % name)
        s.keys("Return")
        suite.back_to(before, "%s: RET" % name)
    except e2e.HarnessError as e:
        c("%s: the hotkey pops up the chooser" % name, False, str(e))
    s.keys(*[k for k, _ in AFTER])
    time.sleep(0.5)
    s.keys("q")
    s.wait_file("K%d.TXT" % n, 30)
    got = [int(w, 16) for w in s.read("K%d.TXT" % n).split()]
    want = [code for _, code in KEYS + AFTER]
    c("%s: each key once (%s, the pop-up, a)" % (name, ", ".join(k for k, _ in KEYS)), got == want,
      "got  %s\nwant %s" % (" ".join("%04X" % x for x in got), " ".join("%04X" % x for x in want)))
    s.wait_file("ST%d.TXT" % n, 30)
    st = e2e.status_of(s.read("ST%d.TXT" % n))
    c("%s: RET captures to the printer under the bar (%s)" % (name, CAPTURE[downs][3:]),
      st.get("capture") == CAPTURE[downs], str(st))


def loaded(s, c, name):
    """The check that each program has its block (MEMMAP's BL.TXT)."""
    text = s.read("BL.TXT")
    for _, prog, _, _, _, _ in TSRS:
        c("%s: %s loads" % (name, prog), len(named(text, prog)) >= 1, text)


def said(s, c, name, step):
    """The check that each program said it left."""
    for tag, prog, _, _, _, gone in TSRS:
        file = "%s%s.TXT" % (step, tag)
        text = s.read(file) if s.exists(file) else ""
        c("%s: %s says it left" % (name, prog), gone in text, text)


def ortolans_blocks(s, file):
    return len(named(s.read(file), "ORTOLANS"))


def same_memory(s, c, name, before, after):
    m0, m1 = e2e.mem(s, before), e2e.mem(s, after)
    c("%s: the largest free block as before (%s bytes)" % (name, m0), m0 is not None and m0 == m1,
      "before %s, after %s" % (m0, m1))


def after_run(s, checks):
    c = checks.check
    name = "loaded after ORTOLANS"
    popup_flow(s, checks, name)
    ol = s.read("OL1.TXT")
    c("ORTOLANS loads first", BANNER in ol, ol)
    loaded(s, c, name)
    s.wait_file("R2.TXT", 60)
    said(s, c, "unloaded before ORTOLANS", "U")
    go_on(s, 2)
    same_memory(s, c, "ORTOLANS unloaded last", "M0.TXT", "M2.TXT")
    c("ORTOLANS unloaded last: no block of it left", ortolans_blocks(s, "B2.TXT") == 0, s.read("B2.TXT"))
    ol3 = s.read("OL3.TXT")
    c("ORTOLANS loads again", BANNER in ol3, ol3)
    go_on(s, 3)
    c("ORTOLANS unloaded first: it stays while the others hold its vectors", ortolans_blocks(s, "B3.TXT") == 1,
      s.read("B3.TXT"))
    said(s, c, "unloaded after ORTOLANS", "V")
    go_on(s, 4, False)
    s.wait_file("OL5.TXT", 60)
    same_memory(s, c, "ORTOLANS unloaded first, the others after", "M0.TXT", "M4.TXT")
    c("ORTOLANS unloaded first, the others after: no block of it left", ortolans_blocks(s, "B4.TXT") == 0,
      s.read("B4.TXT"))
    popup_flow(s, checks, "FDAPM after ORTOLANS", 2, 2)
    s.wait_file("R5.TXT", 60)
    go_on(s, 5)
    c("FDAPM after ORTOLANS: UNLOAD leaves it waiting in memory", ortolans_blocks(s, "B5.TXT") == 1,
      s.read("B5.TXT"))
    ol6 = s.read("OL6.TXT")
    c("FDAPM after ORTOLANS: a start restarts the waiting copy", ol6 == WAITING, repr(ol6))
    s.go("G6.TXT")


def before_run(s, checks):
    c = checks.check
    name = "loaded before ORTOLANS"
    popup_flow(s, checks, name)
    fd = s.read("LFD.TXT")
    c("%s: FDAPM loads" % name, "Going resident" in fd, fd)
    loaded(s, c, name)
    ol = s.read("OL1.TXT")
    c("ORTOLANS loads after them", BANNER in ol, ol)
    s.wait_file("R2.TXT", 60)
    go_on(s, 2)
    same_memory(s, c, "ORTOLANS unloaded first", "M0.TXT", "M2.TXT")
    c("ORTOLANS unloaded first: no block of it left", ortolans_blocks(s, "B2.TXT") == 0, s.read("B2.TXT"))
    go_on(s, 3)
    c("the others asked to go first, then ORTOLANS: no block of it left", ortolans_blocks(s, "B3.TXT") == 0,
      s.read("B3.TXT"))
    for tag, prog, _, _, _, gone in TSRS:
        texts = [s.read(f) for f in ("U%s.TXT" % tag, "V%s.TXT" % tag) if s.exists(f)]
        c("%s: %s leaves, at the latest once ORTOLANS has gone" % (name, prog), any(gone in t for t in texts),
          "\n".join(texts))
    same_memory(s, c, "all unloaded but FDAPM", "MS.TXT", "M4.TXT")
    s.go("G4.TXT")


def upper_run(s, checks):
    c = checks.check
    name = "JEMMEX, loaded high"
    s.wait_file("KR1.TXT", 90)
    b0, b1, b2 = s.read("B0.TXT"), s.read("B1.TXT"), s.read("B2.TXT")
    c("%s: upper memory to load into" % name, largest_upper(b0) > 0, b0)
    for prog in ("NETSHELL", "ORTOLANS", "CTMOUSE"):
        where = named(b2, prog)
        c("%s: %s in upper memory" % (name, prog), len(where) == 1 and where[0][0] >= 0xA000, b2)
    popup_flow(s, checks, name)
    s.wait_file("R2.TXT", 60)
    go_on(s, 2)
    b3 = s.read("B3.TXT")
    c("%s: no block of ORTOLANS left" % name, ortolans_blocks(s, "B3.TXT") == 0, b3)
    c("%s: UNLOAD gives the upper memory back (largest free run %d paragraphs before ORTOLANS)" %
      (name, largest_upper(b1)), largest_upper(b3) == largest_upper(b1),
      "before %d, after %d\n%s" % (largest_upper(b1), largest_upper(b3), b3))
    s.go("G3.TXT")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    e2e.add_platform_arguments(ap)
    ap.add_argument("--tsr-dir", default=os.environ.get(DIR_VARIABLE), help="folder with the other programs")
    ap.add_argument("--repeat", type=int, default=1, help="runs of the suite")
    args = ap.parse_args()
    if not args.qemu or not args.tsr_dir:
        print("tsr: skipped: needs a boot image (--qemu IMAGE) and a folder of other resident programs "
              "(--tsr-dir DIR or %s)" % DIR_VARIABLE)
        return 0
    missing = tsr_dir_missing(args.tsr_dir)
    args.tsr_dir = os.path.abspath(args.tsr_dir)
    if missing:
        print("tsr: %s lacks %s" % (args.tsr_dir, " ".join(missing)))
        return 1
    e2e.set_platform(args)

    def out(line):
        print(line, flush=True)

    def qemu_with(extra):
        def make(build, keep):
            session = e2e.new_session(build, keep)
            session.qemu_args = extra
            return session
        return make

    sessions = (("after", AFTER_BATCH, after_run, None, NE2000_CARD),
                ("before", BEFORE_BATCH, before_run, None, NE2000_CARD),
                ("upper", UPPER_BATCH, upper_run, CONFIG_UPPER, []))
    return e2e.run_suite(args, "tsr", [
        (name, lambda checks, batch=batch, run=run, config=config, extra=extra:
         e2e.run_session(args, checks, batch, run, out, ("KEYLOG.COM", "MEMMAP.COM"),
                         prepare(args.tsr_dir, config), qemu_with(extra)))
        for name, batch, run, config, extra in sessions], out)


if __name__ == "__main__":
    sys.exit(main())
