// Redirecting LPT capture to the chosen printer.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// The chooser's last result; set by the selection loop.
extern int16_t chosen_index;

// Entry k of the shell's server name table equals name, letters a to z
// without regard to case. An empty entry equals nothing.
bool server_matches(FarPtr table, uint16_t k, const char* name);

// The capture names its printer in one byte: a printer numbered above
// this is refused rather than captured to its low byte.
enum { PRINTER_NUMBER_MAX = 255 };

// 0 when the chosen printer can be captured to: the list file still holds
// the record the list read there (it is read again), its number is at
// most PRINTER_NUMBER_MAX and its server is in the shell's server name
// table.
// Otherwise -1, and the error box says why (error_box_close takes it down).
int16_t check_chosen_printer();
// Redirects LPT capture to the chosen printer; does nothing when
// check_chosen_printer refuses it.
void spool_to_printer();
// chosen_index back to its start value.
void spool_reset();
