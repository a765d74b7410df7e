// OPENSYS: opens SYS: paths the way the pop-up does and prints what DOS
// answered, one line per case: a file of the sample volume through
// AH=3Dh and AH=6Ch, a missing file, and a path far longer than any DOS
// path (which must be refused, not copied).
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

namespace {

char long_path[300];
char first[16];

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

void report(const char* what, const Regs& r) {
    if (r.flags & FLAG_CARRY) {
        out_printf("%s error %u\n", what, static_cast<unsigned>(r.ax));
        return;
    }
    uint16_t handle = r.ax;
    Regs q = regs_new();
    q.ax = 0x3F00;
    q.bx = handle;
    q.cx = sizeof first - 1;
    q.dx = near_offset(first);
    intr(0x21, &q);
    uint16_t n = (q.flags & FLAG_CARRY) ? 0 : q.ax;
    first[n] = 0;
    for (uint16_t i = 0; i < n; ++i)
        if (first[i] == '\r' || first[i] == '\n') first[i] = 0;
    q = regs_new();
    q.ax = 0x3E00;
    q.bx = handle;
    intr(0x21, &q);
    out_printf("%s ok %s\n", what, first);
}

void open_3d(const char* what, const char* path) {
    Regs r = regs_new();
    r.ax = 0x3D00;
    r.dx = near_offset(path);
    intr(0x21, &r);
    report(what, r);
}

void open_6c(const char* what, const char* path) {
    Regs r = regs_new();
    r.ax = 0x6C00;
    r.bx = 0x0000;  // read only
    r.dx = 0x0001;  // open if it exists, fail if not
    r.si = near_offset(path);
    intr(0x21, &r);
    report(what, r);
}

}  // namespace

int program_main(int, char**) {
    open_3d("open", "SYS:PUBLIC\\PRINTERS.LST");
    open_3d("open-lower", "sys:public\\printers.lst");
    open_6c("extended", "SYS:PUBLIC\\PRINTERS.LST");
    open_3d("missing", "SYS:PUBLIC\\NOSUCH.LST");
    long_path[0] = 'S';
    long_path[1] = 'Y';
    long_path[2] = 'S';
    long_path[3] = ':';
    for (uint16_t i = 4; i < sizeof long_path - 1; ++i) long_path[i] = (i % 9 == 0) ? '\\' : 'A';
    long_path[sizeof long_path - 1] = 0;
    open_3d("long", long_path);
    open_6c("long-extended", long_path);
    return 0;
}
