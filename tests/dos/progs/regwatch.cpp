// REGWATCH STOP RESULT [READY]: a foreground program that watches its own
// state while resident programs pop up over it. It sets its own DTA, notes
// its PSP and the screen, writes READY (and sends it over the serial link,
// link.h), then loops (regwatch_entry.S) until the harness lets it go as it
// does WAITGO (the file STOP, or "go STOP" over the link): each turn
// provokes a DOS error (closing an invalid handle, extended error 6), loads
// known values into every register, the flags and ESP's high half, and
// idles through INT 28h, polls INT 16h and spins for the timer. After each
// of those it checks the registers, the flags, SP and a pattern on its
// stack; once a turn the extended error (no DOS call of its own since the
// provoking one), PSP, DTA, break checking, verify and the INT 1Bh/23h/24h
// vectors; every eighth turn and at the end the screen and cursor. RESULT
// gets "success N" (N turns) or "failure ..." with the first difference,
// and a second line: the pauses (stretches between two checkpoints that took
// half a second or more: a pop-up ran in them), those inside each phase and
// between the phases, the keys that reached the program and the timer
// phase's spin blocks. The checkpoints (the start and end of rw_begin and
// of each phase's check) cut the whole run into stretches, so two pop-ups
// with a checkpoint between them count as two pauses, in one turn or not.
#include "dos_calls.h"
#include "link.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"

extern "C" {
// Register images: eax ebx ecx edx esi edi ebp esp, then ds es fs gs ss.
struct RwRegs {
    uint32_t r[8];
    uint16_t seg[5];
};
extern RwRegs rw_want;
extern uint16_t rw_want_flags;
extern RwRegs rw_seen;
extern uint16_t rw_seen_flags;
extern uint16_t rw_phase;
extern uint16_t rw_pattern[16];
extern uint16_t rw_idle;
extern uint16_t rw_spin_blocks;
void rw_spin_once();
uint32_t rw_watch();   // rw_begin's 1 (stopped) or the first failure's non-zero
uint32_t rw_begin();
uint32_t rw_check();
uint32_t rw_end();
}

