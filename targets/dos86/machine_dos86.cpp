// The machine seam on real DOS for Open Watcom's 8086 code: software
// interrupts through crt_intr (crt0.asm), far memory through far pointers,
// ports and registers in line (#pragma aux); the DOS files and output of
// targets/dos/dos_files.cpp at the end. Tiny model: CS = DS = ES = SS.
#include "machine/machine.h"
#include "rt/heap.h"
#include "rt/startup.h"

#include "dos_target.h"

static_assert(sizeof(Regs) == 20, "crt_intr loads and stores exactly this record");

extern "C" {
void crt_intr(uint8_t n, Regs* r);
void crt_divide_error();
uint8_t port_in(uint16_t port);
#pragma aux port_in = "in al,dx" parm [dx] value [al] modify exact [al]
void port_out(uint16_t port, uint8_t value);
#pragma aux port_out = "out dx,al" parm [dx] [al] modify exact []
uint16_t read_ds();
#pragma aux read_ds = "mov ax,ds" value [ax] modify exact [ax]
uint16_t read_ss();
#pragma aux read_ss = "mov ax,ss" value [ax] modify exact [ax]
uint16_t read_sp();
#pragma aux read_sp = "mov ax,sp" value [ax] modify exact [ax]
void cpu_cli();
#pragma aux cpu_cli = "cli" modify exact []
void cpu_sti();
#pragma aux cpu_sti = "sti" modify exact []
}

namespace {

volatile uint8_t __far* far_byte(uint16_t seg, uint16_t off) {
    return reinterpret_cast<volatile uint8_t __far*>((static_cast<uint32_t>(seg) << 16) | off);
}

volatile uint16_t __far* far_word(uint16_t seg, uint16_t off) {
    return reinterpret_cast<volatile uint16_t __far*>((static_cast<uint32_t>(seg) << 16) | off);
}

// An entry of the compiler's table of static initialisers (segment XI,
// between crt_init_start and crt_init_end in crt0.asm): lower priorities
// run first.
struct Initialiser {
    uint8_t far_call;
    uint8_t priority;
    void (*run)();
    uint16_t padding;
};

}  // namespace

extern "C" Initialiser crt_init_start[];
extern "C" Initialiser crt_init_end[];

void crt_run_constructors() {
    for (uint16_t priority = 0; priority < 256; ++priority) {
        for (Initialiser* i = crt_init_start; i != crt_init_end; ++i)
            if (i->priority == priority && i->run != nullptr) i->run();
    }
}

// For crt0.asm, before the stack moves: the bytes the program needs from
// the PSP on (its image, the initial heap, the stack at load), or 0 past
// 64 KiB.
extern "C" uint16_t crt_bytes_needed() {
    extern char _end[];
    extern char __startup_stack[];
    uint32_t bytes = ((reinterpret_cast<uint16_t>(_end) + 3u) & ~3u) + static_cast<uint32_t>(heap_reserve) +
                     reinterpret_cast<uint16_t>(__startup_stack);
    bytes &= ~1UL;
    return bytes > 0xFFF0UL ? 0 : static_cast<uint16_t>(bytes);
}

void intr(uint8_t n, Regs* r) { crt_intr(n, r); }

// Every field written: this compiler leaves a record built as Regs()
// uninitialised.
Regs regs_new() {
    Regs r;
    r.ax = r.bx = r.cx = r.dx = r.si = r.di = r.bp = r.flags = 0;
    r.ds = r.es = read_ds();
    return r;
}

uint8_t inportb(uint16_t port) { return port_in(port); }
void outportb(uint16_t port, uint8_t value) { port_out(port, value); }

uint8_t peekb(uint16_t seg, uint16_t off) { return *far_byte(seg, off); }
uint16_t peekw(uint16_t seg, uint16_t off) { return *far_word(seg, off); }
void pokeb(uint16_t seg, uint16_t off, uint8_t value) { *far_byte(seg, off) = value; }
void pokew(uint16_t seg, uint16_t off, uint16_t value) { *far_word(seg, off) = value; }

uint16_t machine_data_segment() { return read_ds(); }

void interrupts_off() { cpu_cli(); }
void interrupts_on() { cpu_sti(); }

FarPtr far_from_near(const void* p) { return far_ptr(reinterpret_cast<uint16_t>(p), read_ds()); }

FarPtr machine_divide_handler() {
    return far_ptr(reinterpret_cast<uint16_t>(&crt_divide_error), read_ds());
}

// The arena starts at heap_base inside the data group.
uint8_t* machine_heap_memory() { return reinterpret_cast<uint8_t*>(heap_base); }

// On the stack at load, what lies more than 256 bytes below the stack
// pointer, however deep that stack is; nothing once the program is
// resident (crt_stack_top 0, kit_entry.asm): the pop-up's heap is its
// reserve.
uint16_t machine_heap_headroom() {
    uint16_t ss = read_ss(), sp = read_sp(), ds = read_ds();
    uint16_t reserve_end = static_cast<uint16_t>(heap_base + heap_reserve);
    if (crt_stack_top == 0 || ss != ds || sp < reserve_end + 256u) return 0;
    return static_cast<uint16_t>(sp - 256 - reserve_end);
}

// The DOS files and output, shared with the 386 build.
#include "dos_files.cpp"
