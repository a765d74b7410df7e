#include "spool/printers.h"

#include "machine/machine.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/text.h"

const PrinterList kNoPrinters = {nullptr, 0, nullptr};
PrinterList printer_entries = {nullptr, 0, nullptr};
uint16_t printer_list_total = 0;

const char printer_list_path[] = "SYS:PUBLIC\\PRINTERS.LST";

namespace {

// A record is "%s %[^\n] %u" read with widths one more than the fields
// keep, so that a longer field shows as cut.
static_assert(SERVER_NAME_MAX == 47 && DESCRIPTION_MAX == 47, "the scan widths are one more than the limits");

// Keeps at most limit characters of a scanned field; 1 when it was longer.
uint8_t cut_field(char* field, uint16_t limit) {
    if (field[limit] == '\0') return 0;
    field[limit] = '\0';
    return 1;
}

// The length of a field's text once cut_field has kept at most limit.
uint8_t kept_length(uint16_t length, uint16_t limit) { return static_cast<uint8_t>(length > limit ? limit : length); }

// The record printer_entry reads into, and which one it is (0xFFFF: none).
PrinterRecord current;
uint16_t current_index = 0xFFFF;

uint16_t rotate(uint16_t h) { return static_cast<uint16_t>(h << 5 | h >> 11); }

// Mixes a field's text of length characters into h two bytes at a time (a
// text of odd length with its zero byte).
uint16_t mix_text(uint16_t h, const char* text, uint16_t length) {
    for (uint16_t n = static_cast<uint16_t>((length + 1u) / 2); n > 0; --n, text += 2) {
        uint16_t word;
        __builtin_memcpy(&word, text, sizeof word);
        h = static_cast<uint16_t>(rotate(h) ^ word);
    }
    return h;
}

// What the slot's check holds of a record: its fields as kept, and their
// lengths. (Every record of the file passes through it: a word at a time
// keeps it to a few instructions a character.)
uint16_t record_check(const PrinterRecord& r) {
    uint16_t h = static_cast<uint16_t>(rotate(r.number) ^ make_word(r.server_length, r.description_length));
    return mix_text(mix_text(h, r.server, r.server_length), r.description, r.description_length);
}

uint16_t slot_at(const PrinterSlot& s) { return make_word(s.at[1], s.at[0]); }

}  // namespace

const PrinterEntry* printer_entry(uint16_t k) {
    current_index = 0xFFFF;
    if (k >= printer_entries.count) return nullptr;
    const PrinterSlot& slot = printer_entries.slots[k];
    Stream* file = printer_entries.file;
    // The rows of the chooser are read in order: a record that starts
    // where the last one ended needs no seek, and its buffer stays.
    int32_t at = slot_at(slot);
    if (stream_tell(file) != at && stream_seek(file, at) != 0) return nullptr;
    if (printer_scan(file, &current) != RECORD_READ ||
        record_check(current) != make_word(slot.check[1], slot.check[0]))
        return nullptr;
    current_index = k;
    return &current;
}

const PrinterEntry* printer_entry_again(uint16_t k) {
    return k == current_index && k < printer_entries.count ? &current : printer_entry(k);
}

int16_t printer_scan(Stream* file, PrinterRecord* record) {
    // What a field left unread holds; the last place of each field tells
    // a cut one.
    record->server[0] = record->server[SERVER_NAME_MAX] = '\0';
    record->description[0] = record->description[DESCRIPTION_MAX] = '\0';
    record->number = 0;
    uint16_t server_length = 0;
    uint16_t description_length = 0;
    int16_t got = 0;
    if (stream_read_run(file, record->server, SERVER_NAME_MAX + 1, RUN_AFTER_SPACE | RUN_TO_SPACE, &server_length) ==
        0) {
        // Nothing before the end: the list is over, unless reading failed.
        if (stream_eof(file) && !stream_error(file)) return RECORD_END;
    } else {
        got = 1;
        if (stream_read_run(file, record->description, DESCRIPTION_MAX + 1, RUN_AFTER_SPACE | RUN_TO_NEWLINE,
                            &description_length) != 0) {
            got = 2;
            // A number past 65535 would wrap onto some printer: it reads as
            // 65535, which the spooler refuses as it refuses any past 255.
            if (stream_read_number(file, &record->number, true) != 0) got = 3;
        }
    }
    // A record that a read fault cut short is not taken either.
    if (got == 0 || stream_error(file)) return RECORD_ERROR;
    record->server_cut = cut_field(record->server, SERVER_NAME_MAX);
    record->description_cut = cut_field(record->description, DESCRIPTION_MAX);
    record->server_length = kept_length(server_length, SERVER_NAME_MAX);
    record->description_length = kept_length(description_length, DESCRIPTION_MAX);
    record->fields = got;
    return RECORD_READ;
}

