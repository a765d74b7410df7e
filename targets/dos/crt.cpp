// Start-up of a .COM program after crt0.S (crt0.asm in the 8086 build):
// records where the program sits, shrinks its memory block, runs the
// static constructors, splits the command tail into arguments, takes over
// the runtime's vectors and runs program_main. Shared by both DOS builds.
#include "machine/machine.h"
#include "machine/pc.h"
#include "rt/heap.h"
#include "rt/startup.h"

#include "dos_target.h"

extern "C" char _end[];
// The first byte after the resident static data (com.ld): the start-up
// code and data follow, and the heap overlays them once they are done.
extern "C" char __heap_start[];
// The stack at load, as crt0.S placed it (com.ld: an absolute symbol; in
// the 8086 build crt0.asm's).
extern "C" char __startup_stack[];

namespace {

constexpr uint16_t kMaxArgs = 16;
constexpr uint16_t kTailOffset = 0x80;   // PSP: length byte, then the tail
constexpr uint16_t kProgramName = 80;  // the path, its zero included

// The program's name and the argument vector as program_main gets them:
// zeroed data of the start-up part (the heap overlays them once a
// resident program is resident), not the stack's, whose depth bounds the
// heap a program has above it at load.
struct CommandLine {
    char program_name[kProgramName];
    char* arguments[kMaxArgs + 1];
};
CommandLine line;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The program's path from the end of its environment (DOS 3 and later);
// empty when there is none.
void read_program_name(char* program_name) {
    uint16_t env = peekw(psp_segment, PSP_ENVIRONMENT);
    program_name[0] = 0;
    if (env == 0) return;
    uint16_t off = 0;
    while (off < 0x7FF0 && !(peekb(env, off) == 0 && peekb(env, static_cast<uint16_t>(off + 1)) == 0)) ++off;
    if (off >= 0x7FF0 || peekw(env, static_cast<uint16_t>(off + 2)) != 1) return;
    off = static_cast<uint16_t>(off + 4);
    uint16_t n = 0;
    while (n + 1u < kProgramName) {
        char c = static_cast<char>(peekb(env, static_cast<uint16_t>(off + n)));
        if (c == 0) break;
        program_name[n++] = c;
    }
    program_name[n] = 0;
}

int split_tail(CommandLine* line) {
    // The command tail is split in place in the PSP (tiny model: DS is the
    // PSP's segment), where DOS left it: the start-up part keeps no copy.
    // (The address is read back from a volatile: the compiler takes a
    // pointer this low for one past nothing.)
    volatile uintptr_t at = kTailOffset + 1;
    char* tail = reinterpret_cast<char*>(static_cast<uintptr_t>(at));
    char** arguments = line->arguments;
    uint16_t length = peekb(psp_segment, kTailOffset);
    if (length > 126) length = 126;
    uint16_t n = 0;
    while (n < length && tail[n] != '\r') ++n;
    tail[n] = 0;
    int argc = 1;
    arguments[0] = line->program_name;
    char* p = tail;
    while (argc < kMaxArgs) {
        while (blank(*p)) ++p;
        if (*p == 0) break;
        arguments[argc++] = p;
        while (*p != 0 && !blank(*p)) ++p;
        if (*p == 0) break;
        *p++ = 0;
    }
    arguments[argc] = nullptr;
    return argc;
}

}  // namespace

void crt_before_exit() {
    if (kit_before_exit) kit_before_exit();
    rt_exit_vectors();
}

extern "C" __attribute__((noreturn)) void crt_main() {
    psp_segment = machine_data_segment();
    heap_base = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__heap_start));

    // Keep the image, the initial heap and the stack (as crt0.S placed
    // it); give the rest back.
    uint32_t image_end = (reinterpret_cast<uintptr_t>(_end) + 3) & ~3u;
    uint32_t bytes = image_end + heap_reserve + reinterpret_cast<uintptr_t>(__startup_stack);
    Regs r = regs_new();
    r.ax = 0x4A00;
    r.bx = static_cast<uint16_t>((bytes + 15) >> 4);
    r.es = psp_segment;
    intr(0x21, &r);

    crt_run_constructors();

    read_program_name(line.program_name);
    int argc = split_tail(&line);
    rt_take_vectors();
    int code = program_main(argc, line.arguments);
    dos_exit(static_cast<uint8_t>(code));
}
