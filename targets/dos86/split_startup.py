#!/usr/bin/env python3
"""Moves what an 8086 program needs only until it goes resident.

Usage: split_startup.py OUT_DIR LIST FIXED_OBJ... -- OBJ...

Reads the program's OMF objects (Open Watcom's, compiled with -zm: one
segment a function, one for each kind of data of a file) and writes each
OBJ to OUT_DIR, its start-up-only segments renamed into STARTUP_TEXT (code),
STARTUP_DATA (initialised data) or STARTUP_BSS, of class STARTUP, which crt0.asm
places behind the zero-initialised data, where the heap overlays them once
the program is resident (as com_split.sh does for the 386 build). A
segment is start-up only when the resident part cannot reach it: the
resident part is every segment of the FIXED objects (the assembly:
entries, vector and handler tables, the interrupt call) but those already
of class STARTUP, the compiler's COMDAT records (template code, never
moved), and whatever their fixups reach, through external names to the
public ones of every object. The compiler's table of static initialisers
(XI) is reached by no fixup: the initialisers, which run before
program_main, are start-up code. LIST gets the moved segments, by object.
"""
import os
import sys


def records(d):
    i = 0
    while i < len(d):
        t = d[i]
        n = d[i + 1] | d[i + 2] << 8
        yield t, d[i + 3:i + 3 + n - 1]
        i += 3 + n


def build(t, body):
    n = len(body) + 1
    r = bytes([t, n & 0xFF, n >> 8]) + body
    return r + bytes([(-sum(r)) & 0xFF])


def index(b, j):
    if b[j] & 0x80:
        return ((b[j] & 0x7F) << 8) | b[j + 1], j + 2
    return b[j], j + 1


def enc_index(v):
    return bytes([v]) if v < 0x80 else bytes([0x80 | v >> 8, v & 0xFF])


def name_list(b, j=0, skip_type=True):
    out = []
    while j < len(b):
        n = b[j]
        out.append(b[j + 1:j + 1 + n].decode("latin-1"))
        j += 1 + n
        if skip_type:
            _, j = index(b, j)
    return out


COMDAT = 0  # the edges of a module's COMDAT records


def comdat_name_at(t, b):
    """Where a COMDAT record's public name index starts."""
    j = 3 + (2 if t == 0xC2 else 4)
    _, j = index(b, j)  # type index
    if b[1] & 0x0F == 0:
        _, j = index(b, j)
        seg, j = index(b, j)
        if seg == 0:
            j += 2
    return j


class Module:
    def __init__(self, path):
        self.path = path
        self.data = open(path, "rb").read()
        self.recs = list(records(self.data))
        self.lnames = [None]
        self.segs = [None]        # (name, class, size)
        self.externs = [None]     # (name, local)
        self.publics = {}         # name -> segment
        self.locals = {}
        self.edges = {}           # segment -> set of (kind, value)
        self.seg_names = {}       # segment -> the first public name in it
        current = None
        frame_threads = [None] * 4
        target_threads = [None] * 4
        for t, b in self.recs:
            if t == 0x96:
                self.lnames += name_list(b, skip_type=False)
            elif t in (0x98, 0x99):
                a = b[0]
                j = 1 + (3 if a >> 5 == 0 else 0)
                size = b[j] | b[j + 1] << 8
                j += 2 if t == 0x98 else 4
                nm, j = index(b, j)
                cl, j = index(b, j)
                self.segs.append((self.lnames[nm], self.lnames[cl], size))
            elif t in (0x8C, 0xB4):
                self.externs += [(n, t == 0xB4) for n in name_list(b)]
            elif t == 0xB0:  # COMDEF: name, type index, data type, length
                j = 0
                while j < len(b):
                    n = b[j]
                    self.externs.append((b[j + 1:j + 1 + n].decode("latin-1"), False))
                    j += 1 + n
                    _, j = index(b, j)
                    kind = b[j]
                    j += 1
                    for _ in range(2 if kind == 0x61 else 1):
                        first = b[j]
                        j += 1 + ({0x81: 2, 0x84: 3, 0x88: 4}.get(first, 0))
            elif t in (0x90, 0x91, 0xB6, 0xB7):
                _, j = index(b, 0)
                seg, j = index(b, j)
                if seg == 0:
                    j += 2
                width = 2 if t in (0x90, 0xB6) else 4
                while j < len(b):
                    n = b[j]
                    name = b[j + 1:j + 1 + n].decode("latin-1")
                    j += 1 + n + width
                    _, j = index(b, j)
                    (self.locals if t >= 0xB6 else self.publics)[name] = seg
                    self.seg_names.setdefault(seg, name)
            elif t in (0xA0, 0xA1, 0xA2, 0xA3):
                current, _ = index(b, 0)
            elif t in (0xC2, 0xC3):
                # A COMDAT (a template's code): never moved, so resident
                # with all it reaches.
                current = COMDAT
            elif t in (0x9C, 0x9D):
                j = 0
                while j < len(b):
                    first = b[j]
                    if not first & 0x80:  # THREAD
                        method = (first >> 2) & 7
                        thread = first & 3
                        j += 1
                        datum = None
                        if first & 0x40:
                            if method < 3:
                                datum, j = index(b, j)
                            frame_threads[thread] = (method, datum)
                        else:
                            datum, j = index(b, j)
                            target_threads[thread] = (method & 3, datum)
                        continue
                    j += 2
                    fixdat = b[j]
                    j += 1
                    if fixdat & 0x80:
                        pass
                    else:
                        fm = (fixdat >> 4) & 7
                        if fm < 3:
                            _, j = index(b, j)
                    if fixdat & 0x08:
                        tm, datum = target_threads[fixdat & 3]
                    else:
                        tm = fixdat & 3
                        datum, j = index(b, j)
                    if not fixdat & 0x04:
                        j += 2 if t == 0x9C else 4
                    if current is None:
                        continue
                    edges = self.edges.setdefault(current, set())
                    if tm == 0:
                        edges.add(("seg", datum))
                    elif tm == 2:
                        edges.add(("ext", datum))

    def is_code(self, seg):
        return self.segs[seg][1] == "CODE"


