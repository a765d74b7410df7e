// LPTOUT text...: prints its arguments and a line end on LPT1 through the
// BIOS (INT 17h AH=00h), the way a DOS program prints. LPTOUT /H text...
// writes them to the standard printer handle (4) through DOS instead.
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

int write_handle4(int argc, char** argv) {
    char line[128];
    uint16_t n = 0;
    for (int i = 2; i < argc; ++i) {
        if (i > 2 && n < sizeof line) line[n++] = ' ';
        for (const char* p = argv[i]; *p != 0 && n < sizeof line; ++p) line[n++] = *p;
    }
    if (n > sizeof line - 2) n = sizeof line - 2;
    line[n++] = '\r';
    line[n++] = '\n';
    Regs r = regs_new();
    r.ax = 0x4000;
    r.bx = 4;
    r.cx = n;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(line));
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_printf("write error %u\n", static_cast<unsigned>(r.ax));
        return 1;
    }
    out_printf("wrote %u of %u\n", static_cast<unsigned>(r.ax), static_cast<unsigned>(n));
    return 0;
}

int program_main(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '/' && (argv[1][1] == 'H' || argv[1][1] == 'h') && argv[1][2] == 0)
        return write_handle4(argc, argv);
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
