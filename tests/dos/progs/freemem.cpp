// FREEMEM: prints the largest free block of conventional memory, in bytes
// (INT 21h AH=48h with BX=FFFFh fails and names it in BX).
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

int program_main(int, char**) {
    Regs r = regs_new();
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    intr(0x21, &r);
    out_printf("largest free block %lu\n", static_cast<unsigned long>(r.bx) * 16ul);
    return 0;
}
