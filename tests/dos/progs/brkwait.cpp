// BRKWAIT POPUP|RELEASE ON|OFF [READY]: a program computing, outside DOS,
// while a Ctrl+C waits in the BIOS type-ahead buffer, with break checking
// ON or OFF and an INT 23h handler that counts the breaks DOS reports and
// lets the interrupted call go on.
//   POPUP: writes READY (sent over the serial link too), puts Ctrl+C
//          (2E03h) into the buffer and computes until an `x` follows it
//          there (the harness pops up in between) or 30 s have passed.
//   RELEASE: finds the resident ORTOLANS, puts Ctrl+C into the buffer,
//          asks the copy to remove itself (INT 2Fh AX=5453h BX=12h) and
//          computes until INT 08h no longer points at it or 5 s have passed.
// Then reads every key from the buffer (no DOS call before: DOS would see
// the Ctrl+C) and prints "int23 N", "keys XXXX ..." (oldest first),
// "break on|off" (break checking as the program finds it afterwards) and,
// for RELEASE, "removed yes|no". Break checking goes back to what it was.
#include "link.h"
#include "machine/machine.h"
#include "resident/tsr_numbers.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

#include "dos_calls.h"

extern "C" volatile uint16_t brk_count;
extern "C" void brk_int23();

namespace {

constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint16_t kLetterX = 0x2D78;

uint16_t ticks() { return peekw(0x40, 0x6C); }

uint8_t break_state() {
    Regs r = regs_new();
    r.ax = 0x3300;
    intr(0x21, &r);
    return lo_byte(r.dx);
}

void set_break(uint8_t on) {
    Regs r = regs_new();
    r.ax = 0x3301;
    r.dx = on;
    intr(0x21, &r);
}

// The words between the BIOS buffer's head and tail.
bool buffer_holds(uint16_t key) {
    uint16_t start = peekw(0x40, 0x80), end = peekw(0x40, 0x82);
    if (start == 0 || end <= start) start = 0x1E, end = 0x3E;
    for (uint16_t at = peekw(0x40, 0x1A); at != peekw(0x40, 0x1C);) {
        if (peekw(0x40, at) == key) return true;
        at = static_cast<uint16_t>(at + 2);
        if (at >= end) at = start;
    }
    return false;
}

FarPtr timer_vector() { return FarPtr{peekw(0, 0x20), peekw(0, 0x22)}; }

}  // namespace

int program_main(int argc, char** argv) {
    bool release = argc >= 3 && text_equal_nocase(argv[1], "RELEASE");
    if (argc < 3 || (!release && !text_equal_nocase(argv[1], "POPUP")) ||
        (!text_equal_nocase(argv[2], "ON") && !text_equal_nocase(argv[2], "OFF"))) {
        out_line("usage: BRKWAIT POPUP|RELEASE ON|OFF [ready]");
        return 2;
    }
    uint8_t on = text_equal_nocase(argv[2], "ON") ? 1 : 0;
    uint16_t number = 0;
    if (release) {
        if (!ortolans_resident(&number)) {
            out_line("ORTOLANS is not resident");
            return 1;
        }
    }
    // The runtime's divide-error vector would keep the removal waiting.
    rt_restore_vectors();
    uint8_t was = break_state();
    FarPtr old23 = dos_vector(0x23);
    dos_set_vector(0x23, far_from_near(reinterpret_cast<const void*>(&brk_int23)));
    set_break(on);
    if (!release && argc >= 4) write_and_send(argv[3], "waiting\r\n");

    // From here until the keys are out, no DOS call.
    Regs r = regs_new();
    r.ax = 0x0500;
    r.cx = kCtrlC;
    intr(0x16, &r);
    FarPtr timer = timer_vector();
    uint16_t start = ticks();
    if (release) {
        r = regs_new();
        r.ax = TSR_MULTIPLEX_AX;
        r.bx = TSR_FN_RELEASE;
        r.cx = number;
        intr(0x2F, &r);
    }
    uint16_t limit = release ? 91 : 546;
    bool removed = false;
    while (static_cast<uint16_t>(ticks() - start) < limit) {
        if (release) {
            FarPtr now = timer_vector();
            if (now.off != timer.off || now.seg != timer.seg) {
                removed = true;
                break;
            }
        } else if (buffer_holds(kLetterX)) {
            break;
        }
    }
    static uint16_t keys[32];
    uint16_t n = 0;
    for (;;) {
        r = regs_new();
        r.ax = 0x0100;
        intr(0x16, &r);
        if (r.flags & FLAG_ZERO) break;
        r = regs_new();
        intr(0x16, &r);
        if (n < 32) keys[n++] = r.ax;
    }

    uint8_t after = break_state();
    set_break(was);
    dos_set_vector(0x23, old23);
    out_printf("int23 %u\nkeys", brk_count);
    for (uint16_t i = 0; i < n; ++i) out_printf(" %04X", keys[i]);
    out_printf("\nbreak %s\n", after ? "on" : "off");
    if (release) out_printf("removed %s\n", removed ? "yes" : "no");
    return 0;
}
