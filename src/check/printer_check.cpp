#include "check/check.h"
#include "help/help.h"
#include "platform/netshell.h"
#include "rt/doserr.h"
#include "rt/format.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "rt/text.h"
#include "spool/chooser.h"
#include "spool/printers.h"
#include "spool/spool.h"
#include "twindow/window.h"

namespace {

enum { kChunk = 64, kNumberText = 12, kSequenceText = 4 * 3 + 1 };

// Columns of a record's line left for its server name and its row: the
// rest are the number columns, the printer number and the quotes.
constexpr uint16_t kServerAndRow = CHECK_WIDTH - 22;

bool is_blank(int16_t c) { return c == ' ' || c == '\t'; }

// The row of the chooser for this description, drawn as the chooser draws it.
void chooser_row(const char* description, char* row) { chooser_row_text(description, row); }

// Characters of text other than blanks, tabs and the more mark.
uint16_t marks_in(const char* text) {
    // Blanks are left out because drawing turns one tab into several of them, and the more mark
    // because it is not part of the description. The rest can be compared between a row and its
    // source: "A", tab, "B" and "A", three blanks, "B" both give 2.
    uint16_t n = 0;
    for (; *text != '\0'; ++text)
        if (!is_blank(*text) && *text != static_cast<char>(CHOOSER_MORE_MARK)) ++n;
    return n;
}

// Entry k of the server name table as it stands there.
void server_entry_name(FarPtr table, uint16_t k, char* name) {
    uint16_t off = static_cast<uint16_t>(table.off + k * SERVER_NAME_SIZE);
    uint16_t i = 0;
    // Stops one byte short of the entry size, so that an entry without a zero byte still leaves
    // room for the one written after the loop.
    for (; i + 1 < SERVER_NAME_SIZE; ++i) {
        name[i] = static_cast<char>(peekb(table.seg, static_cast<uint16_t>(off + i)));
        if (name[i] == '\0') break;
    }
    name[i] = '\0';
}

// The first entry that matches decides, and the search ends there. Since server_matches accepts a
// name in other letter case, the exact comparison afterwards picks out the names that deserve a
// note. Falling out of the loop means that no entry matched.
void check_server(const char* server, const FarPtr* servers, CheckTally* tally) {
    if (servers == nullptr) return;
    for (uint16_t k = 0; k < SERVER_ENTRIES; ++k) {
        if (!server_matches(*servers, k, server)) continue;
        char name[SERVER_NAME_SIZE];
        server_entry_name(*servers, k, name);
        if (text_compare(name, server) != 0)
            check_note("the shell names the server %s: letters are compared without case, fine", name);
        return;
    }
    check_warning(tally, "server %s is not in the shell's server table: the pop-up refuses to spool to it", server);
}

// The file's bytes as they are, CRs and all, beside the text stream that
// the pop-up's reader scans: it tells what the scan does not, on which
// lines a record lies and how its number was written.
struct Raw {
    uint16_t handle;
    bool open;
    uint8_t chunk[kChunk];
    // Bytes from at up to got are still unread; when the two are equal, the next call has to read
    // from DOS.
    uint16_t got;
    uint16_t at;
    // Bytes handed out since the start of the file, so that it can be compared with stream_tell.
    // Peeking does not change it.
    int32_t position;
    uint16_t line;      // of the next byte
};

bool raw_open(Raw* r, const char* path) {
    // Zeroing makes at equal to got, which forces a read on the first raw_getc.
    mem_fill(r, 0, sizeof *r);
    r->line = 1;
    r->open = dos_open_read(path, &r->handle) == 0;
    return r->open;
}

int16_t raw_getc(Raw* r) {
    if (!r->open) return STREAM_END;
    // A read error and the end of the file look the same to the caller: both give STREAM_END and
    // leave position where it was.
    if (r->at == r->got) {
        r->at = r->got = 0;
        if (dos_read(r->handle, r->chunk, sizeof r->chunk, &r->got) != 0 || r->got == 0) return STREAM_END;
    }
    ++r->position;
    return r->chunk[r->at++];
}

// Refills the chunk when it is used up, so a CR that is the 64th byte of one chunk still sees the
// LF that opens the next. The byte stays unread for raw_getc.
int16_t raw_peek(Raw* r) {
    if (!r->open) return STREAM_END;
    if (r->at == r->got) {
        r->at = r->got = 0;
        if (dos_read(r->handle, r->chunk, sizeof r->chunk, &r->got) != 0 || r->got == 0) return STREAM_END;
    }
    return r->chunk[r->at];
}

void raw_close(Raw* r) {
    if (r->open) dos_close(r->handle);
    r->open = false;
}

// What the bytes of one record show, from where the last one ended to
// where the scan stopped.
struct RawRecord {
    // Both line numbers stay 0 when the record has no such part.
    uint16_t server_line;
    uint16_t description_line;
    uint16_t lone_crs;            // CRs not followed by a line end
    bool tab;                     // in the description
    char number[kNumberText];     // the number as written, sign included
    uint16_t utf8_line;           // the first line with a UTF-8 sequence
    uint16_t utf8_count;
    char sequence[kSequenceText]; // its first sequence's bytes
};

// The bytes of a UTF-8 sequence that a lead byte starts; 0 for none.
uint16_t sequence_length(uint8_t c) {
    // 80 to BF only continue a sequence, and C0, C1 and F5 upwards start no valid one, so all of
    // them give 0. For an e with an acute accent, C3 A9, the lead C3 gives 2.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

void read_raw_record(Raw* r, int32_t end, RawRecord* out) {
    mem_fill(out, 0, sizeof *out);
    enum { kBefore, kServer, kBetween, kDescription, kAfter, kNumber } phase = kBefore;
    uint8_t pending[4];
    uint16_t want = 0;
    uint16_t have = 0;
    uint16_t digits = 0;
    while (r->position < end) {
        int16_t c = raw_getc(r);
        if (c == STREAM_END) break;
        if (c == '\r') {
            int16_t next = raw_peek(r);
            if (next != '\n' && next != '\r') ++out->lone_crs;
        }
        // UTF-8 sequences anywhere in the record.
        if (have > 0 && c >= 0x80 && c <= 0xBF) {
            pending[have++] = static_cast<uint8_t>(c);
            if (have == want) {
                if (out->utf8_count++ == 0) {
                    out->utf8_line = r->line;
                    mem_copy(out->sequence, pending, have);
                    out->sequence[have] = '\0';
                }
                have = 0;
            }
        } else {
            have = 0;
            want = sequence_length(static_cast<uint8_t>(c));
            if (want > 0) pending[have++] = static_cast<uint8_t>(c);
        }
        if (c == '\r') continue;
        switch (phase) {
        case kBefore:
            if (!is_space(c)) {
                phase = kServer;
                out->server_line = r->line;
            }
            break;
        case kServer:
            if (is_space(c)) phase = kBetween;
            break;
        case kBetween:
            if (!is_space(c)) {
                phase = kDescription;
                out->description_line = r->line;
            }
            break;
        case kDescription:
            if (c == '\n') phase = kAfter;
            else if (c == '\t') out->tab = true;
            break;
        case kAfter:
            if (is_space(c)) break;
            phase = kNumber;
            __attribute__((fallthrough));
        case kNumber:
            // Leading zeros do not count, nor are they kept: the text
            // stays the number's own however many there are.
            if (is_digit(static_cast<char>(c)) && digits > 0 && out->number[digits - 1] == '0' &&
                (digits == 1 || (digits == 2 && !is_digit(out->number[0]))))
                --digits;
            if (digits + 1 < kNumberText) out->number[digits++] = static_cast<char>(c);
            break;
        }
        if (c == '\n') ++r->line;
    }
}

// The number as the record writes it, and what the scan made of it.
void number_notes(const PrinterRecord& record, const RawRecord& raw, CheckTally* tally) {
    // A minus sign alone makes the number differ from its text, so even "-0" is reported, while
    // "+3" has its sign skipped and passes as 3.
    bool negative = raw.number[0] == '-';
    uint32_t value = 0;
    for (const char* p = raw.number + (raw.number[0] == '-' || raw.number[0] == '+'); is_digit(*p); ++p)
        value = value > 99999u ? 999999u : value * 10u + static_cast<uint32_t>(*p - '0');
    // The reader's number is the text's own unless it had to wrap or cap it.
    bool as_written = !negative && value == record.number;
    // From here on, either the value is out of range or the text and the scanned value disagree.
    // The value above sticks at 999999 rather than overflowing: for 1234567 it is 123456 after six
    // digits, and the seventh makes it 999999.
    if (as_written && record.number <= PRINTER_NUMBER_MAX) return;
    if (record.number > PRINTER_NUMBER_MAX) {
        if (!as_written)
            check_warning(tally, "printer number %s reads as %u: the pop-up refuses to spool to it (printers are "
                          "numbered 0 to %u)", raw.number, static_cast<unsigned>(record.number),
                          static_cast<unsigned>(PRINTER_NUMBER_MAX));
        else
            check_warning(tally, "printer number %u: the pop-up refuses to spool to it (printers are numbered 0 to %u)",
                          static_cast<unsigned>(record.number), static_cast<unsigned>(PRINTER_NUMBER_MAX));
        return;
    }
    check_warning(tally, "printer number %s reads as %u: the pop-up spools to printer %u", raw.number,
                  static_cast<unsigned>(record.number), static_cast<unsigned>(record.number));
}

// The records seen so far, for two that name one printer.
struct Seen {
    char server[SERVER_NAME_MAX + 1];
    uint16_t number;
};
// Entry n - 1 belongs to record n. It needs no clearing between lists, because the search looks
// only at entries already written for the current one.
Seen seen[PRINTER_LIST_MAX];

struct ListState {
    CheckRepeat tabs;
    CheckRepeat utf8;
    uint16_t trailing_from;  // the record whose number line ran on; 0: none
};

// Takes both views of record n and prints its notes under the row already shown. next is the
// character that follows the record, and trailing says that it stands on the number's own line.
// The caller must not pass more than PRINTER_LIST_MAX records, and must update trailing_from only
// after this call, since here it still describes the record before.
void record_notes(const PrinterRecord& r, const RawRecord& raw, const char* row, uint16_t n, int16_t next, bool trailing,
                  const FarPtr* servers, ListState* state, CheckTally* tally) {
    if (state->trailing_from != 0)
        check_warning(tally, "its server %s is the text after record %u's number, on that number's line", r.server,
                      static_cast<unsigned>(state->trailing_from));
    if (r.server_cut) check_warning(tally, "server name longer than %u characters: cut", SERVER_NAME_MAX);
    // Without a second field there is no description line to compare. The layout remark is skipped
    // after a trailing text, where the server word comes from the number line and the warning
    // above has explained it.
    bool alone = r.fields >= 2 && raw.description_line > raw.server_line;
    if (alone && state->trailing_from == 0) {
        // Fine as a layout, unless the line taken is a printer number.
        bool digits = r.description[0] != '\0';
        // Blanks are allowed between digits. For the lines "SERVER1", "2", "Laser" the description
        // is "2", so digits stays true and the user is asked about it.
        for (const char* p = r.description; *p != '\0'; ++p) digits = digits && (is_digit(*p) || is_blank(*p));
        if (digits)
            check_warning(tally, "the server name %s stands alone on line %u: the pop-up takes line %u, \"%s\", as "
                          "its description%s; is the description missing?",
                          r.server, static_cast<unsigned>(raw.server_line), static_cast<unsigned>(raw.description_line),
                          r.description, r.fields == 3 ? " and the number from the line after" : "");
        else
            check_note("the server name %s stands alone on line %u: the pop-up takes line %u as its description",
                       r.server, static_cast<unsigned>(raw.server_line), static_cast<unsigned>(raw.description_line));
    }
    if (r.description_cut) check_warning(tally, "description longer than %u characters: cut", DESCRIPTION_MAX);
    if (raw.lone_crs > 0)
        check_warning(tally, "%u line end%s of CR alone (no LF) in this record: DOS drops every CR, so the lines "
                      "run together and are read as this one record",
                      static_cast<unsigned>(raw.lone_crs), raw.lone_crs == 1 ? "" : "s");
    if (raw.tab) {
        // Cut early: the row shows fewer of the text's characters than
        // the list keeps.
        char kept[DESCRIPTION_SHOWN + 1];
        text_copy(kept, r.description, sizeof kept);
        // Fewer marks in the row mean that widened tabs pushed characters out. Only the first such
        // record gets the full warning; check_repeat gathers the others for one summary line.
        if (marks_in(row) < marks_in(kept)) {
            if (check_repeat(&state->tabs, n))
                check_warning(tally, "%s", "tabs in the description: the chooser draws each as blanks to the next "
                              "multiple of 4 columns, so the description is cut early");
        } else {
            check_note("%s", "tabs in the description: the chooser draws each as blanks to the next multiple of 4 "
                       "columns, as above");
        }
    }
    // The repeat is keyed by line number here, not by record number as for tabs.
    if (raw.utf8_count > 0 && check_repeat(&state->utf8, raw.utf8_line))
        check_warning(tally, "line %u holds %u UTF-8 byte sequence%s (an accented letter saved by a Linux or Windows "
                      "editor): the PC shows each as its bytes, \"%s\"; save the file in code page 437",
                      static_cast<unsigned>(raw.utf8_line), static_cast<unsigned>(raw.utf8_count),
                      raw.utf8_count == 1 ? "" : "s", raw.sequence);
    if (r.fields < 2) check_warning(tally, "%s", "no description and no printer number: the file ends");
    if (r.fields == 2) {
        uint16_t length = text_length(r.description);
        // Catches "SERVER1 Laser 3" followed by a line such as "SERVER2 ...": the description ends
        // in 3 and next is a letter. With the server alone on its line this guess is not made.
        if (!alone && length > 0 && is_digit(r.description[length - 1]) && is_letter(next))
            check_warning(tally, "%s",
                          "no printer number: the description ends in digits and the next line starts with "
                          "letters; is the number on the description's line?");
        else
            check_warning(tally, "%s", "no printer number on the next line: the pop-up uses printer 0");
    }
    if (r.fields == 3) number_notes(r, raw, tally);
    if (trailing)
        check_warning(tally, "text follows the number on its line: the pop-up reads it as the server of record %u",
                      static_cast<unsigned>(n + 1));
    check_server(r.server, servers, tally);
    if (n <= PRINTER_LIST_MAX) {
        // Compares with earlier records only and stops at the first match, so a third identical
        // record is reported against record 1, not record 2.
        for (uint16_t i = 0; i + 1 < n; ++i)
            if (seen[i].number == r.number && text_equal_nocase(seen[i].server, r.server)) {
                check_warning(tally, "the same server and printer number as record %u: both spool to printer %u on %s",
                              static_cast<unsigned>(i + 1), static_cast<unsigned>(r.number), r.server);
                break;
            }
        text_copy(seen[n - 1].server, r.server, sizeof seen[n - 1].server);
        seen[n - 1].number = r.number;
    }
}

}  // namespace

uint16_t check_printer_list(const char* path, const char* name, const FarPtr* servers, CheckTally* tally) {
    check_line("Printer list %s", name);
    Stream* file = stream_open(path);
    if (file == nullptr) {
        tally->unreadable = 1;
        check_line("    cannot be read: %s", dos_error_text(dos_errno));
        return 0;
    }
    Raw raw;
    raw_open(&raw, path);
    if (servers == nullptr) check_line("%s", "    (servers not checked: no shell's server table)");
    if (stream_skip_bom(file)) {
        for (uint16_t i = 0; i < 3; ++i) raw_getc(&raw);
        check_byte_order_mark(tally);
    }
    check_line("%s", "      #  server    printer  description as the chooser shows it");
    uint16_t n = 0;
    ListState state;
    mem_fill(&state, 0, sizeof state);
    PrinterRecord record;
    RawRecord bytes;
    for (;;) {
        int16_t got = printer_scan(file, &record);
        if (got == RECORD_END) break;
        if (got == RECORD_ERROR) {
            tally->unreadable = 1;
            check_line("    cannot be read past record %u: %s", static_cast<unsigned>(n), dos_error_text(dos_errno));
            break;
        }
        if (n < 0xFFFF) ++n;
        read_raw_record(&raw, stream_tell(file), &bytes);
        // What follows the record: text on the number's line is the next
        // record's server; what starts the next line tells a number
        // written on the description's line.
        int16_t next = stream_getc(file);
        bool trailing = false;
        if (record.fields == 3) {
            while (is_blank(next)) next = stream_getc(file);
            trailing = next != '\n' && next != STREAM_END;
        }
        stream_ungetc(next, file);
        char row[DESCRIPTION_SHOWN + 1];
        chooser_row(record.fields >= 2 ? record.description : "", row);
        // A long server name takes the line for itself; the number and
        // the row follow in their columns on the next.
        char number[8];
        format(number, sizeof number, "%u", static_cast<unsigned>(n));
        const char* server = record.server;
        if (text_length(server) + text_length(row) > kServerAndRow) {
            check_line("  %5s  %s", number, server);
            number[0] = '\0';
            server = "";
        }
        check_line("  %5s  %-8s  %5u    \"%s\"", number, server, static_cast<unsigned>(record.number), row);
        if (n <= PRINTER_LIST_MAX) record_notes(record, bytes, row, n, next, trailing, servers, &state, tally);
        state.trailing_from = trailing ? n : 0;
    }
    int32_t end = stream_tell(file);
    bool failed = stream_error(file) != 0;
    stream_close(file);
    raw_close(&raw);
    check_repeat_end(&state.tabs, "records with tabs in their descriptions", tally);
    check_repeat_end(&state.utf8, "lines with UTF-8 byte sequences", tally);
    if (n > PRINTER_LIST_MAX)
        check_warning(tally, "records %u to %u are past the %uth: the list holds no more, the pop-up never shows them",
                      static_cast<unsigned>(PRINTER_LIST_MAX + 1), static_cast<unsigned>(n),
                      static_cast<unsigned>(PRINTER_LIST_MAX));
    if (!failed) {
        int32_t after = check_text_after_end(path, end);
        if (after > 0)
            check_warning(tally, "text after the Ctrl+Z at byte %ld (%ld bytes): the pop-up never reads it",
                          static_cast<long>(end), static_cast<long>(after));
    }
    if (n == 0 && !tally->unreadable) check_warning(tally, "%s", "no printers: the chooser's list is empty");
    return n;
}

uint16_t check_fit_count(const char* list_path, const char* help_path, uint16_t heap, HeapCosts c,
                         uint16_t window_record, bool* help) {
    // The pop-up opens help, then reads the list into what is left above
    // help's buffer: on this target the reader's own block, on another
    // one a block of the room that target's costs leave.
    heap_reset();
    heap_set_size(heap);
    help_open(help_path);
    *help = help_file != nullptr;
    uint16_t held = *help ? help_open_need(c) : 0;
    uint16_t top = heap > held ? static_cast<uint16_t>(heap - held) : 0;
    uint16_t room = printer_list_room(top, chooser_heap_need(c, window_record), c);
    uint8_t* block = room != 0 ? static_cast<uint8_t*>(heap_alloc(room)) : nullptr;
    uint16_t fit = read_printer_list(list_path, block, block != nullptr ? room : 0);
    free_printer_list();
    help_close();
    heap_reset();
    heap_set_size(check_heap_size());
    return fit;
}

void check_fit(const char* list_path, const char* help_path, CheckTally* tally) {
    // The pop-up runs on DOS: its figure, wherever the checker runs.
    bool help = false;
    uint16_t fit = check_fit_count(list_path, help_path, check_heap_size(), DOS_HEAP_COSTS, DOS_WINDOW_RECORD, &help);
    uint16_t total = printer_list_total;
    check_line("%u record%s read; the pop-up's heap on DOS (%u bytes, %s) holds %u of them%s",
               static_cast<unsigned>(total), total == 1 ? "" : "s", static_cast<unsigned>(check_heap_size()),
               help ? "with this help file" : "no help file", static_cast<unsigned>(fit),
               fit == total ? ": all are shown" : "");
    if (fit < total)
        check_warning(tally, "records %u to %u are beyond that point: the chooser shows \"%u of %u printers shown\"",
                      static_cast<unsigned>(fit + 1), static_cast<unsigned>(total), static_cast<unsigned>(fit),
                      static_cast<unsigned>(total));
}
