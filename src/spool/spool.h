// Redirecting LPT capture to the chosen printer.
#pragma once
#include <stdint.h>

// The chooser's last result; set by the selection loop.
extern int16_t chosen_index;

void spool_to_printer();
// chosen_index back to its start value.
void spool_reset();
