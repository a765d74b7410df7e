#!/usr/bin/env python3
"""End-to-end test in DOSBox: QLCHECK, the checker of the printer list and the help file.

QLCHECK runs with its report redirected to a file: on the sample folder
without a network shell (servers not checked), on SYS:PUBLIC through the
shell emulator (the sample: nothing to do), on a broken list, on a folder
that does not exist; on a list and a help file with every fault the
checker knows (tests/check/cases), as a folder and as the list file, whose
report must be the Linux checker's when that is built (build/tools/quayline);
then on a list of 130 printers of 47-character descriptions, whose "fit"
figure (the 100 a list holds) must be what ORTOLANS then shows in the
chooser's bottom frame, and what the Linux checker says. Uses the
session and screen helpers of harness.py. Standard library only.
"""

import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

SERVERS = ["FS1", "FS2", "ACCT", "ENG"]
ROOT = os.path.dirname(os.path.dirname(HERE))
CASES = os.path.join(ROOT, "tests", "check", "cases", "PUBLIC")
# Printers of the big list: more than a list holds.
BIG = 130
HOST_CHECK = os.environ.get("QUAYLINE_HOST_CHECK", os.path.join(ROOT, "build", "tools", "quayline"))

# What the report says of the files of every case, each for the record
# (or, for 0, anywhere).
CASE_NOTES = [
    (2, "warning: text follows the number on its line: the pop-up reads it as the server of record 3"),
    (3, "warning: its server x is the text after record 2's number"),
    (4, "warning: printer number 300: the pop-up refuses to spool to it"),
    (5, "warning: printer number -1 reads as 65535"),
    (6, '"Room   12  plotter, A0 roll (ask firs\x10"'),
    (7, "warning: line 13 holds 1 UTF-8 byte sequence"),
    (8, "warning: the same server and printer number as record 2"),
    (9, "warning: the server name ENG stands alone on line 17"),
    (11, "warning: 3 line ends of CR alone"),
    (0, "holds 11 of them: all are shown"),
    (0, "its topic on line 77 is past the 25th"),
    (0, "its topic on line 83 is after the Ctrl+Z"),
    (0, "is cut short in 14 topics the program never asks for"),
]

# A list with one fault a record, and text after the Ctrl+Z.
BAD_LIST = (b"\xef\xbb\xbf"
            b"FS1 Laser printer, second floor 0\r\n"
            b"FS2 Colour inkjet\r\n3\r\n"
            b"FS9 Plotter\r\n1\r\n"
            b"fs1 A description that is much longer than forty-seven characters\r\n2\r\n"
            b"\x1aold list\r\nENG Line printer\r\n3\r\n")
# What the report must say of it, each for the line of its record.
BAD_NOTES = [
    ("byte-order mark", "warning: the file starts with a byte-order mark"),
    ("number on the description's line", "the description ends in digits and the next line starts with letters"),
    ("unattached server", "server FS9 is not in the shell's server table"),
    ("server in another case", "note: the shell names the server FS1"),
    ("description cut", "description longer than 47 characters: cut"),
    ("text after Ctrl+Z", "text after the Ctrl+Z at byte"),
]


def exit_code_lines(tag):
    return e2e.exit_code_lines("Q" + tag)


BATCH = (["QLCHECK C:\\NET\\PUBLIC > NOSHELL.TXT"] + exit_code_lines("N") +
         ["NETSHELL %s /D:C:\\NET > NS.TXT" % " ".join(SERVERS),
          "QLCHECK > SAMPLE.TXT"] + exit_code_lines("S") +
         ["QLCHECK C:\\BAD > BAD.TXT"] + exit_code_lines("B") +
         ["QLCHECK C:\\NONE > NONE.TXT"] + exit_code_lines("X") +
         ["QLCHECK C:\\CASES > CASES.TXT", "QLCHECK C:\\CASES\\PRINTERS.LST > CASESF.TXT"] +
         ["copy C:\\BIG\\PRINTERS.LST C:\\NET\\PUBLIC\\PRINTERS.LST > NUL",
          "QLCHECK > BIG.TXT"] + exit_code_lines("G") +
         ["ORTOLANS > OL.TXT", "echo ok> R1.TXT", "WAITGO GO1.TXT", "echo ok> R2.TXT"])


