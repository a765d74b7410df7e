// DISKCALL D: the absolute disk read (INT 25h) of sector 0 of drive D,
// then the absolute write (INT 26h) of what was read back to it, as a
// program sees them: one line each, "int25 cf=C ax=XXXX sp=N" (sp: the
// change of the stack pointer across the call, -2 as both leave the flags
// on the stack). The write is made only when the read succeeded.
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

extern "C" uint8_t dc_int, dc_drive;
extern "C" int16_t dc_sp_delta;
extern "C" uint16_t dc_flags, dc_ax;
extern "C" void dc_call();

namespace {

bool call(uint8_t n) {
    dc_int = n;
    dc_call();
    out_printf("int%02x cf=%u ax=%04X sp=%d\n", n, dc_flags & FLAG_CARRY, dc_ax, dc_sp_delta);
    return !(dc_flags & FLAG_CARRY);
}

}  // namespace

int program_main(int argc, char** argv) {
    char d = argc >= 2 ? argv[1][0] : 0;
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') {
        out_line("usage: DISKCALL drive-letter");
        return 1;
    }
    dc_drive = static_cast<uint8_t>(d - 'A');
    if (call(0x25)) call(0x26);
    return 0;
}
