#include "spool/spool.h"

#include "machine/machine.h"
#include "platform/netshell.h"
#include "rt/text.h"
#include "spool/printers.h"

int16_t chosen_index = 0;

namespace {

// Entry k of the shell's server name table equals name, letters a to z
// without regard to case. An empty entry equals nothing.
bool server_matches(FarPtr table, uint16_t k, const char* name) {
    uint16_t off = static_cast<uint16_t>(table.off + k * SERVER_NAME_SIZE);
    if (peekb(table.seg, off) == 0) return false;
    // name ends within 48 bytes, so the walk stops inside the entry.
    for (uint16_t i = 0; i < SERVER_NAME_SIZE; ++i) {
        char c = static_cast<char>(peekb(table.seg, static_cast<uint16_t>(off + i)));
        if (ascii_upper(c) != ascii_upper(name[i])) return false;
        if (c == '\0') return true;
    }
    return false;
}

const PrinterEntry* chosen_entry() {
    if (chosen_index < 0 || chosen_index >= static_cast<int16_t>(PRINTER_SLOTS)) return nullptr;
    const ListItem* item = list_items[chosen_index];
    if (item == nullptr || item->index < 0 || item->index >= static_cast<int16_t>(PRINTER_SLOTS)) return nullptr;
    return printer_entries[item->index];
}

}  // namespace

void spool_to_printer() {
    const PrinterEntry* entry = chosen_entry();
    if (entry == nullptr) return;
    get_default_capture_flags(&capture_flags);
    FarPtr table = get_server_name_table();
    uint16_t k = 0;
    while (k < SERVER_ENTRIES && !server_matches(table, k, entry->server)) ++k;
    uint8_t previous = get_default_connection();
    // A server the workstation is not attached to has no connection ID:
    // the capture then starts where the shell would start it anyway.
    bool switched = false;
    if (k < SERVER_ENTRIES) {
        uint8_t target = static_cast<uint8_t>(k + 1);
        if (target != previous) {
            set_preferred_connection(target);
            switched = true;
        }
    }
    capture_flags.target_printer = lo_byte(entry->number);
    set_default_capture_flags(&capture_flags);
    start_lpt_capture();
    if (switched) set_preferred_connection(previous);
}

void spool_reset() { chosen_index = 0; }
