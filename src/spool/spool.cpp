#include "spool/spool.h"

#include "machine/machine.h"
#include "platform/netshell.h"
#include "rt/format.h"
#include "rt/text.h"
#include "spool/printers.h"
#include "twindow/msgbox.h"

int16_t chosen_index = 0;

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

namespace {

// Null for no printer: a negative index reads as one past the list.
const PrinterEntry* chosen_entry() { return printer_entry(static_cast<uint16_t>(chosen_index)); }

// The server name table entry of the printer's server; SERVER_ENTRIES when
// the workstation is not attached to it.
uint16_t server_entry(const PrinterEntry* entry) {
    FarPtr table = get_server_name_table();
    uint16_t k = 0;
    while (k < SERVER_ENTRIES && !server_matches(table, k, printer_server(entry))) ++k;
    return k;
}

}  // namespace

int16_t check_chosen_printer() {
    if (static_cast<uint16_t>(chosen_index) >= printer_entries.count) return 0;
    // The record is read again: the file may have changed while the
    // chooser was open.
    const PrinterEntry* entry = chosen_entry();
    // The box's widest message: the name's 47 characters always fit.
    char message[80];
    uint16_t number = entry != nullptr ? printer_number(entry) : 0;
    if (entry == nullptr)
        format(message, sizeof message, "%s", "The printer list has changed; pop up again");
    else if (number > PRINTER_NUMBER_MAX)
        format(message, sizeof message, "Printers are numbered 0 to 255, not %u", number);
    else if (server_entry(entry) < SERVER_ENTRIES)
        return 0;
    else
        format(message, sizeof message, "Not attached to file server %s", printer_server(entry));
    error_box(message);
    return -1;
}

void spool_to_printer() {
    // As check_chosen_printer read it.
    const PrinterEntry* entry = printer_entry_again(static_cast<uint16_t>(chosen_index));
    if (entry == nullptr) return;
    get_default_capture_flags(&capture_flags);
    // Another printer must not get the job: with no connection to the
    // printer's server, or a number the capture cannot hold, the capture
    // is left as it is.
    uint16_t k = server_entry(entry);
    if (k >= SERVER_ENTRIES || printer_number(entry) > PRINTER_NUMBER_MAX) return;
    // The capture starts on the connection in use: the printer's server is
    // made preferred for the start unless it is that one already, and the
    // preferred connection then goes back exactly as it was (00h: none).
    uint8_t target = static_cast<uint8_t>(k + 1);
    bool switched = target != get_default_connection();
    uint8_t preferred = 0;
    if (switched) {
        preferred = get_preferred_connection();
        set_preferred_connection(target);
    }
    capture_flags.target_printer = lo_byte(printer_number(entry));
    set_default_capture_flags(&capture_flags);
    start_lpt_capture();
    if (switched) set_preferred_connection(preferred);
}

void spool_reset() { chosen_index = 0; }
