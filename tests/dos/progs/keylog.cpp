// KEYLOG FILE [READY]: writes READY (sent over the serial link too,
// link.h), then reads keys with INT 16h AH=00h, as most DOS programs do,
// until a `q`; shows each key's code (scan code and character, hex) on the
// screen as it comes and then writes them all, blank-separated on one
// line, to FILE. What a resident program does to the keys in between
// shows as a code missing, doubled or out of place.
#include "link.h"
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"

namespace {
char codes[1024];
}

int program_main(int argc, char** argv) {
    if (argc < 2) {
        out_line("usage: KEYLOG file [ready]");
        return 1;
    }
    out_line("KEYLOG: reading keys, q ends");
    if (argc >= 3) write_and_send(argv[2], "reading\r\n");
    uint16_t n = 0;
    for (;;) {
        Regs r = regs_new();
        intr(0x16, &r);
        if (lo_byte(r.ax) == 'q') break;
        out_printf("%04X ", static_cast<unsigned>(r.ax));
        if (n + 6u < sizeof codes)
            n = static_cast<uint16_t>(n + format(codes + n, static_cast<uint16_t>(sizeof codes - n), "%s%04X",
                                                 n ? " " : "", static_cast<unsigned>(r.ax)));
    }
    out_line("");
    format(codes + n, static_cast<uint16_t>(sizeof codes - n), "\r\n");
    write_and_send(argv[1], codes);
    return 0;
}
