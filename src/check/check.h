// The checker of the printer list and the help file, for the people who
// keep them: it reads both files with the pop-up's own readers and tells,
// on standard output, what the pop-up will make of them.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// Exit codes: nothing needs attention; something does; a file cannot be read.
enum : int16_t { CHECK_CLEAN = 0, CHECK_WARNINGS = 1, CHECK_UNREADABLE = 2 };

// The heap bytes the checker works in: the pop-up's own heap (the default
// reserve and the pop-up's share of its stack area). The arena must have
// room for them at machine_heap_memory().
uint16_t check_heap_size();

// Checks PRINTERS.LST and ORTOLANS.HLP of a DOS folder ("SYS:PUBLIC",
// "C:\NET\PUBLIC"). With servers, the shell's server name table, every
// record's server is looked up in it; null: servers are not checked.
// Returns one of the exit codes above. Takes over the heap (heap_reset).
int16_t check_folder(const char* folder, const FarPtr* servers);

// What the parts found.
struct CheckTally {
    uint16_t warnings;
    uint8_t unreadable;
};

// The parts of check_folder, each printing its section of the report.
// check_printer_list returns the number of records in the file.
uint16_t check_printer_list(const char* path, const FarPtr* servers, CheckTally* tally);
void check_fit(const char* list_path, const char* help_path, CheckTally* tally);
void check_help_file(const char* path, CheckTally* tally);

// Report lines: a warning (counted), a note that needs nothing done, a
// plain line. At most 255 characters each.
void check_warning(CheckTally* tally, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void check_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
