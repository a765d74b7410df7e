#!/usr/bin/env python3
"""End-to-end tests of ORTOLANS.COM in DOSBox, driven like a user would.

The main suite: loading, the chooser, spooling, the flags dialog, help,
UNLOAD, the run-time checks (RTCHECK) and a site-sized printer list, in
one batch a run, on the harness of harness.py.
"""

import argparse
import os
import subprocess
import sys

import harness
from harness import *  # noqa: F401,F403 (the harness's names, as the suite uses them)

BATCH = [
    "FREEMEM > MEMA.TXT",
    r"NETSHELL %s /D:C:\NET /F:%s > NS.TXT" % (SERVERS, START_FLAGS),
    "FREEMEM > MEM0.TXT",
    "OPENSYS > OPEN.TXT",
    "ORTOLANS",
    "FREEMEM > MEM1.TXT",
    "ORTOLANS > OUT2.TXT",
    "echo ok> R1.TXT",
    "WAITGO G1.TXT",
    "NETSHELL STATUS > ST1.TXT",
    "LPTOUT hello from LPT1 > LP1.TXT",
    "LPTOUT /H and through DOS > LP2.TXT",
    "NETSHELL STATUS > ST2.TXT",
    "echo ok> R2.TXT",
    "WAITGO G2.TXT",
    "NETSHELL STATUS > ST3.TXT",
    "echo ok> R3.TXT",
    "WAITGO G3.TXT",
    "NETSHELL STATUS > ST4.TXT",
    "ORTOLANS UNLOAD > OUT3.TXT"] + exit_code_lines("U1") + [
    "echo ok> R4.TXT",
    "WAITGO G4.TXT",
    "FREEMEM > MEM2.TXT",
    # Nothing resident: UNLOAD and an argument it does not know load nothing.
    "ORTOLANS Unload extra words > OUT5.TXT"] + exit_code_lines("U2") + [
    "FREEMEM > MEM3.TXT",
    "ORTOLANS /U > OUT5B.TXT"] + exit_code_lines("B1") + [
    "FREEMEM > MEM3B.TXT",
    "ORTOLANS > OUT5C.TXT",
    "FREEMEM > MEM3C.TXT",
    "HOOK28 > HK1.TXT",
    "ORTOLANS unload > OUT6.TXT"] + exit_code_lines("U3") + [
    "ORTOLANS UNLOAD > OUT6B.TXT"] + exit_code_lines("U4") + [
    "echo ok> R5.TXT",
    "WAITGO G5.TXT",
    "ORTOLANS > OUT7.TXT",
    "echo ok> R6.TXT",
    "WAITGO G6.TXT",
    "HOOK28 UNLOAD > HK2.TXT",
    "ORTOLANS UNLOAD > OUT8.TXT"] + exit_code_lines("U5") + [
    "echo ok> R7.TXT",
    ":MEM4",
    "WAITGO G7.TXT STOP4.TXT",
    "if errorlevel 1 goto MEM4END",
    "FREEMEM > MEM4.TXT",
    "echo ok> M4.TXT",
    "goto MEM4",
    ":MEM4END",
    "NETSHELL UNLOAD > NSU.TXT",
    "FREEMEM > MEM5.TXT",
    "echo ok> DONE.TXT",
    # The printer's server is the default connection: no preferred one.
    r"NETSHELL %s /C:2 /D:C:\NET > NS2.TXT" % SERVERS,
    "ORTOLANS > OUT9.TXT",
    "echo ok> R8.TXT",
    "WAITGO G8.TXT",
    "NETSHELL STATUS > ST5.TXT",
    "echo ok> R9.TXT",
    "WAITGO END.TXT",
]


