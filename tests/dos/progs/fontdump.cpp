// FONTDUMP FILE: writes the VGA 8x16 character font (256 glyphs of 16 bytes,
// from INT 10h AX=1130h BH=06h) to FILE.
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

namespace {
uint8_t glyphs[4096];
}

int program_main(int argc, char** argv) {
    if (argc < 2) {
        out_line("usage: FONTDUMP file");
        return 1;
    }
    Regs r = regs_new();
    r.ax = 0x1130;
    r.bx = 0x0600;
    intr(0x10, &r);
    // The BIOS returns the font's address in ES:BP, so the glyphs are copied by far reads into
    // near memory, and before r is reset, which would lose that address.
    for (uint16_t i = 0; i < sizeof glyphs; ++i) glyphs[i] = peekb(r.es, static_cast<uint16_t>(r.bp + i));
    r = regs_new();
    r.ax = 0x3C00;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(argv[1]));
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_line("FONTDUMP: cannot create the file");
        return 1;
    }
    uint16_t handle = r.ax;
    r = regs_new();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = sizeof glyphs;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(glyphs));
    intr(0x21, &r);
    // On a full disk DOS leaves carry clear and returns a short count, so both are tested, and
    // kept in ok because the close reuses r.
    bool ok = !(r.flags & FLAG_CARRY) && r.ax == sizeof glyphs;
    r = regs_new();
    r.ax = 0x3E00;
    r.bx = handle;
    intr(0x21, &r);
    return ok ? 0 : 1;
}
