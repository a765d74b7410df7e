// HOOK28: a resident program that hooks INT 28h after whatever is loaded
// (and only passes the calls on), so that a program loaded before it can no
// longer take its own vector back. HOOK28 UNLOAD removes it again.
#include "machine/machine.h"
#include "resident/startup.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" FarPtr hook28_old;
extern "C" void hook28_int28();

namespace {
FarPtr vector28() {
    Regs r = regs_new();
    r.ax = 0x3528;
    intr(0x21, &r);
    return FarPtr{r.bx, r.es};
}
void set28(FarPtr p) {
    Regs r = regs_new();
    r.ax = 0x2528;
    r.ds = p.seg;
    r.dx = p.off;
    intr(0x21, &r);
}
}  // namespace

int program_main(int argc, char** argv) {
    FarPtr now = vector28();
    uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_int28));
    if (argc >= 2 && text_equal_nocase(argv[1], "UNLOAD")) {
        // The resident copy is this same image in another segment.
        if (now.off != entry) {
            out_line("HOOK28 is not the last INT 28h handler");
            return 1;
        }
        uint16_t old_off = peekw(now.seg, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_old)));
        uint16_t old_seg = peekw(now.seg, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_old) + 2));
        set28(FarPtr{old_off, old_seg});
        Regs r = regs_new();
        r.ax = 0x4900;
        r.es = now.seg;
        intr(0x21, &r);
        out_line("HOOK28 unloaded");
        return 0;
    }
    hook28_old = now;
    uint16_t env = peekw(psp_segment, 0x2C);
    if (env != 0) {
        Regs e = regs_new();
        e.ax = 0x4900;
        e.es = env;
        intr(0x21, &e);
    }
    rt_restore_vectors();
    set28(far_from_near(reinterpret_cast<const void*>(&hook28_int28)));
    out_line("HOOK28 resident");
    Regs r = regs_new();
    r.ax = 0x3100;
    r.dx = static_cast<uint16_t>((static_cast<uint32_t>(heap_base) + 15) >> 4);
    intr(0x21, &r);
    return 1;
}