def prepare(s):
    help_file = os.path.join(s.work, "NET", "PUBLIC", "ORTOLANS.HLP")
    big = e2e.site_list(BIG, SERVERS, width=47).replace("\n", "\r\n").encode("ascii")
    for folder, data in (("BAD", BAD_LIST), ("BIG", big)):
        os.makedirs(os.path.join(s.work, folder))
        with open(os.path.join(s.work, folder, "PRINTERS.LST"), "wb") as f:
            f.write(data)
        shutil.copy(help_file, os.path.join(s.work, folder, "ORTOLANS.HLP"))
    shutil.copytree(CASES, os.path.join(s.work, "CASES"))


def host_report(folder):
    """The Linux checker's report on a folder of this session, from the
    line after its list's name on; None when it is not built."""
    if not os.path.exists(HOST_CHECK):
        return None
    out = subprocess.run([HOST_CHECK, "check", folder, "--servers", ",".join(SERVERS)], stdout=subprocess.PIPE,
                         check=False).stdout.decode("utf-8")
    return body_of(unwrapped(out))


def body_of(report):
    """A report without the lines that name its files."""
    return "\n".join(line for line in report.splitlines()
                     if not line.startswith("Printer list ") and not line.startswith("Help file "))


def as_host_text(report):
    """A DOS report as the Linux checker writes it: the control characters
    as their code page 437 glyphs."""
    return "".join(e2e.CP437[ord(ch)] if (ch < " " and ch != "\n") or ch == "\x7f" else ch for ch in report)


LABELS = ("    warning: ", "    note: ")


def lead(line):
    return len(line) - len(line.lstrip(" "))


def continuation(line):
    """Where the lines a report line wraps to start: under the text after
    its label, else two blanks in, four from an indented line."""
    for label in LABELS:
        if line.startswith(label):
            return len(label)
    return 2 if lead(line) == 0 else lead(line) + 4


def too_wide(report):
    """The report's lines wider than 79 columns."""
    return [line for line in report.splitlines() if len(line) > 79]


def unwrapped(report):
    """The report with each wrapped line joined again to the one it
    continues."""
    out = []
    for line in report.splitlines():
        if (out and not line.startswith(LABELS) and len(line) > continuation(out[-1]) and
                lead(line) == continuation(out[-1])):
            out[-1] += " " + line.lstrip(" ")
        else:
            out.append(line)
    return "\n".join(out) + ("\n" if out else "")


def record_block(report, number):
    """The report's line of record `number` and the note lines under it."""
    lines = report.splitlines()
    for i, line in enumerate(lines):
        if re.match(r"\s+%d\s" % number, line):
            block = [line]
            for more in lines[i + 1:]:
                if not more.startswith(LABELS):
                    break
                block.append(more)
            return "\n".join(block)
    return ""


