// Redirecting LPT capture to the chosen printer.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// The chooser's last result; set by the selection loop.
extern int16_t chosen_index;

// Entry k of the shell's server name table equals name, letters a to z
// without regard to case. An empty entry equals nothing.
bool server_matches(FarPtr table, uint16_t k, const char* name);

// 0 when the chosen printer's server is in the shell's server name table.
// Otherwise -1, and the error box says that the workstation is not
// attached to that server (error_box_close takes it down).
int16_t check_printer_server();
// Redirects LPT capture to the chosen printer; does nothing when its
// server is not attached.
void spool_to_printer();
// chosen_index back to its start value.
void spool_reset();
