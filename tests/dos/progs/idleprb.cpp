// IDLEPRB: what a resident program sees while the foreground program waits
// inside DOS. It hooks INT 28h and INT 08h and counts their calls by the
// value of the InDOS flag (0, 1, 2 or more):
//   IDLEPRB 08 FILE   while INT 21h AH=08h waits for a key
//   IDLEPRB 0A FILE   while INT 21h AH=0Ah reads a line
//   IDLEPRB 3F FILE   while INT 21h AH=3Fh reads handle 0 (the console
//                     read through a handle, as COPY CON does)
//   IDLEPRB RESIDENT  stays resident counting (e.g. at the COMMAND prompt)
//   IDLEPRB REPORT FILE  the resident copy's counts; it is then removed
// FILE gets one line: "int28 A B C timer D E F", the calls with InDOS 0,
// 1 and 2 or more, and for 08, 0A and 3F also "int2a84 G H I", the INT 2Ah
// AH=84h calls (DOS's keyboard busy loop). A pop-up kit that waits for InDOS 0 at a timer tick, or
// InDOS 1 in INT 28h, can come up where these counts say so.
#include "dos_calls.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" {
extern FarPtr ip_old28, ip_old08, ip_old2a, ip_indos;
extern uint16_t ip_count28[3], ip_count08[3], ip_count2a[3];
void ip_int28();
void ip_int08();
void ip_int2a();
}

namespace {

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

void hook() {
    Regs r = regs_new();
    r.ax = 0x3400;
    intr(0x21, &r);
    ip_indos = FarPtr{r.bx, r.es};
    ip_old28 = dos_vector(0x28);
    ip_old08 = dos_vector(0x08);
    dos_set_vector(0x28, far_from_near(reinterpret_cast<const void*>(&ip_int28)));
    dos_set_vector(0x08, far_from_near(reinterpret_cast<const void*>(&ip_int08)));
}

void write_counts(const char* name, const uint16_t* c28, const uint16_t* c08, const uint16_t* c2a = nullptr) {
    char text[128];
    uint16_t n = format(text, sizeof text, "int28 %u %u %u timer %u %u %u", c28[0], c28[1], c28[2], c08[0],
                        c08[1], c08[2]);
    if (c2a != nullptr)
        n = static_cast<uint16_t>(n + format(text + n, static_cast<uint16_t>(sizeof text - n), " int2a84 %u %u %u",
                                             c2a[0], c2a[1], c2a[2]));
    n = static_cast<uint16_t>(n + format(text + n, static_cast<uint16_t>(sizeof text - n), "\r\n"));
    dos_write_file(name, text, n);
}

uint16_t far_word(FarPtr p, const void* at) { return peekw(p.seg, near_offset(at)); }

}  // namespace

int program_main(int argc, char** argv) {
    bool line = argc >= 3 && text_equal_nocase(argv[1], "0A");
    bool handle = argc >= 3 && text_equal_nocase(argv[1], "3F");
    if (argc >= 3 && (line || handle || text_equal_nocase(argv[1], "08"))) {
        out_line(line ? "IDLEPRB: waiting in INT 21h 0Ah"
                      : handle ? "IDLEPRB: waiting in INT 21h 3Fh" : "IDLEPRB: waiting in INT 21h 08h");
        hook();
        ip_old2a = dos_vector(0x2A);
        dos_set_vector(0x2A, far_from_near(reinterpret_cast<const void*>(&ip_int2a)));
        static uint8_t buffer[16] = {14};
        Regs r = regs_new();
        r.ax = line ? 0x0A00 : handle ? 0x3F00 : 0x0800;
        r.cx = handle ? 14 : 0;
        r.dx = near_offset(buffer);
        intr(0x21, &r);
        dos_set_vector(0x2A, ip_old2a);
        dos_set_vector(0x08, ip_old08);
        dos_set_vector(0x28, ip_old28);
        out_line("");
        write_counts(argv[2], ip_count28, ip_count08, ip_count2a);
        return 0;
    }
    if (argc >= 3 && text_equal_nocase(argv[1], "REPORT")) {
        // The resident copy is this same image in another segment.
        FarPtr now = dos_vector(0x28);
        if (now.off != near_offset(reinterpret_cast<const void*>(&ip_int28))) {
            out_line("IDLEPRB is not resident (or not the last INT 28h handler)");
            return 1;
        }
        uint16_t c28[3], c08[3];
        for (uint16_t i = 0; i < 3; ++i) {
            c28[i] = far_word(now, &ip_count28[i]);
            c08[i] = far_word(now, &ip_count08[i]);
        }
        write_counts(argv[2], c28, c08);
        FarPtr t = dos_vector(0x08);
        if (t.seg == now.seg) {
            dos_set_vector(0x08, FarPtr{far_word(now, &ip_old08.off), far_word(now, &ip_old08.seg)});
            dos_set_vector(0x28, FarPtr{far_word(now, &ip_old28.off), far_word(now, &ip_old28.seg)});
            dos_free(now.seg);
        }
        return 0;
    }
    if (argc >= 2 && text_equal_nocase(argv[1], "RESIDENT")) {
        dos_free_environment();
        rt_restore_vectors();
        hook();
        out_line("IDLEPRB resident");
        dos_stay_resident();
        return 1;
    }
    out_line("usage: IDLEPRB 08|0A|3F FILE, IDLEPRB RESIDENT, IDLEPRB REPORT FILE");
    return 2;
}
