/*
 * Wraps DOS and multiplex interrupts for the test programs, and parses a hex argument. The
 * wrappers load a fresh Regs, so nothing carries over from an earlier call, and read results from
 * registers or the carry flag. A program going resident must free its environment first, because
 * dos_stay_resident ends it.
 */
#include "dos_calls.h"

#include "resident/tsr_numbers.h"
#include "rt/startup.h"

namespace {

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

bool ortolans_resident(uint16_t* number) {
    static const char id[] = "ORTOLANS";
    Regs r = regs_new();
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_CHECK_RESIDENT;
    r.si = near_offset(id);
    intr(0x2F, &r);
    if (r.ax != TSR_YES) return false;
    *number = r.cx;
    return true;
}

FarPtr dos_vector(uint8_t n) {
    Regs r = regs_new();
    r.ax = make_word(0x35, n);
    intr(0x21, &r);
    return far_ptr(r.bx, r.es);
}

void dos_set_vector(uint8_t n, FarPtr p) {
    Regs r = regs_new();
    r.ax = make_word(0x25, n);
    r.ds = p.seg;
    r.dx = p.off;
    intr(0x21, &r);
}

bool dos_write_file(const char* name, const void* data, uint16_t n) {
    Regs r = regs_new();
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = near_offset(name);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return false;
    uint16_t handle = r.ax;
    r = regs_new();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    r.dx = near_offset(data);
    intr(0x21, &r);
    dos_close(handle);
    return true;
}

void dos_free(uint16_t segment) {
    Regs r = regs_new();
    r.ax = 0x4900;
    r.es = segment;
    intr(0x21, &r);
}

void dos_free_environment() {
    uint16_t env = peekw(psp_segment, 0x2C);
    if (env != 0) dos_free(env);
}

void dos_stay_resident() {
    Regs r = regs_new();
    r.ax = 0x3100;
    // DOS counts the kept memory in 16-byte paragraphs, so a partial one is rounded up: 1234h
    // gives 124h. The 32-bit sum keeps the added 15 from wrapping near FFFFh.
    r.dx = static_cast<uint16_t>((static_cast<uint32_t>(heap_base) + 15) >> 4);
    intr(0x21, &r);
}

bool hex_byte(const char* s, uint8_t* out) {
    uint16_t v = 0;
    if (!*s) return false;
    for (; *s; ++s) {
        char c = *s;
        uint16_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 16;
        // Testing v before the multiply keeps the result within a byte: "1F" gives 1, then 31, and
        // another digit is refused.
        if (d > 15 || v > 0x0F) return false;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    *out = static_cast<uint8_t>(v);
    return true;
}
