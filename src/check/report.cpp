/*
 * Formats and prints the checker's report, and runs the check of one printer list together with
 * its help file. Warnings, notes and plain lines go through one formatter and one word wrapper; a
 * warning also raises the count in the CheckTally that the caller passes along. check_folder
 * builds the two paths from a folder and hands them to check_files, which runs the checks in order
 * and turns the shared tally into the return code.
 */
#include <stdarg.h>

#include "check/check.h"
#include "help/help.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "rt/text.h"
#include "spool/chooser.h"
#include "spool/flags_dialog.h"
#include "spool/printers.h"

namespace {

enum { kLineSize = 256, kPathSize = 128 };

// Writes text in lines of at most CHECK_WIDTH columns, broken at blanks
// (a word longer than a line where the line ends); the lines after the
// first start with indent blanks.
void put_wrapped(const char* text, uint16_t indent) {
    char line[CHECK_WIDTH + 1];
    // Leaves later lines at least half the width. With no room left, take would be 0 and the loop
    // would never advance.
    if (indent > CHECK_WIDTH / 2) indent = CHECK_WIDTH / 2;
    const char* p = text;
    uint16_t lead = 0;  // blanks the first line starts with: no break there
    while (p[lead] == ' ') ++lead;
    for (bool first = true;; first = false) {
        uint16_t n = first ? 0 : indent;
        mem_fill(line, ' ', n);
        uint16_t room = static_cast<uint16_t>(CHECK_WIDTH - n);
        uint16_t take = text_length(p);
        if (take > room) {
            // The search starts at room itself, so a word that ends exactly at the edge stays
            // whole: p[room] is then the blank after it. Reaching the lower limit means no usable
            // blank, and the word is split at room.
            uint16_t cut = room;
            while (cut > (first ? lead : 0) && p[cut] != ' ') --cut;
            take = cut > (first ? lead : 0) ? cut : room;
        }
        uint16_t end = take;
        while (end > 0 && p[end - 1] == ' ') --end;
        mem_copy(line + n, p, end);
        line[n + end] = '\0';
        out_line(line);
        p += take;
        while (*p == ' ') ++p;
        if (*p == '\0') return;
    }
}

// The prefix and the text; the lines it wraps to start under the text
// after the prefix, or, without one, two blanks in from a line at the
// left edge and four from an indented one, past every line that can
// follow such a line.
void put_line(const char* prefix, const char* text_format, va_list args) {
    // For "    warning: " n is 13, so wrapped lines start in the column under the message. Without
    // a prefix, a line that starts with 4 blanks continues at 8, and one at the left edge at 2.
    char text[kLineSize];
    uint16_t n = format(text, sizeof text, "%s", prefix);
    format_v(text + n, static_cast<uint16_t>(sizeof text - n), text_format, args);
    if (prefix[0] == '\0') {
        while (text[n] == ' ') ++n;
        n = static_cast<uint16_t>(n + (n == 0 ? 2 : 4));
    }
    put_wrapped(text, n);
}

// folder, a backslash unless it ends in one or in a colon, and name;
// false when that does not fit.
bool join(char* path, const char* folder, const char* name) {
    uint16_t n = text_length(folder);
    bool separator = n > 0 && folder[n - 1] != '\\' && folder[n - 1] != ':';
    // The last 1 is for the closing zero byte, so kPathSize counts it too. An empty folder gets no
    // separator and leaves the bare name.
    if (n + (separator ? 1u : 0u) + text_length(name) + 1u > kPathSize) return false;
    format(path, kPathSize, "%s%s%s", folder, separator ? "\\" : "", name);
    return true;
}

}  // namespace

uint16_t check_heap_size() { return popup_heap_size(DOS_HEAP_COSTS, DOS_WINDOW_RECORD, DOS_FORM_FIELD_RECORD); }

void check_warning(CheckTally* tally, const char* format, ...) {
    // Stops at the top instead of wrapping to 0, which check_files would take for no warnings.
    if (tally->warnings < 0xFFFF) ++tally->warnings;
    va_list args;
    va_start(args, format);
    put_line("    warning: ", format, args);
    va_end(args);
}

void check_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    put_line("    note: ", format, args);
    va_end(args);
}

void check_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    put_line("", format, args);
    va_end(args);
}

void check_byte_order_mark(CheckTally* tally) {
    check_warning(tally, "%s",
                  "the file starts with a byte-order mark (EF BB BF): the pop-up skips it, but the editor "
                  "that wrote it may also have written letters the PC shows wrongly");
}