uint16_t load_printer_list(uint16_t keep) { return load_printer_list_from(printer_list_path, keep); }

uint16_t printer_list_keep(uint16_t keep, HeapCosts c) {
    uint32_t both = static_cast<uint32_t>(keep) + heap_block_cost(STREAM_BUFFER_SIZE, c);
    return both > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(both);
}

uint16_t printer_list_room(uint16_t top, uint16_t keep, HeapCosts c) {
    uint16_t room = heap_leaving_payload(top, printer_list_keep(keep, c), c);
    constexpr uint16_t kAll = PRINTER_LIST_MAX * sizeof(PrinterSlot);
    return room > kAll ? kAll : room;
}

uint16_t load_printer_list_from(const char* path, uint16_t keep) {
    // The slots' block is taken before the file's buffer, so that closing
    // the file leaves no hole beneath them; the room above both serves
    // what the caller opens.
    uint16_t room = printer_list_room(heap_top_room(), keep);
    uint8_t* block = room != 0 ? static_cast<uint8_t*>(heap_alloc(room)) : nullptr;
    return read_printer_list(path, block, block != nullptr ? room : 0);
}

uint16_t read_printer_list(const char* path, uint8_t* block, uint16_t room) {
    printer_list_total = 0;
    current_index = 0xFFFF;
    Stream* file = stream_open(path);
    if (file == nullptr) {
        heap_free(block);
        report_error("Error opening file");
        return 0;
    }
    stream_skip_bom(file);
    PrinterSlot* slots = reinterpret_cast<PrinterSlot*>(block);
    uint16_t count = 0;
    uint16_t most = static_cast<uint16_t>(room / sizeof(PrinterSlot));
    for (;;) {
        int32_t at = stream_tell(file);
        int16_t got = printer_scan(file, &current);
        if (got == RECORD_END) break;
        if (got == RECORD_ERROR) {
            report_error("Error reading file");
            break;
        }
        // Once a record is left out, the list ends there: the rest is counted.
        bool storing = count == printer_list_total && count < most && static_cast<uint32_t>(at) < PRINTER_AT_LIMIT;
        if (printer_list_total < 0xFFFF) ++printer_list_total;
        if (!storing) continue;
        PrinterSlot& slot = slots[count++];
        slot.at[0] = lo_byte(static_cast<uint16_t>(at));
        slot.at[1] = hi_byte(static_cast<uint16_t>(at));
        uint16_t check = record_check(current);
        slot.check[0] = lo_byte(check);
        slot.check[1] = hi_byte(check);
    }
    if (count == 0) {
        stream_close(file);
        heap_free(block);
        printer_entries = kNoPrinters;
    } else {
        heap_shrink(block, static_cast<uint16_t>(count * sizeof(PrinterSlot)));
        const PrinterList list = {slots, count, file};
        printer_entries = list;
    }
    return count;
}

void free_printer_list() {
    current_index = 0xFFFF;
    if (printer_entries.slots == nullptr) return;
    stream_close(printer_entries.file);
    heap_free(printer_entries.slots);
    printer_entries = kNoPrinters;
}

void printers_reset() {
    printer_entries = kNoPrinters;
    printer_list_total = 0;
    current_index = 0xFFFF;
}