class MainSuite(Suite):
    """The main suite: its run over one session of BATCH."""

    def run(self):
        s, c = self.s, self.c
        s.wait_file("R1.TXT", 60)
        s.attach()

        # First start: the banner on the screen, memory kept.
        sc = s.wait_screen(lambda sc: "Press LeftShift-Alt-S to PopUp" in sc.text(), what="the banner")
        c("first start shows the banner", sc.row_text(0).startswith("Quayline -- Version 1.00"), sc.text())
        out2 = s.read("OUT2.TXT")
        c("second start says already loaded",
          out2 == "Quayline has already been loaded\n  Use ALT-LeftShift-S to PopUp\n", repr(out2))
        m0, m1 = mem(s, "MEM0.TXT"), mem(s, "MEM1.TXT")
        c("going resident keeps memory", m0 is not None and m1 is not None and m1 < m0, "%s %s" % (m0, m1))

        # The emulator's SYS: mapping, bounded.
        opened = s.read("OPEN.TXT").splitlines()
        c("SYS: paths open through the emulator", opened[:4] == [
            "open ok FS1 Laser print", "open-lower ok FS1 Laser print", "extended ok FS1 Laser print",
            "missing error 2"], "\n".join(opened))
        c("over-long SYS: paths refused with error 3", opened[4:] == ["long error 3", "long-extended error 3"],
          "\n".join(opened))

        before = self.steady()
        cursor_before = self.cursor_of()

        # The chooser, cell by cell.
        sc = self.popup()
        if self.shots:
            s.save_png(os.path.join(self.shots, "dos-chooser.png"))
        corners = [sc.cell(10, 5).char, sc.cell(54, 5).char, sc.cell(10, 19).char, sc.cell(54, 19).char]
        c("chooser frame corners", corners == [0xD6, 0xB7, 0xD3, 0xBD], str(corners))
        edges = all(sc.cell(x, 19).char in (196, 193) for x in range(11, 54)) and \
            all(sc.cell(10, y).char == 186 and sc.cell(54, y).char == 186 for y in range(6, 19) if y != 7)
        c("chooser frame edges", edges, sc.text())
        top = sc.row_text(5, 11, 54)
        c("chooser top edge: LPT1 prints locally", top == "\u2500 LPT1: local printer " + "\u2500" * 21, top)
        sep = sc.row_text(7, 10, 55)
        c("chooser separator row", sep == "\u255f───\u252c" + "─" * 39 + "\u2562", sep)
        column = all(sc.cell(14, y).char == 179 for y in range(8, 19)) and sc.cell(14, 19).char == 193
        c("chooser column line", column, sc.text())
        c("chooser title", sc.row_text(6, 19, 45) == TITLE, sc.row_text(6))
        key_cells = sc.cells[24][0:79]
        c("key line text on row 24", sc.row_text(24, 0, 79) == KEY_LINE, sc.row_text(24))
        c("key line yellow on blue", all(k.bg == 1 and k.fg in (14, None) for k in key_cells),
          str([(k.fg, k.bg) for k in key_cells[:6]]))
        c("first printer listed", sc.row_text(8, 16, 16 + 27) == "Laser printer, second floor", sc.row_text(8))
        c("bar on the first printer", bar_on(sc, 8) and all(x.bg == 7 and x.fg in (9, None) for x in sc.cells[8][15:54]),
          str([(x.fg, x.bg) for x in sc.cells[8][15:20]]))
        c("cursor hidden in the chooser", all(self.s.screen().cursor is None for _ in range(4)))

        # F1: the chooser's help topic over it, F1 again gives the chooser back.
        chooser = sc
        s.keys("F1")
        try:
            s.wait_screen(lambda x: "Choose where LPT1 output goes." in x.text(), what="the chooser's help")
            c("F1 shows the chooser's help", True)
        except HarnessError as e:
            c("F1 shows the chooser's help", False, str(e))
        s.keys("F1")
        try:
            s.wait_screen(lambda x: not x.differences(chooser), what="the chooser as before the help")
            c("help closed: chooser as before, bar in place", True)
        except HarnessError as e:
            c("help closed: chooser as before, bar in place", False, str(e))

        # ESC gives the screen back.
        s.keys("Escape")
        self.back_to(before, "ESC")
        c("ESC: cursor back", self.cursor_of() == cursor_before, "%s %s" % (self.cursor_of(), cursor_before))

        # Chords that are not the hotkey.
        for name, chord in (("Alt+Right Shift+S", (KC_LALT, KC_RSHIFT, "s")),
                            ("Ctrl+Alt+Left Shift+S", (KC_LCTRL, KC_LALT, KC_LSHIFT, "s")),
                            ("Left Shift+S", (KC_LSHIFT, "s"))):
            s.chord(*chord)
            popped = False
            deadline = time.time() + 1.5
            while time.time() < deadline:
                if chooser_open(s.screen()):
                    popped = True
                    break
            c("%s does not pop up" % name, not popped)
        # The real hotkey still works afterwards, so the keys did arrive.
        sc = self.popup()
        c("hotkey after the other chords", chooser_open(sc))

        # A printer on another server.
        s.keys(*(["Down"] * CHOSEN_DOWN))
        sc = self.bar_moved(8 + CHOSEN_DOWN, "Down %d times: the bar %d rows down" % (CHOSEN_DOWN, CHOSEN_DOWN))
        c("bar moved to the chosen printer", sc is not None and
          sc.row_text(8 + CHOSEN_DOWN, 16, 16 + len(CHOSEN_TEXT)) == CHOSEN_TEXT,
          sc.row_text(8 + CHOSEN_DOWN) if sc else "")
        s.keys("Return")
        self.back_to(before, "RET")
        s.go("G1.TXT")
        s.wait_file("R2.TXT")
        st1 = status_of(s.read("ST1.TXT"))
        c("RET: capture on FS2 printer 4", st1.get("capture") == "on FS2 4", str(st1))
        # The pop-up made the former default preferred again; WAITGO, the
        # program it popped up over, has ended since: end of job.
        c("RET: preferred connection reset when the program under the pop-up ended",
          st1.get("preferred") == "0" and st1.get("default") == "1", str(st1))
        want = flag_bytes(START_FLAGS)
        want[3] = 4
        c("RET: only the target printer byte changed", flags_of(st1) == want,
          "%s\n%s" % (show_flags(flags_of(st1)), show_flags(want)))
        c("RET: capture ended before it started", st1.get("ends") == "1" and st1.get("starts") == "1", str(st1))
        jobs = job_files(s, "NET", "FS2", 4)
        prn = "".join(text for _, text in jobs)
        c("LPT1 output lands in the capture file, one print job", len(jobs) == 1 and
          prn == "hello from LPT1\nand through DOS\n" and
          s.read("LP1.TXT") == "printer status 90\n" and s.read("LP2.TXT") == "wrote 17 of 17\n",
          "%r %r %r" % (jobs, s.read("LP1.TXT"), s.read("LP2.TXT")))

        # F3, then ESC in the dialog and ESC in the chooser.
        sc = self.popup()
        s.keys("F3")
        sc = s.wait_screen(dialog_filled, what="the flags dialog")
        shown = [sc.row_text(9 + k, 11, 60) for k in range(12)]
        if self.shots:
            s.save_png(os.path.join(self.shots, "dos-flags.png"))
        c("flags dialog open", True)
        s.keys("Escape")
        try:
            s.wait_screen(lambda sc: chooser_open(sc) and bar_on(sc, 8), what="the chooser again")
            c("chooser back after the dialog with the bar at the top", True)
        except HarnessError as e:
            c("chooser back after the dialog with the bar at the top", False, str(e))
        s.keys("Escape")
        self.back_to(before, "F3 ESC ESC")
        s.go("G2.TXT")
        s.wait_file("R3.TXT")
        st3 = status_of(s.read("ST3.TXT"))
        # Status 00h, the 04h bit kept, the timeout and device close as
        # they came: nothing changed.
        c("F3: flags written back unchanged", flags_of(st3) == want,
          "%s\n%s\n%s" % (show_flags(flags_of(st3)), show_flags(want), "\n".join(shown)))
        values = [v.replace("\u2502", " ").split()[-1] if v.split() else "" for v in shown]
        c("F3: the dialog shows the shell's bytes as the shell means them",
          values == ["N", "N", "Y", "Y", "8", "4", "1", "0", "BANNER", "0", "256", "Y"], "\n".join(shown))
        c("F3: capture untouched", st3.get("capture") == "on FS2 4", str(st3))

        # F2 ends the capture.
        sc = self.popup()
        s.keys("F2")
        self.back_to(before, "F2")
        s.go("G3.TXT")
        s.wait_file("R4.TXT")
        st4 = status_of(s.read("ST4.TXT"))
        c("F2: capture off", st4.get("capture") == "off" and st4.get("ends") == "2", str(st4))

        # UNLOAD: the message on the console, not in the redirected file.
        sc = s.wait_screen(lambda sc: "Quayline removed from memory" in sc.text(), what="the unload message")
        c("UNLOAD message on the console", True)
        out3 = s.read("OUT3.TXT")
        c("UNLOAD message not on standard output", out3 == "", repr(out3))
        c("UNLOAD: exit code 1", exit_code(s, "U1") == 1, str(exit_code(s, "U1")))
        # The released copy goes at a timer tick while no other program holds
        # vector 00h (WAITGO gives it back, FREEMEM takes it): some ticks first.
        time.sleep(0.5)
        s.go("G4.TXT")
        s.wait_file("R5.TXT")
        m2 = mem(s, "MEM2.TXT")
        c("UNLOAD gives the memory back", m2 == m0, "before %s, after unload %s" % (m0, m2))
        out5, out5b = s.read("OUT5.TXT"), s.read("OUT5B.TXT")
        m3, m3b = mem(s, "MEM3.TXT"), mem(s, "MEM3B.TXT")
        c("UNLOAD with no copy resident: says so, exit code 3, memory unchanged",
          out5 == "Quayline is not loaded\n" and exit_code(s, "U2") == 3 and m3 == m2,
          "%r, exit %s, memory %s then %s" % (out5, exit_code(s, "U2"), m2, m3))
        c("an unknown argument: the usage, exit code 4, memory unchanged",
          out5b.startswith("Unknown argument /U\nQuayline: a network printer chooser") and
          exit_code(s, "B1") == 4 and m3b == m2, "%r, exit %s, memory %s then %s" % (out5b, exit_code(s, "B1"), m2, m3b))
        out5c, m3c = s.read("OUT5C.TXT"), mem(s, "MEM3C.TXT")
        c("loaded again after them: the same memory", m3c == m1, "%s %s" % (m3c, m1))
        c("banner complete in the redirected output of a resident start",
          out5c.startswith("Quayline -- Version 1.00\n") and out5c.endswith("\nPress LeftShift-Alt-S to PopUp\n"),
          repr(out5c))

        # Released while another program holds a vector: UNLOAD says the copy
        # stays, each time it is asked, and a start restarts it.
        # Both messages whole: their last line drawn twice.
        sc = s.wait_screen(lambda sc: sc.text().count("Quayline switched off; it stays in memory") >= 2 and
                           sc.text().count("loaded after it are removed, the last first.") >= 2,
                           what="two switched-off messages")
        c("UNLOAD behind a later program: switched off, still in memory, exit code 2 each time",
          s.read("OUT6.TXT") == "" and s.read("OUT6B.TXT") == "" and exit_code(s, "U3") == 2 and
          exit_code(s, "U4") == 2 and "loaded after it are removed, the last first." in sc.text(),
          "exit %s %s\n%s" % (exit_code(s, "U3"), exit_code(s, "U4"), sc.text()))
        s.go("G5.TXT")
        s.wait_file("R6.TXT")
        out7 = s.read("OUT7.TXT")
        c("start while released restarts", out7 == "Quayline has already been loaded\n"
          "  But it is currently waiting to be released from memory\n  Restarting Quayline Now...\n", repr(out7))
        before = self.steady()
        sc = self.popup()
        c("restarted copy pops up", chooser_open(sc))
        s.keys("Escape")
        self.back_to(before, "restarted ESC")
        s.go("G6.TXT")
        out = self.out
        s.wait_file("R7.TXT")
        # The kit removes the copy at a later timer tick or idle call: measure
        # until the memory is back, for at most about 10 s.
        readings = []
        while len(readings) < 40 and m0 not in readings:
            if s.exists("M4.TXT"):
                s.remove("M4.TXT")
            s.go("G7.TXT")
            s.wait_file("M4.TXT")
            readings.append(mem(s, "MEM4.TXT"))
            if m0 not in readings:
                time.sleep(0.25)
        s.go("STOP4.TXT")
        s.wait_file("DONE.TXT")
        c("UNLOAD once the other program left: removed, exit code 1", exit_code(s, "U5") == 1,
          str(exit_code(s, "U5")))
        c("removed after the other program left", m0 in readings,
          "before %s, readings %s" % (m0, readings))
        out("    removal seen at reading %d" % (readings.index(m0) + 1 if m0 in readings else -1))
        nsu = s.read("NSU.TXT")
        ma, m5 = mem(s, "MEMA.TXT"), mem(s, "MEM5.TXT")
        c("NETSHELL UNLOAD gives its memory back", "NETSHELL unloaded" in nsu and m5 == ma, "%r %s %s" % (nsu, ma, m5))

        # Default connection 2 (FS2) and a printer on FS2.
        s.wait_file("R8.TXT")
        before = self.steady()
        self.popup()
        s.keys(*(["Down"] * 3))
        self.bar_moved(11, "Down 3 times: the bar on the FS2 laser")
        s.keys("Return")
        self.back_to(before, "RET on the default server")
        s.go("G8.TXT")
        s.wait_file("R9.TXT")
        st5 = status_of(s.read("ST5.TXT"))
        c("printer on the default server: capture there, no preferred connection set",
          st5.get("capture") == "on FS2 0" and st5.get("preferred") == "0" and st5.get("default") == "2", str(st5))
        s.go("END.TXT")


