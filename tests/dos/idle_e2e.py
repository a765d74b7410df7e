#!/usr/bin/env python3
"""End-to-end test: the pop-up over a program waiting inside DOS, and what the kit sees there.

ORTOLANS pops up over IDLEPRB.COM waiting in INT 21h AH=08h, then AH=0Ah,
then over the COMMAND prompt; each time ESC must give the screen back, and
the key that ends the wait must reach the program. Over IDLEPRB reading the
console through handle 0 (INT 21h AH=3Fh, as COPY CON does) the hotkey
either pops up (ESC gives the screen back) or, where DOS gives no safe
moment (no INT 28h, InDOS 1: FreeDOS and Enhanced DR-DOS), gives the
refusal tone and leaves the screen alone; the suite says which. IDLEPRB
counts the INT 28h, timer and INT 2Ah AH=84h calls it sees by the value of
DOS's InDOS flag, and the suite prints the counts: the kit pops up at a
timer tick with InDOS 0 or in INT 28h with InDOS 1, so they show which way
DOS lets it in. Uses the session
and screen helpers of harness.py. Standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

BATCH = [
    r"NETSHELL %s /D:C:\NET > NS.TXT" % e2e.SERVERS,
    "ORTOLANS > OL.TXT",
    "cls",
    "echo ok> R0.TXT",
    "IDLEPRB 08 P08.TXT",
    "IDLEPRB 0A P0A.TXT",
    "IDLEPRB 3F P3F.TXT",
    "IDLEPRB RESIDENT > PRR.TXT",
    "echo ok> R1.TXT",
]

# Key names for typing at the prompt.
CHAR_KEYS = {" ": "space", ".": "period"}


def type_line(s, text):
    s.keys(*[CHAR_KEYS.get(ch, ch) for ch in text.lower()] + ["Return"])


def counts(text):
    """IDLEPRB's line as {"int28": [n0, n1, n2], "timer": [...]} (and
    "int2a84" when it counted those), or None."""
    w = text.split()
    if len(w) not in (8, 12) or not all(x.isdigit() for x in w[1:4] + w[5:8] + w[9:]):
        return None
    names = w[0::4]
    if names[:2] != ["int28", "timer"] or names[2:] not in ([], ["int2a84"]):
        return None
    return {name: [int(x) for x in w[4 * i + 1:4 * i + 4]] for i, name in enumerate(names)}


def show(seen):
    names = {"int28": "INT 28h", "timer": "timer ticks", "int2a84": "INT 2Ah AH=84h"}
    return "; ".join("%s with InDOS 0/1/2+: %s" % (names[k], "/".join(map(str, v))) for k, v in seen.items())


def run(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)
    s.wait_file("R0.TXT", 60)
    s.attach()
    waits = [("INT 21h 08h", "IDLEPRB: waiting in INT 21h 08h", ["x"]),
             ("INT 21h 0Ah", "IDLEPRB: waiting in INT 21h 0Ah", ["x", "Return"])]
    for name, banner, keys in waits:
        s.wait_screen(lambda sc: banner in sc.text(), timeout=60, what=banner)
        before = suite.steady()
        try:
            suite.popup()
            c("pop-up over a program waiting in %s" % name, True)
        except e2e.HarnessError as e:
            c("pop-up over a program waiting in %s" % name, False, str(e))
        s.keys("Escape")
        suite.back_to(before, "%s ESC" % name)
        s.keys(*keys)
    # The console read through a handle: a pop-up, or the tone and the
    # screen untouched.
    banner = "IDLEPRB: waiting in INT 21h 3Fh"
    s.wait_screen(lambda sc: banner in sc.text(), timeout=60, what=banner)
    before = suite.steady()
    s.hotkey()
    try:
        s.wait_screen(e2e.chooser_open, timeout=3, what="the chooser")
        popped = True
        s.keys("Escape")
    except e2e.HarnessError:
        popped = False
    suite.back_to(before, "INT 21h 3Fh on the console: %s" % ("pop-up, ESC" if popped else "no pop-up (the tone)"))
    checks.out("    INT 21h 3Fh on the console: %s" % ("the hotkey popped up" if popped else
                                                      "no safe moment: the hotkey gave the refusal tone"))
    s.keys("x", "Return")
    s.wait_file("R1.TXT", 30)
    before = suite.steady()
    try:
        suite.popup()
        c("pop-up over the COMMAND prompt", True)
    except e2e.HarnessError as e:
        c("pop-up over the COMMAND prompt", False, str(e))
    s.keys("Escape")
    suite.back_to(before, "prompt ESC")
    type_line(s, "IDLEPRB REPORT PR.TXT")
    type_line(s, "LINKSEND PR.TXT")
    s.wait_file("PR.TXT", 20)
    for name, file in (("INT 21h 08h", "P08.TXT"), ("INT 21h 0Ah", "P0A.TXT"), ("INT 21h 3Fh", "P3F.TXT"),
                       ("the prompt", "PR.TXT")):
        text = s.read(file) if s.exists(file) else ""
        seen = counts(text)
        c("%s: the key ended the wait, the calls counted" % name, seen is not None, repr(text))
        if seen:
            checks.out("    %s: %s" % (name, show(seen)))


def main():
    return e2e.single_session_main("idle", BATCH, run, programs=["IDLEPRB.COM", "LINKSEND.COM"])


if __name__ == "__main__":
    sys.exit(main())
