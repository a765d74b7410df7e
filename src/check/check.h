// The checker of the printer list and the help file, for the people who
// keep them: it reads both files with the pop-up's own readers and tells,
// on standard output, what the pop-up will make of them.
#pragma once
#include <stdint.h>

#include "machine/machine.h"
#include "rt/heap.h"

// Exit codes: nothing needs attention; something does; a file cannot be read.
enum { CHECK_CLEAN = 0, CHECK_WARNINGS = 1, CHECK_UNREADABLE = 2 };

// The heap bytes the checker works in: the DOS pop-up's own heap
// (popup_heap_size). The arena must have room for them at
// machine_heap_memory().
uint16_t check_heap_size();

// Checks PRINTERS.LST and ORTOLANS.HLP of a DOS folder ("SYS:PUBLIC",
// "C:\NET\PUBLIC"). With servers, the shell's server name table, every
// record's server is looked up in it; null: servers are not checked.
// Returns one of the exit codes above. Takes over the heap (heap_reset).
int16_t check_folder(const char* folder, const FarPtr* servers);
// The folder the pop-up reads the two files from: its list's path without
// the file name ("SYS:PUBLIC"), at most size - 1 characters and a zero byte.
void check_default_folder(char* folder, uint16_t size);
// The file name of a DOS path: what follows its last backslash.
const char* check_file_name(const char* path);
// The same for a list and a help file of any DOS paths; the report names
// them as list_name and help_name (a host's own path for them, say).
int16_t check_files(const char* list_path, const char* help_path, const char* list_name, const char* help_name,
                    const FarPtr* servers);

// What the parts found.
struct CheckTally {
    uint16_t warnings;
    uint8_t unreadable;
};

// The parts of check_files, each printing its section of the report.
// check_printer_list returns the number of records in the file.
uint16_t check_printer_list(const char* path, const char* name, const FarPtr* servers, CheckTally* tally);
void check_fit(const char* list_path, const char* help_path, CheckTally* tally);
void check_help_file(const char* path, const char* name, CheckTally* tally);

// The records of the list that the pop-up holds with this help file in a
// heap of heap bytes when its blocks cost what c says and a window record
// takes window_record bytes; *help tells whether the help file opened.
// Takes over the heap.
uint16_t check_fit_count(const char* list_path, const char* help_path, uint16_t heap, HeapCosts c,
                         uint16_t window_record, bool* help);

// The bytes after the Ctrl+Z at position of the file at path, when the
// file holds one there and anything but blanks, line ends and more Ctrl+Z
// follow it; else 0.
int32_t check_text_after_end(const char* path, int32_t position);

// A warning that may hold for many records or topics: said in full for
// the first, then only counted, and check_repeat_end names the others.
struct CheckRepeat {
    enum { kNamed = 10 };
    uint16_t count;
    uint16_t named[kNamed];
};
// True for the first: the caller then says the warning in full.
bool check_repeat(CheckRepeat* r, uint16_t item);
// "the same for N more records: 4, 9, ...", when there were more.
void check_repeat_end(const CheckRepeat* r, const char* items, CheckTally* tally);

// The widest line of the report: a DOS screen's 80 columns less the
// last, where the cursor would wrap.
enum { CHECK_WIDTH = 79 };

// Report lines: a warning (counted), a note that needs nothing done, a
// plain line. At most 255 characters each, written in lines of at most
// CHECK_WIDTH columns broken at blanks: a warning's or a note's go on
// under the text after "warning: " or "note: ", a plain line's two
// blanks in (four from an indented line).
void check_warning(CheckTally* tally, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void check_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The warning for a file that starts with a byte-order mark.
void check_byte_order_mark(CheckTally* tally);
