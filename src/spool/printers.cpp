#include "spool/printers.h"

#include "machine/machine.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/text.h"

const PrinterList kNoPrinters = {nullptr, 0};
PrinterList printer_entries = {nullptr, 0};
uint16_t printer_list_total = 0;

const char printer_list_path[] = "SYS:PUBLIC\\PRINTERS.LST";

namespace {

// A record is "%s %[^\n] %u" read with widths one more than the fields
// keep, so that a longer field shows as cut.
static_assert(SERVER_NAME_MAX == 47 && DESCRIPTION_MAX == 47, "the scan widths are one more than the limits");

static_assert(static_cast<uint16_t>(PRINTER_LIST_MAX) < static_cast<uint16_t>(SERVER_HERE),
              "an owner byte names any record");

// The names after a record's header: its server name when it holds one,
// else its description.
const char* names_of(const PrinterEntry* e) { return reinterpret_cast<const char*>(e + 1); }

uint16_t shown_length(const char* description) {
    uint16_t length = text_length(description);
    return length > DESCRIPTION_SHOWN ? static_cast<uint16_t>(DESCRIPTION_SHOWN) : length;
}

// The record after e in the block.
const PrinterEntry* next_record(const PrinterEntry* e) {
    const char* text = printer_text(e);
    return reinterpret_cast<const PrinterEntry*>(text + text_length(text) + 1);
}

// The records that hold their server name, as far as the list has them:
// the first kOwnersKept by index and place in the block, the rest found by
// walking the block on from the last of those. A site's printers share a
// few servers.
constexpr uint8_t kOwnersKept = 8;
struct Owners {
    uint8_t count;
    uint8_t index[kOwnersKept];
    const PrinterEntry* record[kOwnersKept];
};

// Whether the record that holds its server name, e, holds this one.
bool names_server(const PrinterEntry* e, const char* server) {
    const char* name = names_of(e);
    while (*name == *server && *name != '\0') ++name, ++server;
    return *name == *server;
}

// The first of the count records stored so far whose server name is this
// one, or SERVER_HERE; that record holds the name itself.
uint8_t server_owner(const Owners& owners, const char* server, uint16_t count) {
    for (uint8_t k = 0; k < owners.count; ++k)
        if (names_server(owners.record[k], server)) return owners.index[k];
    if (owners.count < kOwnersKept) return SERVER_HERE;
    uint16_t i = owners.index[kOwnersKept - 1];
    for (const PrinterEntry* e = owners.record[kOwnersKept - 1]; ++i < count;) {
        e = next_record(e);
        if (e->owner == SERVER_HERE && names_server(e, server)) return static_cast<uint8_t>(i);
    }
    return SERVER_HERE;
}

// Keeps at most limit characters of a scanned field; 1 when it was longer.
uint8_t cut_field(char* field, uint16_t limit) {
    if (field[limit] == '\0') return 0;
    field[limit] = '\0';
    return 1;
}

// The length of a field's text once cut_field has kept at most limit.
uint8_t kept_length(uint16_t length, uint16_t limit) { return static_cast<uint8_t>(length > limit ? limit : length); }

}  // namespace

const PrinterEntry* printer_entry(uint16_t k) {
    if (k >= printer_entries.count) return nullptr;
    const PrinterEntry* e = reinterpret_cast<const PrinterEntry*>(printer_entries.block);
    for (; k > 0; --k) e = next_record(e);
    return e;
}

const char* printer_server(const PrinterEntry* e) {
    if (e->owner != SERVER_HERE) e = printer_entry(e->owner);
    return names_of(e);
}

const char* printer_text(const PrinterEntry* e) {
    const char* names = names_of(e);
    return e->owner == SERVER_HERE ? names + text_length(names) + 1 : names;
}

