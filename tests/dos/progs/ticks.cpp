// TICKS: prints the BIOS timer tick count (0040:006C, 18.2 a second), so
// that a harness can set the time DOS kept against its own clock.
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

int program_main(int, char**) {
    uint32_t low = peekw(0x40, 0x6C);
    uint32_t high = peekw(0x40, 0x6E);
    out_printf("ticks %lu\n", static_cast<unsigned long>(high << 16 | low));
    return 0;
}
