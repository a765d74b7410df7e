#!/usr/bin/env python3
"""End-to-end test: every key reaches the foreground program once, and a file message stays in the pop-up.

KEYLOG.COM reads keys with INT 16h and logs their codes: first with no
resident program (the codes the BIOS gives), then with ORTOLANS alone, then
with NETSHELL loaded after it. The harness types the gray keys (the ones a
keyboard sends with an E0 prefix), `a`, F1 and keypad 2, then the hotkey
(the pop-up opens; ESC closes it; with ORTOLANS alone the missing SYS:
volume's message comes first and a space dismisses it) and `a` again: the
log must hold each key once, and none of the keys the pop-up took (Ctrl+C
and Ctrl+Break typed in the chooser among them, nor may DOS see a break). In the
chooser one Down must move the bar one row, and RET capture to the printer
under it.
Then, with a SYS: volume that has no PRINTERS.LST, the pop-up must show
"Error opening file: File not found" in its error box and leave the screen
as it found it, cells and attributes. Uses the session and screen helpers
of harness.py. Standard library only.
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

# The keys typed, the code INT 16h AH=00h gives for each. KP_Down is the
# keypad's 2 with NumLock off (xdotool's KP_2 would switch NumLock on).
KEYS = [("Down", 0x5000), ("Up", 0x4800), ("Home", 0x4700), ("End", 0x4F00), ("Next", 0x5100),
        ("Right", 0x4D00), ("Delete", 0x5300), ("KP_Enter", 0x1C0D), ("a", 0x1E61), ("F1", 0x3B00),
        ("KP_Down", 0x5000)]
AFTER_POPUP = [("a", 0x1E61)]
# Typed inside the pop-up: neither may reach the program or DOS.
BREAKS = ["ctrl+c", "ctrl+Pause"]
MESSAGE = "Error opening file: File not found"
NO_VOLUME = "Error opening file: Path not found"

BATCH = [
    "KEYLOG K0.TXT KR0.TXT",
    "ORTOLANS > OL.TXT",
    "KEYLOG K1.TXT KR1.TXT",
    r"NETSHELL %s /D:C:\NET > NS.TXT" % e2e.SERVERS,
    "KEYLOG K2.TXT KR2.TXT",
    "cls",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "NETSHELL STATUS > ST1.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    # The same servers, a volume without the printer list.
    "NETSHELL UNLOAD > NSU.TXT",
    r"NETSHELL %s /D:C:\NOLIST > NS2.TXT" % e2e.SERVERS,
    "FREEMEM",
    "OPENSYS",
    "echo ok> R3.TXT",
    "WAITGO G3.TXT",
    "echo ok> R4.TXT",
    "WAITGO END.TXT",
]


def prepare(s):
    public = os.path.join(s.work, "NOLIST", "PUBLIC")
    os.makedirs(public)
    with open(os.path.join(s.work, "NET", "PUBLIC", "ORTOLANS.HLP"), "rb") as f:
        data = f.read()
    with open(os.path.join(public, "ORTOLANS.HLP"), "wb") as f:
        f.write(data)


def codes_of(text):
    return [int(w, 16) for w in text.split()]


def show(codes):
    return " ".join("%04X" % c for c in codes)


def under_banner(sc):
    """The screen's text under KEYLOG's last banner."""
    rows = [r for r in range(e2e.ROWS - 1) if sc.row_text(r).startswith("KEYLOG: reading")]
    return "\n".join(sc.row_text(r) for r in range(rows[-1] + 1, e2e.ROWS)) if rows else ""


def logged(sc):
    """The codes KEYLOG has shown so far."""
    return len(under_banner(sc).split())


def error_box_shown(sc, message=MESSAGE):
    """The message on a red row of the box, the box's title above it."""
    for row in range(1, e2e.ROWS):
        text = sc.row_text(row)
        at = text.find(message)
        if at < 0:
            continue
        cells = sc.cells[row][at:at + len(message)]
        return all(c.bg == 4 for c in cells) and " ERROR! " in sc.row_text(row - 1)
    return False


