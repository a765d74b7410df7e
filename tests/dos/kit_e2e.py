#!/usr/bin/env python3
"""End-to-end test: the resident kit among other programs' vectors and interrupts.

Two sessions (DOSBox, or QEMU with --qemu IMAGE). Vectors: a resident program that hooks INT 05h after
ORTOLANS keeps its hook through UNLOAD; one that hooks INT 25h after it
keeps the removal waiting until it is gone; and when ORTOLANS is started
from a program that owns INT 00h while it runs, UNLOAD never points 00h
back at that program's freed memory. Interrupts: no pop-up starts while
another hardware interrupt is in service (a real-time clock interrupt
held with interrupts enabled, as a device's handler may), the key typed
meanwhile still reaches that handler and the program, a request made
while it is held waits and pops up once it ends, and the hotkey works
afterwards, and a removal asked for meanwhile waits until it has
ended; INT 25h and INT 26h return to their callers as without
ORTOLANS (flags left on the stack, CF and AX). Uses the session and
screen helpers of harness.py. Standard library only.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

PROGRAMS = ("VECTAKE.COM", "ISRHOLD.COM", "DISKCALL.COM")
BANNER = "Quayline -- Version 1.00"
WAITING = ("Quayline has already been loaded\n  But it is currently waiting to be released from memory\n"
           "  Restarting Quayline Now...\n")

VECTOR_BATCH = [
    "VECTAKE S 00 > V0A.TXT",
    "VECTAKE S 05 > V5A.TXT",
    "ORTOLANS > OL1.TXT",
    "VECTAKE R 05 > HK5.TXT",
    "ORTOLANS UNLOAD > UL1.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "VECTAKE S 00 > V0B.TXT",
    "VECTAKE S 05 > V5B.TXT",
    "ORTOLANS > OL2.TXT",
    "VECTAKE R 25 > HK25.TXT",
    "ORTOLANS UNLOAD > UL2.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    "ORTOLANS > OL3.TXT",
    "VECTAKE U 25 > UH25.TXT",
    "ORTOLANS UNLOAD > UL3.TXT",
    "echo ok> R3.TXT",
    "WAITGO G3.TXT",
    r"VECTAKE P C:\ORTOLANS.COM > P1.TXT",
    "ORTOLANS UNLOAD > UL4.TXT",
    "echo ok> R4.TXT",
    "WAITGO G4.TXT",
    "VECTAKE S 00 > V0C.TXT",
    "ORTOLANS > OL4.TXT",
    "echo ok> R5.TXT",
    "WAITGO END.TXT",
]


def disk_drive():
    """The suite's drive: DOSBox's C:, QEMU's floppy A:."""
    return "A" if e2e.BOOT_IMAGE else "C"


def busy_batch():
    d = disk_drive()
    return [
        r"NETSHELL FS1 FS2 ACCT /D:C:\NET > NS.TXT",
        "DISKCALL %s > D%s1.TXT" % (d, d),
        "DISKCALL U > DU1.TXT",
        "ORTOLANS > OL.TXT",
        "DISKCALL %s > D%s2.TXT" % (d, d),
        "DISKCALL U > DU2.TXT",
        "echo ok> R1.TXT",
        "ISRHOLD HOLD.TXT > ISR.TXT",
        "echo ok> R2.TXT",
        "ISRHOLD HOLD2.TXT ALT > ISR2.TXT",
        "echo ok> R2B.TXT",
        "WAITGO G2.TXT",
        "echo ok> R3.TXT",
        "WAITGO G3.TXT",
        "ISRHOLD HOLD3.TXT RELEASE > ISR3.TXT",
        "echo ok> R4.TXT",
        "WAITGO G4.TXT",
        "ORTOLANS > OL5.TXT",
        "echo ok> R5.TXT",
        "WAITGO END.TXT",
    ]


def vector_of(s, name):
    """The "nn SSSS:OOOO" line of a VECTAKE output file, as text."""
    words = s.read(name).split()
    return words[1] if len(words) >= 2 else None


def pause_then_go(s, go, ready):
    """Lets the batch sit in WAITGO for a second of timer ticks (the kit
    removes a released copy at a tick), then goes on to `ready`."""
    time.sleep(1.0)
    s.go(go)
    s.wait_file(ready, 30)


