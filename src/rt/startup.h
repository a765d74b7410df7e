// Start-up state of the runtime: where the program sits in memory and the
// interrupt vectors it takes over while it runs.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// Offset of the first byte after the static data in the data group.
extern uint16_t heap_base;
// Bytes of stack the runtime keeps above the heap.
extern uint16_t stack_length;
// The program's PSP segment, recorded at load.
extern uint16_t psp_segment;

// Saves vectors 00h, 04h, 05h and 06h and points 00h at the runtime's
// divide-error handler. Called once by the start-up code.
void rt_take_vectors();
// Puts the four vectors back as rt_take_vectors found them.
void rt_restore_vectors();
// Vectors 00h, 04h, 05h and 06h as rt_take_vectors found them.
extern FarPtr rt_saved_vectors[4];
