// LPTOUT [way] text...: prints its arguments and a line end on the printer
// the way DOS programs do, one way a run:
//   LPTOUT text...           the BIOS, INT 17h AH=00h on LPT1
//   LPTOUT /H text...        the standard printer handle (4), AH=40h
//   LPTOUT /F text...        DOS function 05h, a character a call
//   LPTOUT /O:name text...   a handle opened on name (AH=3Dh, write access)
//   LPTOUT /X:name text...   a handle opened on name (AH=6Ch)
//   LPTOUT /C:name text...   a handle created on name (AH=3Ch)
// It prints what the printer or DOS answered.
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

namespace {

char line[128];

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t gather(int first, int argc, char** argv) {
    uint16_t n = 0;
    for (int i = first; i < argc; ++i) {
        if (i > first && n < sizeof line) line[n++] = ' ';
        for (const char* p = argv[i]; *p != 0 && n < sizeof line; ++p) line[n++] = *p;
    }
    if (n > sizeof line - 2) n = sizeof line - 2;
    line[n++] = '\r';
    line[n++] = '\n';
    return n;
}

uint8_t bios_put(char c) {
    Regs r = regs_new();
    r.ax = make_word(0x00, static_cast<uint8_t>(c));
    r.dx = 0;
    intr(0x17, &r);
    return hi_byte(r.ax);
}

int through_bios(uint16_t n) {
    uint8_t status = 0;
    for (uint16_t i = 0; i < n; ++i) status = bios_put(line[i]);
    out_printf("printer status %02X\n", static_cast<unsigned>(status));
    return 0;
}

int through_function_05(uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        Regs r = regs_new();
        r.ax = 0x0500;
        r.dx = static_cast<uint8_t>(line[i]);
        intr(0x21, &r);
    }
    out_printf("sent %u\n", static_cast<unsigned>(n));
    return 0;
}

int write_handle(uint16_t handle, uint16_t n) {
    Regs r = regs_new();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    r.dx = near_offset(line);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_printf("write error %u\n", static_cast<unsigned>(r.ax));
        return 1;
    }
    out_printf("wrote %u of %u\n", static_cast<unsigned>(r.ax), static_cast<unsigned>(n));
    return 0;
}

int through_named_handle(char way, const char* name, uint16_t n) {
    Regs r = regs_new();
    if (way == 'O') {
        r.ax = 0x3D01;
        r.dx = near_offset(name);
    } else if (way == 'X') {
        r.ax = 0x6C00;
        r.bx = 0x0001;  // write only
        r.dx = 0x0011;  // open if it exists, else create
        r.si = near_offset(name);
    } else {
        r.ax = 0x3C00;
        r.cx = 0;
        r.dx = near_offset(name);
    }
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_printf("open error %u\n", static_cast<unsigned>(r.ax));
        return 1;
    }
    uint16_t handle = r.ax;
    int result = write_handle(handle, n);
    r = regs_new();
    r.ax = 0x3E00;
    r.bx = handle;
    intr(0x21, &r);
    return result;
}

}  // namespace

int program_main(int argc, char** argv) {
    const char* a = argc >= 2 ? argv[1] : "";
    char way = a[0] == '/' ? static_cast<char>(a[1] & ~0x20) : 0;
    if (way == 0) return through_bios(gather(1, argc, argv));
    uint16_t n = gather(2, argc, argv);
    if (way == 'H' && a[2] == 0) return write_handle(4, n);
    if (way == 'F' && a[2] == 0) return through_function_05(n);
    if ((way == 'O' || way == 'X' || way == 'C') && a[2] == ':' && a[3] != 0)
        return through_named_handle(way, a + 3, n);
    out_line("usage: LPTOUT [/H | /F | /O:name | /X:name | /C:name] text...");
    return 1;
}
