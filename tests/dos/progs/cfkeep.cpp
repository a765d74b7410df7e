// CFKEEP: a resident keyboard intercept that follows the interface as
// keyboard layout drivers do: INT 15h AH=4Fh entered with CF set goes on
// to the previous handler (the BIOS keeps the key), entered with CF clear
// it returns CF clear (the key is dropped). It also answers AX=CF00h on
// INT 15h and INT 2Fh with AX=CFCFh and, in BX, the flags it was entered
// with; every other call goes on unchanged.
//   CFKEEP         goes resident
//   CFKEEP FLAGS   calls AX=CF00h on INT 15h and INT 2Fh with the status
//                  flags all set (08D5h) and all clear, and prints
//                  "int15 sent 08D5 seen 08D5" and so on
//   CFKEEP UNLOAD  removes the resident copy, when it is still the last
//                  handler of both vectors
#include "dos_calls.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" FarPtr cfkeep_old15, cfkeep_old2f;
extern "C" void cfkeep_int15();
extern "C" void cfkeep_int2f();

namespace {

constexpr uint16_t kProbe = 0xCF00;
constexpr uint16_t kAnswer = 0xCFCF;

uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

bool probe(uint8_t n, uint16_t flags, uint16_t* seen) {
    Regs r = regs_new();
    r.ax = kProbe;
    r.flags = flags;
    intr(n, &r);
    *seen = static_cast<uint16_t>(r.bx & FLAGS_STATUS);
    return r.ax == kAnswer;
}

FarPtr saved(uint16_t seg, const FarPtr* p) {
    return FarPtr{peekw(seg, offset_of(p)), peekw(seg, static_cast<uint16_t>(offset_of(p) + 2))};
}

}  // namespace

int program_main(int argc, char** argv) {
    uint16_t seen = 0;
    bool resident = probe(0x2F, 0, &seen);
    if (argc >= 2 && text_equal_nocase(argv[1], "FLAGS")) {
        static const uint8_t vectors[] = {0x15, 0x2F};
        static const uint16_t sent[] = {FLAGS_STATUS, 0};
        for (uint8_t n : vectors) {
            for (uint16_t flags : sent) {
                if (probe(n, flags, &seen))
                    out_printf("int%02x sent %04X seen %04X\n", n, flags, seen);
                else
                    out_printf("int%02x no answer\n", n);
            }
        }
        return 0;
    }
    if (argc >= 2 && text_equal_nocase(argv[1], "UNLOAD")) {
        FarPtr v15 = dos_vector(0x15), v2f = dos_vector(0x2F);
        if (!resident || v15.off != offset_of(reinterpret_cast<const void*>(&cfkeep_int15)) ||
            v2f.off != offset_of(reinterpret_cast<const void*>(&cfkeep_int2f)) || v15.seg != v2f.seg) {
            out_line("CFKEEP is not the last handler of INT 15h and INT 2Fh");
            return 1;
        }
        dos_set_vector(0x15, saved(v15.seg, &cfkeep_old15));
        dos_set_vector(0x2F, saved(v15.seg, &cfkeep_old2f));
        dos_free(v15.seg);
        out_line("CFKEEP unloaded");
        return 0;
    }
    if (resident) {
        out_line("CFKEEP is already resident");
        return 1;
    }
    cfkeep_old15 = dos_vector(0x15);
    cfkeep_old2f = dos_vector(0x2F);
    dos_free_environment();
    rt_restore_vectors();
    dos_set_vector(0x15, far_from_near(reinterpret_cast<const void*>(&cfkeep_int15)));
    dos_set_vector(0x2F, far_from_near(reinterpret_cast<const void*>(&cfkeep_int2f)));
    out_line("CFKEEP resident");
    dos_stay_resident();
    return 1;
}
