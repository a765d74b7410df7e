// How many printers of a site-shaped list fit in the pop-up's heap on the
// simulated PC, and the heap left at the chooser with 40 of them. The list:
// servers of 3 to 5 characters, descriptions of 30, the sample help file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "help/help.h"
#include "netshell.h"
#include "popup_driver.h"
#include "resident/popup.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"

namespace {

const std::vector<std::string> kServers{"FS1", "ACCT", "PRINT", "ENG"};

struct AtChooser {
    uint16_t shown = 0;
    uint16_t total = 0;
    uint16_t free_bytes = 0;  // arena bytes not held by a block
    uint16_t top_room = 0;    // of which above the highest block
    uint16_t help_need = 0;
};

// One pop-up over a list of n printers; the figures at the chooser's first
// key wait.
AtChooser measure(const std::string& volume, int n) {
    test::reset_program_state();
    sim::SimPC pc;
    pc.volume_dir = volume;
    {
        std::ofstream(volume + "/PUBLIC/PRINTERS.LST", std::ios::binary) << test::site_list(n, kServers);
    }
    pc.shell().set_servers(kServers);
    test::PopupDriver driver(pc);
    AtChooser at;
    if (!driver.load()) return at;
    driver.before_key = [&](size_t k) {
        if (k != 0) return;
        uint32_t arena = static_cast<uint32_t>(heap_reserve) + machine_heap_headroom();
        at.shown = printer_entries.count;
        at.total = printer_list_total;
        at.free_bytes = static_cast<uint16_t>(arena - heap_used());
        at.top_room = heap_top_room();
        at.help_need = help_window_need("getuser ");
    };
    driver.popup({"esc"});
    test::reset_program_state();
    return at;
}

}  // namespace

int main() {
    char dir[] = "/tmp/quayline-fit-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::string volume = dir;
    std::string public_dir = volume + "/PUBLIC";
    if (std::system(("mkdir -p '" + public_dir + "' && cp '" QUAYLINE_SAMPLES "/PUBLIC/ORTOLANS.HLP' '" +
                     public_dir + "/'")
                        .c_str()) != 0)
        return 1;

    AtChooser many = measure(volume, 100);
    AtChooser forty = measure(volume, 40);
    std::system(("rm -rf '" + volume + "'").c_str());
    if (many.total != 100 || forty.shown != 40) {
        std::fprintf(stderr, "printers-fit: the pop-up did not read the lists (%u of %u, %u)\n", many.shown,
                     many.total, forty.shown);
        return 1;
    }
    std::printf("host: %u of 100 printers fit (goal: at least 60)\n", many.shown);
    std::printf("host: with 40, %u bytes of heap free at the chooser (%u above the highest block);\n"
                "      %u of them are kept for help on the list\n",
                forty.free_bytes, forty.top_room, forty.help_need);
    return 0;
}
