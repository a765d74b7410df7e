// Start-up: the program's entry and the resident memory it keeps.
#pragma once
#include <stdint.h>

extern uint16_t resident_id;

// The program's entry; the start-up code of each target calls it.
int program_main(int argc, char** argv);

// Paragraphs from the PSP through the static data (kind 1), plus the heap
// reserve (kind 2), plus the stack area (kind 3).
uint16_t resident_paragraphs(uint16_t kind);
uint16_t popup_stack_top();
uint16_t background_stack_top();
void show_banner();
