#include "check/check.h"
#include "help/help.h"
#include "platform/netshell.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "rt/text.h"
#include "spool/chooser.h"
#include "spool/printers.h"
#include "spool/spool.h"

namespace {

enum : uint16_t { kChunk = 64 };

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(int16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The row of the chooser for this description: the part the list keeps,
// and the more mark over the row's last cell when the description is long.
void chooser_row(const char* description, char* row) {
    uint8_t record[3 + 1 + DESCRIPTION_SHOWN + 1];
    static_assert(sizeof record >= 3 + 1 + DESCRIPTION_SHOWN + 1, "a record with an empty server name fits");
    const PrinterEntry* e = printer_pack(record, SERVER_HERE, "", description, 0);
    const char* text = printer_text(e);
    uint16_t n = text_length(text);
    text_copy(row, text, DESCRIPTION_SHOWN + 1);
    if (n <= CHOOSER_MORE_AFTER) return;
    for (; n < DESCRIPTION_SHOWN; ++n) row[n] = ' ';
    row[DESCRIPTION_SHOWN - 1] = static_cast<char>(CHOOSER_MORE_MARK);
    row[DESCRIPTION_SHOWN] = '\0';
}

// Entry k of the server name table as it stands there.
void server_entry_name(FarPtr table, uint16_t k, char* name) {
    uint16_t off = static_cast<uint16_t>(table.off + k * SERVER_NAME_SIZE);
    uint16_t i = 0;
    for (; i + 1 < SERVER_NAME_SIZE; ++i) {
        name[i] = static_cast<char>(peekb(table.seg, static_cast<uint16_t>(off + i)));
        if (name[i] == '\0') break;
    }
    name[i] = '\0';
}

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

// The bytes after the Ctrl+Z at position, when the file holds one there
// and anything but blanks, line ends and more Ctrl+Z follow it; else 0.
int32_t text_after_end(const char* path, int32_t position) {
    uint16_t handle = 0;
    if (dos_open_read(path, &handle) != 0) return 0;
    int32_t reached = 0;
    int32_t count = 0;
    bool text = false;
    uint8_t chunk[kChunk];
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

void record_notes(const PrinterRecord& r, uint16_t n, int16_t next, const FarPtr* servers, CheckTally* tally) {
    if (r.server_cut) check_warning(tally, "server name longer than %u characters: cut", SERVER_NAME_MAX);
    if (r.description_cut) check_warning(tally, "description longer than %u characters: cut", DESCRIPTION_MAX);
    if (r.fields < 2) check_warning(tally, "%s", "no description and no printer number: the file ends");
    if (r.fields == 2) {
        uint16_t length = text_length(r.description);
        if (length > 0 && is_digit(r.description[length - 1]) && is_letter(next))
            check_warning(tally, "%s",
                          "no printer number: the description ends in digits and the next line starts with "
                          "letters; is the number on the description's line?");
        else
            check_warning(tally, "%s", "no printer number on the next line: the pop-up uses printer 0");
    }
    check_server(r.server, servers, tally);
    if (n > PRINTER_SLOTS)
        check_warning(tally, "past the %uth record: the list holds no more, the pop-up never shows it",
                      static_cast<unsigned>(PRINTER_SLOTS));
}

}  // namespace

uint16_t check_printer_list(const char* path, const FarPtr* servers, CheckTally* tally) {
    check_line("Printer list %s", path);
    Stream* file = stream_open(path);
    if (file == nullptr) {
        tally->unreadable = 1;
        check_line("    cannot be read: %s", dos_error_text(dos_errno));
        return 0;
    }
    if (servers == nullptr) check_line("%s", "    (servers not checked: no shell's server table)");
    if (stream_skip_bom(file))
        check_warning(tally, "%s",
                      "the file starts with a byte-order mark (EF BB BF): the pop-up skips it, but the editor "
                      "that wrote it may also have written letters the PC shows wrongly");
    check_line("%s", "      #  server    printer  description as the chooser shows it");
    uint16_t n = 0;
    PrinterRecord record;
    for (;;) {
        int16_t got = printer_scan(file, &record);
        if (got == RECORD_END) break;
        if (got == RECORD_ERROR) {
            tally->unreadable = 1;
            check_line("    cannot be read past record %u: %s", static_cast<unsigned>(n), dos_error_text(dos_errno));
            break;
        }
        if (n < 0xFFFF) ++n;
        // What starts the next record tells a number on the wrong line.
        int16_t next = stream_getc(file);
        stream_ungetc(next, file);
        char row[DESCRIPTION_SHOWN + 1];
        chooser_row(record.fields >= 2 ? record.description : "", row);
        check_line("  %5u  %-8s  %5u    \"%s\"", static_cast<unsigned>(n), record.server,
                   static_cast<unsigned>(record.number), row);
        record_notes(record, n, next, servers, tally);
    }
    int32_t end = stream_tell(file);
    bool failed = stream_error(file) != 0;
    stream_close(file);
    if (!failed) {
        int32_t after = text_after_end(path, end);
        if (after > 0)
            check_warning(tally, "text after the Ctrl+Z at byte %ld (%ld bytes): the pop-up never reads it",
                          static_cast<long>(end), static_cast<long>(after));
    }
    if (n == 0 && !tally->unreadable) check_warning(tally, "%s", "no printers: the chooser's list is empty");
    return n;
}

void check_fit(const char* list_path, const char* help_path, CheckTally* tally) {
    // The pop-up opens help, then reads the list into what is left.
    heap_reset();
    heap_set_size(check_heap_size());
    help_open(help_path);
    bool help = help_file != nullptr;
    uint16_t fit = load_printer_list_from(list_path);
    uint16_t total = printer_list_total;
    free_printer_list(fit);
    help_close();
    heap_reset();
    heap_set_size(check_heap_size());

    check_line("%u record%s read; the pop-up's heap (%u bytes, %s) holds %u of them%s", static_cast<unsigned>(total),
               total == 1 ? "" : "s", static_cast<unsigned>(check_heap_size()),
               help ? "with this help file" : "no help file", static_cast<unsigned>(fit),
               fit == total ? ": all are shown" : "");
    if (fit < total)
        check_warning(tally, "records %u to %u are beyond that point: the chooser shows \"%u of %u printers shown\"",
                      static_cast<unsigned>(fit + 1), static_cast<unsigned>(total), static_cast<unsigned>(fit),
                      static_cast<unsigned>(total));
}
