#!/usr/bin/env python3
"""End-to-end test of QUAYLINE.SVP with SvarDOS's package manager, on QEMU.

scripts/dist packs the .COM files of --build; the package goes on the boot
floppy (A:), and a hard disk C: holds PKG.EXE (and PKG.LNG when it is
beside it) in C:\\SVARDOS, the %DOSDIR%, with a PKG.CFG of this suite that
puts PROGS packages in C:\\ as SvarDOS does. The batch installs the package
(PKG INSTALL QUAYLINE.SVP), runs ORTOLANS /? from C:\\QUAYLINE, loads
NETSHELL with the installed sample as SYS: and ORTOLANS, and while they are
resident the harness reads the hard disk: the package's files and nothing
else were added. The pop-up opens once and closes; both programs unload
(the memory back), PKG RM QUAYLINE takes the package away, and the hard
disk must list what it did before the install.

PKG.EXE is the user's, like the boot image: --pkg PATH (PKG.EXE, or the
folder holding it) or QUAYLINE_SVARDOS_PKG; without it, or without a boot
image (--qemu), the suite says so in one line and passes. Uses the QEMU
session of qemu_session.py. Standard library only, plus mtools.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time
import types
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness as e2e  # noqa: E402
import qemu_session  # noqa: E402

PKG_VARIABLE = "QUAYLINE_SVARDOS_PKG"
SERVERS = "FS1 FS2 ACCT ENG"
# The hard disk: one FAT16 partition from track 1, as FDISK makes it.
CYLINDERS, HEADS, SECTORS = 32, 16, 63
PARTITION = SECTORS * 512
PKG_CFG = "\r\n".join([
    "# Quayline's package test: packages go to drive C:",
    "BOOTDRIVE C",
    r"DIR BIN C:\SVARDOS",
    "DIR PROGS C:\\",
    r"DIR GAMES C:\GAMES",
    r"DIR DRIVERS C:\DRIVERS",
    r"DIR DEVEL C:\DEVEL",
    ""])
# The harness reads C:\ in a batch as its own drive; the hard disk's paths
# carry this mark until the batch is written.
HD = "@HD@"

BATCH = [
    r"SET DOSDIR=@HD@SVARDOS",
    r"FREEMEM > MEM0.TXT",
    r"@HD@SVARDOS\PKG INSTALL QUAYLINE.SVP > INSTALL.TXT",
] + e2e.exit_code_lines("IN", 1) + [
    r"@HD@SVARDOS\PKG FILES QUAYLINE > FILES.TXT",
    r"@HD@QUAYLINE\ORTOLANS /? > USAGE.TXT",
] + e2e.exit_code_lines("USE", 1) + [
    r"@HD@QUAYLINE\NETSHELL %s /D:@HD@QUAYLINE\SYS > NS.TXT" % SERVERS,
    r"@HD@QUAYLINE\ORTOLANS > LOAD.TXT",
    r"echo ok> R1.TXT",
    r"WAITGO G1.TXT",
    r"@HD@QUAYLINE\ORTOLANS UNLOAD > UNLOAD.TXT",
    r"echo ok> R2.TXT",
    r"WAITGO G2.TXT",
    r"@HD@QUAYLINE\NETSHELL UNLOAD > NSU.TXT",
    r"FREEMEM > MEM1.TXT",
    r"@HD@SVARDOS\PKG RM QUAYLINE > REMOVE.TXT",
] + e2e.exit_code_lines("RM", 1) + [
    r"echo ok> DONE.TXT",
    r"WAITGO END.TXT",
]


def pkg_files(path):
    """PKG.EXE and, when it is beside it, PKG.LNG; path is the program or
    its folder."""
    exe = os.path.join(path, "PKG.EXE") if os.path.isdir(path) else path
    if not os.path.isfile(exe):
        raise e2e.HarnessError("no PKG.EXE at %s" % path)
    lng = os.path.join(os.path.dirname(exe), "PKG.LNG")
    return [exe] + ([lng] if os.path.isfile(lng) else [])


def make_hard_disk(path):
    """An empty hard disk image: a master boot record with one FAT16
    partition, formatted with mtools."""
    total = CYLINDERS * HEADS * SECTORS
    start, count = SECTORS, total - SECTORS

    def chs(lba):
        c, h, s = lba // (HEADS * SECTORS), (lba // SECTORS) % HEADS, lba % SECTORS + 1
        return bytes([h, ((c >> 2) & 0xC0) | s, c & 0xFF])

    mbr = bytearray(512)
    mbr[446:462] = bytes([0x80]) + chs(start) + bytes([0x04]) + chs(start + count - 1) + struct.pack("<II", start, count)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as f:
        f.write(mbr)
        f.truncate(total * 512)
    mtools("mformat", "-i", "%s@@%d" % (path, PARTITION), "-T", str(count), "-h", str(HEADS), "-s", str(SECTORS),
           "-H", str(SECTORS), "-c", "4", "-v", "QLHD", "::")


def mtools(*args):
    result = subprocess.run(list(args), capture_output=True, timeout=60)
    if result.returncode != 0:
        raise e2e.HarnessError("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace").strip()))
    return result.stdout


def disk_tree(image):
    """{path: bytes, or None for a folder} of the hard disk, read with
    mtools; paths in capitals with backslashes."""
    where = "%s@@%d" % (image, PARTITION)
    names = mtools("mdir", "-i", where, "-/", "-b", "::").decode("cp437").split()
    out = {}
    for name in names:
        rel = name[len("::/"):] if name.startswith("::/") else name.lstrip(":/")
        rel = rel.rstrip("/")
        if not rel:
            continue
        key = rel.replace("/", "\\").upper()
        if name.endswith("/"):
            out[key] = None
        else:
            out[key] = mtools("mtype", "-i", where, "::/" + rel)
    return out


class PackageSession(qemu_session.QemuSession):
    """A QEMU session with a hard disk C: beside the boot floppy A:."""

    def __init__(self, build_dir, keep, image, pkg):
        super().__init__(build_dir, keep=keep, image=image)
        self.pkg = pkg_files(pkg)
        self.hard_disk = os.path.join(self.base, "C.IMG")
        self.before = None
        self.package = None

    def prepare(self):
        super().prepare()
        out = os.path.join(self.base, "dist")
        packed = subprocess.run([os.path.join(e2e.ROOT, "scripts", "dist"), "--com", self.build_dir, "--out", out],
                                capture_output=True, text=True, timeout=120)
        if packed.returncode != 0:
            raise e2e.HarnessError("scripts/dist failed:\n%s%s" % (packed.stdout, packed.stderr))
        shutil.copy(os.path.join(out, "QUAYLINE.SVP"), self.work)
        with zipfile.ZipFile(os.path.join(out, "QUAYLINE.SVP")) as z:
            self.package = {i.filename: z.read(i) for i in z.infolist()}
        make_hard_disk(self.hard_disk)
        where = "%s@@%d" % (self.hard_disk, PARTITION)
        # PKG keeps what it installed in %DOSDIR%\APPINFO, as on SvarDOS.
        mtools("mmd", "-i", where, "::/SVARDOS", "::/SVARDOS/APPINFO")
        mtools("mcopy", "-i", where, *self.pkg, "::/SVARDOS/")
        cfg = os.path.join(self.base, "PKG.CFG")
        with open(cfg, "w", newline="") as f:
            f.write(PKG_CFG)
        mtools("mcopy", "-i", where, cfg, "::/SVARDOS/PKG.CFG")
        self.before = disk_tree(self.hard_disk)

    def batch(self, batch_lines):
        return [line.replace(HD, "C:\\") for line in super().batch(batch_lines)]

    def start(self, batch_lines):
        # QEMU starts inside the harness's start(): the hard disk joins its
        # command line there.
        real = qemu_session.subprocess
        disk = self.hard_disk

        def popen(args, **kwargs):
            if args and args[0] == "qemu-system-i386":
                args = list(args) + ["-drive", "file=%s,if=ide,index=0,media=disk,format=raw" % disk]
            return real.Popen(args, **kwargs)

        shim = types.ModuleType("subprocess")
        shim.__dict__.update(real.__dict__)
        shim.Popen = popen
        qemu_session.subprocess = shim
        try:
            super().start(batch_lines)
        finally:
            qemu_session.subprocess = real

    def stop_qemu(self):
        """Ends QEMU but keeps the session's folder, so that the disk can be
        read; stop() removes it later."""
        keep = self.keep
        self.keep = True
        try:
            super().stop()
        finally:
            self.keep = keep
            self.monitor = self.link = self.qemu = None


def installed_checks(s, c):
    """The hard disk while the programs are resident: the package's files
    under C:\\QUAYLINE, its LSM in %DOSDIR%\\APPINFO, nothing else new."""
    now = disk_tree(s.hard_disk)
    added = {k: v for k, v in now.items() if k not in s.before}
    files = {k: v for k, v in added.items() if v is not None}
    want = {}
    for name, data in s.package.items():
        if name.startswith("PROGS/QUAYLINE/"):
            want["QUAYLINE\\" + name[len("PROGS/QUAYLINE/"):].replace("/", "\\")] = data
    lsm = r"SVARDOS\APPINFO\QUAYLINE.LSM"
    c("installed: the package's files in C:\\QUAYLINE, as packed",
      all(files.get(k) == v for k, v in want.items()),
      "missing or changed: %s" % sorted(k for k, v in want.items() if files.get(k) != v))
    c("installed: the LSM in %DOSDIR%\\APPINFO with the package's version", lsm in files and
      b"version: " + lsm_version(s.package) in files[lsm], "%r" % files.get(lsm, b"(none)")[:200])
    extra = sorted(set(files) - set(want) - {lsm})
    c("installed: no other file", not extra, "%s" % extra)
    unchanged = [k for k in s.before if now.get(k, b"") != s.before[k]]
    c("installed: the files there before unchanged", not unchanged, "%s" % unchanged)


def lsm_version(package):
    for line in package.get("APPINFO/QUAYLINE.LSM", b"").split(b"\r\n"):
        if line.lower().startswith(b"version:"):
            return line.split(b":", 1)[1].strip()
    return b"(none)"


def run(s, checks, out):
    c = checks.check
    s.wait_file("R1.TXT", 120)
    install = s.read("INSTALL.TXT")
    out("    PKG INSTALL QUAYLINE.SVP:\n      " + install.strip().replace("\n", "\n      "))
    c("PKG INSTALL QUAYLINE.SVP: exit code 0", e2e.exit_code(s, "IN") == 0, install)
    installed_checks(s, c)
    listed = s.read("FILES.TXT")
    out("    PKG FILES QUAYLINE:\n      " + listed.strip().replace("\n", "\n      "))
    names = [n[len("PROGS/QUAYLINE/"):].replace("/", "\\").lower() for n in s.package if n.startswith("PROGS/")]
    c("PKG FILES QUAYLINE: every installed file", all(("quayline\\" + n) in listed.lower() for n in names), listed)

    usage = s.read("USAGE.TXT")
    c("C:\\QUAYLINE\\ORTOLANS /?: the usage, exit code 0",
      "ORTOLANS UNLOAD" in usage and "ORTOLANS /?" in usage and e2e.exit_code(s, "USE") == 0, usage)
    ns = s.read("NS.TXT")
    c("C:\\QUAYLINE\\NETSHELL with the installed sample as SYS: resident", "NETSHELL resident" in ns, ns)
    load = s.read("LOAD.TXT")
    c("C:\\QUAYLINE\\ORTOLANS: loaded", "Quayline -- Version 1.00" in load and "already" not in load, load)

    s.hotkey()
    try:
        sc = s.wait_screen(lambda x: e2e.chooser_open(x) and e2e.bar_on(x, 8), timeout=15, what="the chooser")
        s.keys("Escape")
        s.wait_screen(lambda x: not e2e.chooser_open(x), what="the pop-up closed")
        c("the pop-up: the chooser with the installed sample's printers, closed with Escape",
          "Label printer, shipping dock" in sc.text(), sc.text())
    finally:
        s.go("G1.TXT")
    s.wait_file("R2.TXT", 30)
    time.sleep(1.0)
    s.go("G2.TXT")
    s.wait_file("DONE.TXT", 60)
    unload = s.read("UNLOAD.TXT") + s.read("NSU.TXT")
    m0, m1 = e2e.mem(s, "MEM0.TXT"), e2e.mem(s, "MEM1.TXT")
    c("ORTOLANS UNLOAD and NETSHELL UNLOAD: the memory back", m0 is not None and m0 == m1 and
      "NETSHELL unloaded" in unload, "free %s before, %s after\n%s" % (m0, m1, unload))
    remove = s.read("REMOVE.TXT")
    out("    PKG RM QUAYLINE:\n      " + remove.strip().replace("\n", "\n      "))
    c("PKG RM QUAYLINE: exit code 0", e2e.exit_code(s, "RM") == 0, remove)
    s.go("END.TXT")
    time.sleep(1.0)
    s.stop_qemu()
    after = disk_tree(s.hard_disk)
    left = sorted(set(after) - set(s.before))
    gone = sorted(k for k in s.before if after.get(k, b"") != s.before[k])
    c("removed: the hard disk as before the install", not left and not gone,
      "left: %s\nchanged or gone: %s" % (left, gone))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    e2e.add_platform_arguments(ap)
    ap.add_argument("--pkg", default=os.environ.get(PKG_VARIABLE),
                    help="SvarDOS's PKG.EXE, or its folder (or %s)" % PKG_VARIABLE)
    ap.add_argument("--repeat", type=int, default=1, help="runs of the suite")
    args = ap.parse_args()
    if not args.qemu:
        print("package: skipped: it runs on QEMU only (--qemu IMAGE, a DOS boot floppy)")
        return 0
    if not args.pkg:
        print("package: skipped: no PKG.EXE (--pkg PATH or %s, SvarDOS's package manager)" % PKG_VARIABLE)
        return 0
    try:
        pkg_files(args.pkg)
    except e2e.HarnessError as e:
        print("package_e2e: %s" % e, file=sys.stderr)
        return 2
    e2e.set_platform(args)

    def out(line):
        print(line, flush=True)

    count = failed = failed_runs = 0
    for i in range(args.repeat):
        checks = e2e.Checks("qemu: package: %s" % ("[run %d] " % (i + 1) if args.repeat > 1 else ""), out)
        e2e.run_session(args, checks, BATCH, lambda s, c: run(s, c, out), out,
                        make_session=lambda build, keep: PackageSession(build, keep, args.qemu, args.pkg))
        count += checks.count
        failed += checks.failed
        failed_runs += 1 if checks.failed or checks.count == 0 else 0
    print("qemu: package: runs %d, failed runs %d, checks %d, failed checks %d" %
          (args.repeat, failed_runs, count, failed))
    return 1 if failed_runs else 0


if __name__ == "__main__":
    sys.exit(main())
