// VECTAKE: interrupt vectors as other programs treat them.
//   VECTAKE S nn       prints vector nn (hex) as "nn SSSS:OOOO"; vector 00h
//                      as it was when VECTAKE started (the runtime takes it)
//   VECTAKE R nn       stays resident with vector nn pointing at a handler
//                      that passes every call on; prints "nn SSSS:OOOO", the
//                      handler's address
//   VECTAKE U nn       removes that copy again, when it is still the last
//                      handler of nn
//   VECTAKE P FILE ... runs the program FILE with the rest as its command
//                      tail, as a program that owns vector 00h while it runs
//                      (the runtime's divide-error handler, printed first as
//                      "00 SSSS:OOOO"), and gives it back at its exit.
#include "dos_calls.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/scan.h"
#include "rt/startup.h"
#include "rt/text.h"

extern "C" FarPtr vectake_old;
extern "C" void vectake_entry();

namespace {

void show(uint8_t n, FarPtr p) { out_printf("%02X %04X:%04X\n", n, p.seg, p.off); }

int run_child(int argc, char** argv) {
    static char path[80];
    static char tail[128];
    format(path, sizeof path, "%s", argv[2]);
    uint16_t n = 0;
    for (int i = 3; i < argc && n + 2 < 126; ++i) {
        tail[1 + n++] = ' ';
        for (const char* p = argv[i]; *p && n + 2 < 126; ++p) tail[1 + n++] = *p;
    }
    tail[0] = static_cast<char>(n);
    tail[1 + n] = '\r';
    // EXEC parameter block: environment (the parent's), tail, two FCBs.
    static uint16_t block[7];
    uint16_t ds = machine_data_segment();
    block[0] = 0;
    block[1] = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tail));
    block[2] = ds;
    block[3] = 0x5C;
    block[4] = psp_segment;
    block[5] = 0x6C;
    block[6] = psp_segment;
    show(0x00, machine_divide_handler());
    Regs r = regs_new();
    r.ax = 0x4B00;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path));
    r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block));
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        out_printf("exec error %u\n", r.ax);
        return 1;
    }
    return 0;
}

}  // namespace

int program_main(int argc, char** argv) {
    uint8_t n = 0;
    if (argc >= 3 && text_equal_nocase(argv[1], "P")) return run_child(argc, argv);
    if (argc < 3 || !hex_byte(argv[2], &n)) {
        out_line("usage: VECTAKE S|R|U nn, VECTAKE P program [arguments]");
        return 1;
    }
    FarPtr now = n == 0 ? rt_saved_divide : dos_vector(n);
    uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&vectake_entry));
    if (text_equal_nocase(argv[1], "S")) {
        show(n, now);
        return 0;
    }
    if (text_equal_nocase(argv[1], "U")) {
        // The resident copy is this same image in another segment.
        if (now.off != entry || now.seg == machine_data_segment()) {
            out_line("VECTAKE is not the last handler");
            return 1;
        }
        uint16_t at = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&vectake_old));
        dos_set_vector(n, FarPtr{peekw(now.seg, at), peekw(now.seg, static_cast<uint16_t>(at + 2))});
        dos_free(now.seg);
        out_line("VECTAKE unloaded");
        return 0;
    }
    if (!text_equal_nocase(argv[1], "R") || n == 0) {
        out_line("usage: VECTAKE S|R|U nn, VECTAKE P program [arguments]");
        return 1;
    }
    vectake_old = now;
    dos_free_environment();
    pokew(psp_segment, 0x2C, 0);
    rt_restore_vectors();
    dos_set_vector(n, FarPtr{entry, machine_data_segment()});
    show(n, FarPtr{entry, machine_data_segment()});
    // Standard output may be a file: closed, so that DOS writes its size.
    dos_close(1);
    dos_stay_resident();
    return 1;
}
