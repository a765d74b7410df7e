#!/usr/bin/env python3
"""Every instruction of an 8086 build's .COM image is an 8086 one.

The image holds data inside its code (the compiler puts the tables of a
switch there, and their bytes may read as newer opcodes), so the scan
does not run through the code from one end to the other: it follows the
program's control flow, from the entry at 100h and every code symbol of
the link map (NAME.map beside the image: functions, and the interrupt
entries the kit reaches through its vector table), through every jump
and call, and through the jump tables of indirect jumps (CS: word tables
whose entries lie in the code). The code is the _TEXT segment and the
start-up part's code behind the data (STARTUP_TEXT; its data is in
STARTUP_DATA). Code reached only through a pointer (a
function passed as an argument, a static initialiser of the compiler's
table, a table of functions) is reached from where such a pointer is
loaded (MOV of an immediate) or kept (the initialiser table, a word of the
data), when it starts code not reached otherwise (into AX, CX, DX or BX: the argument registers; a switch
loads the table it searches into SI or DI). What stays unreached is the tables; their bytes are
counted. Whatever it reaches must decode as an
8086 instruction: no 80186/286/386 opcode (PUSHA, ENTER, PUSH immediate,
IMUL immediate, shifts by an immediate, INS/OUTS, 0Fh opcodes, operand-
or address-size and FS/GS prefixes), and no escape to a coprocessor.

Usage: scan8086.py IMAGE.COM...
"""
import os
import re
import sys

ORIGIN = 0x100
NEWER = {0x0F: "0Fh opcode", 0x60: "PUSHA", 0x61: "POPA", 0x62: "BOUND", 0x63: "ARPL",
         0x64: "FS prefix", 0x65: "GS prefix", 0x66: "operand-size prefix", 0x67: "address-size prefix",
         0x68: "PUSH immediate", 0x69: "IMUL immediate", 0x6A: "PUSH immediate", 0x6B: "IMUL immediate",
         0x6C: "INSB", 0x6D: "INSW", 0x6E: "OUTSB", 0x6F: "OUTSW", 0xC0: "shift by an immediate",
         0xC1: "shift by an immediate", 0xC8: "ENTER", 0xC9: "LEAVE", 0xD6: "SALC", 0xF1: "ICEBP"}


class Fault(Exception):
    pass


def modrm_length(image, at):
    """Bytes of a ModRM byte at image[at] and its displacement."""
    m = image[at]
    mod, rm = m >> 6, m & 7
    if mod == 0:
        return 3 if rm == 6 else 1
    if mod == 1:
        return 2
    if mod == 2:
        return 3
    return 1


