// QLCHECK [FOLDER-OR-SYS-PATH]: checks PRINTERS.LST and ORTOLANS.HLP of the
// folder (default SYS:PUBLIC, where the pop-up reads them), or the list
// file named and ORTOLANS.HLP beside it, and reports on
// standard output, so that QLCHECK > REPORT.TXT keeps the report. When a
// network shell answers, every record's server is looked up in its server
// name table. Exit code 0: nothing needs attention; 1: warnings; 2: a file
// cannot be read (or a bad command line). QLCHECK /? prints the usage and
// exits with code 0.
#include "check/check.h"
#include "help/help.h"
#include "machine/machine.h"
#include "platform/netshell.h"
#include "rt/format.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "rt/text.h"

// The top of the stack as the start-up code placed it (crt0.S).
extern "C" uint16_t crt_stack_top;

namespace {

enum { kFolderSize = 100 };

// The checker works in a heap of the pop-up's size, more than the start-up
// code keeps below the stack: the arena moves above the stack, into
// memory the program's block grows by.
bool make_room() {
    uint32_t base = (static_cast<uint32_t>(crt_stack_top) + 15u) & ~15u;
    uint32_t end = base + check_heap_size();
    if (end > 0xFFF0u) return false;
    Regs r = regs_new();
    r.ax = 0x4A00;
    r.bx = static_cast<uint16_t>((end + 15u) >> 4);
    r.es = psp_segment;
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return false;
    heap_base = static_cast<uint16_t>(base);
    heap_reset();
    return true;
}

// The path names a file that opens: the list file itself.
bool is_file(const char* path) {
    uint16_t handle = 0;
    if (dos_open_read(path, &handle) != 0) return false;
    dos_close(handle);
    return true;
}

// The help file beside the list file at path.
void help_beside(const char* path, char* help) {
    uint16_t cut = 0;
    for (uint16_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == ':') cut = static_cast<uint16_t>(i + 1);
    const char* name = check_file_name(help_file_path);
    if (cut + text_length(name) + 1u > kFolderSize) cut = 0;
    mem_copy(help, path, cut);
    text_copy(help + cut, name, static_cast<uint16_t>(kFolderSize - cut));
}

}  // namespace

int program_main(int argc, char** argv) {
    char folder[kFolderSize];
    bool asked = argc >= 2 && text_compare(argv[1], "/?") == 0;
    if (asked || argc > 2 || (argc == 2 && (argv[1][0] == '/' || argv[1][0] == '-'))) {
        out_line("usage: QLCHECK [FOLDER-OR-LIST-FILE]    (default SYS:PUBLIC)");
        out_line("       QLCHECK /?                        this text");
        out_line("Checks PRINTERS.LST and ORTOLANS.HLP of the folder as the pop-up reads them.");
        out_line("QLCHECK > REPORT.TXT keeps the report in a file.");
        out_line("Exit code 0: nothing needs attention; 1: warnings; 2: a file cannot be read.");
        return asked ? 0 : CHECK_UNREADABLE;
    }
    if (argc == 2) {
        text_copy(folder, argv[1], sizeof folder);
    } else {
        check_default_folder(folder, sizeof folder);
    }
    if (!make_room()) {
        out_line("QLCHECK: not enough memory");
        return CHECK_UNREADABLE;
    }
    FarPtr table;
    bool shell = shell_answers(&table);
    if (argc == 2 && is_file(folder)) {
        char help[kFolderSize];
        help_beside(folder, help);
        return check_files(folder, help, folder, help, shell ? &table : nullptr);
    }
    return check_folder(folder, shell ? &table : nullptr);
}
