// Cells the printer chooser reads and writes on a colour screen: to open,
// to move the bar once, to scroll a line, and to close. Each cell access
// waits for two retraces per byte, so a cell costs four status port reads.
#include <cstdio>
#include <functional>
#include <vector>

#include "rt/text.h"
#include "sim_pc.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"

int main() {
    test::reset_program_state();
    sim::SimPC pc;
    test::PrinterTable table;
    for (int i = 0; i < 20; ++i) {
        char text[DESCRIPTION_MAX + 1];
        std::snprintf(text, sizeof text, "Printer %02d on the second floor, room %d", i, 200 + i);
        table.add("FS1", text);
    }

    std::vector<uint64_t> at_wait;
    {
        test::KeyScript keys(pc);
        // Ten moves bring the bar to the last row; the eleventh scrolls.
        keys.add({"down", "down", "down", "down", "down", "down", "down", "down", "down", "down", "down", "esc"});
        std::function<void()> type = pc.idle_hook;
        pc.idle_hook = [&] {
            if (pc.key_buffer_empty()) at_wait.push_back(pc.retrace_reads);
            type();
        };
        uint64_t start = pc.retrace_reads;
        int16_t result = choose_printer("Choose Printer to Spool To", 5, 10, 20);
        uint64_t end = pc.retrace_reads;
        if (result != CHOOSER_ESC || at_wait.size() != 12) {
            std::fprintf(stderr, "the chooser did not run as scripted\n");
            return 1;
        }
        std::printf("cells read and written, 20 printers, colour screen:\n");
        std::printf("  open (up to the first key wait, bar on): %llu\n",
                    static_cast<unsigned long long>((at_wait[0] - start) / 4));
        std::printf("  move the bar one row: %llu\n", static_cast<unsigned long long>((at_wait[1] - at_wait[0]) / 4));
        std::printf("  scroll one line: %llu\n", static_cast<unsigned long long>((at_wait[11] - at_wait[10]) / 4));
        std::printf("  close (ESC): %llu\n", static_cast<unsigned long long>((end - at_wait[11]) / 4));
        pc.idle_hook = type;
    }
    table.clear();
    test::reset_program_state();
    return 0;
}
