#!/usr/bin/env python3
"""The processor check at the entry of every .COM program, run on models.

No 8086 or 286 is at hand, and DOSBox and QEMU emulate a 386 or later. So
each program's own bytes are run from 100h by a small interpreter that
knows only a few 8086 instructions (anything else stops it), on three
processors that differ in what POPF keeps of FLAGS bits 12 to 15: an
8086/80186 (always set), a 286 in real mode (always clear), a 386 (bits 12
to 14 as written, bit 15 clear). Below the 386 the program must print one
line asking for a 386 or later through INT 21h AH=09h and end with INT 21h
AX=4C01h, every instruction on the way being one the model decodes; on the
386 it must issue no interrupt and reach an instruction the model does
not decode (the start-up proper) with the stack and FLAGS as DOS gave
them.

The 8086 build (--build86 DIR) has no processor check: its ORTOLANS.COM
must go resident on an 8086 and on a 286. There the whole start-up runs,
from the entry to INT 21h AH=31h, on pc8086.py's 8086 (every instruction
decoded as the 8086 does, none newer known) with the DOS and BIOS
services it asks for: it must print its banner and nothing about a 386,
and keep the paragraphs its image, heap and stacks need, no more than its
EXE header asks DOS for, which also covers its start-up part and the stack
it has at load (link map): the kit keeps them until DOS ends the program
resident, so they may reach past the resident block.

Usage: cpu_check.py --build DIR (the folder with the .COM files)
       cpu_check.py --build86 DIR (the 8086 build's folder)
"""
import argparse
import glob
import os
import re
import sys

# What POPF leaves of a word written to FLAGS (bit 1 always reads 1), and
# FLAGS as DOS hands them over (interrupts enabled).
MODELS = {
    "8086": lambda v: (v | 0xF000) | 0x0002,
    "286": lambda v: (v & 0x0FFF) | 0x0002,
    "386": lambda v: (v & 0x7FFF) | 0x0002,
}
ZF = 0x0040
STEP_LIMIT = 200


class Stop(Exception):
    """The model met an instruction it does not decode."""