# RTCHECK's text fixture: its checks expect exactly these lines, CR LF at
# the ends, and nothing of what follows the Ctrl+Z.
RTCHECK_TEXT = (b"abc\r\nxxxxxxxxxx\r\nab\r\ncd\r\n" + b"".join(b"line %d\r\n" % i for i in range(400)) +
                b"last\x1aafter the end\r\nnever read\r\n")


def rtcheck(build_dir, checks, keep=False):
    """The runtime and the seam on real DOS: RTCHECK.COM in a short session
    of its own. It writes "failure" to its result file first and "success N"
    only once all its checks passed."""
    s = new_session(build_dir, keep)
    name = "runtime and seam checks on DOS (RTCHECK)"
    try:
        with open(os.path.join(s.work, "RTTEXT.TXT"), "wb") as f:
            f.write(RTCHECK_TEXT)
        s.start(["RTCHECK RTRES.TXT > RTOUT.TXT", "echo ok> RTDONE.TXT"])
        s.wait_file("RTDONE.TXT", 60)
        result = s.read("RTRES.TXT") if s.exists("RTRES.TXT") else "(no result file)\n"
        words = result.split()
        ok = len(words) == 2 and words[0] == "success" and words[1].isdigit() and int(words[1]) > 0
        checks.check(name, ok, result + s.read("RTOUT.TXT"))
        if ok:
            checks.out("    RTCHECK: %s" % result.strip())
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check(name, False, str(e))
    finally:
        if keep:
            checks.out("work folder kept: %s" % s.work)
        s.stop()


