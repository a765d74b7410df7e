"""An 8086 and the few DOS and BIOS services a .COM program's start-up asks
for, in Python: enough to run the 8086 build's start-up from its entry to
where it goes resident (cpu_check.py). Every instruction is decoded as the
8086 does (no 80186 or later opcode is known: one stops the run), FLAGS
bits 12 to 15 follow the model (8086: always set; 286: always clear), and
every interrupt goes through its vector: the vectors start out at
BIOS:n, where the services below answer (returning with the flags they
set, as RETF 2 does); a service not known stops the run."""

PSP = 0x1000
ENV = 0x0F00
DOS_DATA = 0x0070
BIOS = 0xF000
TOP = 0x9FFF

CF, PF, AF, ZF, SF, TF, IF, DF, OF = 0x1, 0x4, 0x10, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800


class Stop(Exception):
    pass


class Resident(Exception):
    pass


def parity(v):
    return PF if bin(v & 0xFF).count("1") % 2 == 0 else 0


class Pc:
    REG16 = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
    SEGS = ["es", "cs", "ss", "ds"]

    def __init__(self, image, model="8086", name="C:\\PROGRAM.COM"):
        self.m = bytearray(0x100000)
        self.model = model
        self.r = dict.fromkeys(self.REG16, 0)
        self.s = {"es": PSP, "cs": PSP, "ss": PSP, "ds": PSP}
        self.r["sp"] = 0xFFFE
        self.ip = 0x100
        self.flags = self.fix_flags(IF)
        base = PSP * 16
        self.m[base + 0x100:base + 0x100 + len(image)] = image
        self.m[base] = 0xCD
        self.m[base + 1] = 0x20
        self.wput(PSP, 2, TOP)
        self.wput(PSP, 0x2C, ENV)
        self.m[base + 0x80] = 0
        self.m[base + 0x81] = 0x0D
        for i in range(20):
            self.m[base + 0x18 + i] = i if i < 5 else 0xFF
        self.wput(PSP, 0x32, 20)
        self.wput(PSP, 0x34, 0x18)
        self.wput(PSP, 0x36, PSP)
        env = b"COMSPEC=C:\\COMMAND.COM\0\0\x01\0" + name.encode() + b"\0"
        self.m[ENV * 16:ENV * 16 + len(env)] = env
        bda = 0x400
        self.m[bda + 0x49] = 3
        self.m[bda + 0x4A] = 80
        self.m[bda + 0x84] = 24
        self.m[bda + 0x63] = 0xD4
        self.m[bda + 0x64] = 0x03
        self.m[0xFFFFE] = 0xFC  # an AT
        for n in range(256):
            self.wput(0, n * 4, n)
            self.wput(0, n * 4 + 2, BIOS)
        self.output = []
        self.calls = []
        self.paragraphs = None
        self.current_psp = PSP
        self.steps = 0

    # memory
    def fix_flags(self, v):
        v = (v & 0x0FD5) | 0x0002
        return v | 0xF000 if self.model == "8086" else v

    def b(self, seg, off):
        return self.m[(seg * 16 + (off & 0xFFFF)) & 0xFFFFF]

    def w(self, seg, off):
        return self.b(seg, off) | self.b(seg, off + 1) << 8

    def bput(self, seg, off, v):
        self.m[(seg * 16 + (off & 0xFFFF)) & 0xFFFFF] = v & 0xFF

    def wput(self, seg, off, v):
        self.bput(seg, off, v)
        self.bput(seg, off + 1, v >> 8)

    def fetch(self):
        v = self.b(self.s["cs"], self.ip)
        self.ip = (self.ip + 1) & 0xFFFF
        return v

    def fetchw(self):
        lo = self.fetch()
        return lo | self.fetch() << 8

    def push(self, v):
        self.r["sp"] = (self.r["sp"] - 2) & 0xFFFF
        self.wput(self.s["ss"], self.r["sp"], v)

    def pop(self):
        v = self.w(self.s["ss"], self.r["sp"])
        self.r["sp"] = (self.r["sp"] + 2) & 0xFFFF
        return v

    # registers
    def get8(self, i):
        v = self.r[self.REG16[i & 3]]
        return v >> 8 if i & 4 else v & 0xFF

    def set8(self, i, v):
        k = self.REG16[i & 3]
        self.r[k] = (self.r[k] & 0x00FF) | (v & 0xFF) << 8 if i & 4 else (self.r[k] & 0xFF00) | (v & 0xFF)

    def getr(self, i, wide):
        return self.r[self.REG16[i]] if wide else self.get8(i)

    def setr(self, i, wide, v):
        if wide:
            self.r[self.REG16[i]] = v & 0xFFFF
        else:
            self.set8(i, v)

    # ModRM
    def modrm(self):
        m = self.fetch()
        mod, reg, rm = m >> 6, (m >> 3) & 7, m & 7
        if mod == 3:
            return reg, ("reg", rm)
        r = self.r
        base = [r["bx"] + r["si"], r["bx"] + r["di"], r["bp"] + r["si"], r["bp"] + r["di"],
                r["si"], r["di"], r["bp"], r["bx"]][rm]
        seg = "ss" if rm in (2, 3, 6) else "ds"
        if mod == 0 and rm == 6:
            base = self.fetchw()
            seg = "ds"
        elif mod == 1:
            d = self.fetch()
            base += d - 0x100 if d & 0x80 else d
        elif mod == 2:
            base += self.fetchw()
        if self.override:
            seg = self.override
        return reg, ("mem", self.s[seg], base & 0xFFFF)

    def load(self, ea, wide):
        if ea[0] == "reg":
            return self.getr(ea[1], wide)
        return self.w(ea[1], ea[2]) if wide else self.b(ea[1], ea[2])

    def store(self, ea, wide, v):
        if ea[0] == "reg":
            self.setr(ea[1], wide, v)
        elif wide:
            self.wput(ea[1], ea[2], v)
        else:
            self.bput(ea[1], ea[2], v)

    # flags
    def setf(self, mask, on):
        self.flags = (self.flags | mask) if on else (self.flags & ~mask)

    def szp(self, v, wide):
        top = 0x8000 if wide else 0x80
        v &= 0xFFFF if wide else 0xFF
        self.setf(ZF, v == 0)
        self.setf(SF, v & top)
        self.flags = (self.flags & ~PF) | parity(v)

    def alu(self, op, a, b, wide):
        mask = 0xFFFF if wide else 0xFF
        top = 0x8000 if wide else 0x80
        carry = self.flags & CF
        if op in (0, 2):  # add, adc
            c = carry if op == 2 else 0
            res = a + b + c
            self.setf(CF, res > mask)
            self.setf(OF, (~(a ^ b) & (a ^ res)) & top)
            self.setf(AF, (a ^ b ^ res) & 0x10)
        elif op in (3, 5, 7):  # sbb, sub, cmp
            c = carry if op == 3 else 0
            res = a - b - c
            self.setf(CF, res < 0)
            self.setf(OF, ((a ^ b) & (a ^ res)) & top)
            self.setf(AF, (a ^ b ^ res) & 0x10)
        else:
            res = {1: a | b, 4: a & b, 6: a ^ b}[op]
            self.setf(CF, False)
            self.setf(OF, False)
        res &= mask
        self.szp(res, wide)
        return res

    def cond(self, c):
        f = self.flags
        t = [f & OF, f & CF, f & ZF, f & (CF | ZF), f & SF, f & PF,
             bool(f & SF) != bool(f & OF), (f & ZF) or bool(f & SF) != bool(f & OF)][c >> 1]
        return bool(t) != bool(c & 1)

    def shift(self, op, v, n, wide):
        bits = 16 if wide else 8
        mask = (1 << bits) - 1
        top = 1 << (bits - 1)
        for _ in range(n & 0xFF):
            if op == 0:  # rol
                c = v & top
                v = ((v << 1) | (1 if c else 0)) & mask
                self.setf(CF, c)
            elif op == 1:  # ror
                c = v & 1
                v = (v >> 1) | (top if c else 0)
                self.setf(CF, c)
            elif op == 2:  # rcl
                c = v & top
                v = ((v << 1) | (1 if self.flags & CF else 0)) & mask
                self.setf(CF, c)
            elif op == 3:  # rcr
                c = v & 1
                v = (v >> 1) | (top if self.flags & CF else 0)
                self.setf(CF, c)
            elif op in (4, 6):  # shl
                self.setf(CF, v & top)
                v = (v << 1) & mask
            elif op == 5:  # shr
                self.setf(CF, v & 1)
                v >>= 1
            elif op == 7:  # sar
                self.setf(CF, v & 1)
                v = (v >> 1) | (v & top)
        if n and op >= 4:
            self.szp(v, wide)
        if n == 1:
            self.setf(OF, bool(v & top) != bool(self.flags & CF) if op in (0, 2, 4, 6) else
                      (bool(v & top) != bool(v & (top >> 1)) if op in (1, 3) else (op == 5 and False)))
        return v

    # interrupts
    def interrupt(self, n):
        self.push(self.flags)
        self.push(self.s["cs"])
        self.push(self.ip)
        self.setf(IF | TF, False)
        self.s["cs"], self.ip = self.w(0, n * 4 + 2), self.w(0, n * 4)

    def service(self, n):
        r = self.r
        ah, al = r["ax"] >> 8, r["ax"] & 0xFF
        self.calls.append((n, r["ax"]))
        ok = lambda: self.setf(CF, False)  # noqa: E731
        if n == 0x21:
            if ah == 0x25:
                self.wput(0, al * 4, r["dx"])
                self.wput(0, al * 4 + 2, self.s["ds"])
            elif ah == 0x35:
                r["bx"], self.s["es"] = self.w(0, al * 4), self.w(0, al * 4 + 2)
            elif ah == 0x30:
                r["ax"], r["bx"], r["cx"] = 0x0005, 0, 0
            elif ah == 0x34:
                self.s["es"], r["bx"] = DOS_DATA, 0x0101
            elif ah == 0x52:
                # The list of lists; the word before it, the first memory
                # control block: the program's own.
                self.s["es"], r["bx"] = DOS_DATA, 0x0200
                self.wput(DOS_DATA, 0x01FE, PSP - 1)
            elif r["ax"] == 0x5D06:
                self.s["ds"], r["si"], r["cx"], r["dx"] = DOS_DATA, 0x0100, 0x80, 0x20
                ok()
            elif ah in (0x4A, 0x49):
                if ah == 0x4A and self.s["es"] == PSP and r["bx"] > TOP - PSP:
                    r["ax"], r["bx"] = 8, TOP - PSP
                    self.setf(CF, True)
                else:
                    ok()
            elif ah == 0x3D:
                name = self.string(self.s["ds"], r["dx"])
                if name.upper() == "CON":
                    r["ax"] = 5
                    ok()
                else:
                    r["ax"] = 2
                    self.setf(CF, True)
            elif ah == 0x40:
                self.output.append(bytes(self.b(self.s["ds"], r["dx"] + i) for i in range(r["cx"])))
                r["ax"] = r["cx"]
                ok()
            elif ah == 0x09:
                end = r["dx"]
                while self.b(self.s["ds"], end) != 0x24:
                    end += 1
                self.output.append(bytes(self.b(self.s["ds"], i) for i in range(r["dx"], end)))
            elif ah == 0x3E:
                ok()
            elif r["ax"] == 0x4400:
                r["dx"] = 0x80D3
                ok()
            elif ah == 0x51 or ah == 0x62:
                r["bx"] = self.current_psp
            elif ah == 0x50:
                self.current_psp = r["bx"]
            elif ah == 0x33:
                r["dx"] &= 0xFF00
            elif ah == 0x31:
                self.paragraphs = r["dx"]
                raise Resident()
            elif ah == 0x4C:
                raise Stop("the program ended (INT 21h AH=4Ch, code %d)" % al)
            elif 0xB8 <= ah <= 0xF3:
                # The network shell's calls with no shell loaded: DOS's
                # answer to a function it lacks, AL=00h.
                r["ax"] &= 0xFF00
            else:
                raise Stop("INT 21h AX=%04Xh" % r["ax"])
        elif n == 0x10:
            if ah == 0x0F:
                r["ax"], r["bx"] = 0x5003, 0
            elif ah == 0x03:
                r["cx"], r["dx"] = 0x0607, 0
            elif ah in (0x01, 0x02, 0x05, 0x06, 0x07, 0x09, 0x0E, 0x0B):
                pass
            elif ah == 0x08:
                r["ax"] = 0x0720
            elif ah == 0x12:
                pass
            elif r["ax"] == 0x1A00:
                r["ax"], r["bx"] = 0x001A, 0x0008
            else:
                raise Stop("INT 10h AX=%04Xh" % r["ax"])
        elif n == 0x15:
            r["ax"] = (r["ax"] & 0x00FF) | 0x8600
            self.setf(CF, True)
        elif n in (0x2F, 0x28):
            pass
        else:
            raise Stop("INT %02Xh AX=%04Xh" % (n, r["ax"]))

    def string(self, seg, off):
        out = []
        while self.b(seg, off + len(out)) and len(out) < 128:
            out.append(chr(self.b(seg, off + len(out))))
        return "".join(out)

    # one instruction
    def step(self):
        self.steps += 1
        if self.s["cs"] == BIOS:
            self.service(self.ip)
            self.ip = self.pop()
            self.s["cs"] = self.pop()
            self.flags = (self.flags & ~IF) | (self.pop() & IF)
            return
        self.override = None
        rep = None
        start = self.ip
        while True:
            op = self.fetch()
            if op in (0x26, 0x2E, 0x36, 0x3E):
                self.override = self.SEGS[(op >> 3) & 3]
            elif op in (0xF2, 0xF3):
                rep = op
            elif op == 0xF0:
                pass
            else:
                break
        r, s = self.r, self.s
        if op < 0x40 and (op & 7) < 6:
            kind, wide = op & 7, op & 1
            alu = op >> 3
            if kind < 4:
                reg, ea = self.modrm()
                a, b = self.load(ea, wide), self.getr(reg, wide)
                if kind & 2:
                    res = self.alu(alu, b, a, wide)
                    if alu != 7:
                        self.setr(reg, wide, res)
                else:
                    res = self.alu(alu, a, b, wide)
                    if alu != 7:
                        self.store(ea, wide, res)
            else:
                b = self.fetchw() if wide else self.fetch()
                res = self.alu(alu, self.getr(0, wide), b, wide)
                if alu != 7:
                    self.setr(0, wide, res)
        elif op < 0x20 and (op & 7) == 6:
            self.push(s[self.SEGS[op >> 3]])
        elif op < 0x20 and (op & 7) == 7:
            if op == 0x0F:
                raise Stop("opcode 0Fh")
            s[self.SEGS[op >> 3]] = self.pop()
        elif op in (0x27, 0x2F, 0x37, 0x3F):
            raise Stop("BCD adjust %02Xh" % op)
        elif 0x40 <= op < 0x50:
            i = op & 7
            v = r[self.REG16[i]]
            c = self.flags & CF
            v = self.alu(0 if op < 0x48 else 5, v, 1, True)
            self.setf(CF, c)
            r[self.REG16[i]] = v
        elif 0x50 <= op < 0x58:
            v = r[self.REG16[op & 7]]
            self.push((v - 2) & 0xFFFF if op == 0x54 else v)
        elif 0x58 <= op < 0x60:
            r[self.REG16[op & 7]] = self.pop()
        elif 0x70 <= op < 0x80:
            d = self.fetch()
            if self.cond(op & 15):
                self.ip = (self.ip + (d - 0x100 if d & 0x80 else d)) & 0xFFFF
        elif op in (0x80, 0x81, 0x83):
            wide = op & 1
            reg, ea = self.modrm()
            if op == 0x81:
                b = self.fetchw()
            else:
                b = self.fetch()
                if op == 0x83 and b & 0x80:
                    b |= 0xFF00
            res = self.alu(reg, self.load(ea, wide), b, wide)
            if reg != 7:
                self.store(ea, wide, res)
        elif op in (0x84, 0x85):
            wide = op & 1
            reg, ea = self.modrm()
            self.alu(4, self.load(ea, wide), self.getr(reg, wide), wide)
        elif op in (0x86, 0x87):
            wide = op & 1
            reg, ea = self.modrm()
            a = self.load(ea, wide)
            self.store(ea, wide, self.getr(reg, wide))
            self.setr(reg, wide, a)
        elif 0x88 <= op <= 0x8B:
            wide = op & 1
            reg, ea = self.modrm()
            if op & 2:
                self.setr(reg, wide, self.load(ea, wide))
            else:
                self.store(ea, wide, self.getr(reg, wide))
        elif op == 0x8C:
            reg, ea = self.modrm()
            self.store(ea, True, s[self.SEGS[reg & 3]])
        elif op == 0x8D:
            reg, ea = self.modrm()
            if ea[0] != "mem":
                raise Stop("LEA of a register")
            r[self.REG16[reg]] = ea[2]
        elif op == 0x8E:
            reg, ea = self.modrm()
            s[self.SEGS[reg & 3]] = self.load(ea, True)
        elif op == 0x8F:
            reg, ea = self.modrm()
            self.store(ea, True, self.pop())
        elif op == 0x90:
            pass
        elif 0x91 <= op <= 0x97:
            k = self.REG16[op & 7]
            r["ax"], r[k] = r[k], r["ax"]
        elif op == 0x98:
            r["ax"] = (r["ax"] & 0xFF) | (0xFF00 if r["ax"] & 0x80 else 0)
        elif op == 0x99:
            r["dx"] = 0xFFFF if r["ax"] & 0x8000 else 0
        elif op == 0x9C:
            self.push(self.flags)
        elif op == 0x9D:
            self.flags = self.fix_flags(self.pop())
        elif op == 0x9E:
            self.flags = (self.flags & 0xFF00) | (r["ax"] >> 8 & 0xD5) | 2
        elif op == 0x9F:
            self.set8(4, self.flags & 0xFF)
        elif 0xA0 <= op <= 0xA3:
            wide = op & 1
            off = self.fetchw()
            seg = s[self.override or "ds"]
            if op < 0xA2:
                self.setr(0, wide, self.w(seg, off) if wide else self.b(seg, off))
            elif wide:
                self.wput(seg, off, r["ax"])
            else:
                self.bput(seg, off, r["ax"])
        elif 0xA4 <= op <= 0xAF and op not in (0xA8, 0xA9):
            self.strop(op, rep)
        elif op in (0xA8, 0xA9):
            wide = op & 1
            b = self.fetchw() if wide else self.fetch()
            self.alu(4, self.getr(0, wide), b, wide)
        elif 0xB0 <= op < 0xB8:
            self.set8(op & 7, self.fetch())
        elif 0xB8 <= op < 0xC0:
            r[self.REG16[op & 7]] = self.fetchw()
        elif op in (0xC2, 0xC3):
            n = self.fetchw() if op == 0xC2 else 0
            self.ip = self.pop()
            r["sp"] = (r["sp"] + n) & 0xFFFF
        elif op in (0xC4, 0xC5):
            reg, ea = self.modrm()
            r[self.REG16[reg]] = self.w(ea[1], ea[2])
            s["es" if op == 0xC4 else "ds"] = self.w(ea[1], ea[2] + 2)
        elif op in (0xC6, 0xC7):
            wide = op & 1
            reg, ea = self.modrm()
            self.store(ea, wide, self.fetchw() if wide else self.fetch())
        elif op in (0xCA, 0xCB):
            n = self.fetchw() if op == 0xCA else 0
            self.ip = self.pop()
            s["cs"] = self.pop()
            r["sp"] = (r["sp"] + n) & 0xFFFF
        elif op == 0xCD:
            self.interrupt(self.fetch())
        elif op == 0xCF:
            self.ip = self.pop()
            s["cs"] = self.pop()
            self.flags = self.fix_flags(self.pop())
        elif 0xD0 <= op <= 0xD3:
            wide = op & 1
            reg, ea = self.modrm()
            n = 1 if op < 0xD2 else r["cx"] & 0xFF
            if reg == 6:
                raise Stop("undefined shift")
            self.store(ea, wide, self.shift(reg, self.load(ea, wide), n, wide))
        elif op == 0xD7:
            seg = s[self.override or "ds"]
            self.set8(0, self.b(seg, r["bx"] + (r["ax"] & 0xFF)))
        elif 0xE0 <= op <= 0xE3:
            d = self.fetch()
            d = d - 0x100 if d & 0x80 else d
            if op == 0xE3:
                go = r["cx"] == 0
            else:
                r["cx"] = (r["cx"] - 1) & 0xFFFF
                go = r["cx"] != 0 and (op == 0xE2 or bool(self.flags & ZF) == (op == 0xE1))
            if go:
                self.ip = (self.ip + d) & 0xFFFF
        elif op in (0xE4, 0xE5):
            self.fetch()
            self.setr(0, op & 1, 0xFF if op == 0xE4 else 0xFFFF)
        elif op in (0xE6, 0xE7):
            self.fetch()
        elif op == 0xE8:
            d = self.fetchw()
            self.push(self.ip)
            self.ip = (self.ip + d) & 0xFFFF
        elif op == 0xE9:
            d = self.fetchw()
            self.ip = (self.ip + d) & 0xFFFF
        elif op == 0xEA:
            off = self.fetchw()
            s["cs"], self.ip = self.fetchw(), off
        elif op == 0xEB:
            d = self.fetch()
            self.ip = (self.ip + (d - 0x100 if d & 0x80 else d)) & 0xFFFF
        elif op in (0xEC, 0xED):
            self.setr(0, op & 1, 0xFF if op == 0xEC else 0xFFFF)
        elif op in (0xEE, 0xEF):
            pass
        elif op == 0xF4:
            raise Stop("HLT")
        elif op == 0xF5:
            self.flags ^= CF
        elif op in (0xF6, 0xF7):
            self.group3(op & 1)
        elif 0xF8 <= op <= 0xFD:
            self.setf([CF, CF, IF, IF, DF, DF][op - 0xF8], op & 1)
        elif op == 0xFE:
            reg, ea = self.modrm()
            if reg > 1:
                raise Stop("undefined FEh form")
            c = self.flags & CF
            self.store(ea, False, self.alu(0 if reg == 0 else 5, self.load(ea, False), 1, False))
            self.setf(CF, c)
        elif op == 0xFF:
            reg, ea = self.modrm()
            if reg in (0, 1):
                c = self.flags & CF
                self.store(ea, True, self.alu(0 if reg == 0 else 5, self.load(ea, True), 1, True))
                self.setf(CF, c)
            elif reg == 2:
                t = self.load(ea, True)
                self.push(self.ip)
                self.ip = t
            elif reg == 3:
                off, seg = self.w(ea[1], ea[2]), self.w(ea[1], ea[2] + 2)
                self.push(s["cs"])
                self.push(self.ip)
                s["cs"], self.ip = seg, off
            elif reg == 4:
                self.ip = self.load(ea, True)
            elif reg == 5:
                self.ip, s["cs"] = self.w(ea[1], ea[2]), self.w(ea[1], ea[2] + 2)
            elif reg == 6:
                self.push(self.load(ea, True))
            else:
                raise Stop("undefined FFh form")
        else:
            raise Stop("opcode %02Xh at %04Xh" % (op, start))

    def group3(self, wide):
        r = self.r
        reg, ea = self.modrm()
        v = self.load(ea, wide)
        mask = 0xFFFF if wide else 0xFF
        if reg == 0:
            self.alu(4, v, self.fetchw() if wide else self.fetch(), wide)
        elif reg == 1:
            raise Stop("undefined F6h/F7h form")
        elif reg == 2:
            self.store(ea, wide, ~v & mask)
        elif reg == 3:
            self.store(ea, wide, self.alu(5, 0, v, wide))
            self.setf(CF, v != 0)
        elif reg in (4, 5):
            signed = reg == 5
            if wide:
                a, b = r["ax"], v
                if signed:
                    a, b = (a - 0x10000 if a & 0x8000 else a), (b - 0x10000 if b & 0x8000 else b)
                p = (a * b) & 0xFFFFFFFF
                r["ax"], r["dx"] = p & 0xFFFF, p >> 16
                high = r["dx"] != (0xFFFF if signed and r["ax"] & 0x8000 else 0) if signed else r["dx"] != 0
            else:
                a, b = r["ax"] & 0xFF, v
                if signed:
                    a, b = (a - 0x100 if a & 0x80 else a), (b - 0x100 if b & 0x80 else b)
                p = (a * b) & 0xFFFF
                r["ax"] = p
                high = (p >> 8) != (0xFF if signed and p & 0x80 else 0) if signed else (p >> 8) != 0
            self.setf(CF | OF, high)
        else:
            signed = reg == 7
            if v == 0:
                raise Stop("divide by zero")
            if wide:
                a = r["dx"] << 16 | r["ax"]
                if signed:
                    a = a - 0x100000000 if a & 0x80000000 else a
                    v = v - 0x10000 if v & 0x8000 else v
                q = int(a / v) if signed else a // v
                rem = a - q * v
                if not (-0x8000 <= q <= 0x7FFF if signed else q <= 0xFFFF):
                    raise Stop("divide overflow")
                r["ax"], r["dx"] = q & 0xFFFF, rem & 0xFFFF
            else:
                a = r["ax"]
                if signed:
                    a = a - 0x10000 if a & 0x8000 else a
                    v = v - 0x100 if v & 0x80 else v
                q = int(a / v) if signed else a // v
                rem = a - q * v
                if not (-0x80 <= q <= 0x7F if signed else q <= 0xFF):
                    raise Stop("divide overflow")
                r["ax"] = (rem & 0xFF) << 8 | (q & 0xFF)

    def strop(self, op, rep):
        r, s = self.r, self.s
        wide = op & 1
        n = 2 if wide else 1
        step = -n if self.flags & DF else n
        src = s[self.override or "ds"]
        while True:
            if rep and r["cx"] == 0:
                return
            kind = op & 0xFE
            if kind == 0xA4:  # movs
                v = self.w(src, r["si"]) if wide else self.b(src, r["si"])
                (self.wput if wide else self.bput)(s["es"], r["di"], v)
                r["si"] = (r["si"] + step) & 0xFFFF
                r["di"] = (r["di"] + step) & 0xFFFF
            elif kind == 0xA6:  # cmps
                a = self.w(src, r["si"]) if wide else self.b(src, r["si"])
                b = self.w(s["es"], r["di"]) if wide else self.b(s["es"], r["di"])
                self.alu(7, a, b, wide)
                r["si"] = (r["si"] + step) & 0xFFFF
                r["di"] = (r["di"] + step) & 0xFFFF
            elif kind == 0xAA:  # stos
                (self.wput if wide else self.bput)(s["es"], r["di"], r["ax"])
                r["di"] = (r["di"] + step) & 0xFFFF
            elif kind == 0xAC:  # lods
                self.setr(0, wide, self.w(src, r["si"]) if wide else self.b(src, r["si"]))
                r["si"] = (r["si"] + step) & 0xFFFF
            elif kind == 0xAE:  # scas
                b = self.w(s["es"], r["di"]) if wide else self.b(s["es"], r["di"])
                self.alu(7, self.getr(0, wide), b, wide)
                r["di"] = (r["di"] + step) & 0xFFFF
            if not rep:
                return
            r["cx"] = (r["cx"] - 1) & 0xFFFF
            if kind in (0xA6, 0xAE) and bool(self.flags & ZF) != (rep == 0xF3):
                return

    def run(self, limit=5000000):
        """Runs until the program goes resident (the paragraphs it keeps)."""
        try:
            while self.steps < limit:
                self.step()
        except Resident:
            return self.paragraphs
        raise Stop("not resident after %d instructions" % limit)
