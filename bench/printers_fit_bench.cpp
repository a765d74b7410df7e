// How many printers of a site-shaped list fit in the pop-up's heap on the
// simulated PC, with descriptions of 30 and of 47 characters (the most a
// record keeps), and the heap left at the chooser with 40 of them. The
// list: servers of 3 to 5 characters, the sample help file.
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

std::string site_list(int n, size_t width) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        std::string d = (test::site_description(i) + ", tray 2, A4 plain paper").substr(0, width);
        list += kServers[i % kServers.size()] + " " + d + "\r\n" + std::to_string(i) + "\r\n";
    }
    return list;
}

// One pop-up over a list of n printers; the figures at the chooser's first
// key wait.
AtChooser measure(const std::string& volume, int n, size_t width = 30) {
    test::reset_program_state();
    sim::SimPC pc;
    pc.volume_dir = volume;
    {
        std::ofstream(volume + "/PUBLIC/PRINTERS.LST", std::ios::binary) << site_list(n, width);
    }
    pc.shell().set_servers(kServers);
    test::PopupDriver driver(pc);
    AtChooser at;
    if (!driver.load()) return at;
    driver.before_key = [&](size_t k) {
        if (k != 0) return;
        uint32_t arena = heap_reserve;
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
    AtChooser long_ones = measure(volume, 100, 47);
    AtChooser forty = measure(volume, 40);
    std::system(("rm -rf '" + volume + "'").c_str());
    if (many.total != 100 || long_ones.total != 100 || forty.shown != 40) {
        std::fprintf(stderr, "printers-fit: the pop-up did not read the lists (%u of %u, %u of %u, %u)\n",
                     many.shown, many.total, long_ones.shown, long_ones.total, forty.shown);
        return 1;
    }
    std::printf("host: %u of 100 printers of 30 characters fit, %u of 47 (goal: all 100)\n", many.shown,
                long_ones.shown);
    std::printf("host: with 40, %u bytes of heap free at the chooser (%u above the highest block);\n"
                "      %u of them are kept for help on the list\n",
                forty.free_bytes, forty.top_room, forty.help_need);
    return 0;
}
