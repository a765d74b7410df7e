// ISRHOLD FILE [ALT|RELEASE]: makes FILE (and sends it over the serial
// link), then holds a hardware interrupt in service with interrupts
// enabled, as a device's handler may: the real-time clock's (IRQ 8, through
// IRQ 2 of the first controller) until a key is typed, with ALT until Alt
// has been pressed and released, or until 10 s have passed. With RELEASE
// the hold first asks the resident ORTOLANS to remove itself and lasts 2 s.
// Then prints the key ("key XXXX", its BIOS code, 0000 for none), the ticks
// held ("held N") and, with RELEASE, whether the copy removed itself
// during the hold ("removed during hold yes|no"), and ends.
#include "dos_calls.h"
#include "link.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" FarPtr isr_old70;
extern "C" volatile uint16_t isr_state;
extern "C" uint16_t isr_held;
extern "C" uint16_t isr_until_alt;
extern "C" uint16_t isr_limit;
extern "C" uint16_t isr_release;
extern "C" uint16_t isr_moved;
extern "C" void isr_int70();

namespace {

uint8_t cmos(uint8_t reg) {
    outportb(0x70, reg);
    return inportb(0x71);
}

void set_cmos(uint8_t reg, uint8_t value) {
    outportb(0x70, reg);
    outportb(0x71, value);
}

}  // namespace

int program_main(int argc, char** argv) {
    if (argc < 2) {
        out_line("usage: ISRHOLD file");
        return 1;
    }
    if (argc >= 3 && text_equal_nocase(argv[2], "ALT")) isr_until_alt = 1;
    bool release = argc >= 3 && text_equal_nocase(argv[2], "RELEASE");
    if (release) {
        if (!ortolans_resident(&isr_release)) {
            out_line("ORTOLANS is not resident");
            return 1;
        }
        isr_limit = 36;
        // The runtime's divide-error vector would keep the removal waiting.
        rt_restore_vectors();
    }
    isr_old70 = dos_vector(0x70);
    dos_set_vector(0x70, far_from_near(reinterpret_cast<const void*>(&isr_int70)));
    // Over the serial link too: where the harness cannot see the disk
    // while DOS runs, the file would reach it only after the hold.
    write_and_send(argv[1], "");
    asm volatile("cli" ::: "memory");
    uint8_t slave_mask = inportb(0xA1), master_mask = inportb(0x21);
    outportb(0xA1, static_cast<uint8_t>(slave_mask & ~0x01));
    outportb(0x21, static_cast<uint8_t>(master_mask & ~0x04));
    cmos(0x0C);
    set_cmos(0x0B, static_cast<uint8_t>(cmos(0x0B) | 0x40));
    asm volatile("sti" ::: "memory");
    while (isr_state != 2) {
    }
    asm volatile("cli" ::: "memory");
    outportb(0xA1, slave_mask);
    outportb(0x21, master_mask);
    asm volatile("sti" ::: "memory");
    dos_set_vector(0x70, isr_old70);
    Regs r = regs_new();
    r.ax = 0x0100;
    intr(0x16, &r);
    uint16_t key = 0;
    if (!(r.flags & FLAG_ZERO)) {
        r = regs_new();
        intr(0x16, &r);
        key = r.ax;
    }
    out_printf("key %04X\nheld %u\n", key, isr_held);
    if (release) out_printf("removed during hold %s\n", isr_moved ? "yes" : "no");
    return 0;
}