def decode(image, at):
    """(length, next addresses, jump targets, table offset or None) of the
    instruction at offset at (an address less ORIGIN)."""
    start = at
    cs_prefix = False
    while True:
        op = image[at]
        if op in NEWER:
            raise Fault("%s (%02Xh)" % (NEWER[op], op))
        if op in (0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3):
            cs_prefix = cs_prefix or op == 0x2E
            at += 1
            continue
        break
    at += 1
    here = lambda n: (at - start) + n  # noqa: E731
    falls = True
    targets = []
    pointers = []
    table = None
    if op < 0x40 and (op & 7) < 4:            # ALU r/m forms
        n = here(modrm_length(image, at))
    elif op < 0x40 and (op & 7) == 4:         # ALU AL, imm8
        n = here(1)
    elif op < 0x40 and (op & 7) == 5:         # ALU AX, imm16
        n = here(2)
    elif op < 0x40:                           # push/pop seg, DAA/DAS/AAA/AAS
        n = here(0)
    elif op < 0x60:                           # INC/DEC/PUSH/POP reg
        n = here(0)
    elif 0x70 <= op <= 0x7F or op in (0xE0, 0xE1, 0xE2, 0xE3, 0xEB):
        disp = image[at]
        disp -= 0x100 if disp & 0x80 else 0
        n = here(1)
        targets.append(start + n + disp)
        falls = op != 0xEB
    elif op in (0x80, 0x82, 0x83):
        n = here(modrm_length(image, at) + 1)
    elif op == 0x81:
        n = here(modrm_length(image, at) + 2)
    elif 0x84 <= op <= 0x8F:
        if op == 0x8F and (image[at] >> 3) & 7:
            raise Fault("undefined 8Fh form")
        n = here(modrm_length(image, at))
    elif 0x90 <= op <= 0x99 or 0x9B <= op <= 0x9F:
        n = here(0)
    elif op == 0x9A:                          # far call
        n = here(4)
    elif 0xA0 <= op <= 0xA3:
        n = here(2)
    elif 0xA4 <= op <= 0xA7 or 0xAA <= op <= 0xAF:
        n = here(0)
    elif op == 0xA8:
        n = here(1)
    elif op == 0xA9:
        n = here(2)
    elif 0xB0 <= op <= 0xB7:
        n = here(1)
    elif 0xB8 <= op <= 0xBF:
        n = here(2)
        # Into AX, CX, DX or BX, where a function goes as an argument; SI
        # and DI take the tables a switch searches (negative: data).
        value = (image[at] | image[at + 1] << 8) - ORIGIN
        pointers.append(value if op <= 0xBB else ~value)
    elif op in (0xC2, 0xCA):
        n = here(2)
        falls = False
    elif op in (0xC3, 0xCB, 0xCF):
        n = here(0)
        falls = False
    elif op in (0xC4, 0xC5):
        n = here(modrm_length(image, at))
    elif op == 0xC6:
        n = here(modrm_length(image, at) + 1)
    elif op == 0xC7:
        n = here(modrm_length(image, at) + 2)
    elif op == 0xCC or op == 0xCE:
        n = here(0)
    elif op == 0xCD:
        n = here(1)
    elif 0xD0 <= op <= 0xD3:
        if (image[at] >> 3) & 7 == 6:
            raise Fault("undefined shift form")
        n = here(modrm_length(image, at))
    elif op in (0xD4, 0xD5):
        n = here(1)
    elif op == 0xD7:
        n = here(0)
    elif 0xD8 <= op <= 0xDF:
        raise Fault("coprocessor escape (%02Xh)" % op)
    elif op in (0xE4, 0xE5, 0xE6, 0xE7):
        n = here(1)
    elif op == 0xE8:
        disp = image[at] | image[at + 1] << 8
        n = here(2)
        targets.append((start + ORIGIN + n + disp) % 0x10000 - ORIGIN)
    elif op == 0xE9:
        disp = image[at] | image[at + 1] << 8
        n = here(2)
        targets.append((start + ORIGIN + n + disp) % 0x10000 - ORIGIN)
        falls = False
    elif op == 0xEA:
        n = here(4)
        falls = False
    elif 0xEC <= op <= 0xEF or op in (0xF4, 0xF5) or 0xF8 <= op <= 0xFD:
        n = here(0)
    elif op in (0xF6, 0xF7):
        reg = (image[at] >> 3) & 7
        imm = (1 if op == 0xF6 else 2) if reg == 0 else 0
        n = here(modrm_length(image, at) + imm)
    elif op == 0xFE:
        if (image[at] >> 3) & 7 > 1:
            raise Fault("undefined FEh form")
        n = here(modrm_length(image, at))
    elif op == 0xFF:
        m = image[at]
        reg = (m >> 3) & 7
        if reg == 7:
            raise Fault("undefined FFh form")
        n = here(modrm_length(image, at))
        if reg in (4, 5):
            falls = False
            # jmp cs:table[reg]: the table of a switch
            if reg == 4 and cs_prefix and m >> 6 == 2:
                table = (image[at + 1] | image[at + 2] << 8) - ORIGIN
            elif reg == 4 and cs_prefix and m >> 6 == 0 and m & 7 != 6:
                table = None
    else:
        raise Fault("opcode %02Xh" % op)
    return n, falls, targets, table, pointers


# crt0.asm's absolute symbols: the stack at load, a size.
ABSOLUTE_SYMBOLS = {"___startup_stack"}


