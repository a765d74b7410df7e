// The printer list file and the list of records it is read into.
#pragma once
#include <stdint.h>

#include "rt/heap.h"
#include "rt/stream.h"

enum {
    PRINTER_LIST_MAX = 100, // records the list holds at most
    SERVER_NAME_MAX = 47,   // characters of a server name kept
    DESCRIPTION_MAX = 47,   // characters of a description read
    DESCRIPTION_SHOWN = 38  // characters of it the chooser shows
};

// One record as the scan reads it.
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

// A printer of the list, as read again from the file: the record as the
// scan reads it.
typedef PrinterRecord PrinterEntry;

// Where a record starts in the file (two bytes, low first) and a check of
// what the reader found there. The list keeps no more of a record: the rows
// shown and the printer spooled to are read again from the file, which
// stays open while the list is. A record that starts past the file's first
// 64 KiB is not kept (a list of 100 records of the longest fields takes
// about 10 KiB).
struct PrinterSlot {
    uint8_t at[2];
    uint8_t check[2];
};
// Bytes alone: a slot has no alignment of its own.
static_assert(sizeof(PrinterSlot) == 4, "a slot is 4 bytes");
constexpr uint32_t PRINTER_AT_LIMIT = 0x10000;  // records starting there are not kept

// The list of the current pass, in file order.
struct PrinterList {
    PrinterSlot* slots;  // the heap block, while count > 0
    uint16_t count;      // records in the block
    Stream* file;        // the list file, open while count > 0
};
extern PrinterList printer_entries;
// Records the file holds as far as it was read (its end, or a read
// error): more than the count returned when the list was cut.
extern uint16_t printer_list_total;

extern const char printer_list_path[];

// Record k, read again from the file into one record of this module, which
// the next call overwrites. Null when k >= printer_entries.count, or when
// the file no longer holds there the record the reader found (it changed
// while the list was open, or reading failed).
const PrinterEntry* printer_entry(uint16_t k);
// The same, without reading the file again when the last record read was
// record k.
const PrinterEntry* printer_entry_again(uint16_t k);

inline uint16_t printer_number(const PrinterEntry* e) { return e->number; }
inline const char* printer_server(const PrinterEntry* e) { return e->server; }
inline const char* printer_text(const PrinterEntry* e) { return e->description; }

// Reads the file into printer_entries while the heap keeps keep bytes
// free above the list, for what the caller opens over it (the chooser:
// chooser_heap_need); returns the number of records stored. The rest of
// the file is still counted in printer_list_total.
uint16_t load_printer_list(uint16_t keep);
// The same for a list file of another path.
uint16_t load_printer_list_from(const char* path, uint16_t keep);
// The heap bytes the reader leaves free above the list's slots: the list
// file's buffer, which stays, and keep. By default with this target's
// block costs, else with another target's.
uint16_t printer_list_keep(uint16_t keep, HeapCosts c = HEAP_COSTS);
// The bytes of slots the reader takes when top bytes are free above the
// heap's highest block: at most a slot for every record the list may
// hold, in the largest block that leaves printer_list_keep.
uint16_t printer_list_room(uint16_t top, uint16_t keep, HeapCosts c = HEAP_COSTS);
// The reader's loop: the records of the file at path into block, at most
// room bytes of slots; returns the number stored. Takes the block over:
// frees it when no record is stored, else shrinks it to the slots.
uint16_t read_printer_list(const char* path, uint8_t* block, uint16_t room);
// Closes the list file and gives the slots back: the list is empty again.
void free_printer_list();
// The list and its total back to their start state.
void printers_reset();