def main():
    args = sys.argv[1:]
    out_dir, list_path = args[0], args[1]
    split = args.index("--")
    fixed = [Module(p) for p in args[2:split]]
    movable = [Module(p) for p in args[split + 1:]]
    modules = fixed + movable
    publics = {}
    for m in modules:
        for name, seg in m.publics.items():
            publics.setdefault(name, (m, seg))
    resident = set()
    todo = []
    for m in modules:
        todo.append((m, COMDAT))
        for seg in range(1, len(m.segs)):
            if m.segs[seg][1] == "STARTUP":
                continue
            if m in fixed:
                todo.append((m, seg))
    while todo:
        m, seg = todo.pop()
        if (m.path, seg) in resident or (seg != COMDAT and m.segs[seg][1] == "STARTUP"):
            continue
        resident.add((m.path, seg))
        for kind, value in m.edges.get(seg, ()):
            if kind == "seg":
                todo.append((m, value))
                continue
            name, local = m.externs[value]
            if local and name in m.locals:
                todo.append((m, m.locals[name]))
            elif name in publics:
                todo.append(publics[name])
    moved = []
    os.makedirs(out_dir, exist_ok=True)
    for m in movable:
        # Code and data of the program's own segments (not the compiler's
        # initialiser table, which crt0.asm's labels bound).
        segs = set(s for s in range(1, len(m.segs))
                   if m.segs[s][1] in ("CODE", "DATA", "BSS") and m.segs[s][0] in ("_TEXT", "CONST", "CONST2", "_DATA", "_BSS")
                   and m.segs[s][2] and (m.path, s) not in resident)
        # The two names go right after the first LNAMES record; the names
        # of later LNAMES records move up by two, and the references to
        # them in SEGDEF and GRPDEF records with them.
        first_lnames = min(k for k, (t, _) in enumerate(m.recs) if t == 0x96)
        early = len(name_list(m.recs[first_lnames][1], skip_type=False))
        startup_text, startup_bss, startup_data, startup_class = early + 1, early + 2, early + 3, early + 4

        def renumber(v):
            return v + 4 if v > early else v

        out = []
        seg = 0
        for k, (t, b) in enumerate(m.recs):
            if t in (0x98, 0x99):
                seg += 1
                j = 1 + (3 if b[0] >> 5 == 0 else 0) + (2 if t == 0x98 else 4)
                nm, j2 = index(b, j)
                cl, j3 = index(b, j2)
                ov, j4 = index(b, j3)
                if seg in segs:
                    nm = {"BSS": startup_bss, "DATA": startup_data}.get(m.segs[seg][1], startup_text)
                    cl = startup_class
                    moved.append("%s %s %s %d" % (os.path.basename(m.path), m.segs[seg][0],
                                                  m.seg_names.get(seg, "") if m.is_code(seg) else "", m.segs[seg][2]))
                else:
                    nm, cl = renumber(nm), renumber(cl)
                b = b[:j] + enc_index(nm) + enc_index(cl) + enc_index(renumber(ov)) + b[j4:]
            elif t == 0x9A:
                g, j = index(b, 0)
                b = enc_index(renumber(g)) + b[j:]
            elif t in (0xC2, 0xC3):
                j = comdat_name_at(t, b)
                v, j2 = index(b, j)
                b = b[:j] + enc_index(renumber(v)) + b[j2:]
            out.append(build(t, b))
            if k == first_lnames:
                out.append(build(0x96, bytes([12]) + b"STARTUP_TEXT" + bytes([11]) + b"STARTUP_BSS" + bytes([12]) +
                                 b"STARTUP_DATA" + bytes([7]) + b"STARTUP"))
        with open(os.path.join(out_dir, os.path.basename(m.path)), "wb") as f:
            f.write(b"".join(out))
    with open(list_path, "w") as f:
        f.write("".join(line + "\n" for line in moved))
    return 0


if __name__ == "__main__":
    sys.exit(main())
