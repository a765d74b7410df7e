#!/usr/bin/env python3
"""End-to-end test: the resident kit with what real DOS machines hold in store.

Three sessions (DOSBox, or QEMU with --qemu IMAGE). Breaks: a program
computes with a Ctrl+C waiting in the BIOS type-ahead buffer (BRKWAIT),
break checking ON and OFF, while the pop-up opens and closes over it and
while ORTOLANS removes itself from the timer: DOS must report no break to
the program, the Ctrl+C must still be there for it, its break setting as
it was, the removal must happen, and the hotkey must work afterwards.
Intercept: a keyboard intercept loaded before ORTOLANS that keeps a key
only when entered with CF set (CFKEEP) must still get every key typed,
and calls ORTOLANS does not serve (INT 15h, INT 2Fh) must reach it with
the caller's flags. Screens: in the 40-column text modes (VMODE 1 and 0)
the hotkey draws nothing, and once back in 80 columns no stale pop-up
comes, only the next hotkey's. Uses the session and screen helpers of
harness.py. Standard library only.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

BANNER = "Quayline -- Version 1.00"
CTRL_C, LETTER_X = "2E03", "2D78"
NETSHELL = r"NETSHELL %s /D:C:\NET > NS.TXT" % e2e.SERVERS

BREAK_BATCH = [
    NETSHELL,
    "ORTOLANS > OL1.TXT",
    "BRKWAIT POPUP ON BW1.TXT > B1.TXT",
    "BRKWAIT POPUP OFF BW2.TXT > B2.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "BRKWAIT RELEASE ON > B3.TXT",
    "ORTOLANS > OL3.TXT",
    "BRKWAIT RELEASE OFF > B4.TXT",
    "ORTOLANS > OL4.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    "echo ok> R3.TXT",
    "WAITGO END.TXT",
]

INTERCEPT_BATCH = [
    NETSHELL,
    "CFKEEP",
    "CFKEEP FLAGS > F0.TXT",
    "ORTOLANS > OL.TXT",
    "CFKEEP FLAGS > F1.TXT",
    "KEYLOG K1.TXT KR1.TXT",
    "ORTOLANS UNLOAD > UL.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "CFKEEP UNLOAD > CU.TXT",
    "echo ok> R2.TXT",
    "WAITGO END.TXT",
]

SCREEN_BATCH = [
    NETSHELL,
    "ORTOLANS > OL.TXT",
    "VMODE 1 VR1.TXT > V1.TXT",
    "VMODE 0 VR0.TXT > V0.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "echo ok> R2.TXT",
    "WAITGO END.TXT",
]

# The keys typed at KEYLOG around a pop-up, and the codes INT 16h gives.
KEYS = [("e", 0x1265), ("c", 0x2E63), ("h", 0x2368), ("o", 0x186F), ("Down", 0x5000)]
AFTER_POPUP = [("x", 0x2D78)]


def fields(text):
    """The lines of a program's report as first word -> the rest."""
    out = {}
    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        out[word] = rest.strip()
    return out


def chooser_closed(sc):
    return not e2e.chooser_open(sc)


def pop_up_and_close(suite, label):
    """The hotkey opens the chooser (the check LABEL) and ESC closes it."""
    try:
        suite.popup()
        suite.c(label, True)
        suite.s.keys("Escape")
        suite.s.wait_screen(chooser_closed, timeout=8, what="the chooser closed")
    except e2e.HarnessError as e:
        suite.c(label, False, str(e))


def breaks(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)
    for n, setting in ((1, "on"), (2, "off")):
        s.wait_file("BW%d.TXT" % n, 60)
        if n == 1:
            s.attach()
        time.sleep(0.3)
        name = "pop-up over a Ctrl+C waiting, BREAK %s" % setting.upper()
        pop_up_and_close(suite, "%s: the chooser opens" % name)
        s.keys("x")
        s.wait_file("B%d.TXT" % n, 40)
        got = fields(s.read("B%d.TXT" % n))
        c("%s: DOS reported no break to the program" % name, got.get("int23") == "0", str(got))
        c("%s: the Ctrl+C still waits for the program, before the key typed after" % name,
          got.get("keys") == "%s %s" % (CTRL_C, LETTER_X), str(got))
        c("%s: break checking as the program set it" % name, got.get("break") == setting, str(got))

    s.wait_file("R1.TXT", 30)
    pop_up_and_close(suite, "after both: the hotkey pops up at the prompt")
    s.go("G1.TXT")

    s.wait_file("R2.TXT", 60)
    for n, setting in ((3, "on"), (4, "off")):
        name = "removal from the timer with a Ctrl+C waiting, BREAK %s" % setting.upper()
        got = fields(s.read("B%d.TXT" % n))
        c("%s: removed" % name, got.get("removed") == "yes", str(got))
        c("%s: DOS reported no break to the program" % name, got.get("int23") == "0", str(got))
        c("%s: the Ctrl+C still waits for the program" % name, got.get("keys") == CTRL_C, str(got))
        c("%s: break checking as the program set it" % name, got.get("break") == setting, str(got))
        ol = s.read("OL%d.TXT" % n)
        c("%s: the next start loads a new copy" % name, BANNER in ol, repr(ol))
    s.go("G2.TXT")
    s.wait_file("R3.TXT", 30)
    pop_up_and_close(suite, "the copy loaded last pops up")
    s.go("END.TXT")


