#!/usr/bin/env python3
"""End-to-end test: the capture flags, print jobs and preferred connection as a network shell means them.

Print jobs first, before Quayline loads: for each case NETSHELL is loaded
with capture flags of its own (timeout 0 or 36 ticks, device close Y or
N), NETCALL starts the capture, opens LPT1, prints, closes it, waits,
prints again the same way and ends the capture; the jobs are counted from
NETSHELL STATUS and from the job files. A flush must end the job and a
cancel drop the next one, file and all. Then, with NETSHELL holding a
record whose every field tells a rule (status 07h, print flags 0Ch,
local printer 1, timeout 00 5Bh, device close 05h), the capture flags
dialog opens twice: left alone, it must write back every byte as it came
(status 00h apart); with every field changed, the bytes the rules give.
The chooser's top edge must say where the captured port prints. Last, a
program with no preferred connection and one with ACCT preferred stay
under a pop-up that spools to a printer of another server: each must find
its preferred connection as it was. Uses the session and screen helpers
of harness.py. Standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402


def hex_of(values):
    return "".join("%02X" % b for b in values)


# The workstation's flags with bytes 22-24 (timeout high byte first, device
# close) as a case gives them.
def job_flags(timeout, close):
    return ([0x00, 0xC0, 0x08, 0x00, 0x01, 0x00, 0x00] + list(b"LPT1") + [0] * 9 +
            [0x00, 0x00, timeout >> 8, timeout & 0xFF, close])


# (timeout in ticks, device close byte, ticks between the two prints, jobs)
JOB_CASES = [
    (0, 0x00, 54, 1),
    (0, 0xFF, 54, 2),
    (36, 0x00, 54, 2),
    (36, 0xFF, 54, 2),
    (36, 0x00, 9, 1),
]

# The record the dialog is tried on: every field tells a rule.
HELD = ([0x07, 0x0C, 0x08, 0x02, 0x01, 0x00, 0xA5] + list(b"BANNER") + [0] * 7 +
        [0x5A, 0x01, 0x00, 0x5B, 0x05])
assert len(HELD) == 25
SHOWN = ["Y", "N", "N", "N", "8", "2", "1", "0", "BANNER", "1", "91", "Y"]
# Every field changed: print flags N Y Y Y, tab size 4, printer 3, copies
# 2, form 7, banner JOB, local printer 0, timeout 36, device close N.
CHANGE_KEYS = ["n", "y", "y", "y", "4", "Tab", "3", "2", "Tab", "7", "Tab", "j", "o", "b",
               "Delete", "Delete", "Delete", "Tab", "0", "3", "6", "Tab", "n", "Escape"]
CHANGED = ([0x00, 0xE4, 0x04, 0x03, 0x02, 0x07, 0xA5] + list(b"JOB") + [0x00] + list(b"ER") + [0] * 7 +
           [0x5A, 0x00, 0x00, 0x24, 0x00])
assert len(CHANGED) == 25
# Field columns and places in the dialog's interior (screen column 11 on).
FIELDS = [(30, 1), (40, 1), (28, 1), (20, 1), (15, 2), (23, 1), (13, 3), (16, 3), (20, 12), (23, 1), (29, 5),
          (29, 1)]

BATCH = []
for k, (timeout, close, wait, _) in enumerate(JOB_CASES):
    BATCH += [r"NETSHELL FS1 /D:C:\J%d /F:%s > NSJ%d.TXT" % (k, hex_of(job_flags(timeout, close)), k),
              "NETCALL S OFIRST K%d OSECOND E > J%d.TXT" % (wait, k),
              "NETSHELL STATUS > SJ%d.TXT" % k,
              "NETSHELL UNLOAD > UJ%d.TXT" % k]
# Flush (AH=DFh DL=03h) ends the job, the capture goes on; cancel (DL=02h)
# drops the open job and its file and ends the capture.
FLUSH = len(JOB_CASES)
BATCH += [r"NETSHELL FS1 /D:C:\J%d > NSJ%d.TXT" % (FLUSH, FLUSH),
          "NETCALL S OFIRST C3 OSECOND C2 > J%d.TXT" % FLUSH,
          "NETSHELL STATUS > SJ%d.TXT" % FLUSH,
          "NETSHELL UNLOAD > UJ%d.TXT" % FLUSH]
BATCH += [
    r"NETSHELL %s /D:C:\NET /F:%s > NS.TXT" % (e2e.SERVERS, hex_of(HELD)),
    "ORTOLANS > OUT1.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "NETSHELL STATUS > ST1.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    "NETSHELL STATUS > ST2.TXT",
    # No preferred connection, then ACCT preferred, each under a pop-up.
    "NETCALL F D MP1.TXT WG3.TXT F D > PN.TXT",
    "NETCALL P3 F D MP2.TXT WG4.TXT F D > PS.TXT",
    "NETSHELL STATUS > ST3.TXT",
    "echo ok> R3.TXT",
    "WAITGO END.TXT",
]


def prepare(s):
    for k in range(len(JOB_CASES) + 1):
        os.makedirs(os.path.join(s.work, "J%d" % k))


def field_values(sc):
    return [sc.row_text(9 + k, 11 + col, 11 + col + places).strip() for k, (col, places) in enumerate(FIELDS)]


def top_edge(sc):
    return sc.row_text(5, 11, 54)


def run(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)

    # Print jobs.
    s.wait_file("R1.TXT", 120)
    for k, (timeout, close, wait, want) in enumerate(JOB_CASES):
        name = "timeout %d, device close %s, %d ticks between" % (timeout, "Y" if close else "N", wait)
        st = e2e.status_of(s.read("SJ%d.TXT" % k))
        jobs = e2e.job_files(s, "J%d" % k, "FS1", 0)
        text = "".join(t for _, t in jobs)
        c("%s: %d job%s" % (name, want, "s" if want > 1 else ""),
          st.get("jobs") == str(want) and [n for n, _ in jobs] == list(range(1, want + 1)) and
          text == "FIRST\nSECOND\n", "%s\n%r\n%s" % (st, jobs, s.read("J%d.TXT" % k)))
        checks.out("    %s: STATUS jobs %s, files %s" % (name, st.get("jobs"),
                                                          ", ".join("%03d %r" % (n, t) for n, t in jobs)))

    st = e2e.status_of(s.read("SJ%d.TXT" % FLUSH))
    jobs = e2e.job_files(s, "J%d" % FLUSH, "FS1", 0)
    calls = s.read("J%d.TXT" % FLUSH)
    c("flush ends the job, cancel drops the next one and ends the capture",
      jobs == [(1, "FIRST\n")] and st.get("jobs") == "2" and st.get("capture") == "off" and
      "DF03 00" in calls and "DF02 00" in calls, "%s\n%r\n%s" % (st, jobs, calls))

    s.attach()
    # The chooser tells where LPT2 (local printer 1) prints: locally.
    before = suite.steady()
    sc = suite.popup()
    c("chooser: the top edge says the captured port prints locally",
      top_edge(sc).startswith("\u2500 LPT2: local printer \u2500"), top_edge(sc))
    s.keys("F3")
    sc = s.wait_screen(e2e.dialog_filled, what="the flags dialog")
    shown = field_values(sc)
    c("dialog: the held bytes shown as the shell means them", shown == SHOWN, "%s\n%s" % (shown, SHOWN))
    s.keys("Escape")
    s.wait_screen(lambda sc: e2e.chooser_open(sc), what="the chooser again")
    s.keys("Escape")
    suite.back_to(before, "dialog left alone")
    s.go("G1.TXT")
    s.wait_file("R2.TXT")
    st1 = e2e.status_of(s.read("ST1.TXT"))
    want = list(HELD)
    want[0] = 0x00
    c("dialog left alone: every byte back as it came, status 00h", e2e.flags_of(st1) == want,
      "%s\n%s" % (e2e.show_flags(e2e.flags_of(st1)), e2e.show_flags(want)))
    checks.out("    held    %s\n    shown   %s\n    written %s" % (e2e.show_flags(HELD), " ".join(shown),
                                                                   e2e.show_flags(e2e.flags_of(st1))))

    before = suite.steady()
    suite.popup()
    s.keys("F3")
    s.wait_screen(e2e.dialog_filled, what="the flags dialog")
    s.keys(*CHANGE_KEYS)
    s.wait_screen(lambda sc: e2e.chooser_open(sc), what="the chooser after the changes")
    s.keys("Escape")
    suite.back_to(before, "dialog with every field changed")
    s.go("G2.TXT")
    s.wait_file("P1.TXT")
    st2 = e2e.status_of(s.read("ST2.TXT"))
    c("dialog with every field changed: the bytes the rules give", e2e.flags_of(st2) == CHANGED,
      "%s\n%s" % (e2e.show_flags(e2e.flags_of(st2)), e2e.show_flags(CHANGED)))
    checks.out("    changed %s" % e2e.show_flags(e2e.flags_of(st2)))

    # A spool to FS2 (not the default connection) under a program with no
    # preferred connection, then under one that prefers ACCT.
    for n, (marker, go, out, name) in enumerate([("P1.TXT", "G3.TXT", "PN.TXT", "none preferred"),
                                                 ("P2.TXT", "G4.TXT", "PS.TXT", "ACCT preferred")]):
        s.wait_file(marker)
        before = suite.steady()
        sc = suite.popup()
        if n == 1:
            c("chooser: the top edge says where LPT1 prints",
              top_edge(sc).startswith("\u2500 LPT1: printer 4 on FS2 \u2500"), top_edge(sc))
        s.keys(*(["Down"] * e2e.CHOSEN_DOWN))
        suite.bar_moved(8 + e2e.CHOSEN_DOWN, "%s: the bar on FS2's printer" % name)
        s.keys("Return")
        suite.back_to(before, "%s: RET" % name)
        s.go(go)
    s.wait_file("R3.TXT")
    pn = s.read("PN.TXT").splitlines()
    ps = s.read("PS.TXT").splitlines()
    c("none preferred: still none after the spool to FS2",
      [x for x in pn if x.startswith(("preferred", "in use"))] == ["preferred 0", "in use 1"] * 2, "\n".join(pn))
    c("ACCT preferred: still ACCT after the spool to FS2",
      [x for x in ps if x.startswith(("preferred", "in use"))] == ["preferred set 3", "preferred 3", "in use 3",
                                                                  "preferred 3", "in use 3"], "\n".join(ps))
    st3 = e2e.status_of(s.read("ST3.TXT"))
    c("the capture runs on FS2 printer 4", st3.get("capture") == "on FS2 4", str(st3))
    checks.out("    none preferred: %s" % " / ".join(pn))
    checks.out("    ACCT preferred: %s" % " / ".join(ps))
    s.go("END.TXT")


def main():
    return e2e.single_session_main("flags", BATCH, run, prepare, ["NETCALL.COM"])


if __name__ == "__main__":
    sys.exit(main())