class Cpu:
    REG16 = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
    REG8 = ["al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"]

    def __init__(self, image, model):
        self.mem = bytearray(0x10000)
        self.mem[0x100:0x100 + len(image)] = image
        self.popf_rule = MODELS[model]
        self.r = dict.fromkeys(self.REG16, 0)
        self.r["sp"] = 0xFFFE
        self.flags = self.popf_rule(0x0200)
        self.ip = 0x100
        self.interrupts = []  # (number, ax, dx)
        self.printed = []
        self.exit_code = None

    def byte(self):
        b = self.mem[self.ip]
        self.ip = (self.ip + 1) & 0xFFFF
        return b

    def word(self):
        lo = self.byte()
        return lo | (self.byte() << 8)

    def push(self, v):
        self.r["sp"] = (self.r["sp"] - 2) & 0xFFFF
        self.mem[self.r["sp"]] = v & 0xFF
        self.mem[self.r["sp"] + 1] = v >> 8

    def pop(self):
        sp = self.r["sp"]
        v = self.mem[sp] | (self.mem[sp + 1] << 8)
        self.r["sp"] = (sp + 2) & 0xFFFF
        return v

    def set_zf(self, result):
        self.flags = (self.flags | ZF) if (result & 0xFFFF) == 0 else (self.flags & ~ZF)

    def set8(self, i, v):
        reg = self.REG16[i & 3]
        if i < 4:
            self.r[reg] = (self.r[reg] & 0xFF00) | v
        else:
            self.r[reg] = (self.r[reg] & 0x00FF) | (v << 8)

    def dos(self):
        ah, ax, dx = self.r["ax"] >> 8, self.r["ax"], self.r["dx"]
        if ah == 0x09:
            end = self.mem.index(b"$", dx)
            self.printed.append(bytes(self.mem[dx:end]).decode("ascii"))
        elif ah == 0x4C:
            self.exit_code = ax & 0xFF
        else:
            raise Stop("INT 21h AH=%02Xh" % ah)

    def step(self):
        at = self.ip
        op = self.byte()
        if op == 0x9C:
            self.push(self.flags)
        elif op == 0x9D:
            self.flags = self.popf_rule(self.pop())
        elif 0x50 <= op <= 0x57:
            self.push(self.r[self.REG16[op - 0x50]])
        elif 0x58 <= op <= 0x5F:
            self.r[self.REG16[op - 0x58]] = self.pop()
        elif op == 0x25:
            self.r["ax"] &= self.word()
            self.set_zf(self.r["ax"])
        elif op == 0x3D:
            self.set_zf(self.r["ax"] - self.word())
        elif op == 0xA9:
            self.set_zf(self.r["ax"] & self.word())
        elif 0xB0 <= op <= 0xB7:
            self.set8(op - 0xB0, self.byte())
        elif 0xB8 <= op <= 0xBF:
            self.r[self.REG16[op - 0xB8]] = self.word()
        elif op in (0x74, 0x75, 0xEB):
            disp = self.byte()
            disp -= 0x100 if disp & 0x80 else 0
            taken = op == 0xEB or (op == 0x74) == bool(self.flags & ZF)
            if taken:
                self.ip = (self.ip + disp) & 0xFFFF
        elif op == 0xE9:
            disp = self.word()
            self.ip = (self.ip + disp) & 0xFFFF
        elif op == 0xCD:
            n = self.byte()
            self.interrupts.append((n, self.r["ax"], self.r["dx"]))
            if n != 0x21:
                raise Stop("INT %02Xh" % n)
            self.dos()
        else:
            self.ip = at
            raise Stop("opcode %02Xh at %04Xh" % (op, at))

    def run(self):
        """Runs until the program exits or an instruction is not decoded;
        returns the reason it stopped (None: it exited)."""
        for _ in range(STEP_LIMIT):
            try:
                self.step()
            except Stop as e:
                return str(e)
            if self.exit_code is not None:
                return None
        return "no end after %d instructions" % STEP_LIMIT


def load_image(data):
    """The bytes DOS puts at 100h: the file, less its EXE header if it has
    one (an image whose code and stack segment are FFF0h, i.e. the PSP's,
    entered at 100h, as the programs' link script writes it)."""
    if data[:2] != b"MZ":
        return data
    header = int.from_bytes(data[8:10], "little") * 16
    cs_ip = (int.from_bytes(data[22:24], "little"), int.from_bytes(data[20:22], "little"))
    if cs_ip != (0xFFF0, 0x100) or int.from_bytes(data[6:8], "little") != 0:
        raise ValueError("an EXE header that does not enter at PSP:0100h")
    return data[header:]


def check(path):
    image = load_image(open(path, "rb").read())
    faults = []
    for model in ("8086", "286"):
        cpu = Cpu(image, model)
        stopped = cpu.run()
        if stopped is not None:
            faults.append("%s: stopped before its exit (%s)" % (model, stopped))
            continue
        if cpu.exit_code != 1:
            faults.append("%s: exit code %d, not 1" % (model, cpu.exit_code))
        text = "".join(cpu.printed)
        if len(cpu.printed) != 1 or not text.endswith("\r\n") or "\n" in text[:-1] or "386" not in text:
            faults.append("%s: printed %r, not one line asking for a 386" % (model, text))
    cpu = Cpu(image, "386")
    entry_flags = cpu.flags
    stopped = cpu.run()
    if stopped is None:
        faults.append("386: the program ended at once (%r, exit code %d)" % ("".join(cpu.printed), cpu.exit_code))
    elif cpu.interrupts:
        faults.append("386: interrupts issued during the check: %r" % cpu.interrupts)
    elif cpu.r["sp"] != 0xFFFE or cpu.flags != entry_flags:
        faults.append("386: stack pointer %04Xh and FLAGS %04Xh after the check, not FFFEh and %04Xh"
                      % (cpu.r["sp"], cpu.flags, entry_flags))
    return faults


