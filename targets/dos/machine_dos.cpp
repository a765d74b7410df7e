// The machine seam on real DOS: BIOS and DOS through intr(), far memory
// through FS, ports with IN/OUT. Tiny model: CS = DS = ES = SS.
#include "machine/machine.h"
#include "rt/heap.h"
#include "rt/startup.h"

#include "dos_target.h"

static_assert(sizeof(Regs) == 20, "intr.S loads and stores exactly this record");

extern "C" void crt_divide_error();

Regs regs_new() {
    Regs r{};
    r.ds = r.es = machine_data_segment();
    return r;
}

uint8_t inportb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

// Far memory through FS with a 16-bit address in BX: no address-size
// prefix and no widening of the offset.
uint8_t peekb(uint16_t seg, uint16_t off) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(value) : "r"(seg), "b"(off) : "memory");
    return value;
}

uint16_t peekw(uint16_t seg, uint16_t off) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r"(value) : "r"(seg), "b"(off) : "memory");
    return value;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%w1)" : : "r"(seg), "b"(off), "q"(value) : "memory");
}

void pokew(uint16_t seg, uint16_t off, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%w1)" : : "r"(seg), "b"(off), "r"(value) : "memory");
}

uint16_t machine_data_segment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

FarPtr far_from_near(const void* p) {
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), machine_data_segment()};
}

FarPtr machine_divide_handler() {
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&crt_divide_error)), machine_data_segment()};
}

// The arena starts at heap_base inside the data group.
uint8_t* machine_heap_memory() { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(heap_base)); }

// On the stack at load, what lies more than 256 bytes below the stack
// pointer, however deep that stack is; nothing once the program is
// resident (crt_stack_top 0): the pop-up's heap is its reserve.
uint16_t machine_heap_headroom() {
    uint16_t ss, sp, ds;
    asm volatile("movw %%ss, %0\n\tmovw %%sp, %1\n\tmovw %%ds, %2" : "=r"(ss), "=r"(sp), "=r"(ds));
    uint16_t reserve_end = static_cast<uint16_t>(heap_base + heap_reserve);
    if (crt_stack_top == 0 || ss != ds || sp < reserve_end + 256u) return 0;
    return static_cast<uint16_t>(sp - 256 - reserve_end);
}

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
