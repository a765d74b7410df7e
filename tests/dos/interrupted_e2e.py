#!/usr/bin/env python3
"""End-to-end test: the program ORTOLANS pops up over does not notice.

REGWATCH.COM runs in the foreground with NETSHELL and ORTOLANS resident and
checks after every INT 28h, INT 16h poll and timer spin that its registers,
flags, stack, PSP, DTA, DOS extended error, screen and cursor are as it left
them. The harness pops ORTOLANS up over it twice (bar moved, F1 help opened
and closed, ESC; then F3 and ESC ESC), then writes REGWATCH's stop file; the
verdict is REGWATCH's own result file. Uses the session and screen helpers of
harness.py. Standard library only.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

BATCH = [
    r"NETSHELL %s /D:C:\NET /F:%s > NS.TXT" % (e2e.SERVERS, e2e.START_FLAGS),
    "ORTOLANS > OL.TXT",
    "REGWATCH STOP.TXT RESULT.TXT WATCH.TXT",
    "echo ok> DONE.TXT",
    "WAITGO END.TXT",
]

# Seconds each pop-up stays open at least, and REGWATCH runs between the two:
# REGWATCH counts a stretch between two of its checkpoints that took half a
# second or more as a pause, QEMU's keys and screens are quick enough to
# close a pop-up sooner, and a second hotkey sent as soon as the first
# pop-up has gone can pop up again before REGWATCH's next checkpoint (one
# pause for both). A turn's stretches last a few ticks.
HOLD = 1.0


def parse_result(text):
    """RESULT.TXT: ("success", turns, {"pauses": n, "idle": n, ..., "between": n, "keys": n}) or
    ("failure", text, {})."""
    lines = text.splitlines()
    first = lines[0] if lines else ""
    if not first.startswith("success "):
        return "failure", text.strip(), {}
    words = first.split()
    turns = int(words[1]) if len(words) == 2 and words[1].isdigit() else None
    extra = {}
    w = lines[1].split() if len(lines) > 1 else []
    if w[:1] == ["pauses"]:
        for name, value in zip(w[0::2], w[1::2]):
            if value.isdigit():
                extra[name] = int(value)
    return "success", turns, extra


def run(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)
    s.wait_file("WATCH.TXT", 60)
    s.attach()
    before = suite.steady()
    c("REGWATCH running in the foreground", "REGWATCH: watching" in before.text(), before.text())

    # First pop-up: bar down, F1 help and back, ESC.
    suite.popup()
    c("first pop-up over REGWATCH", True)
    time.sleep(HOLD)
    s.keys("Down")
    suite.bar_moved(9, "Down: the bar one row down")
    chooser = s.screen()
    s.keys("F1")
    try:
        s.wait_screen(lambda x: "Choose where LPT1 output goes." in x.text(), what="the chooser's help")
        c("F1 shows the help", True)
    except e2e.HarnessError as e:
        c("F1 shows the help", False, str(e))
    s.keys("F1")
    try:
        s.wait_screen(lambda x: not x.differences(chooser), what="the chooser as before the help")
        c("help closed, bar in place", True)
    except e2e.HarnessError as e:
        c("help closed, bar in place", False, str(e))
    s.keys("Escape")
    suite.back_to(before, "ESC")
    time.sleep(HOLD)

    # Second pop-up: F3, ESC in the dialog, ESC in the chooser.
    suite.popup()
    c("second pop-up over REGWATCH", True)
    time.sleep(HOLD)
    s.keys("F3")
    s.wait_screen(lambda sc: " Change Print Flags " in sc.row_text(5), what="the flags dialog")
    c("flags dialog open", True)
    s.keys("Escape")
    try:
        s.wait_screen(lambda sc: e2e.chooser_open(sc), what="the chooser again")
        c("chooser back after the dialog", True)
    except e2e.HarnessError as e:
        c("chooser back after the dialog", False, str(e))
    s.keys("Escape")
    suite.back_to(before, "F3 ESC ESC")

    # REGWATCH's verdict.
    s.go("STOP.TXT")
    s.wait_file("DONE.TXT", 30)
    text = s.read("RESULT.TXT") if s.exists("RESULT.TXT") else ""
    verdict, turns, extra = parse_result(text)
    c("REGWATCH: nothing changed under it", verdict == "success" and turns is not None and turns > 0, text.strip())
    checks.out("    %s" % " ".join(text.split()))
    # Each pop-up froze REGWATCH for a second or more: it saw two pauses,
    # so its checks ran across both.
    c("REGWATCH was interrupted by both pop-ups", verdict == "success" and extra.get("pauses", 0) >= 2, text.strip())
    c("no key of the pop-up reached REGWATCH", verdict == "success" and extra.get("keys") == 0, text.strip())
    s.go("END.TXT")


def main():
    return e2e.single_session_main("interrupted", BATCH, run, programs=["REGWATCH.COM"])


if __name__ == "__main__":
    sys.exit(main())