def run(s, checks):
    c = checks.check
    suite = e2e.Suite(s, checks)

    # The keys, with nothing resident, with ORTOLANS (no SYS: volume: the
    # error box first, then the empty chooser), with NETSHELL too.
    cases = [("no resident program", False, None), ("ORTOLANS resident", True, NO_VOLUME),
             ("ORTOLANS and NETSHELL resident", True, None)]
    for n, (name, resident, box) in enumerate(cases):
        s.wait_file("KR%d.TXT" % n, 60)
        if n == 1:
            ol = s.read("OL.TXT")
            c("ORTOLANS with no network shell: the banner says so, and it stays resident",
              ol.endswith("PopUp\n\nNo network shell answers: load it before Quayline.\n"), repr(ol))
        s.attach()
        want = [code for _, code in KEYS]
        s.keys(*[key for key, _ in KEYS])
        if resident:
            try:
                s.wait_screen(lambda sc: logged(sc) >= len(KEYS), timeout=5, what="the keys logged")
            except e2e.HarnessError:
                pass        # fewer came: the log says which
            before = suite.steady()
            if box:
                s.hotkey()
                s.wait_screen(lambda sc: error_box_shown(sc, box), timeout=8, what="the error box")
                s.keys("space")
                sc = s.wait_screen(e2e.chooser_open, timeout=8, what="the chooser after the box")
            else:
                sc = suite.popup()
            c("%s: the hotkey pops up over a program in INT 16h%s" % (name, " (%r, a key)" % box if box else ""),
              e2e.chooser_open(sc))
            s.keys(*BREAKS)
            time.sleep(0.5)
            c("%s: Ctrl+C and Ctrl+Break leave the chooser open" % name, e2e.chooser_open(s.screen()))
            s.keys("Escape")
            suite.back_to(before, "%s: ESC" % name)
            s.keys(*[key for key, _ in AFTER_POPUP])
            want += [code for _, code in AFTER_POPUP]
            # A break that reached DOS shows as ^C at the program's next output.
            try:
                sc = s.wait_screen(lambda x: logged(x) >= len(want), timeout=5, what="the key after the pop-up")
            except e2e.HarnessError:
                sc = s.screen()
            c("%s: DOS saw no break from the pop-up's Ctrl+C and Ctrl+Break" % name, "^C" not in under_banner(sc),
              under_banner(sc))
        s.keys("q")
        s.wait_file("K%d.TXT" % n)
        got = codes_of(s.read("K%d.TXT" % n))
        detail = "got  %s\nwant %s" % (show(got), show(want))
        c("%s: each key once (%s%s)" % (name, ", ".join(k for k, _ in KEYS),
                                         ", the hotkey, Ctrl+C, Ctrl+Break, ESC, a" if resident else ""),
          got == want, detail)
        checks.out("    %s: %s" % (name, show(got)))

    # One Down in the chooser moves the bar one row; RET captures there.
    s.wait_file("R1.TXT")
    suite.move_bar("Down", 9, "chooser: one Down, the bar one row down", "Return", "chooser RET")
    s.go("G1.TXT")
    s.wait_file("R2.TXT")
    st = e2e.status_of(s.read("ST1.TXT"))
    c("chooser: RET captures to the printer under the bar (FS1 Colour inkjet, 2)", st.get("capture") == "on FS1 2",
      str(st))
    suite.move_bar("KP_Down", 9, "chooser: keypad 2, the bar one row down", "Escape", "chooser keypad 2 ESC")
    s.go("G2.TXT")

    # No printer list: the message in the error box, the screen untouched.
    s.wait_file("R3.TXT")
    before = suite.steady()
    cursor = before.cursor
    s.hotkey()
    try:
        s.wait_screen(error_box_shown, timeout=8, what="the error box")
        c("no printer list: %r in the error box" % MESSAGE, True)
        s.keys("space")
        s.wait_screen(e2e.chooser_open, timeout=8, what="the chooser after the box")
        c("no printer list: the chooser after the next key", True)
    except e2e.HarnessError as e:
        c("no printer list: %r in the error box" % MESSAGE, False, str(e))
    s.keys("Escape")
    try:
        s.wait_screen(lambda sc: not sc.differences(before) and sc.cursor == cursor, timeout=8,
                      what="the screen before")
        c("no printer list: after ESC the screen and cursor as before", True)
    except e2e.HarnessError:
        after = s.screen()
        diffs = before.differences(after)
        c("no printer list: after ESC the screen and cursor as before", False,
          "%d cells differ, first %s; cursor %s, was %s\nbefore:\n%s\nafter:\n%s" %
          (len(diffs), diffs[:5], after.cursor, cursor, before.text(), after.text()))
    s.go("G3.TXT")
    s.wait_file("R4.TXT")
    s.go("END.TXT")


def main():
    return e2e.single_session_main("keys", BATCH, run, prepare, ["KEYLOG.COM"])


if __name__ == "__main__":
    sys.exit(main())