def intercept(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)
    s.wait_file("KR1.TXT", 60)
    s.attach()
    before, after = s.read("F0.TXT"), s.read("F1.TXT")
    c("calls ORTOLANS does not serve reach the handler after it with the caller's flags",
      before == after and all(line.split()[2] == line.split()[4] for line in after.splitlines()
                              if len(line.split()) == 5) and after.count("seen") == 4,
      "without ORTOLANS:\n%s\nwith it:\n%s" % (before, after))
    s.keys(*[k for k, _ in KEYS])
    time.sleep(0.5)
    try:
        start = suite.steady()
        suite.popup()
        c("the hotkey pops up with CFKEEP before ORTOLANS", True)
        s.keys("Escape")
        suite.back_to(start, "CFKEEP before ORTOLANS: ESC")
    except e2e.HarnessError as e:
        c("the hotkey pops up with CFKEEP before ORTOLANS", False, str(e))
    s.keys(*[k for k, _ in AFTER_POPUP])
    s.keys("q")
    s.wait_file("K1.TXT", 15)
    want = [code for _, code in KEYS + AFTER_POPUP]
    got = [int(w, 16) for w in s.read("K1.TXT").split()]
    c("every key reaches the program once through a handler that keeps keys only with CF set", got == want,
      "got  %s\nwant %s" % (" ".join("%04X" % k for k in got), " ".join("%04X" % k for k in want)))
    time.sleep(1.0)
    s.go("G1.TXT")
    s.wait_file("R2.TXT", 30)
    c("CFKEEP unloads after ORTOLANS", "CFKEEP unloaded" in s.read("CU.TXT"), s.read("CU.TXT"))
    s.go("END.TXT")


def screens(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)
    for mode in (1, 0):
        s.wait_file("VR%d.TXT" % mode, 60)
        if mode == 1:
            s.attach()
        time.sleep(0.3)
        # QEMU's screen is read from video memory, whatever the mode.
        before = s.screen() if s.platform == "qemu" else None
        s.hotkey()
        time.sleep(1.5)
        name = "mode %d (40 columns)" % mode
        if before is not None:
            diffs = before.differences(s.screen())
            c("%s: the hotkey leaves the screen as it was" % name, not diffs,
              "%d cells differ, first %s" % (len(diffs), diffs[:5]))
        s.keys("x")
        try:
            s.wait_file("V%d.TXT" % mode, 5)
            c("%s: no pop-up takes the key typed after the hotkey" % name, True)
        except e2e.HarnessError:
            c("%s: no pop-up takes the key typed after the hotkey" % name, False, "the program got no key in 5 s")
            s.keys("Escape", "x")
            s.wait_file("V%d.TXT" % mode, 15)
        got = fields(s.read("V%d.TXT" % mode))
        c("%s: the BIOS reports 40 columns" % name, got.get("mode", "").endswith("columns 40"), str(got))
        c("%s: the key after the hotkey reaches the program" % name, got.get("key") == LETTER_X, str(got))
    s.wait_file("R1.TXT", 30)
    time.sleep(1.0)
    c("back in 80 columns: no pop-up left waiting", not e2e.chooser_open(s.screen()), s.screen().text())
    pop_up_and_close(suite, "back in 80 columns: the hotkey pops up")
    s.go("G1.TXT")
    s.wait_file("R2.TXT", 30)
    s.go("END.TXT")


SESSIONS = (("breaks", BREAK_BATCH, breaks, ("BRKWAIT.COM",)),
            ("intercept", INTERCEPT_BATCH, intercept, ("CFKEEP.COM", "KEYLOG.COM")),
            ("screens", SCREEN_BATCH, screens, ("VMODE.COM",)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    e2e.add_platform_arguments(ap)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the suite")
    ap.add_argument("--only", choices=[name for name, _, _, _ in SESSIONS], help="run one session")
    args = ap.parse_args()
    e2e.set_platform(args)

    def out(line):
        print(line, flush=True)

    sessions = [(name, lambda checks, batch=batch, run=run, programs=programs:
                 e2e.run_session(args, checks, batch, run, out, programs))
                for name, batch, run, programs in SESSIONS if not args.only or name == args.only]
    return e2e.run_suite(args, "hazards", sessions, out)


if __name__ == "__main__":
    sys.exit(main())
