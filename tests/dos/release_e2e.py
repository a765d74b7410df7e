#!/usr/bin/env python3
"""End-to-end test of the release: QUAYLINE.ZIP and QUAYLINE.IMG, and the image in DOSBox.

scripts/dist packs the .COM files of --build. On the host: both hold the
same files, the programs as built, README.TXT as docs/README.TXT in code
page 437, every text file in CR LF lines a DOS screen shows whole, and the
image is a 1.44 MB FAT12 floppy with 8.3 names only (read here with a FAT
reader of its own). The packages for DOS package managers,
QUAYLINE.SVP (SvarDOS) and FREEDOS/QUAYLINE.ZIP, hold the same files under
PROGS/QUAYLINE/ and an LSM with ORTOLANS's version, packed as the formats
ask; packing again from files of other times and modes gives the same bytes
(package_e2e.py installs the SVP on QEMU). In DOSBox the image is mounted as a user would
(IMGMOUNT A QUAYLINE.IMG -t floppy; DOSBox 0.74 takes the type in
lower case only) and every program runs from A:: /? of
ORTOLANS, QLCHECK and NETSHELL (usage, exit code 0, nothing loaded),
NETSHELL with SYS: on the disk, QLCHECK on the sample, ORTOLANS through
LH (which DOSBox carries out in conventional memory); the pop-up shows the
README's pictures; UNLOAD gives the memory back. Drive C: holds only the harness's helpers. Uses the session
and screen helpers of harness.py. Standard library only.
"""

import calendar
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402

PROGRAMS = ["ORTOLANS.COM", "QLCHECK.COM", "NETSHELL.COM", "LPTOUT.COM"]
TEXTS = ["README.TXT", "SYS/PUBLIC/PRINTERS.LST", "SYS/PUBLIC/ORTOLANS.HLP"]
# The 8086 build's folder, when run-e2e built it: the release packs its
# programs in 8086\ as well.
BUILD86 = os.environ.get("QUAYLINE_E2E_DOS86", "")
PROGRAMS86 = ["8086/" + p for p in PROGRAMS] if BUILD86 else []
FILES = sorted(PROGRAMS + PROGRAMS86 + TEXTS)
HELPERS = ["FONTDUMP.COM", "FREEMEM.COM", "WAITGO.COM"]
SERVERS = "FS1 FS2 ACCT ENG"
FLOPPY_BYTES = 1474560


def exit_code_lines(tag):
    return e2e.exit_code_lines(tag, 1, "C:\\")


BATCH = ([r"IMGMOUNT A QUAYLINE.IMG -t floppy > C:\MOUNT.TXT",
          "A:",
          r"C:\FREEMEM > C:\MEM0.TXT",
          r"ORTOLANS /? > C:\USE_OL.TXT"] + exit_code_lines("OL") +
         [r"QLCHECK /? > C:\USE_QL.TXT"] + exit_code_lines("QL") +
         [r"NETSHELL /? > C:\USE_NS.TXT"] + exit_code_lines("NS") +
         [r"C:\FREEMEM > C:\MEM1.TXT",
          r"NETSHELL %s /D:A:\SYS > C:\NS.TXT" % SERVERS,
          r"QLCHECK > C:\CHECK.TXT"] + exit_code_lines("CK") +
         [r"C:\FREEMEM > C:\MEM2.TXT",
          r"LH ORTOLANS > C:\LOAD.TXT",
          r"C:\FREEMEM > C:\MEM3.TXT",
          r"ORTOLANS > C:\AGAIN.TXT",
          r"echo ok> C:\R1.TXT",
          r"C:\WAITGO C:\G1.TXT",
          r"ORTOLANS UNLOAD > C:\UNLOAD.TXT",
          r"echo ok> C:\R2.TXT",
          r"C:\WAITGO C:\G2.TXT",
          r"NETSHELL UNLOAD > C:\NSU.TXT",
          r"C:\FREEMEM > C:\MEM4.TXT",
          r"echo ok> C:\DONE.TXT",
          r"C:\WAITGO C:\END.TXT"])


class ReleaseSession(e2e.Session):
    """C: holds the harness's helpers and the release; the programs are on A:."""

    def prepare(self):
        for name in HELPERS:
            src = os.path.join(self.build_dir, name)
            if not os.path.exists(src):
                raise e2e.HarnessError("missing %s (build the DOS programs first)" % src)
            shutil.copy(src, os.path.join(self.work, name))
        command = [os.path.join(e2e.ROOT, "scripts", "dist"), "--com", self.build_dir, "--out", self.work]
        if BUILD86:
            command += ["--com86", BUILD86]
        packed = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if packed.returncode != 0:
            raise e2e.HarnessError("scripts/dist failed:\n%s%s" % (packed.stdout, packed.stderr))