# A site-sized list: 40 printers on four servers, printer i on server
# i mod 4 with number i and a 30-character description.
PRINT_WAYS = [("INT 17h", ""), ("handle 4", "/H "), ("function 05h", "/F "), ("LPT1 opened", "/O:LPT1 "),
              ("LPT1: opened in a folder", "/O:c:\\lpt1: "), ("PRN opened with 6Ch", "/X:prn "),
              ("LPT1 created", "/C:LPT1 "), ("PRN: opened", "/O:PRN: ")]

SITE_BATCH = (
    [r"NETSHELL %s /D:C:\SITE > NS.TXT" % " ".join(SITE_SERVERS)] +
    # Capture off: passed on to DOS (DOSBox's printer swallows them).
    ["LPTOUT %soff %d > OFF%d.TXT" % (opt, k, k) for k, (_, opt) in enumerate(PRINT_WAYS[:4])] +
    ["NETSHELL STATUS > ST0.TXT",
     # The connection in use, then the end of job.
     "NETCALL D P3 D P6 D P0 D P4 > RULES.TXT",
     "NETSHELL STATUS > ST1.TXT",
     # Capture on FS1 printer 7: every way lands in its file.
     "NETCALL T7 S > CAP.TXT"] +
    ["LPTOUT %sway %d > ON%d.TXT" % (opt, k, k) for k, (_, opt) in enumerate(PRINT_WAYS)] +
    ["NETCALL E > CAPEND.TXT",
     "LPTOUT /F after the end > AFTER.TXT",
     "NETSHELL STATUS > ST2.TXT",
     "ORTOLANS > ORT.TXT",
     "echo ok> S1.TXT",
     "WAITGO G1.TXT",
     "NETSHELL STATUS > ST3.TXT",
     "LPTOUT /F to the last printer > LAST.TXT",
     # A program that prefers ACCT; two pop-ups over it.
     "NETCALL P3 D MP1.TXT WG2.TXT D LONE MP2.TXT WG3.TXT D LTWO > PREF.TXT",
     "NETSHELL STATUS > ST4.TXT",
     "echo ok> S2.TXT",
     "WAITGO END.TXT"])