namespace {

const char* const kRegNames[8] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"};
const char* const kSegNames[5] = {"DS", "ES", "FS", "GS", "SS"};
const char* const kPhaseNames[4] = {"", "INT 28h", "INT 16h", "timer"};
constexpr uint16_t kProvokedError = 6;   // invalid handle
constexpr uint16_t kScreenMax = 80 * 50 * 2;
constexpr uint16_t kPauseTicks = 9;      // half a second: a pop-up ran

const char* stop_name;
uint32_t turns;
uint32_t pauses[4];      // between the phases, then per phase
uint32_t keys;
uint32_t mark;           // the last checkpoint's ticks
Regs baseline;
uint16_t psp;
FarPtr dta;
uint8_t dta_buffer[128];
uint8_t screen[kScreenMax];
uint16_t screen_bytes, screen_offset, cursor, cursor_shape;
uint8_t video_mode, video_page;
uint8_t break_was, verify_was;
uint32_t vectors[3];   // INT 1Bh, 23h, 24h
const uint8_t kVectorNumbers[3] = {0x1B, 0x23, 0x24};
char failure[160];

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t ticks() { return (static_cast<uint32_t>(peekw(0x40, 0x6E)) << 16) | peekw(0x40, 0x6C); }
uint16_t seen_flags() { return rw_seen_flags; }

// A checkpoint: the stretch since the last one was a pause of where (0
// between the phases, else the phase) if it took half a second or more.
void checkpoint(uint16_t where) {
    uint32_t now = ticks();
    if (now >= mark && now - mark >= kPauseTicks) ++pauses[where];
    mark = now;
}

uint32_t fail(const char* fmt, unsigned long a, unsigned long b) {
    format(failure, sizeof failure, fmt, a, b);
    return 1;
}

Regs dos(uint16_t ax) {
    Regs r = regs_new();
    r.ax = ax;
    intr(0x21, &r);
    return r;
}

Regs extended_error() {
    Regs r = regs_new();
    r.ax = 0x5900;
    r.bx = 0;
    intr(0x21, &r);
    return r;
}

void write_file(const char* name, const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    dos_write_file(name, text, n);
}

void note_screen() {
    video_mode = peekb(0x40, 0x49);
    video_page = peekb(0x40, 0x62);
    uint16_t cols = peekw(0x40, 0x4A);
    uint16_t rows = static_cast<uint16_t>(peekb(0x40, 0x84) + 1);
    uint32_t bytes = static_cast<uint32_t>(cols) * rows * 2;
    screen_bytes = bytes > kScreenMax ? kScreenMax : static_cast<uint16_t>(bytes);
    screen_offset = peekw(0x40, 0x4E);
    for (uint16_t i = 0; i < screen_bytes; ++i) screen[i] = peekb(0xB800, static_cast<uint16_t>(screen_offset + i));
    cursor = peekw(0x40, static_cast<uint16_t>(0x50 + 2 * (video_page & 7)));
    cursor_shape = peekw(0x40, 0x60);
}

uint32_t vector(uint8_t n) {
    return (static_cast<uint32_t>(peekw(0, static_cast<uint16_t>(n * 4 + 2))) << 16) | peekw(0, static_cast<uint16_t>(n * 4));
}

uint32_t check_screen() {
    if (peekb(0x40, 0x49) != video_mode || peekb(0x40, 0x62) != video_page || peekw(0x40, 0x4E) != screen_offset)
        return fail("failure video mode/page %lX, want %lX", (static_cast<unsigned long>(peekb(0x40, 0x49)) << 8) |
                    peekb(0x40, 0x62), (static_cast<unsigned long>(video_mode) << 8) | video_page);
    for (uint16_t i = 0; i < screen_bytes; ++i) {
        uint8_t now = peekb(0xB800, static_cast<uint16_t>(screen_offset + i));
        if (now != screen[i]) return fail("failure screen byte %lu is %lX", i, now);
    }
    uint16_t at = peekw(0x40, static_cast<uint16_t>(0x50 + 2 * (video_page & 7)));
    if (at != cursor) return fail("failure cursor at %lX, want %lX", at, cursor);
    if (peekw(0x40, 0x60) != cursor_shape)
        return fail("failure cursor shape %lX, want %lX", peekw(0x40, 0x60), cursor_shape);
    return 0;
}

// The timer phase spins for about two ticks.
void calibrate_spin() {
    uint32_t start = ticks();
    while (ticks() == start) {
    }
    start = ticks();
    uint16_t blocks = 0;
    while (ticks() == start && blocks < 0x4000) {
        rw_spin_once();
        ++blocks;
    }
    rw_spin_blocks = static_cast<uint16_t>(blocks * 2 + 1);
}

// The values of a turn: every register differs from the last turn's, the
// direction flag alternates, the status flags take two patterns.
void next_values() {
    uint32_t t = turns;
    static const uint32_t base[7] = {0xA1B2C3D4u, 0x0BADF00Du, 0x13572468u, 0xFEEDFACEu,
                                     0x5EED1234u, 0x0DDBA115u, 0xC0FFEE42u};
    for (uint16_t i = 0; i < 7; ++i) rw_want.r[i] = base[i] ^ (t * 0x9E3779B9u + i * 0x01010101u);
    rw_want.r[7] = (static_cast<uint32_t>(0x5EA1 ^ (t & 0x0FFF)) << 16) | (rw_want.r[7] & 0xFFFF);
    rw_want.seg[1] = static_cast<uint16_t>(0x5A5A ^ (t & 0xFF));
    rw_want.seg[2] = static_cast<uint16_t>(0x1234 + (t & 0x3F));
    rw_want.seg[3] = static_cast<uint16_t>(0x4321 - (t & 0x3F));
    uint16_t status = (t & 2) ? 0x0891 : 0x0044;   // OF SF AF CF, or ZF PF
    rw_want_flags = static_cast<uint16_t>(0x0202 | status | ((t & 1) ? 0x0400 : 0));
}

}  // namespace

