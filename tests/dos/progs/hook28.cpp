// HOOK28: a resident program that hooks INT 28h after whatever is loaded
// (and only passes the calls on), so that a program loaded before it can no
// longer take its own vector back. HOOK28 UNLOAD removes it again.
#include "dos_calls.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" FarPtr hook28_old;
extern "C" void hook28_int28();

int program_main(int argc, char** argv) {
    FarPtr now = dos_vector(0x28);
    uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_int28));
    if (argc >= 2 && text_equal_nocase(argv[1], "UNLOAD")) {
        // The resident copy is this same image in another segment.
        if (now.off != entry) {
            out_line("HOOK28 is not the last INT 28h handler");
            return 1;
        }
        uint16_t old_off = peekw(now.seg, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_old)));
        uint16_t old_seg = peekw(now.seg, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook28_old) + 2));
        dos_set_vector(0x28, FarPtr{old_off, old_seg});
        dos_free(now.seg);
        out_line("HOOK28 unloaded");
        return 0;
    }
    hook28_old = now;
    dos_free_environment();
    rt_restore_vectors();
    dos_set_vector(0x28, far_from_near(reinterpret_cast<const void*>(&hook28_int28)));
    out_line("HOOK28 resident");
    dos_stay_resident();
    return 1;
}
