#include "spool/printers.h"

#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/scan.h"
#include "rt/stream.h"
#include "rt/text.h"

PrinterEntry* printer_entries[PRINTER_SLOTS];
ListItem* list_items[PRINTER_SLOTS];

const char printer_list_path[] = "SYS:PUBLIC\\PRINTERS.LST";

namespace {

// Server name, description (to end of line), printer number. The widths
// keep one byte for the zero of a 48-byte field; longer fields are cut.
const char kRecordFormat[] = "%47s %47[^\n] %u";
constexpr uint16_t FIELD_BUFFER = 48;
static_assert(FIELD_BUFFER <= SERVER_FIELD_SIZE && FIELD_BUFFER <= ITEM_TEXT_SIZE &&
                  FIELD_BUFFER <= DESCRIPTION_SIZE,
              "a scanned field fits every record field");

}  // namespace

uint16_t load_printer_list() {
    uint16_t count = 0;
    Stream* file = stream_open(printer_list_path);
    if (file == nullptr) {
        report_error("Error opening file");
        return 0;
    }
    char server[FIELD_BUFFER];
    char description[FIELD_BUFFER];
    uint16_t number;
    while (count < PRINTER_SLOTS) {
        mem_fill(server, 0, sizeof server);
        mem_fill(description, 0, sizeof description);
        number = 0;
        int16_t got = stream_scan(file, kRecordFormat, server, description, &number);
        if (got == STREAM_END && !stream_error(file)) break;
        // A record that a read fault cut short is not taken either.
        if (got <= 0 || stream_error(file)) {
            report_error("Error reading file");
            break;
        }
        ListItem* item = static_cast<ListItem*>(heap_alloc(sizeof(ListItem)));
        if (item == nullptr) break;
        PrinterEntry* entry = static_cast<PrinterEntry*>(heap_alloc(sizeof(PrinterEntry)));
        if (entry == nullptr) {
            heap_free(item);
            break;
        }
        text_copy(item->text, description, sizeof item->text);
        item->index = static_cast<int16_t>(count);
        text_copy(entry->server, server, sizeof entry->server);
        text_copy(entry->description, description, sizeof entry->description);
        entry->number = number;
        list_items[count] = item;
        printer_entries[count] = entry;
        ++count;
    }
    stream_close(file);
    return count;
}

void free_printer_list(uint16_t count) {
    for (uint16_t i = 0; i < count && i < PRINTER_SLOTS; ++i) {
        heap_free(list_items[i]);
        heap_free(printer_entries[i]);
    }
}

void printers_reset() {
    for (uint16_t i = 0; i < PRINTER_SLOTS; ++i) {
        printer_entries[i] = nullptr;
        list_items[i] = nullptr;
    }
}