// Start of a turn: 0 go on, 1 the stop file is there, 2 failure.
extern "C" uint32_t rw_begin() {
    checkpoint(0);
    if (go_given(stop_name, link_go())) return check_screen() ? 2 : 1;
    next_values();
    rw_idle = (ticks() >> 4) & 1 ? 0 : 1;
    Regs r = regs_new();
    r.ax = 0x3E00;
    r.bx = 0xFFFF;
    intr(0x21, &r);
    baseline = extended_error();
    if (!(r.flags & FLAG_CARRY) || baseline.ax != kProvokedError) {
        fail("failure provoking the error: close gave %lu, extended error %lu", r.ax, baseline.ax);
        return 2;
    }
    checkpoint(0);
    return 0;
}

// After a phase: 0 as it was, 1 failure.
extern "C" uint32_t rw_check() {
    uint16_t phase = rw_phase;
    checkpoint(phase);
    const char* where = kPhaseNames[phase];
    for (uint16_t i = 0; i < 8; ++i) {
        uint32_t want = rw_want.r[i];
        uint32_t seen = rw_seen.r[i];
        // INT 16h AH=01h answers in AX.
        if (i == 0 && phase == 2) {
            want &= 0xFFFF0000u;
            seen &= 0xFFFF0000u;
        }
        if (seen != want) {
            format(failure, sizeof failure, "failure after %s: %s %08lX, want %08lX", where, kRegNames[i],
                   static_cast<unsigned long>(rw_seen.r[i]), static_cast<unsigned long>(rw_want.r[i]));
            return 1;
        }
    }
    for (uint16_t i = 0; i < 5; ++i)
        if (rw_seen.seg[i] != rw_want.seg[i]) {
            format(failure, sizeof failure, "failure after %s: %s %04X, want %04X", where, kSegNames[i],
                   static_cast<unsigned>(rw_seen.seg[i]), static_cast<unsigned>(rw_want.seg[i]));
            return 1;
        }
    // OF DF IF TF SF ZF AF PF CF after INT 28h; the others answer in ZF.
    uint16_t mask = phase == 1 ? 0x0FD5 : 0x0700;
    if ((seen_flags() ^ rw_want_flags) & mask) {
        format(failure, sizeof failure, "failure after %s: flags %04X, want %04X (mask %04X)", where,
               static_cast<unsigned>(seen_flags()), static_cast<unsigned>(rw_want_flags), static_cast<unsigned>(mask));
        return 1;
    }
    const uint16_t* stack = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(rw_want.r[7] & 0xFFFF));
    for (uint16_t k = 0; k < 16; ++k)
        if (stack[k] != rw_pattern[15 - k]) {
            format(failure, sizeof failure, "failure after %s: stack word %u is %04X, want %04X", where,
                   static_cast<unsigned>(k), static_cast<unsigned>(stack[k]), static_cast<unsigned>(rw_pattern[15 - k]));
            return 1;
        }
    if (phase == 2 && !(seen_flags() & FLAG_ZERO)) {
        // A key the pop-up should have had: count it and take it away.
        ++keys;
        Regs r = regs_new();
        intr(0x16, &r);
    }
    checkpoint(0);
    return 0;
}