def run(s, checks):
    c = checks.check
    s.wait_file("R1.TXT", 90)

    def code(tag):
        return str(e2e.exit_code(s, "Q" + tag))

    reports = {name: s.read(name) for name in ("NOSHELL.TXT", "SAMPLE.TXT", "BAD.TXT", "NONE.TXT", "CASES.TXT",
                                               "CASESF.TXT", "BIG.TXT")}
    wide = {name: too_wide(text) for name, text in reports.items() if too_wide(text)}
    c("every line of every report fits 79 columns", not wide, repr(wide))
    read = lambda name: unwrapped(reports[name])  # noqa: E731

    noshell = read("NOSHELL.TXT")
    c("sample without a shell: exit code 0", code("N") == "0", noshell)
    c("sample without a shell: servers not checked", "servers not checked" in noshell, noshell)

    sample = read("SAMPLE.TXT")
    c("sample through SYS:PUBLIC: exit code 0", code("S") == "0", sample)
    c("sample: nothing needs attention", "Nothing needs attention." in sample and "warning" not in sample, sample)
    c("sample: 12 records, all shown", "12 records read" in sample and "all are shown" in sample, sample)
    c("sample: the more mark where the chooser puts it",
      '"Drawing office plotter, A0 roll (ask \x10"' in sample, sample)
    c("sample: 13 topics, the chooser's first", "13 topics" in sample and
      re.search(r'"getuser "\s+1\s+9\s+\d+\s+the printer chooser', sample) is not None, sample)

    bad = read("BAD.TXT")
    c("broken list: exit code 1", code("B") == "1", bad)
    c("broken list: 4 records before the Ctrl+Z", "4 records read" in bad, bad)
    for name, note in BAD_NOTES:
        c("broken list: %s" % name, note in bad, bad)
    c("broken list: the unattached server's note under its record", "FS9 is not" in record_block(bad, 3), bad)

    none = read("NONE.TXT")
    c("missing folder: exit code 2", code("X") == "2", none)
    c("missing folder: the reason", "cannot be read: Path not found" in none or
      "cannot be read: File not found" in none, none)

    cases = read("CASES.TXT")
    for record, note in CASE_NOTES:
        where = record_block(cases, record) if record else cases
        c("every case: %s" % note, note in where, cases)
    cases_file = read("CASESF.TXT")
    c("every case: the list file named gives the folder's report", body_of(cases_file) == body_of(cases),
      cases_file)
    host = host_report(os.path.join(s.work, "CASES"))
    if host is not None:
        c("every case: the Linux checker says what QLCHECK says", host == body_of(as_host_text(cases)),
          "Linux:\n%s\nDOS:\n%s" % (host, as_host_text(cases)))

    big = read("BIG.TXT")
    fit = re.search(r"%d records read; the pop-up's heap on DOS \(\d+ bytes, with this help file\) holds (\d+) of "
                    r"them" % BIG, big)
    c("%d printers: a fit figure of 100" % BIG, fit is not None and fit.group(1) == "100", big)
    c("%d printers: exit code 1 (records beyond the list)" % BIG, code("G") == "1", big)

    s.attach()
    s.hotkey()
    figure = r" (\d+) of (\d+) printers shown "
    sc = s.wait_screen(e2e.chooser_open, timeout=10, what="the chooser")
    try:
        # The frame may be read before its figure is drawn.
        sc = s.wait_screen(lambda x: re.search(figure, x.row_text(19, 10, 55)), timeout=5, what="the figure")
    except e2e.HarnessError:
        sc = s.screen()
    mark = re.search(figure, sc.row_text(19, 10, 55))
    shown = int(mark.group(1)) if mark else None
    c("%d printers: the chooser's figure is QLCHECK's" % BIG, fit is not None and shown == int(fit.group(1)),
      "QLCHECK %s, chooser %r" % (fit.group(1) if fit else None, sc.row_text(19, 10, 55)))
    if fit:
        c("%d printers: QLCHECK names the records beyond" % BIG, "records %d to %d are beyond that point"
          % (int(fit.group(1)) + 1, BIG) in big, big)
    host = host_report(os.path.join(s.work, "BIG"))
    if host is not None and fit:
        c("%d printers: the Linux checker's figure is QLCHECK's" % BIG, "holds %s of them" % fit.group(1) in host,
          host)
    s.keys("Escape")
    s.go("GO1.TXT")
    s.wait_file("R2.TXT", 30)


def main():
    return e2e.single_session_main("qlcheck", BATCH, run, prepare, ["QLCHECK.COM"])


if __name__ == "__main__":
    sys.exit(main())
