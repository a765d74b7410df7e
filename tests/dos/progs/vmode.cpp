// VMODE MODE [READY]: sets the BIOS video mode MODE (hex, INT 10h AH=00h)
// and prints "mode MM columns N" as the BIOS then reports them. With READY:
// writes READY (sent over the serial link too), then watches the first
// 4000 bytes of video memory at B800h until a key is in the BIOS buffer
// (or 30 s have passed), reads the key, puts the mode it found back and
// prints also "drawn yes|no" (whether anything wrote to the screen
// meanwhile) and "key XXXX" (0000: none).
#include "dos_calls.h"
#include "link.h"
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

namespace {

constexpr uint16_t kWatched = 4000;
uint8_t screen[kWatched];

void set_mode(uint8_t mode) {
    Regs r = regs_new();
    r.ax = mode;
    intr(0x10, &r);
}

bool key_waiting() {
    Regs r = regs_new();
    r.ax = 0x0100;
    intr(0x16, &r);
    return !(r.flags & FLAG_ZERO);
}

}  // namespace

int program_main(int argc, char** argv) {
    uint8_t mode = 0;
    if (argc < 2 || !hex_byte(argv[1], &mode)) {
        out_line("usage: VMODE mode [ready]");
        return 2;
    }
    Regs r = regs_new();
    r.ax = 0x0F00;
    intr(0x10, &r);
    uint8_t was = static_cast<uint8_t>(lo_byte(r.ax) & 0x7F);
    set_mode(mode);
    uint8_t now = peekb(0x40, 0x49);
    uint16_t columns = peekw(0x40, 0x4A);
    if (argc < 3) {
        out_printf("mode %02X columns %u\n", now, columns);
        return 0;
    }
    write_and_send(argv[2], "waiting\r\n");
    for (uint16_t i = 0; i < kWatched; ++i) screen[i] = peekb(0xB800, i);
    bool drawn = false;
    uint16_t start = peekw(0x40, 0x6C);
    while (!key_waiting() && static_cast<uint16_t>(peekw(0x40, 0x6C) - start) < 546) {
        for (uint16_t i = 0; i < kWatched && !drawn; ++i) drawn = peekb(0xB800, i) != screen[i];
    }
    uint16_t key = 0;
    if (key_waiting()) {
        r = regs_new();
        intr(0x16, &r);
        key = r.ax;
    }
    set_mode(was);
    out_printf("mode %02X columns %u\ndrawn %s\nkey %04X\n", now, columns, drawn ? "yes" : "no", key);
    return 0;
}