// True for the first item only, which tells the caller to write the full warning. That item is not
// stored: for items 3, 5 and 9, named holds 5 and 9, and check_repeat_end reports "2 more". Items
// past kNamed are just counted.
bool check_repeat(CheckRepeat* r, uint16_t item) {
    if (r->count > 0 && r->count <= CheckRepeat::kNamed) r->named[r->count - 1] = item;
    if (r->count < 0xFFFF) ++r->count;
    return r->count == 1;
}

void check_repeat_end(const CheckRepeat* r, const char* items, CheckTally* tally) {
    if (r->count < 2) return;
    // A name takes at most 7 characters, five digits and a separator; the 8 more hold ", ..." and
    // the zero byte.
    char names[CheckRepeat::kNamed * 7 + 8];
    uint16_t n = 0;
    uint16_t more = static_cast<uint16_t>(r->count - 1);
    for (uint16_t i = 0; i < more && i < CheckRepeat::kNamed; ++i)
        n = static_cast<uint16_t>(n + format(names + n, static_cast<uint16_t>(sizeof names - n), "%s%u",
                                             i == 0 ? "" : ", ", static_cast<unsigned>(r->named[i])));
    if (more > CheckRepeat::kNamed) format(names + n, static_cast<uint16_t>(sizeof names - n), "%s", ", ...");
    check_warning(tally, "the same for %u more %s: %s", static_cast<unsigned>(more), items, names);
}

// Expects position to be that of the Ctrl+Z byte, and returns 0 if another byte or the file's end
// is there, or if the file cannot be opened. Otherwise it counts the bytes after it, blanks and
// line ends included, but returns 0 when they hold nothing else: CR, LF, "ab" gives 4, CR, LF
// alone gives 0.
int32_t check_text_after_end(const char* path, int32_t position) {
    uint16_t handle = 0;
    if (dos_open_read(path, &handle) != 0) return 0;
    int32_t reached = 0;
    int32_t count = 0;
    bool text = false;
    uint8_t chunk[64];
    uint16_t got = 0;
    if (dos_seek(handle, position, 0, &reached) == 0 && reached == position &&
        dos_read(handle, chunk, 1, &got) == 0 && got == 1 && chunk[0] == 0x1A) {
        while (dos_read(handle, chunk, sizeof chunk, &got) == 0 && got > 0) {
            count += got;
            for (uint16_t i = 0; i < got; ++i)
                if (chunk[i] != ' ' && chunk[i] != '\t' && chunk[i] != '\r' && chunk[i] != '\n' && chunk[i] != 0x1A)
                    text = true;
        }
    }
    dos_close(handle);
    return text ? count : 0;
}

// Returns a pointer into path, not a copy; check_default_folder relies on this to measure the
// folder's length. Only a backslash separates, so a path without one comes back whole, drive
// letter included.
const char* check_file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\') name = p + 1;
    return name;
}

void check_default_folder(char* folder, uint16_t size) {
    const char* name = check_file_name(printer_list_path);
    uint16_t length = name == printer_list_path ? 0 : static_cast<uint16_t>(name - 1 - printer_list_path);
    text_copy(folder, printer_list_path, length < size ? static_cast<uint16_t>(length + 1) : size);
}

int16_t check_folder(const char* folder, const FarPtr* servers) {
    char list_path[kPathSize];
    char help_path[kPathSize];
    if (!join(list_path, folder, check_file_name(printer_list_path)) ||
        !join(help_path, folder, check_file_name(help_file_path))) {
        check_line("Folder name too long: %s", folder);
        return CHECK_UNREADABLE;
    }
    return check_files(list_path, help_path, list_path, help_path, servers);
}

int16_t check_files(const char* list_path, const char* help_path, const char* list_name, const char* help_name,
                    const FarPtr* servers) {
    CheckTally tally = {0, 0};
    heap_reset();
    heap_set_size(check_heap_size());

    check_printer_list(list_path, list_name, servers, &tally);
    // The fit needs a list that could be read to its end. The help file is checked in either case,
    // so one run reports on both.
    if (!tally.unreadable) check_fit(list_path, help_path, &tally);
    check_line("%s", "");
    check_help_file(help_path, help_name, &tally);
    check_line("%s", "");

    heap_reset();
    // Unreadable outranks warnings: a file that was not read through may hold more than the count
    // shows.
    if (tally.unreadable) {
        check_line("%s", "A file cannot be read: the pop-up cannot read it either.");
        return CHECK_UNREADABLE;
    }
    if (tally.warnings != 0) {
        check_line("%u warning%s: see the lines marked \"warning\".", static_cast<unsigned>(tally.warnings),
                   tally.warnings == 1 ? "" : "s");
        return CHECK_WARNINGS;
    }
    check_line("%s", "Nothing needs attention.");
    return CHECK_CLEAN;
}