namespace {

// A record of a server name of server_size bytes (its zero included; 0
// when the name is another record's) and a description shown with
// `shown` characters.
uint16_t record_size(uint16_t server_size, uint16_t shown) {
    return static_cast<uint16_t>(sizeof(PrinterEntry) + server_size + shown + 1);
}

PrinterEntry* pack(uint8_t* p, uint8_t owner, const char* server, uint16_t server_size, const char* description,
                   uint16_t shown, uint16_t number) {
    PrinterEntry* e = reinterpret_cast<PrinterEntry*>(p);
    e->number_lo = lo_byte(number);
    e->number_hi = hi_byte(number);
    e->owner = owner;
    char* text = reinterpret_cast<char*>(e + 1);
    if (server_size != 0) __builtin_memcpy(text, server, server_size);
    text += server_size;
    __builtin_memcpy(text, description, shown);
    text[shown] = '\0';
    return e;
}

uint16_t server_size_of(const char* server) {
    return server != nullptr ? static_cast<uint16_t>(text_length(server) + 1) : 0;
}

}  // namespace

uint16_t printer_record_size(const char* server, const char* description) {
    return record_size(server_size_of(server), shown_length(description));
}

PrinterEntry* printer_pack(void* at, uint8_t owner, const char* server, const char* description, uint16_t number) {
    return pack(static_cast<uint8_t*>(at), owner, server, server_size_of(owner == SERVER_HERE ? server : nullptr),
                description, shown_length(description), number);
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
    uint16_t buffer = heap_block_cost(STREAM_BUFFER_SIZE, c);
    return keep > buffer ? keep : buffer;
}

uint16_t printer_list_room(uint16_t top, uint16_t keep, HeapCosts c) {
    return heap_leaving_payload(top, printer_list_keep(keep, c), c);
}

uint16_t load_printer_list_from(const char* path, uint16_t keep) {
    // The records' block is taken before the file's buffer, so that closing
    // the file leaves no hole beneath them. The room above it serves the
    // buffer while the file is read, then what the caller opens.
    uint16_t room = 0;
    uint8_t* block = static_cast<uint8_t*>(heap_alloc_leaving(printer_list_keep(keep), &room));
    return read_printer_list(path, block, room);
}

uint16_t read_printer_list(const char* path, uint8_t* block, uint16_t room) {
    printer_list_total = 0;
    Stream* file = stream_open(path);
    if (file == nullptr) {
        heap_free(block);
        report_error("Error opening file");
        return 0;
    }
    stream_skip_bom(file);
    const PrinterList list = {block, 0};
    printer_entries = list;
    uint16_t count = 0;
    uint16_t used = 0;
    PrinterRecord record;
    Owners owners;
    owners.count = 0;
    for (;;) {
        int16_t got = printer_scan(file, &record);
        if (got == RECORD_END) break;
        if (got == RECORD_ERROR) {
            report_error("Error reading file");
            break;
        }
        // Once a record is left out, the list ends there: the rest is counted.
        bool storing = count == printer_list_total && count < PRINTER_LIST_MAX;
        if (printer_list_total < 0xFFFF) ++printer_list_total;
        if (!storing) continue;
        uint8_t owner = server_owner(owners, record.server, count);
        uint16_t server_size = owner == SERVER_HERE ? static_cast<uint16_t>(record.server_length + 1) : 0;
        uint16_t shown = record.description_length > DESCRIPTION_SHOWN ? static_cast<uint16_t>(DESCRIPTION_SHOWN)
                                                                       : record.description_length;
        uint16_t size = record_size(server_size, shown);
        if (size > room - used) continue;
        const PrinterEntry* e = pack(block + used, owner, record.server, server_size, record.description, shown,
                                     record.number);
        if (owner == SERVER_HERE && owners.count < kOwnersKept) {
            owners.index[owners.count] = static_cast<uint8_t>(count);
            owners.record[owners.count++] = e;
        }
        printer_entries.count = ++count;
        used = static_cast<uint16_t>(used + size);
    }
    stream_close(file);
    if (count == 0) {
        heap_free(block);
        printer_entries.block = nullptr;
    } else {
        heap_shrink(block, used);
    }
    return count;
}

void free_printer_list() {
    if (printer_entries.block == nullptr) return;
    heap_free(printer_entries.block);
    printer_entries = kNoPrinters;
}

void printers_reset() {
    printer_entries = kNoPrinters;
    printer_list_total = 0;
}