class SiteSuite(Suite):
    """The emulator's rules and a site-sized list, in a session of its own."""

    def capture_file(self, server, printer):
        return job_output(self.s, "SITE", server, printer)

    def run(self):
        s, c = self.s, self.c
        s.wait_file("S1.TXT", 60)
        s.attach()

        # Capture off: nothing captured, function 05h answered. The BIOS's
        # printer status is the platform's: DOSBox has no printer (time-out),
        # QEMU a port whose bytes the harness reads.
        off = [s.read("OFF%d.TXT" % k) for k in range(4)]
        printer = s.printer_output()
        status = "printer status %s\n" % ("01" if printer is None else "50")
        c("capture off: every way of printing reaches DOS, function 05h answered",
          off == [status, "wrote 7 of 7\n", "sent 7\n", "wrote 7 of 7\n"], repr(off))
        if printer is not None:
            c("capture off: the printer port gets each way's text",
              printer.startswith(b"".join(b"off %d\r\n" % k for k in range(4))), repr(printer))
        st0 = status_of(s.read("ST0.TXT"))
        c("capture off: nothing printed or lost", st0.get("printed") == "0" and st0.get("lost") == "0", str(st0))

        # AX=F002h: the preferred connection while it names an attached
        # server, else the default; the program's end resets it.
        rules = s.read("RULES.TXT").splitlines()
        in_use = [line for line in rules if line.startswith("in use")]
        c("F002h answers the preferred connection when attached, else the default",
          in_use == ["in use 1", "in use 3", "in use 1", "in use 1"], "\n".join(rules))
        st1 = status_of(s.read("ST1.TXT"))
        c("a program that ends resets the preferred connection", st1.get("preferred") == "0" and
          st1.get("default") == "1", str(st1))

        # Capture on: every way lands in the capture file, in order.
        prn = self.capture_file("FS1", 7)
        want = "".join("way %d\n" % k for k in range(len(PRINT_WAYS)))
        c("capture on: every way of printing is captured (%s)" % ", ".join(w for w, _ in PRINT_WAYS),
          prn == want, "%r\n%r" % (prn, want))
        on = [s.read("ON%d.TXT" % k) for k in range(len(PRINT_WAYS))]
        c("capture on: the programs see the printer ready and every byte written",
          on[0] == "printer status 90\n" and on[2] == "sent 7\n" and
          all(x == "wrote 7 of 7\n" for i, x in enumerate(on) if i not in (0, 2)), repr(on))
        st2 = status_of(s.read("ST2.TXT"))
        c("after the capture: function 05h passed on, nothing more captured",
          s.read("AFTER.TXT") == "sent 15\n" and self.capture_file("FS1", 7) == want and
          st2.get("capture") == "off" and st2.get("printed") == str(len(want) + len(PRINT_WAYS)), str(st2))
        printer = s.printer_output()
        if printer is not None:
            c("after the capture: function 05h reaches the printer port", b"after the end\r\n" in printer, repr(printer))

        # The 40-printer list: F3 and back, End, PgUp, Home, PgDn, all the way
        # down, help (closed with ESC), RET.
        before = self.steady()
        self.popup()
        s.keys("F3")
        try:
            s.wait_screen(lambda sc: " Change Print Flags " in sc.row_text(5), what="the flags dialog")
            c("40 printers: F3 opens the flags dialog", True)
        except HarnessError as e:
            c("40 printers: F3 opens the flags dialog", False, str(e))
        s.keys("Escape")
        s.wait_screen(lambda sc: chooser_open(sc) and bar_on(sc, 8), what="the chooser again")
        # End, PgUp, Home and PgDn: the bar's screen row and the printer there.
        for name, key, row, item in [("End", "End", 18, SITE_PRINTERS - 1), ("PgUp", "Prior", 18, SITE_PRINTERS - 12),
                                     ("Home", "Home", 8, 0), ("PgDn", "Next", 8, 11), ("Home", "Home", 8, 0)]:
            text = site_description(item)
            try:
                s.keys(key)
                s.wait_screen(lambda sc: bar_on(sc, row) and sc.row_text(row, 16, 16 + len(text)) == text,
                              what="the bar on printer %d" % (item + 1))
                c("40 printers: %s puts the bar on printer %d" % (name, item + 1), True)
            except HarnessError as e:
                c("40 printers: %s puts the bar on printer %d" % (name, item + 1), False, str(e))
        s.keys(*(["Down"] * (SITE_PRINTERS - 1)))
        last = site_description(SITE_PRINTERS - 1)
        try:
            sc = s.wait_screen(lambda sc: bar_on(sc, 18) and sc.row_text(18, 16, 16 + len(last)) == last,
                               what="the bar on the 40th printer")
            c("40 printers: Down scrolls to the last", sc.row_text(17, 16, 16 + len(last)) ==
              site_description(SITE_PRINTERS - 2), sc.text())
        except HarnessError as e:
            c("40 printers: Down scrolls to the last", False, str(e))
        chooser = s.screen()
        s.keys("F1")
        try:
            s.wait_screen(lambda x: "Choose where LPT1 output goes." in x.text(), what="the chooser's help")
            c("40 printers: F1 shows the chooser's help", True)
        except HarnessError as e:
            c("40 printers: F1 shows the chooser's help", False, str(e))
        # ESC closes the help window only: the chooser waits on.
        s.keys("Escape")
        try:
            s.wait_screen(lambda x: not x.differences(chooser), what="the chooser as before the help")
            c("40 printers: ESC closes the help, the chooser stays", True)
        except HarnessError as e:
            c("40 printers: ESC closes the help, the chooser stays", False, str(e))
        s.keys("Return")
        self.back_to(before, "40 printers RET")
        s.go("G1.TXT")
        s.wait_file("P1.TXT")
        last_server = SITE_SERVERS[(SITE_PRINTERS - 1) % 4]
        st3 = status_of(s.read("ST3.TXT"))
        c("40 printers: RET on the last captures on its server and number",
          st3.get("capture") == "on %s %d" % (last_server, SITE_PRINTERS - 1), str(st3))
        c("40 printers: output lands on the last printer",
          self.capture_file(last_server, SITE_PRINTERS - 1) == "to the last printer\n")

        # ACCT preferred by the program under the pop-up; a printer of FS1
        # (the default server), then one of FS2.
        before = self.steady()
        self.popup()
        s.keys("Return")
        self.back_to(before, "preferred ACCT, FS1 printer RET")
        s.go("G2.TXT")
        s.wait_file("P2.TXT")
        self.move_bar("Down", 9, "preferred ACCT: Down, the bar on the second printer", "Return",
                      "preferred ACCT, FS2 printer RET")
        s.go("G3.TXT")
        s.wait_file("S2.TXT")
        pref = s.read("PREF.TXT").splitlines()
        c("preferred ACCT: a printer of FS1 is captured on FS1", self.capture_file("FS1", 0) == "ONE\n",
          "%r %r" % (self.capture_file("FS1", 0), self.capture_file("ACCT", 0)))
        c("preferred ACCT: the next spool lands on FS2", self.capture_file("FS2", 1) == "TWO\n",
          "%r %r" % (self.capture_file("FS2", 1), self.capture_file("ACCT", 1)))
        c("preferred ACCT: the program's preferred connection is its own again after each pop-up",
          [line for line in pref if line.startswith("in use")] == ["in use 3"] * 3, "\n".join(pref))
        st4 = status_of(s.read("ST4.TXT"))
        c("preferred ACCT: capture on FS2 1, preferred reset when the program ended",
          st4.get("capture") == "on FS2 1" and st4.get("preferred") == "0", str(st4))
        s.go("END.TXT")