def vectors(s, checks):
    c = checks.check
    s.wait_file("R1.TXT", 60)
    v0, v5 = vector_of(s, "V0A.TXT"), vector_of(s, "V5A.TXT")
    hook5 = vector_of(s, "HK5.TXT")
    c("INT 05h hooked after ORTOLANS", hook5 is not None and hook5 != v5, "%s %s" % (v5, hook5))
    pause_then_go(s, "G1.TXT", "R2.TXT")
    c("UNLOAD leaves a later INT 05h hook in place", vector_of(s, "V5B.TXT") == hook5,
      "INT 05h %s, the hook %s, before %s" % (vector_of(s, "V5B.TXT"), hook5, v5))
    c("UNLOAD gives INT 00h back", vector_of(s, "V0B.TXT") == v0, "%s, before %s" % (vector_of(s, "V0B.TXT"), v0))
    ol2 = s.read("OL2.TXT")
    c("removed: the next start loads a new copy", BANNER in ol2, repr(ol2))

    pause_then_go(s, "G2.TXT", "R3.TXT")
    ol3 = s.read("OL3.TXT")
    c("a later INT 25h hook keeps the removal waiting", ol3 == WAITING, repr(ol3))
    c("INT 25h hook removed", "VECTAKE unloaded" in s.read("UH25.TXT"), s.read("UH25.TXT"))

    pause_then_go(s, "G3.TXT", "R4.TXT")
    p1 = s.read("P1.TXT")
    lines = p1.splitlines()
    parent0 = lines[0].split()[1] if lines and len(lines[0].split()) == 2 else None
    c("once the hook is gone, the removal goes ahead", BANNER in p1, repr(p1))
    c("the parent owned INT 00h while ORTOLANS started", parent0 is not None and parent0 != v0,
      "%s, before %s" % (parent0, v0))
    pause_then_go(s, "G4.TXT", "R5.TXT")
    v0c = vector_of(s, "V0C.TXT")
    c("UNLOAD after the parent ended: INT 00h not pointed at the parent's memory",
      v0c is not None and v0c != parent0, "INT 00h %s, the parent's handler %s" % (v0c, parent0))
    c("INT 00h as the parent left it", v0c == v0, "INT 00h %s, before %s" % (v0c, v0))
    ol4 = s.read("OL4.TXT")
    c("INT 00h no longer ORTOLANS's: the removal waits", ol4 == WAITING, repr(ol4))
    s.go("END.TXT")


def popup_and_back(suite, before, name, back):
    """The check name that the hotkey pops up; then ESC and the check back
    that the screen before is restored."""
    try:
        suite.popup()
        suite.c(name, True)
        suite.s.keys("Escape")
        suite.back_to(before, back)
    except e2e.HarnessError as e:
        suite.c(name, False, str(e))


def busy(s, checks):
    c = checks.check
    s.wait_file("R1.TXT", 60)
    for drive in (disk_drive(), "U"):
        before, after = s.read("D%s1.TXT" % drive), s.read("D%s2.TXT" % drive)
        c("INT 25h/26h on drive %s: as without ORTOLANS" % drive, before == after and before.strip() != "",
          "without:\n%s\nwith:\n%s" % (before, after))
        c("INT 25h/26h on drive %s: the flags left on the stack" % drive,
          all(line.endswith("sp=-2") for line in after.splitlines()) and after.strip() != "", after)
    s.wait_file("HOLD.TXT", 30)
    s.attach()
    before = e2e.Suite(s, checks).steady()
    s.hotkey()
    try:
        s.wait_screen(e2e.chooser_open, timeout=2.5, what="the chooser")
        c("no pop-up while another interrupt is in service", False, "the chooser opened inside the held interrupt")
    except e2e.HarnessError:
        c("no pop-up while another interrupt is in service", True)
    s.keys("x")
    s.wait_file("R2.TXT", 30)
    out = s.read("ISR.TXT").split()
    c("the key typed meanwhile reaches the program once", out[:2] == ["key", "2D78"], " ".join(out))
    held = int(out[3]) if len(out) >= 4 and out[2] == "held" and out[3].isdigit() else None
    c("the interrupt was held until the key came", held is not None and 18 <= held < 182, " ".join(out))

    # Held until the hotkey's Alt is released: the request made meanwhile
    # waits, as for a busy DOS, and the pop-up comes once the interrupt ends.
    s.wait_file("HOLD2.TXT", 30)
    suite = e2e.Suite(s, checks)
    popup_and_back(suite, before, "a request refused meanwhile pops up once the interrupt ends",
                   "after the second held interrupt")
    s.wait_file("R2B.TXT", 30)
    out = s.read("ISR2.TXT").split()
    held = int(out[3]) if len(out) >= 4 and out[2] == "held" and out[3].isdigit() else None
    c("the second interrupt was held until Alt was released", held is not None and held < 182, " ".join(out))

    popup_and_back(suite, before, "the hotkey pops up once the interrupt has ended", "after the held interrupt")
    s.go("G2.TXT")

    # A removal asked for inside a held interrupt waits until it has ended.
    s.wait_file("R3.TXT", 30)
    s.go("G3.TXT")
    s.wait_file("R4.TXT", 30)
    out = s.read("ISR3.TXT")
    c("a removal asked for while another interrupt is in service waits until it ends",
      "removed during hold no" in out and "held" in out, out)
    pause_then_go(s, "G4.TXT", "R5.TXT")
    ol5 = s.read("OL5.TXT")
    c("once the interrupt has ended, the removal goes ahead", BANNER in ol5, repr(ol5))
    s.go("END.TXT")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    e2e.add_platform_arguments(ap)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the suite")
    args = ap.parse_args()
    e2e.set_platform(args)

    def out(line):
        print(line, flush=True)

    sessions = [(name, lambda checks, batch=batch, run=run: e2e.run_session(args, checks, batch, run, out, PROGRAMS))
                for name, batch, run in (("vectors", VECTOR_BATCH, vectors), ("interrupts", busy_batch(), busy))]
    return e2e.run_suite(args, "kit", sessions, out)


if __name__ == "__main__":
    sys.exit(main())
