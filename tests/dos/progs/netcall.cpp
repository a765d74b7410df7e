// NETCALL step...: calls the network shell the way a DOS program does,
// one step an argument, and prints a line for each:
//   Pn      make connection n preferred (AX=F000h)
//   D       the connection the shell uses by default (AX=F002h)
//   F       the preferred connection (AX=F001h)
//   Tn      printer n into the default capture flags (AX=B800h, B801h)
//   S, E    start or end LPT capture (AH=DFh)
//   Cn      AH=DFh with DL=n (02h cancel, 03h flush)
//   Ltext   text and a line end on LPT1 through INT 17h
//   Otext   LPT1 opened (AH=3Dh), text and a line end written, closed
//   Kn      wait n timer ticks, idling
//   Mfile   create the empty file (a marker for whoever waits outside;
//           sent over the serial link too, link.h)
//   Wfile   wait as WAITGO does, idling, so that resident programs can
//           pop up over this one
// Steps run in order; the program's end is the shell's end of job.
#include "link.h"
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"
#include "rt/text.h"

namespace {

uint8_t flags[25];

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint8_t shell(uint16_t ax, uint8_t dl) {
    Regs r = regs_new();
    r.ax = ax;
    r.dx = dl;
    intr(0x21, &r);
    return lo_byte(r.ax);
}

void set_target_printer(uint8_t n) {
    Regs r = regs_new();
    r.ax = 0xB800;
    r.cx = sizeof flags;
    r.bx = near_offset(flags);
    intr(0x21, &r);
    flags[3] = n;
    r = regs_new();
    r.ax = 0xB801;
    r.cx = sizeof flags;
    r.bx = near_offset(flags);
    intr(0x21, &r);
}

void print_bios(const char* text) {
    for (const char* p = text;; ++p) {
        char c = *p != 0 ? *p : '\r';
        Regs r = regs_new();
        r.ax = make_word(0x00, static_cast<uint8_t>(c));
        intr(0x17, &r);
        if (*p == 0) break;
    }
    Regs r = regs_new();
    r.ax = make_word(0x00, '\n');
    intr(0x17, &r);
}

void print_opened(const char* text) {
    static const char kName[] = "LPT1";
    Regs r = regs_new();
    r.ax = 0x3D01;
    r.dx = near_offset(kName);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_printf("open error %u\n", static_cast<unsigned>(r.ax));
        return;
    }
    uint16_t handle = r.ax;
    char line[80];
    uint16_t n = format(line, sizeof line, "%s\r\n", text);
    r = regs_new();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    r.dx = near_offset(line);
    intr(0x21, &r);
    r = regs_new();
    r.ax = 0x3E00;
    r.bx = handle;
    intr(0x21, &r);
}

void wait_ticks(uint16_t n) {
    uint16_t start = peekw(0x40, 0x6C);
    while (static_cast<uint16_t>(peekw(0x40, 0x6C) - start) < n) {
        Regs r = regs_new();
        intr(0x28, &r);
    }
}

// A marker file, created and closed so that it shows outside DOS at once.
void mark(const char* name) { write_and_send(name, ""); }

void wait_for(const char* name) {
    while (!go_given(name, link_go())) {
        uint16_t tick = peekw(0x40, 0x6C);
        while (peekw(0x40, 0x6C) == tick && !link_pending()) {
            Regs r = regs_new();
            intr(0x28, &r);
        }
    }
}

}  // namespace

int program_main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        char step = ascii_upper(a[0]);
        uint8_t n = static_cast<uint8_t>(text_to_long(a + 1));
        if (step == 'P') {
            shell(0xF000, n);
            out_printf("preferred set %u\n", static_cast<unsigned>(n));
        } else if (step == 'D') {
            out_printf("in use %u\n", static_cast<unsigned>(shell(0xF002, 0)));
        } else if (step == 'F') {
            out_printf("preferred %u\n", static_cast<unsigned>(shell(0xF001, 0)));
        } else if (step == 'C') {
            out_printf("DF%02X %02X\n", static_cast<unsigned>(n), static_cast<unsigned>(shell(0xDF00, n)));
        } else if (step == 'O') {
            print_opened(a + 1);
            out_printf("printed %s\n", a + 1);
        } else if (step == 'K') {
            wait_ticks(static_cast<uint16_t>(text_to_long(a + 1)));
            out_printf("waited %s\n", a + 1);
        } else if (step == 'T') {
            set_target_printer(n);
            out_printf("target printer %u\n", static_cast<unsigned>(n));
        } else if (step == 'S' || step == 'E') {
            uint8_t al = shell(0xDF00, step == 'S' ? 0 : 1);
            out_printf("%s %02X\n", step == 'S' ? "start" : "end", static_cast<unsigned>(al));
        } else if (step == 'L') {
            print_bios(a + 1);
            out_printf("printed %s\n", a + 1);
        } else if (step == 'M') {
            mark(a + 1);
            out_printf("marked %s\n", a + 1);
        } else if (step == 'W') {
            wait_for(a + 1);
            out_printf("went on after %s\n", a + 1);
        } else {
            out_printf("unknown step %s\n", a);
            return 1;
        }
    }
    return 0;
}