def prepare_site(s):
    public = os.path.join(s.work, "SITE", "PUBLIC")
    os.makedirs(public)
    shutil.copy(os.path.join(ROOT, "samples", "sys", "PUBLIC", "ORTOLANS.HLP"), public)
    s.write(os.path.join("SITE", "PUBLIC", "PRINTERS.LST"), site_list())


def site_session(build_dir, checks, keep=False):
    """The emulator's printing and connection rules, then pop-ups over a
    40-printer list and over a program that prefers ACCT."""
    s = new_session(build_dir, keep)
    try:
        s.prepare_extra = lambda: prepare_site(s)
        s.start(SITE_BATCH)
        SiteSuite(s, checks).run()
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check("site session completed", False, str(e))
    finally:
        if keep:
            checks.out("work folder kept: %s" % s.work)
        s.stop()


def run_once(build_dir, label, out, keep=False, shots=None):
    checks = Checks(label, out)
    session = new_session(build_dir, keep)
    try:
        session.start(BATCH)
        MainSuite(session, checks, shots).run()
    except (HarnessError, subprocess.TimeoutExpired, OSError) as e:
        checks.check("run completed", False, str(e))
    finally:
        if keep:
            out("work folder kept: %s" % session.work)
        session.stop()
    rtcheck(build_dir, checks, keep)
    site_session(build_dir, checks, keep)
    return checks


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_platform_arguments(ap)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the whole suite")
    ap.add_argument("--jobs", type=int, default=1, help="runs at the same time (each on its own display)")
    ap.add_argument("--screenshots", help="save dos-chooser.png and dos-flags.png into this folder (DOSBox)")
    args = ap.parse_args()
    set_platform(args)

    import threading
    lock = threading.Lock()

    def out(line):
        with lock:
            print(line, flush=True)

    results = [None] * args.repeat
    queue = list(range(args.repeat))

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                i = queue.pop(0)
            label = platform_label() + ("[run %d] " % (i + 1) if args.repeat > 1 else "")
            shots = args.screenshots if i == 0 and harness.BOOT_IMAGE is None else None
            results[i] = run_once(args.build, label, out, args.keep, shots)

    threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed_runs = sum(1 for r in results if r.failed)
    checks = sum(r.count for r in results)
    failed = sum(r.failed for r in results)
    print("%sruns %d, failed runs %d, checks %d, failed checks %d" %
          (platform_label(), args.repeat, failed_runs, checks, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
