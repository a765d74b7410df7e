// The machine seam on real DOS for g++: far memory through FS, ports with
// IN/OUT, the bell and the heap's memory; the DOS files and output of
// dos_files.cpp at the end. Tiny model: CS = DS = ES = SS.
#include "machine/machine.h"
#include "rt/heap.h"
#include "rt/startup.h"

#include "dos_target.h"

static_assert(sizeof(Regs) == 20, "intr.S loads and stores exactly this record");

extern "C" void crt_divide_error();

typedef void (*Constructor)();
extern "C" Constructor __init_array_start[];
extern "C" Constructor __init_array_end[];

void crt_run_constructors() {
    for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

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

void interrupts_off() { asm volatile("cli" ::: "memory"); }
void interrupts_on() { asm volatile("sti" ::: "memory"); }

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

// The DOS files and output, shared with the 8086 build, in this
// translation unit: regs_new inlines into their calls (without link-time
// optimisation a separate file costs the programs 188 bytes).
#include "dos_files.cpp"
