/*
 * Wraps the network shell's INT 21h functions, with the function number in AH and mostly a
 * subfunction in AL. Calls go through the shared int_regs, so a result must be taken from it
 * before the next call. Most wrappers return the completion code from AL.
 */
#include "platform/netshell.h"

#include "machine/pc.h"
#include "platform/interrupt.h"
#include "rt/text.h"

CaptureFlags capture_flags;

namespace {

// INT 21h with AX and DX: AL, the shell's completion code. Out of line,
// so that each caller passes two registers, not five.
uint8_t shell_code(uint16_t ax, uint16_t dx = 0) { return lo_byte(int_call(0x21, ax, 0, 0, dx).ax); }

// The same call: the registers the shell left.
inline const Regs& shell_call(uint16_t ax, uint16_t dx = 0) {
    shell_code(ax, dx);
    return int_regs;
}

uint8_t flags_call(uint16_t function, void* record, uint16_t size = sizeof(CaptureFlags)) {
    // The shell gets the record's address in ES:BX and its size in CX.
    FarPtr p = far_from_near(record);
    return lo_byte(int_call_es(0x21, function, p.off, size, p.seg).ax);
}

}  // namespace

uint8_t get_default_capture_flags(CaptureFlags* record) { return flags_call(make_word(SHELL_CAPTURE_FLAGS, 0x00), record); }

uint8_t get_capture_table(uint8_t* table) { return flags_call(make_word(SHELL_CAPTURE_FLAGS, 0x00), table, CAPTURE_TABLE_SIZE); }

uint8_t set_default_capture_flags(CaptureFlags* record) { return flags_call(make_word(SHELL_CAPTURE_FLAGS, 0x01), record); }

// For capture the choice is made in DL, not AL: 0 starts it and 1 ends it.
uint8_t start_lpt_capture() { return shell_code(make_word(SHELL_CAPTURE, 0), 0x00); }

uint8_t end_lpt_capture() { return shell_code(make_word(SHELL_CAPTURE, 0), 0x01); }

FarPtr get_server_name_table() {
    const Regs& r = shell_call(make_word(SHELL_TABLES, 0x04));
    return far_ptr(r.si, r.es);
}

bool shell_answers(FarPtr* table) {
    *table = get_server_name_table();
    // The call goes out with SI 0 and ES at the program's own data segment. Finding both unchanged
    // means that no shell filled them in; *table is written either way.
    return !(table->off == 0 && table->seg == machine_data_segment());
}

uint8_t get_default_connection() { return shell_code(make_word(SHELL_CONNECTION, 0x02)); }

uint8_t get_preferred_connection() { return shell_code(make_word(SHELL_CONNECTION, 0x01)); }

uint8_t set_preferred_connection(uint8_t id) { return shell_code(make_word(SHELL_CONNECTION, 0x00), id); }

void netshell_reset() { mem_fill(&capture_flags, 0, sizeof capture_flags); }
