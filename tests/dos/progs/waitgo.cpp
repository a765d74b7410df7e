// WAITGO FILE [STOP]: waits until FILE (exit code 0) or STOP (exit code 1)
// exists, deletes it and ends; the test harness writes the file to let a
// batch file go on. While it waits it gives
// the DOS idle call, so resident programs can pop up over it, and it gives
// the divide-error vector back at once: a resident program's removal waits
// while another program holds that vector.
#include "machine/machine.h"
#include "resident/startup.h"
#include "rt/format.h"
#include "rt/startup.h"

int program_main(int argc, char** argv) {
    rt_restore_vectors();
    if (argc < 2) {
        out_line("usage: WAITGO file");
        return 1;
    }
    for (uint16_t turn = 0;; ++turn) {
        int which = (argc >= 3 && (turn & 1)) ? 2 : 1;
        uint16_t name = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(argv[which]));
        Regs r = regs_new();
        r.ax = 0x3D00;
        r.dx = name;
        intr(0x21, &r);
        if (!(r.flags & FLAG_CARRY)) {
            uint16_t handle = r.ax;
            r = regs_new();
            r.ax = 0x3E00;
            r.bx = handle;
            intr(0x21, &r);
            r = regs_new();
            r.ax = 0x4100;
            r.dx = name;
            intr(0x21, &r);
            return which - 1;
        }
        if (argc >= 3 && !(turn & 1)) continue;
        // Wait for the next timer tick, idling.
        uint16_t tick = peekw(0x40, 0x6C);
        while (peekw(0x40, 0x6C) == tick) {
            r = regs_new();
            intr(0x28, &r);
        }
    }
}
