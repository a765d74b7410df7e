// MEMMAP: the DOS memory blocks (the chain of memory control blocks from
// INT 21h AH=52h, with the upper memory blocks linked in for the walk) and
// the vectors named on the command line (hexadecimal), one line each:
//   block SSSS size PPPP owner OOOO NAME
//   vector NN SSSS:OOOO
//   divide SSSS:OOOO          (vector 00h before this program took it)
//   this SSSS top TTTT        (this program's PSP and PSP:0002)
#include "machine/machine.h"
#include "resident/startup.h"
#include "rt/format.h"
#include "rt/startup.h"

namespace {

uint16_t hex(const char* s) {
    uint16_t v = 0;
    for (; *s; ++s) {
        char c = *s;
        uint16_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return v;
}

Regs dos(uint16_t ax, uint16_t bx = 0) {
    Regs r = regs_new();
    r.ax = ax;
    r.bx = bx;
    intr(0x21, &r);
    return r;
}

}  // namespace

int program_main(int argc, char** argv) {
    Regs link = dos(0x5802);
    bool linked = !(link.flags & FLAG_CARRY) && (link.ax & 0xFF) == 1;
    if (!linked) dos(0x5803, 1);
    Regs r = dos(0x5200);
    uint16_t mcb = peekw(r.es, static_cast<uint16_t>(r.bx - 2));
    for (uint16_t n = 0; n < 200; ++n) {
        uint8_t kind = peekb(mcb, 0);
        if (kind != 'M' && kind != 'Z') {
            out_printf("bad block %04x\n", mcb);
            break;
        }
        uint16_t owner = peekw(mcb, 1);
        uint16_t size = peekw(mcb, 3);
        char name[9];
        for (uint16_t i = 0; i < 8; ++i) {
            uint8_t c = peekb(mcb, static_cast<uint16_t>(8 + i));
            name[i] = c >= ' ' && c < 127 ? static_cast<char>(c) : '.';
        }
        name[8] = '\0';
        out_printf("block %04x size %04x owner %04x %s\n", mcb + 1, size, owner, owner ? name : "");
        if (kind == 'Z') break;
        mcb = static_cast<uint16_t>(mcb + size + 1);
    }
    if (!linked) dos(0x5803, 0);
    for (int i = 1; i < argc; ++i) {
        uint16_t v = hex(argv[i]);
        out_printf("vector %02x %04x:%04x\n", v, peekw(0, static_cast<uint16_t>(v * 4 + 2)), peekw(0, static_cast<uint16_t>(v * 4)));
    }
    out_printf("divide %04x:%04x\n", rt_saved_divide.seg, rt_saved_divide.off);
    out_printf("this %04x top %04x\n", psp_segment, peekw(psp_segment, 2));
    return 0;
}
