// The machine seam on the host: every call reaches the current simulated PC.
#include "machine/machine.h"
#include "kit.h"
#include "rt/startup.h"
#include "sim_pc.h"

using sim::SimPC;

// All registers are zero except DS and ES, which name the program's data segment for calls that
// take addresses there.
Regs regs_new() {
    Regs r{};
    r.ds = r.es = SimPC::current().data_segment();
    return r;
}

// The record is passed by reference, so results come back in the caller's registers.
void intr(uint8_t n, Regs* r) { SimPC::current().interrupt(n, *r); }

uint8_t inportb(uint16_t port) { return SimPC::current().port_in(port); }
void outportb(uint16_t port, uint8_t value) { SimPC::current().port_out(port, value); }

uint8_t peekb(uint16_t seg, uint16_t off) { return SimPC::current().read8(seg, off); }
uint16_t peekw(uint16_t seg, uint16_t off) { return SimPC::current().read16(seg, off); }
void pokeb(uint16_t seg, uint16_t off, uint8_t value) { SimPC::current().write8(seg, off, value); }
void pokew(uint16_t seg, uint16_t off, uint16_t value) { SimPC::current().write16(seg, off, value); }

FarPtr far_from_near(const void* p) { return SimPC::current().aperture_for(p); }
uint16_t machine_data_segment() { return SimPC::current().data_segment(); }
FarPtr machine_divide_handler() { return FarPtr{0x0120, SimPC::current().psp_segment()}; }
uint8_t* machine_heap_memory() { return SimPC::current().heap_memory(); }

// As on DOS, the heap is its reserve.
uint16_t machine_heap_headroom() { return 0; }

int16_t dos_open_read(const char* path, uint16_t* handle) { return SimPC::current().open_file(path, handle); }
int16_t dos_read(uint16_t handle, void* buffer, uint16_t length, uint16_t* got) {
    return SimPC::current().read_file(handle, buffer, length, got);
}
int16_t dos_seek(uint16_t handle, int32_t offset, uint8_t whence, int32_t* position) {
    return SimPC::current().seek_file(handle, offset, whence, position);
}
int16_t dos_close(uint16_t handle) { return SimPC::current().close_file(handle); }

void dos_write(uint16_t handle, const char* text, uint16_t length) {
    // Any handle other than STDERR_HANDLE counts as standard output.
    SimPC::current().write_output(handle == STDERR_HANDLE ? sim::Output::Stderr : sim::Output::Stdout, text,
                                  length);
}
void dos_console(const char* text, uint16_t length) {
    SimPC::current().write_output(sim::Output::Console, text, length);
}
// Never returns to the caller: the exception unwinds the program, and if a pop-up is running, its
// saved DOS state is put back on the way out.
void dos_exit(uint8_t code) { throw sim::ProgramExit{code}; }