# ------------------------------------------------------------- the image --

class Fat12:
    """A FAT12 floppy image read as DOS reads it: the boot sector's BPB, the
    root directory, subdirectories and files by their cluster chains."""

    def __init__(self, data):
        self.data = data
        (self.sector, self.per_cluster, self.reserved, self.fats, self.root_entries, self.sectors,
         self.media, self.fat_sectors) = struct.unpack_from("<HBHBHHBH", data, 11)
        self.fs_type = data[54:62]
        self.signature = data[510:512]
        self.fat = data[self.reserved * self.sector:(self.reserved + self.fat_sectors) * self.sector]
        root = (self.reserved + self.fats * self.fat_sectors) * self.sector
        self.root = data[root:root + self.root_entries * 32]
        self.first_data = root + self.root_entries * 32

    def next_cluster(self, n):
        v = struct.unpack_from("<H", self.fat, n * 3 // 2)[0]
        return v >> 4 if n & 1 else v & 0xFFF

    def chain(self, first, size=None):
        out, n, seen = b"", first, set()
        while 2 <= n < 0xFF8:
            if n in seen:
                raise e2e.HarnessError("cluster chain loops at %d" % n)
            seen.add(n)
            at = self.first_data + (n - 2) * self.per_cluster * self.sector
            out += self.data[at:at + self.per_cluster * self.sector]
            n = self.next_cluster(n)
        return out if size is None else out[:size]

    def walk(self, entries=None, prefix=""):
        """{path: bytes} of every file, and the names that are not plain 8.3
        (long-name entries, lower case)."""
        files, odd = {}, []
        entries = self.root if entries is None else entries
        for i in range(0, len(entries), 32):
            e = entries[i:i + 32]
            if e[0] == 0:
                break
            if e[0] == 0xE5:
                continue
            attr = e[11]
            if attr == 0x0F:
                odd.append("long-name entry in %s" % (prefix or "\\"))
                continue
            if attr & 0x08:
                continue
            base, ext = e[0:8].decode("ascii", "replace").rstrip(), e[8:11].decode("ascii", "replace").rstrip()
            if base in (".", ".."):
                continue
            name = base + ("." + ext if ext else "")
            if name != name.upper() or not all(c.isalnum() or c in "_-" for c in base + ext):
                odd.append(prefix + name)
            first, size = struct.unpack_from("<HI", e, 26)
            if attr & 0x10:
                sub, sub_odd = self.walk(self.chain(first), prefix + name + "/")
                files.update(sub)
                odd += sub_odd
            else:
                files[prefix + name] = self.chain(first, size)
        return files, odd


def zip_files(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.filename.endswith("/")}


def text_faults(name, data):
    """Lines that do not end in CR LF or are too wide for a DOS screen."""
    faults = []
    if not data.endswith(b"\r\n"):
        faults.append("%s: the last line has no CR LF" % name)
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        if b"\n" in line or b"\r" in line:
            faults.append("%s line %d: a line end that is not CR LF" % (name, number))
        # 80 characters and a line end would leave a blank line on an
        # 80-column screen.
        if len(line.expandtabs(8)) > 79:
            faults.append("%s line %d: %d columns" % (name, number, len(line)))
    return faults


PACKAGES = ["QUAYLINE.SVP", "FREEDOS/QUAYLINE.ZIP"]
OUTPUTS = ["QUAYLINE.ZIP", "QUAYLINE.IMG"] + PACKAGES
HWREQ = {"8086", "186", "286", "386", "486", "586", "fpu", "mda", "cga", "ega", "mcga", "vga", "svga"}


def short_name(part):
    """True for a plain 8.3 name in capitals."""
    base, dot, ext = part.partition(".")
    return (1 <= len(base) <= 8 and len(ext) <= 3 and (ext or not dot) and
            all(ch.isupper() or ch.isdigit() or ch in "_-" for ch in base + ext))


def banner_version(com):
    """The version ORTOLANS.COM shows in its banner."""
    marker = b"Quayline -- Version "
    at = com.find(marker)
    return com[at + len(marker):com.index(b"\0", at)].decode("ascii") if at >= 0 else None


def lsm_fields(data):
    """{field in lower case: value} of an LSM's "field: value" lines."""
    out = {}
    for line in data.decode("cp437").split("\r\n"):
        name, colon, value = line.partition(":")
        if colon and " " not in name.strip():
            out.setdefault(name.strip().lower(), value.strip())
    return out


def check_package(s, c, name, z, release, version):
    with zipfile.ZipFile(os.path.join(s.work, name)) as archive:
        infos = archive.infolist()
        files = {i.filename: archive.read(i) for i in infos}
    want = ["APPINFO/QUAYLINE.LSM"] + ["PROGS/QUAYLINE/" + f for f in FILES]
    c("%s: APPINFO/QUAYLINE.LSM and the release's files under PROGS/QUAYLINE/, no folder entries" % name,
      sorted(i.filename for i in infos) == sorted(want), "%s" % [i.filename for i in infos])
    odd = sorted(i.filename for i in infos if not all(short_name(p) for p in i.filename.split("/")))
    c("%s: 8.3 names in capitals only" % name, not odd, "%s" % odd)
    c("%s: the release's bytes" % name, all(files.get("PROGS/QUAYLINE/" + f) == z.get(f) for f in FILES),
      "%s" % [f for f in FILES if files.get("PROGS/QUAYLINE/" + f) != z.get(f)])
    plain = [i.filename for i in infos if i.compress_type != zipfile.ZIP_DEFLATED or i.create_system != 0 or
             i.extra or i.external_attr != 0 or i.date_time != release.date_time]
    c("%s: deflated DOS entries, plain attributes, no extra fields, the release's time" % name, not plain,
      "%s" % [(i.filename, i.compress_type, i.create_system, i.extra, hex(i.external_attr), i.date_time)
              for i in infos if i.filename in plain])
    lsm = files.get("APPINFO/QUAYLINE.LSM", b"")
    c("%s: the LSM in CR LF lines" % name, not text_faults(name + " LSM", lsm), "\n".join(text_faults(name, lsm)))
    fields = lsm_fields(lsm)
    c("%s: the LSM's version is ORTOLANS's, at most 16 characters, and a description" % name,
      version and fields.get("version") == version and len(version) <= 16 and fields.get("description"),
      "%s (banner %s)" % (fields, version))
    return lsm, fields


def check_packages(s, c, z):
    with open(os.path.join(s.build_dir, "ORTOLANS.COM"), "rb") as f:
        version = banner_version(f.read())
    with zipfile.ZipFile(os.path.join(s.work, "QUAYLINE.ZIP")) as archive:
        release = archive.getinfo("ORTOLANS.COM")
        # ZIP keeps local time in 2-second steps (Info-ZIP rounds an odd
        # second up); scripts/dist packs in UTC.
        committed = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", e2e.ROOT, "log", "-1", "--format=%ct"], capture_output=True, text=True).stdout.strip()
        if committed:
            late = [(i.filename, i.date_time) for i in archive.infolist()
                    if abs(calendar.timegm(i.date_time + (0, 0, 0)) - int(committed)) > 1]
            c("QUAYLINE.ZIP: every file at the last commit's time (or SOURCE_DATE_EPOCH)", not late,
              "%s: %s" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(int(committed))), late))
    svp, svp_fields = check_package(s, c, "QUAYLINE.SVP", z, release, version)
    tokens = svp_fields.get("hwreq", "").split()
    c("QUAYLINE.SVP: hwreq 386, in the format's tokens", "386" in tokens and set(tokens) <= HWREQ, "%s" % tokens)
    fdos, fdos_fields = check_package(s, c, "FREEDOS/QUAYLINE.ZIP", z, release, version)
    lines = fdos.decode("cp437").split("\r\n")
    day = "%04d-%02d-%02d" % release.date_time[:3]
    c("FREEDOS/QUAYLINE.ZIP: a whole LSM entry (Begin3 ... End, Title, Entered-date the release's day)",
      lines[0] == "Begin3" and lines[-2:] == ["End", ""] and fdos_fields.get("title") == "Quayline" and
      fdos_fields.get("entered-date") == day, fdos.decode("cp437"))

    # Packed again from copies of other times and modes, in another folder.
    scratch = tempfile.mkdtemp(prefix="quayline-dist-")
    copies, again = os.path.join(scratch, "com"), os.path.join(scratch, "out")
    os.makedirs(copies)
    command = [os.path.join(e2e.ROOT, "scripts", "dist"), "--com", copies, "--out", again]
    folders = [(s.build_dir, copies)]
    if BUILD86:
        copies86 = os.path.join(scratch, "com86")
        os.makedirs(copies86)
        folders.append((BUILD86, copies86))
        command += ["--com86", copies86]
    for source, target in folders:
        for name in PROGRAMS:
            shutil.copy(os.path.join(source, name), target)
            os.chmod(os.path.join(target, name), 0o444)
            os.utime(os.path.join(target, name), (1e9, 1e9))
    try:
        packed = subprocess.run(command, capture_output=True, text=True, timeout=120)
        differ = []
        for name in OUTPUTS:
            path = os.path.join(again, name)
            if not os.path.exists(path):
                differ.append(name + " (not made)")
                continue
            with open(os.path.join(s.work, name), "rb") as f1, open(path, "rb") as f2:
                if f1.read() != f2.read():
                    differ.append(name)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    c("packed again from copies of other times and modes: the same bytes", packed.returncode == 0 and not differ,
      "%s\n%s" % (differ, packed.stderr))


