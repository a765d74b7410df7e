// The printer list file and the list of records it is read into.
#pragma once
#include <stdint.h>

#include "rt/heap.h"
#include "rt/stream.h"

enum {
    PRINTER_LIST_MAX = 100, // records the list holds at most
    SERVER_NAME_MAX = 47,   // characters of a server name kept
    DESCRIPTION_MAX = 47,   // characters of a description read
    DESCRIPTION_SHOWN = 38  // characters of it the chooser shows, and keeps
};

enum { SERVER_HERE = 0xFF };
// One printer, packed at its own length: this header, then the server
// name and its zero byte unless an earlier record holds the same name,
// then the description as the chooser shows it and its zero byte. Read
// through the functions below.
struct PrinterEntry {
    // Records start where the one before ends, at odd addresses too: the
    // number is two bytes, low first, not an aligned uint16_t.
    uint8_t number_lo;
    uint8_t number_hi;
    uint8_t owner;  // SERVER_HERE: the name follows; else the earlier record's index
};
// Three bytes: byte-aligned as well.
static_assert(sizeof(PrinterEntry) == 3, "a record's names follow its 3-byte header");

// The list of the current pass, in file order. Its records lie one after
// another in one heap block, which free_printer_list gives back; a record
// is found by walking the block from its start.
struct PrinterList {
    uint8_t* block;   // the heap block, while count > 0
    uint16_t count;   // records in the block
};
extern PrinterList printer_entries;
// Record k of the list; null when k >= printer_entries.count.
const PrinterEntry* printer_entry(uint16_t k);
// Records the file holds as far as it was read (its end, or a read
// error): more than the count returned when the list was cut.
extern uint16_t printer_list_total;

extern const char printer_list_path[];

inline uint16_t printer_number(const PrinterEntry* e) {
    return static_cast<uint16_t>(e->number_hi << 8 | e->number_lo);
}
const char* printer_server(const PrinterEntry* e);
const char* printer_text(const PrinterEntry* e);

// Bytes a record takes; server null when the name is another record's.
uint16_t printer_record_size(const char* server, const char* description);
// Packs a record at `at`, which has room for printer_record_size bytes.
// With owner SERVER_HERE the record holds the server name itself; else
// its server is that of printer_entry(owner), which holds the name.
// The record ends with the zero byte of its description.
PrinterEntry* printer_pack(void* at, uint8_t owner, const char* server, const char* description, uint16_t number);

// One record as the scan reads it, before it is packed.
// Each field has room for one character past its limit, which the scan
// reads to tell a cut field; a cut field keeps its first 47 characters.
struct PrinterRecord {
    char server[SERVER_NAME_MAX + 2];
    char description[DESCRIPTION_MAX + 2];
    uint16_t number;
    int16_t fields;          // fields converted: 1 to 3
    uint8_t server_cut;      // the field was longer than its limit
    uint8_t description_cut;
    uint8_t server_length;   // of the text kept, up to its zero byte
    uint8_t description_length;
};
enum { RECORD_READ = 1, RECORD_END = 0, RECORD_ERROR = -1 };
// Scans the next record of the list file. RECORD_END at the end of the
// file; RECORD_ERROR when nothing converted or a read fault cut it short.
int16_t printer_scan(Stream* file, PrinterRecord* record);

// Reads the file into printer_entries while the heap keeps keep bytes
// free above the records, for what the caller opens over them (the
// chooser: chooser_heap_need); returns the number of records stored. The
// rest of the file is still counted in printer_list_total.
uint16_t load_printer_list(uint16_t keep);
// The same for a list file of another path.
uint16_t load_printer_list_from(const char* path, uint16_t keep);
// The heap bytes the reader leaves free above the records' block: the
// list file's buffer while it is read, then keep. By default with this
// target's block costs, else with another target's.
uint16_t printer_list_keep(uint16_t keep, HeapCosts c = HEAP_COSTS);
// The bytes of records the reader takes when top bytes are free above the
// heap's highest block: the largest block that leaves printer_list_keep.
uint16_t printer_list_room(uint16_t top, uint16_t keep, HeapCosts c = HEAP_COSTS);
// The reader's loop: the records of the file at path into block, at most
// room bytes of them; returns the number stored. Takes the block over:
// frees it when no record is stored, else shrinks it to the records.
uint16_t read_printer_list(const char* path, uint8_t* block, uint16_t room);
// Gives the list's block back, if it has one: the list is empty again.
void free_printer_list();
// The list and its total back to their start state.
void printers_reset();
