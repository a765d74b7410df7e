// Feeds arbitrary bytes to the printer list reader as SYS:PUBLIC\PRINTERS.LST
// and checks that every loaded string ends inside its field and that
// freeing the list gives the whole heap back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rt/doserr.h"
#include "rt/heap.h"
#include "sim_pc.h"
#include "spool/printers.h"

namespace {

char volume_dir[64];
char list_path[96];

void remove_volume() {
    std::remove(list_path);
    std::string dir = volume_dir;
    rmdir((dir + "/PUBLIC").c_str());
    rmdir(volume_dir);
}

void make_volume() {
    if (volume_dir[0] != '\0') return;
    std::snprintf(volume_dir, sizeof volume_dir, "/tmp/quayline-fuzz-XXXXXX");
    if (mkdtemp(volume_dir) == nullptr) std::abort();
    std::string dir = volume_dir;
    if (mkdir((dir + "/PUBLIC").c_str(), 0755) != 0) std::abort();
    std::snprintf(list_path, sizeof list_path, "%s/PUBLIC/PRINTERS.LST", volume_dir);
    std::atexit(remove_volume);
}

bool ends_within(const char* field, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (field[i] == '\0') return true;
    return false;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    make_volume();
    std::FILE* f = std::fopen(list_path, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    sim::SimPC pc;
    pc.volume_dir = volume_dir;
    printers_reset();
    dos_errno = 0;
    // Odd sizes run on the pop-up's heap, even ones on a heap roomy enough
    // for all 100 slots.
    heap_reserve = (size & 1) ? 4096 : 40000;

    uint16_t count = load_printer_list();
    check(count <= PRINTER_SLOTS);
    check(count <= printer_list_total);
    for (uint16_t i = 0; i < count; ++i) {
        const PrinterEntry* entry = printer_entries[i];
        check(entry != nullptr);
        check(ends_within(printer_server(entry), SERVER_NAME_MAX + 1));
        check(ends_within(printer_text(entry), DESCRIPTION_SHOWN + 1));
    }
    check(pc.open_file_count() == 0);
    free_printer_list(count);
    check(heap_used() == 0);
    return 0;
}