def code_ranges(map_text):
    """The code of a wlink map, as image offsets [start, end): _TEXT, and
    STARTUP_TEXT (the start-up part's code; its data is in STARTUP_DATA), and
    its code symbols."""
    ranges = []
    for name, seg, off, size in re.findall(r"^(_TEXT|STARTUP_TEXT)\s+\S+\s+DGROUP\s+([0-9a-f]{4}):([0-9a-f]{4})\s+([0-9a-f]+)",
                                           map_text, re.M):
        start = int(seg, 16) * 16 + int(off, 16)
        end = start + int(size, 16)
        ranges.append((max(start, ORIGIN) - ORIGIN, end - ORIGIN))
    starts = []
    for seg, off, name in re.findall(r"^([0-9a-f]{4}):([0-9a-f]{4})[*+]?\s+(.+)$", map_text, re.M):
        at = int(seg, 16) * 16 + int(off, 16) - ORIGIN
        # crt0.asm's equates are numbers, not addresses.
        if name.strip() in ABSOLUTE_SYMBOLS:
            continue
        if any(a <= at < b for a, b in ranges):
            starts.append((at, name.strip()))
    return ranges, starts


def scan(path):
    image = open(path, "rb").read()
    # The EXE header in front of the image (targets/dos86/exe_header.py):
    # the image is what DOS puts at 100h.
    if image[:2] == b"MZ":
        image = image[int.from_bytes(image[8:10], "little") * 16:]
    map_text = open(path[:-4] + ".map", errors="replace").read()
    ranges, starts = code_ranges(map_text)

    def code(at):
        return any(a <= at < b for a, b in ranges)
    seen = set()
    covered = set()
    pointers = {}
    tables = set()
    faults = []

    def follow(todo):
        while todo:
            at, why = todo.pop()
            while code(at) and at not in seen:
                seen.add(at)
                try:
                    n, falls, targets, table, loaded = decode(image, at)
                except (Fault, IndexError) as e:
                    faults.append("%04Xh (reached from %s): %s" % (at + ORIGIN, why, e))
                    break
                covered.update(range(at, at + n))
                for t in targets:
                    todo.append((t, "%04Xh" % (at + ORIGIN)))
                for p in loaded:
                    if p < 0:
                        tables.add(~p)
                    else:
                        pointers.setdefault(p, "%04Xh" % (at + ORIGIN))
                if table is not None:
                    # Entries while they point into the code and the table
                    # has not run into code already reached.
                    t = table
                    while code(t) and code(t + 1) and t not in seen:
                        target = (image[t] | image[t + 1] << 8) - ORIGIN
                        if not code(target):
                            break
                        todo.append((target, "the table at %04Xh" % (table + ORIGIN)))
                        t += 2
                if not falls:
                    break
                at += n

    follow([(0, "entry")] + starts)
    # The compiler's table of static initialisers: 6-byte records, the
    # routine at +2.
    bounds = dict((name, a) for a, name in
                  ((int(s_, 16) * 16 + int(o, 16), n.strip()) for s_, o, n in
                   re.findall(r"^([0-9a-f]{4}):([0-9a-f]{4})[*+]?\s+(\S+)", map_text, re.M)))
    if "_crt_init_start" in bounds:
        for r in range(bounds["_crt_init_start"] - ORIGIN, bounds["_crt_init_end"] - ORIGIN, 6):
            pointers.setdefault((image[r + 2] | image[r + 3] << 8) - ORIGIN, "the initialiser table")
    # Tables of functions in the data (a word at an even offset).
    for d in range(0, len(image) - 1, 2):
        pointers.setdefault((image[d] | image[d + 1] << 8) - ORIGIN, "the data at %04Xh" % (d + ORIGIN))
    while True:
        gaps = [p for p in pointers if code(p) and p not in covered and (p - 1) in covered and p not in tables]
        if not gaps:
            break
        for p in gaps:
            follow([(p, "a pointer loaded at " + pointers.pop(p))])
    size = sum(b - a for a, b in ranges)
    return len(seen), size, size - len(covered), faults


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = 0
    for path in sys.argv[1:]:
        reached, end, unreached, faults = scan(path)
        for f in faults:
            print("FAIL %s: %s" % (os.path.basename(path), f))
        failed += bool(faults)
        print("%s %s: %d instructions in %d bytes of code, %d bytes never reached (data, tables, code nothing calls)" %
              ("FAIL" if faults else "ok  ", os.path.basename(path), reached, end, unreached))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