def check_release(s, c):
    z = zip_files(os.path.join(s.work, "QUAYLINE.ZIP"))
    with open(os.path.join(s.work, "QUAYLINE.IMG"), "rb") as f:
        image = f.read()
    c("zip: the release's files", sorted(z) == FILES, "%s" % sorted(z))

    c("image: a 1.44 MB floppy", len(image) == FLOPPY_BYTES, "%d bytes" % len(image))
    fat = Fat12(image)
    c("image: FAT12, 512-byte sectors, 2880 of them, media F0h",
      (fat.fs_type, fat.sector, fat.sectors, fat.media, fat.signature) == (b"FAT12   ", 512, 2880, 0xF0, b"\x55\xaa"),
      "%r" % ((fat.fs_type, fat.sector, fat.sectors, fat.media, fat.signature),))
    img, odd = fat.walk()
    c("image: the release's files", sorted(img) == FILES, "%s" % sorted(img))
    c("image: 8.3 names in capitals only", not odd, "%s" % odd)
    c("image and zip: the same bytes", all(img.get(n) == z.get(n) for n in FILES),
      "%s" % [n for n in FILES if img.get(n) != z.get(n)])

    for name in PROGRAMS + PROGRAMS86:
        folder = BUILD86 if name.startswith("8086/") else s.build_dir
        with open(os.path.join(folder, os.path.basename(name)), "rb") as f:
            built = f.read()
        c("%s: as built" % name, z.get(name) == built, "%s bytes in the zip, %d built" % (len(z.get(name, b"")), len(built)))
    for name in TEXTS[1:]:
        with open(os.path.join(e2e.ROOT, "samples", "sys", "PUBLIC", os.path.basename(name)), "rb") as f:
            c("%s: the sample" % name, z.get(name) == f.read())
    with open(os.path.join(e2e.ROOT, "docs", "README.TXT"), encoding="utf-8") as f:
        source = f.read()
    readme = z.get("README.TXT", b"")
    c("README.TXT: docs/README.TXT in code page 437",
      readme.decode("cp437").replace("\r\n", "\n") == source, "%d bytes" % len(readme))
    faults = [f for name in TEXTS for f in text_faults(name, z.get(name, b""))]
    c("text files: CR LF lines of at most 79 columns", not faults, "\n".join(faults))
    check_packages(s, c, z)