def startup_end86(path):
    """Where the 8086 build's start-up part, the heap it has at load and its
    stack at load end (the link map's __end and ___startup_stack, the heap of
    rt/heap.h), as com.ld's check computes it for the 386 build; None
    without the map."""
    symbols = {}
    try:
        with open(os.path.splitext(path)[0] + ".map") as f:
            for line in f:
                fields = line.split()
                if len(fields) == 2 and fields[1] in ("__end", "___startup_stack") and ":" in fields[0]:
                    symbols[fields[1]] = int(fields[0].split(":")[1], 16)
    except OSError:
        return None
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(root, "src", "rt", "heap.h")) as f:
        heap = int(re.search(r"STARTUP_HEAP_RESERVE = (\d+)", f.read()).group(1))
    if len(symbols) != 2:
        return None
    return ((symbols["__end"] + 3) & ~3) + heap + symbols["___startup_stack"]


def check86(path):
    """Faults of the 8086 build's start-up on the 8086 and 286 models."""
    import pc8086
    data = open(path, "rb").read()
    image = load_image(data)
    faults = []
    # The memory the EXE header asks for beyond the image, from the PSP on
    # (every DOS gives at least that).
    given = None
    if data[:2] == b"MZ":
        given = ((0x100 + len(image) + 15) & ~15) + int.from_bytes(data[10:12], "little") * 16
    else:
        faults.append("no EXE header")
    startup_end = startup_end86(path)
    if startup_end is None:
        faults.append("no link map with __end and ___startup_stack beside %s" % path)
    for model in ("8086", "286"):
        pc = pc8086.Pc(image, model, "C:\\ORTOLANS.COM")
        try:
            paragraphs = pc.run()
        except pc8086.Stop as e:
            faults.append("%s: stopped before going resident at %04X:%04X (%s)" % (model, pc.s["cs"], pc.ip, e))
            continue
        text = b"".join(pc.output).decode("cp437")
        if "Quayline" not in text or "386" in text:
            faults.append("%s: printed %r, not the banner" % (model, text))
        if not 0x400 <= paragraphs <= 0x800:
            faults.append("%s: keeps %d paragraphs" % (model, paragraphs))
        # The kit keeps the start-up part and its stack until DOS ends the
        # program resident: they may reach past the resident block, not past
        # what DOS gives.
        elif startup_end is not None and given is not None and startup_end > given:
            faults.append("%s: the start-up part and its stack end at %04Xh, past what the EXE header asks for, %04Xh"
                          % (model, startup_end, given))
        elif given is not None and given < paragraphs * 16:
            faults.append("%s: the EXE header asks for memory to %04Xh, less than the resident block's %04Xh"
                          % (model, given, paragraphs * 16))
    return faults


def main86(folder):
    path = os.path.join(folder, "ORTOLANS.COM")
    if not os.path.exists(path):
        print("cpu_check: no %s" % path, file=sys.stderr)
        return 1
    faults = check86(path)
    for f in faults:
        print("FAIL ORTOLANS.COM (8086 build): %s" % f)
    print("cpu_check: the 8086 build's ORTOLANS.COM %s on an 8086 and a 286" %
          ("does not go resident" if faults else "goes resident"))
    return 1 if faults else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", help="folder with the .COM files")
    ap.add_argument("--build86", help="the 8086 build's folder")
    args = ap.parse_args()
    if args.build86:
        return main86(args.build86)
    if not args.build:
        ap.error("--build or --build86")
    programs = sorted(glob.glob(os.path.join(args.build, "*.COM")))
    if not programs:
        print("cpu_check: no .COM files in %s" % args.build, file=sys.stderr)
        return 1
    failed = 0
    for path in programs:
        faults = check(path)
        name = os.path.basename(path)
        if faults:
            failed += 1
            for f in faults:
                print("FAIL %s: %s" % (name, f))
        else:
            print("ok   %s" % name)
    print("cpu_check: %d of %d programs refuse an 8086 and a 286 and go on on a 386"
          % (len(programs) - failed, len(programs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