// End of a turn: 0 go on, 1 failure.
extern "C" uint32_t rw_end() {
    // Nothing of this program called DOS since the provoking call.
    Regs e = extended_error();
    if (e.ax != baseline.ax || e.bx != baseline.bx || hi_byte(e.cx) != hi_byte(baseline.cx))
        return fail("failure extended error %lX, want %lX (AX BX CH)",
                    (static_cast<unsigned long>(e.ax) << 24) | (static_cast<unsigned long>(e.bx) << 8) | hi_byte(e.cx),
                    (static_cast<unsigned long>(baseline.ax) << 24) | (static_cast<unsigned long>(baseline.bx) << 8) |
                        hi_byte(baseline.cx));
    Regs r = dos(0x5100);
    if (r.bx != psp) return fail("failure PSP %lX, want %lX", r.bx, psp);
    r = dos(0x2F00);
    if (r.bx != dta.off || r.es != dta.seg)
        return fail("failure DTA %lX, want %lX", (static_cast<unsigned long>(r.es) << 16) | r.bx,
                    (static_cast<unsigned long>(dta.seg) << 16) | dta.off);
    // What a pop-up leaves on the screen stays there: every eighth turn is
    // enough, and keeps the turns mostly in the phases.
    r = dos(0x3300);
    if (lo_byte(r.dx) != 1) return fail("failure break checking %lu, want %lu", lo_byte(r.dx), 1);
    r = dos(0x5400);
    if (lo_byte(r.ax) != 1) return fail("failure verify %lu, want %lu", lo_byte(r.ax), 1);
    for (uint16_t i = 0; i < 3; ++i)
        if (vector(kVectorNumbers[i]) != vectors[i])
            return fail("failure vector %lX is %08lX", kVectorNumbers[i], vector(kVectorNumbers[i]));
    if ((turns & 7) == 0 && check_screen()) return 1;
    ++turns;
    return 0;
}

int program_main(int argc, char** argv) {
    if (argc < 3) {
        out_line("usage: REGWATCH stopfile resultfile [readyfile]");
        return 1;
    }
    stop_name = argv[1];
    Regs r = regs_new();
    r.ax = 0x1A00;
    r.dx = near_offset(dta_buffer);
    intr(0x21, &r);
    r = dos(0x2F00);
    dta = FarPtr{r.bx, r.es};
    psp = dos(0x5100).bx;
    if (dta.off != near_offset(dta_buffer) || dta.seg != machine_data_segment()) {
        fail("failure setting the DTA: %lX, want offset %lX", (static_cast<unsigned long>(dta.seg) << 16) | dta.off,
                      near_offset(dta_buffer));
    } else if (psp != psp_segment) {
        fail("failure PSP %lX at the start, want %lX", psp, psp_segment);
    } else {
        out_line("REGWATCH: watching");
        note_screen();
        // Break checking and verify on: the pop-up turns break checking off.
        break_was = lo_byte(dos(0x3300).dx);
        verify_was = lo_byte(dos(0x5400).ax);
        Regs b = regs_new();
        b.ax = 0x3301;
        b.dx = 1;
        intr(0x21, &b);
        dos(0x2E01);
        for (uint16_t i = 0; i < 3; ++i) vectors[i] = vector(kVectorNumbers[i]);
        calibrate_spin();
        mark = ticks();
        if (argc >= 4) write_and_send(argv[3], "watching\r\n");
        rw_watch();  // a failure leaves its text in failure
        Regs q = regs_new();
        q.ax = 0x3301;
        q.dx = break_was;
        intr(0x21, &q);
        q = regs_new();
        q.ax = make_word(0x2E, verify_was);
        intr(0x21, &q);
    }
    char text[240];
    if (failure[0]) {
        format(text, sizeof text, "%s\r\nturns %lu\r\n", failure, static_cast<unsigned long>(turns));
    } else {
        format(text, sizeof text,
               "success %lu\r\npauses %lu idle %lu keyboard %lu timer %lu between %lu keys %lu spin %u\r\n",
               static_cast<unsigned long>(turns),
               static_cast<unsigned long>(pauses[0] + pauses[1] + pauses[2] + pauses[3]),
               static_cast<unsigned long>(pauses[1]), static_cast<unsigned long>(pauses[2]),
               static_cast<unsigned long>(pauses[3]), static_cast<unsigned long>(pauses[0]),
               static_cast<unsigned long>(keys), static_cast<unsigned>(rw_spin_blocks));
    }
    write_file(argv[2], text);
    return failure[0] ? 1 : 0;
}
