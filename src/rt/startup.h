// Start-up state of the runtime: where the program sits in memory and the
// interrupt vectors it takes over while it runs.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// Offset of the first byte after the static data in the data group.
extern uint16_t heap_base;
// Bytes of stack the runtime keeps above the heap.
extern uint16_t stack_length;
// The stack area above the heap reserve: the pop-up stack in its lower
// half, the background stack above it. Their tops, as the kit gets them.
uint16_t popup_stack_top();
uint16_t background_stack_top();
// The deepest the pop-up's stack may reach below its top: the heap may use
// the pop-up stack area beneath this (measured in DOSBox: at most 680
// bytes deep, the deepest heap call 608).
enum : uint16_t { POPUP_STACK_NEED = 896 };
// The program's PSP segment, recorded at load.
extern uint16_t psp_segment;

// Saves vectors 00h, 04h, 05h and 06h and points 00h at the runtime's
// divide-error handler. Called once by the start-up code.
void rt_take_vectors();
// Puts the four vectors back as rt_take_vectors found them.
void rt_restore_vectors();
// Vectors 00h, 04h, 05h and 06h as rt_take_vectors found them.
extern FarPtr rt_saved_vectors[4];
