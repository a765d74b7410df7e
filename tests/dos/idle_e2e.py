#!/usr/bin/env python3
"""End-to-end test: the pop-up over a program waiting inside DOS, and what the kit sees there.

ORTOLANS pops up over IDLEPRB.COM waiting in INT 21h AH=08h, then AH=0Ah,
then over the COMMAND prompt; each time ESC must give the screen back, and
the key that ends the wait must reach the program. IDLEPRB counts the INT
28h and timer calls it sees by the value of DOS's InDOS flag, and the suite
prints the counts: the kit pops up at a timer tick with InDOS 0 or in INT
28h with InDOS 1, so they show which way DOS lets it in. Uses the session
and screen helpers of dosbox_e2e.py. Standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import dosbox_e2e as e2e  # noqa: E402

BATCH = [
    r"NETSHELL %s /D:C:\NET > NS.TXT" % e2e.SERVERS,
    "ORTOLANS > OL.TXT",
    "cls",
    "echo ok> R0.TXT",
    "IDLEPRB 08 P08.TXT",
    "IDLEPRB 0A P0A.TXT",
    "IDLEPRB RESIDENT > PRR.TXT",
    "echo ok> R1.TXT",
]

# Key names for typing at the prompt.
CHAR_KEYS = {" ": "space", ".": "period"}


def type_line(s, text):
    s.keys(*[CHAR_KEYS.get(ch, ch) for ch in text.lower()] + ["Return"])


def counts(text):
    """IDLEPRB's line as {"int28": [n0, n1, n2], "timer": [...]}, or None."""
    w = text.split()
    if len(w) != 8 or w[0] != "int28" or w[4] != "timer" or not all(x.isdigit() for x in w[1:4] + w[5:]):
        return None
    return {"int28": [int(x) for x in w[1:4]], "timer": [int(x) for x in w[5:8]]}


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
    for name, file in (("INT 21h 08h", "P08.TXT"), ("INT 21h 0Ah", "P0A.TXT"), ("the prompt", "PR.TXT")):
        text = s.read(file) if s.exists(file) else ""
        seen = counts(text)
        c("%s: the key ended the wait, the calls counted" % name, seen is not None, repr(text))
        if seen:
            checks.out("    %s: INT 28h with InDOS 0/1/2+: %s; timer ticks with InDOS 0/1/2+: %s" %
                       (name, "/".join(map(str, seen["int28"])), "/".join(map(str, seen["timer"]))))


def main():
    return e2e.single_session_main("idle", BATCH, run, programs=["IDLEPRB.COM", "LINKSEND.COM"])


if __name__ == "__main__":
    sys.exit(main())