# ------------------------------------------------------------- in DOSBox --

def readme_picture(marker):
    """The lines of the README.md picture that holds `marker`."""
    with open(os.path.join(e2e.ROOT, "README.md"), encoding="utf-8") as f:
        blocks = f.read().split("```")
    for block in blocks[1::2]:
        if marker in block:
            return block.split("\n")[1:-1]
    return []


def picture_differences(sc, picture, first_row, last_row):
    """Rows first_row..last_row of the screen against the picture's rows."""
    out = []
    for row in range(first_row, last_row + 1):
        want = picture[row].rstrip() if row < len(picture) else ""
        got = sc.row_text(row).rstrip()
        if want != got:
            out.append("row %d\n  README: %r\n  screen: %r" % (row, want, got))
    return out


def usage_checks(s, c, program, tag, must):
    """True when the program printed its usage."""
    text = s.read("USE_%s.TXT" % tag)
    code = e2e.exit_code(s, tag)
    ran = all(m in text for m in must)
    c("%s /?: the usage" % program, ran, text)
    c("%s /?: exit code 0" % program, ran and code == 0, "exit code %s" % code)
    faults = text_faults("%s /?" % program, text.replace("\n", "\r\n").encode("cp437"))
    c("%s /?: lines a DOS screen shows whole" % program, ran and not faults, "\n".join(faults))
    return ran


