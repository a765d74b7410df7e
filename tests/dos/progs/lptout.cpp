// LPTOUT text...: prints its arguments and a line end on LPT1 through the
// BIOS (INT 17h AH=00h), the way a DOS program prints.
#include "machine/machine.h"
#include "resident/startup.h"
#include "rt/format.h"

namespace {
uint8_t put(char c) {
    Regs r = regs_new();
    r.ax = make_word(0x00, static_cast<uint8_t>(c));
    r.dx = 0;
    intr(0x17, &r);
    return hi_byte(r.ax);
}
}  // namespace

int program_main(int argc, char** argv) {
    uint8_t status = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) status = put(' ');
        for (const char* p = argv[i]; *p != 0; ++p) status = put(*p);
    }
    put('\r');
    status = put('\n');
    out_printf("printer status %02X\n", static_cast<unsigned>(status));
    return 0;
}
