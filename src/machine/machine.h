// The machine seam: everything the portable core needs from a target.
// The host target reaches the simulated PC; the dos target is inline
// assembly over the real BIOS and DOS.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "machine/regs.h"

// Register record for software interrupts. The dos target's interrupt
// stub loads and stores exactly these fields (at the REGS_* offsets).
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
    uint16_t flags;
};

static_assert(offsetof(Regs, ax) == REGS_AX && offsetof(Regs, bx) == REGS_BX && offsetof(Regs, cx) == REGS_CX &&
                  offsetof(Regs, dx) == REGS_DX && offsetof(Regs, si) == REGS_SI && offsetof(Regs, di) == REGS_DI &&
                  offsetof(Regs, bp) == REGS_BP && offsetof(Regs, ds) == REGS_DS && offsetof(Regs, es) == REGS_ES &&
                  offsetof(Regs, flags) == REGS_FLAGS,
              "the REGS_* offsets");

enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

inline uint8_t hi_byte(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t lo_byte(uint16_t w) { return static_cast<uint8_t>(w & 0xFF); }
inline uint16_t make_word(uint8_t hi, uint8_t lo) {
    return static_cast<uint16_t>((hi << 8) | lo);
}

struct FarPtr {
    uint16_t off, seg;
};
inline FarPtr far_ptr(uint16_t off, uint16_t seg) {
    FarPtr p = {off, seg};
    return p;
}

// A register record with every register 0 but DS and ES, which hold the
// program's data segment.
Regs regs_new();

// Issues software interrupt n with the registers of r; on return r holds
// the registers and flags the handler left. A C name: the dos target's is
// in assembly.
extern "C" void intr(uint8_t n, Regs* r);

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pokew(uint16_t seg, uint16_t off, uint16_t value);

// The segment:offset under which an interrupt handler sees the program's
// own data at p.
FarPtr far_from_near(const void* p);
uint16_t machine_data_segment();

// The address the start-up code points the divide-error vector at.
FarPtr machine_divide_handler();

// The memory the heap arena lives in; at least 65535 - heap_base bytes.
uint8_t* machine_heap_memory();
// Bytes past heap_base + heap_reserve that the heap may use now: on the
// stack the program was loaded with, what lies more than 256 bytes below
// the stack pointer, which the stack does not reach; once the program is
// resident (the pop-up) none.
uint16_t machine_heap_headroom();

// DOS primitives. Each returns 0 or a DOS error code.
int16_t dos_open_read(const char* path, uint16_t* handle);
int16_t dos_read(uint16_t handle, void* buffer, uint16_t length, uint16_t* got);
// whence: 0 start, 1 current, 2 end. *position receives the new position.
int16_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence, int32_t* position);
int16_t dos_close(uint16_t handle);

enum { STDOUT_HANDLE = 1, STDERR_HANDLE = 2 };
// Writes to a standard handle; the result is not used by any caller.
void dos_write(uint16_t handle, const char* text, uint16_t length);
// Writes straight to the console device, whatever standard output is.
void dos_console(const char* text, uint16_t length);
__attribute__((noreturn)) void dos_exit(uint8_t code);
