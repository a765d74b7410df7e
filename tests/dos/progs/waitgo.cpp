// WAITGO FILE [STOP]: waits until the harness lets it go, for FILE (exit
// code 0) or STOP (exit code 1): the file exists (it is deleted), or "go
// FILE" arrives over the serial link (link.h). While it waits it gives the
// DOS idle call, so resident programs can pop up over it, and it gives the
// divide-error vector back at once: a resident program's removal waits
// while another program holds that vector.
#include "link.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"

int program_main(int argc, char** argv) {
    rt_restore_vectors();
    if (argc < 2) {
        out_line("usage: WAITGO file [stop]");
        return 1;
    }
    const char* stop = argc >= 3 ? argv[2] : nullptr;
    for (;;) {
        const char* go = link_go();
        if (go_given(argv[1], go)) return 0;
        if (stop != nullptr && go_given(stop, go)) return 1;
        // Wait for the next timer tick or the harness, idling.
        uint16_t tick = peekw(0x40, 0x6C);
        while (peekw(0x40, 0x6C) == tick && !link_pending()) {
            Regs r = regs_new();
            intr(0x28, &r);
        }
    }
}
