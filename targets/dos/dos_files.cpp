// The machine seam's DOS files and output, in plain C++ over intr(): shared
// by the DOS builds of both compilers, included at the end of their machine
// layers (machine_dos.cpp, ../dos86/machine_dos86.cpp).
#include "machine/machine.h"

#include "dos_target.h"

namespace {

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// The record of the DOS calls below, which never run inside one another.
Regs dos_regs;

// INT 21h with AX, BX, CX and DX, DS = ES = the program's segment: the
// registers DOS left.
const Regs& dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    dos_regs = regs_new();
    dos_regs.ax = ax;
    dos_regs.bx = bx;
    dos_regs.cx = cx;
    dos_regs.dx = dx;
    intr(0x21, &dos_regs);
    return dos_regs;
}

// 0, or the DOS error code of a call that failed.
int16_t dos_result(const Regs& r) { return (r.flags & FLAG_CARRY) ? static_cast<int16_t>(r.ax) : 0; }

void write_raw(uint16_t handle, const char* text, uint16_t length) {
    if (length != 0) dos_call(0x4000, handle, length, near_offset(text));
}

// DOS text mode: every line feed goes out as CR LF.
void write_text(uint16_t handle, const char* text, uint16_t length) {
    static const char kLineEnd[2] = {'\r', '\n'};
    const char* end = text + length;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (p != end && *p != '\n') continue;
        write_raw(handle, start, static_cast<uint16_t>(p - start));
        if (p == end) return;
        write_raw(handle, kLineEnd, 2);
        start = p + 1;
    }
}

}  // namespace

int16_t dos_open_read(const char* path, uint16_t* handle) {
    const Regs& r = dos_call(0x3D00, 0, 0, near_offset(path));
    if (r.flags & FLAG_CARRY) return static_cast<int16_t>(r.ax);
    *handle = r.ax;
    return 0;
}

int16_t dos_read(uint16_t handle, void* buffer, uint16_t length, uint16_t* got) {
    const Regs& r = dos_call(0x3F00, handle, length, near_offset(buffer));
    *got = (r.flags & FLAG_CARRY) ? 0 : r.ax;
    return dos_result(r);
}

int16_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence, int32_t* position) {
    uint32_t u = static_cast<uint32_t>(offset);
    const Regs& r = dos_call(make_word(0x42, whence), handle, static_cast<uint16_t>(u >> 16),
                             static_cast<uint16_t>(u & 0xFFFF));
    if (r.flags & FLAG_CARRY) return static_cast<int16_t>(r.ax);
    *position = static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
    return 0;
}

int16_t dos_close(uint16_t handle) { return dos_result(dos_call(0x3E00, handle, 0, 0)); }

void dos_write(uint16_t handle, const char* text, uint16_t length) { write_text(handle, text, length); }

// The console device itself, so that a redirected standard output does
// not swallow the text; BIOS teletype output if CON cannot be opened.
void dos_console(const char* text, uint16_t length) {
    static const char kCon[] = "CON";
    Regs r = regs_new();
    r.ax = 0x3D01;
    r.dx = near_offset(kCon);
    intr(0x21, &r);
    if (!(r.flags & FLAG_CARRY)) {
        uint16_t handle = r.ax;
        write_text(handle, text, length);
        dos_close(handle);
        return;
    }
    for (uint16_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            r = regs_new();
            r.ax = 0x0E0D;
            intr(0x10, &r);
        }
        r = regs_new();
        r.ax = make_word(0x0E, static_cast<uint8_t>(text[i]));
        intr(0x10, &r);
    }
}

void dos_exit(uint8_t code) {
    crt_before_exit();
    Regs r = regs_new();
    r.ax = make_word(0x4C, code);
    intr(0x21, &r);
    for (;;) {
    }
}
