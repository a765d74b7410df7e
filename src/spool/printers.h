// The printer list file and the two tables it is read into.
#pragma once
#include <stdint.h>

enum : uint16_t { PRINTER_SLOTS = 100, SERVER_FIELD_SIZE = 48, DESCRIPTION_SIZE = 60, ITEM_TEXT_SIZE = 48 };

struct PrinterEntry {
    char server[SERVER_FIELD_SIZE];
    char description[DESCRIPTION_SIZE];
    uint16_t number;
};

struct ListItem {
    char text[ITEM_TEXT_SIZE];
    int16_t index;
};

extern PrinterEntry* printer_entries[PRINTER_SLOTS];
extern ListItem* list_items[PRINTER_SLOTS];

extern const char printer_list_path[];

uint16_t load_printer_list();
void free_printer_list(uint16_t count);
// Clears both tables' slots: the module's start state.
void printers_reset();