def run(s, checks):
    c = checks.check
    check_release(s, c)

    s.wait_file("R1.TXT", 90)
    mount = s.read("MOUNT.TXT")
    c("IMGMOUNT A QUAYLINE.IMG -t floppy", "mounted" in mount.lower(), mount)

    ran = [usage_checks(s, c, "ORTOLANS", "OL", ["ORTOLANS UNLOAD", "Alt+Left Shift+S", "ORTOLANS /?"]),
           usage_checks(s, c, "QLCHECK", "QL", ["usage: QLCHECK", "QLCHECK /?", "Exit code 0"]),
           usage_checks(s, c, "NETSHELL", "NS", ["NETSHELL server...", "/D:folder", "NETSHELL STATUS", "NETSHELL UNLOAD"])]
    m0, m1 = e2e.mem(s, "MEM0.TXT"), e2e.mem(s, "MEM1.TXT")
    c("/? of the three loads nothing", all(ran) and m0 is not None and m0 == m1,
      "free %s before, %s after" % (m0, m1))

    ns = s.read("NS.TXT")
    c("NETSHELL from A: goes resident", "NETSHELL resident" in ns, ns)
    c("NETSHELL's default banner text is LPT1", "4C 50 54 31" in ns, ns)
    check = s.read("CHECK.TXT")
    c("QLCHECK from A: on the disk's SYS:PUBLIC: nothing needs attention",
      "Nothing needs attention." in check and e2e.exit_code(s, "CK") == 0, check)
    c("QLCHECK: the sample's 12 records, all shown", "12 records read" in check and "all are shown" in check, check)

    load = s.read("LOAD.TXT")
    c("LH ORTOLANS from A: shows the banner", "Quayline -- Version 1.00" in load, load)
    loaded = "Quayline -- Version 1.00" in load
    c("ORTOLANS /? left nothing resident: the next start loads", loaded and "already been loaded" not in load, load)
    again = s.read("AGAIN.TXT")
    c("a second start finds the copy", "Quayline has already been loaded" in again, again)
    # DOSBox's LH gives a .COM program conventional memory all the same
    # (it asks for the largest block): loading high is not seen here.
    m2, m3 = e2e.mem(s, "MEM2.TXT"), e2e.mem(s, "MEM3.TXT")
    checks.out("    LH ORTOLANS: free conventional memory %s before, %s after" % (m2, m3))

    s.attach()
    s.hotkey()
    chooser_picture = readme_picture("Choose Printer to Spool To")
    flags_picture = readme_picture("Change Print Flags")
    try:
        sc = s.wait_screen(lambda x: e2e.chooser_open(x) and e2e.bar_on(x, 8), timeout=10, what="the chooser")
        diffs = picture_differences(sc, chooser_picture, 5, 24)
        c("the chooser: the README's picture", chooser_picture and not diffs, "\n".join(diffs) or "no picture")
        s.keys("F3")
        # Every field drawn, not just the title row.
        sc = s.wait_screen(e2e.dialog_filled, what="the flags dialog")
        diffs = picture_differences(sc, flags_picture, 5, 24)
        c("the capture flags dialog with NETSHELL's defaults: the README's picture",
          flags_picture and not diffs, "\n".join(diffs) or "no picture")
        s.keys("Escape")
        s.wait_screen(e2e.chooser_open, what="the chooser again")
        s.keys("Escape")
        s.wait_screen(lambda x: not e2e.chooser_open(x), what="the pop-up closed")
    finally:
        s.go("G1.TXT")
    # The copy goes at a DOS idle call after UNLOAD: WAITGO gives them.
    s.wait_file("R2.TXT", 30)
    time.sleep(1.0)
    s.go("G2.TXT")
    s.wait_file("DONE.TXT", 30)
    unload = s.read("UNLOAD.TXT") + s.read("NSU.TXT")
    m4 = e2e.mem(s, "MEM4.TXT")
    c("UNLOAD of both: the memory back", m4 == m0 and "NETSHELL unloaded" in unload,
      "free %s at the start, %s at the end\n%s" % (m0, m4, unload))
    s.go("END.TXT")


def main():
    return e2e.single_session_main("release", BATCH, run, make_session=ReleaseSession)


if __name__ == "__main__":
    sys.exit(main())
