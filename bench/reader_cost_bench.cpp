// The work bench/reader-cost measures under callgrind: the printer list
// reader on a site-shaped list, or the help index on the sample help file,
// run over and over on one simulated PC with the file served from memory.
//
//   reader_cost_bench list RECORDS RUNS
//   reader_cost_bench help RUNS
//
// Prints what one run read (records stored and counted, or topics and
// lines), so that the script can check that every run read the whole file
// and divide by it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help/help.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "spool/printers.h"

namespace {

int list(int records, int runs) {
    std::string file = test::site_list(records);
    sim::SimPC pc;
    test::reset_program_state();
    pc.serve_file(printer_list_path, file.data(), file.size());
    uint16_t stored = 0;
    for (int i = 0; i < runs; ++i) {
        stored = load_printer_list_from(printer_list_path);
        free_printer_list(stored);
    }
    if (heap_used() != 0 || printer_list_total != records) {
        std::fprintf(stderr, "reader_cost_bench: the list did not read whole (%u of %d)\n", printer_list_total,
                     records);
        return 1;
    }
    std::printf("records %d stored %u bytes %zu runs %d\n", records, stored, file.size(), runs);
    return 0;
}

int help(int runs) {
    std::string file = test::sample_file("ORTOLANS.HLP");
    sim::SimPC pc;
    test::reset_program_state();
    pc.serve_file(help_file_path, file.data(), file.size());
    for (int i = 0; i < runs; ++i) {
        help_open(help_file_path);
        help_close();
    }
    size_t lines = 0;
    for (char c : file) lines += c == '\n';
    if (help_topic_count == 0 || heap_used() != 0) {
        std::fprintf(stderr, "reader_cost_bench: the help file was not indexed\n");
        return 1;
    }
    std::printf("topics %u lines %zu bytes %zu runs %d\n", help_topic_count, lines, file.size(), runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "list") == 0) return list(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "help") == 0) return help(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: reader_cost_bench list RECORDS RUNS | help RUNS\n");
    return 2;
}
