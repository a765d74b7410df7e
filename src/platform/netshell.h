// The network shell's INT 21h services.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "machine/machine.h"

// The shell's default capture flags, exchanged 25 bytes at a time.
struct CaptureFlags {
    uint8_t status;          // 0
    uint8_t print_flags;     // 1
    uint8_t tab_size;        // 2
    uint8_t target_printer;  // 3
    uint8_t copies;          // 4
    uint8_t form_type;       // 5
    uint8_t reserved1;       // 6
    char banner[13];         // 7..19
    uint8_t reserved2;       // 20
    uint8_t local_printer;   // 21: 0 for LPT1, 1 for LPT2, 2 for LPT3
    uint8_t timeout_hi;      // 22: the timeout in timer ticks, high byte first
    uint8_t timeout_lo;      // 23
    uint8_t device_close;    // 24: nonzero: closing the printer ends the job
};

static_assert(sizeof(CaptureFlags) == 25, "the shell exchanges 25 bytes");
static_assert(offsetof(CaptureFlags, target_printer) == 3, "target printer at offset 3");
static_assert(offsetof(CaptureFlags, banner) == 7, "banner at offset 7");
static_assert(offsetof(CaptureFlags, reserved2) == 20, "reserved byte at offset 20");
static_assert(offsetof(CaptureFlags, local_printer) == 21, "local printer at offset 21");
static_assert(offsetof(CaptureFlags, timeout_hi) == 22, "timeout at offset 22, high byte first");
static_assert(offsetof(CaptureFlags, device_close) == 24, "device close at offset 24");

enum {
    PRINT_NO_FORM_FEED = 0x08,
    PRINT_DELETE_SPOOL = 0x20,
    PRINT_EXPAND_TABS = 0x40,
    PRINT_BANNER = 0x80,
};

// The print flags' bits that the four yes-or-no fields stand for; the
// others (04h: print the job if the connection is lost) are the shell's.
enum { PRINT_FIELD_BITS = PRINT_NO_FORM_FEED | PRINT_DELETE_SPOOL | PRINT_EXPAND_TABS | PRINT_BANNER };

// The longer form of the record (AX=B800h with CX up to 3Fh): the capture
// flags, then the capture's state. Only the bytes the chooser reads.
enum {
    CAPTURE_TABLE_SIZE = 0x3F,
    CAPTURE_LPT_ON = 0x2A,      // FFh while the default LPT is captured
    CAPTURE_CONNECTION = 0x35,  // the connection ID the capture goes to
};

enum { SERVER_ENTRIES = 8, SERVER_NAME_SIZE = 48 };

// The system's one capture flags record.
extern CaptureFlags capture_flags;
// Zeroes capture_flags: the module's start state.
void netshell_reset();

uint8_t get_default_capture_flags(CaptureFlags* record);
// The longer form into table, CAPTURE_TABLE_SIZE bytes.
uint8_t get_capture_table(uint8_t* table);
uint8_t set_default_capture_flags(CaptureFlags* record);
uint8_t start_lpt_capture();
uint8_t end_lpt_capture();
// Far pointer to 8 entries of 48 bytes; entry k is connection ID k + 1.
FarPtr get_server_name_table();
// A network shell answers: its server name table call points ES:SI at
// the table, *table; without a shell DOS leaves them where regs_new put
// them (DS:0000).
bool shell_answers(FarPtr* table);
uint8_t get_default_connection();
// AL = the preferred connection, 1 to 8, or 0 when none is set.
uint8_t get_preferred_connection();
uint8_t set_preferred_connection(uint8_t id);
