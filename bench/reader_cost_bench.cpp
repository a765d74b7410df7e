// The work bench/reader-cost measures under callgrind: the printer list
// reader on a site-shaped list, or the help index on the sample help file,
// run over and over on one simulated PC with the file served from memory.
//
//   reader_cost_bench list RECORDS RUNS
//   reader_cost_bench help RUNS
//   reader_cost_bench dump FILE...
//
// list and help print what one run read (records stored and counted, or
// topics and lines), so that the script can check that every run read the
// whole file and divide by it. dump prints everything both readers make
// of each file, whole and with a read fault in its middle, for the script
// to compare between two builds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help/help.h"
#include "rt/stream.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"

namespace {

// bench/reader-cost also builds this program in the revision it compares
// with, whose reader worked out the room to keep above the records itself
// and whose free took the count: the forms that fit the tree's reader are
// the ones called.
[[maybe_unused]] uint16_t load_list(uint16_t (*load)(const char*)) { return load(printer_list_path); }
[[maybe_unused]] uint16_t load_list(uint16_t (*load)(const char*, uint16_t)) {
    return load(printer_list_path, chooser_heap_need());
}
[[maybe_unused]] void free_list(void (*release)(uint16_t), uint16_t count) { release(count); }
[[maybe_unused]] void free_list(void (*release)(), uint16_t) { release(); }

int list(int records, int runs) {
    std::string file = test::site_list(records);
    sim::SimPC pc;
    test::reset_program_state();
    pc.serve_file(printer_list_path, file.data(), file.size());
    uint16_t stored = 0;
    for (int i = 0; i < runs; ++i) {
        stored = load_list(&load_printer_list_from);
        free_list(&free_printer_list, stored);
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

std::string errors_of(const sim::SimPC& pc) {
    std::string text;
    for (const sim::OutputChunk& chunk : pc.output)
        if (chunk.stream == sim::Output::Stderr) text += chunk.text;
    return text;
}

void dump_file(const std::string& bytes, int64_t fault_at) {
    {
        sim::SimPC pc;
        test::reset_program_state();
        pc.serve_file(printer_list_path, bytes.data(), bytes.size());
        pc.fail_read_at = fault_at;
        uint16_t count = load_list(&load_printer_list_from);
        std::printf("list %u of %u\n", count, printer_list_total);
        for (uint16_t i = 0; i < count; ++i) {
            const PrinterEntry* e = printer_entry(i);
            std::printf("  [%s] [%s] %u\n", printer_server(e), printer_text(e), printer_number(e));
        }
        free_list(&free_printer_list, count);
        std::printf("  heap %u errors [%s]\n", heap_used(), errors_of(pc).c_str());
    }
    {
        sim::SimPC pc;
        test::reset_program_state();
        pc.serve_file(help_file_path, bytes.data(), bytes.size());
        pc.fail_read_at = fault_at;
        help_open(help_file_path);
        std::printf("help %u open %d\n", help_topic_count, help_file != nullptr);
        for (uint16_t i = 0; i < help_topic_count; ++i) {
            const HelpTopic& t = help_topics[i];
            std::printf("  [%.8s] %d %u %ld\n", t.key, t.height, t.width, static_cast<long>(t.offset));
        }
        // The body of the last topic as the popup reads it.
        if (help_topic_count > 0 && stream_seek(help_file, help_topics[help_topic_count - 1].offset) == 0) {
            char line[HELP_LINE_SIZE];
            for (int16_t k = 3; k < help_topics[help_topic_count - 1].height && k < 40; ++k) {
                help_read_line(line);
                std::printf("  |%s|\n", line);
            }
        }
        help_close();
        std::printf("  heap %u errors [%s]\n", heap_used(), errors_of(pc).c_str());
    }
}

int dump(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (f == nullptr) return 1;
        std::string bytes;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
        std::fclose(f);
        std::printf("== %s\n", argv[i]);
        dump_file(bytes, -1);
        dump_file(bytes, static_cast<int64_t>(bytes.size() / 2));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "list") == 0) return list(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "help") == 0) return help(std::atoi(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "dump") == 0) return dump(argc, argv);
    std::fprintf(stderr, "usage: reader_cost_bench list RECORDS RUNS | help RUNS | dump FILE...\n");
    return 2;
}
