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
enum { POPUP_STACK_NEED = 896 };
// The bytes of the pop-up stack area beneath that: what the heap has past
// heap_reserve inside a pop-up (machine_heap_headroom there).
uint16_t popup_heap_headroom();
// The program's PSP segment, recorded at load.
extern uint16_t psp_segment;

// The runtime takes vector 00h (divide error) alone: rt_take_vectors
// saves it and points it at the runtime's handler (called once by the
// start-up code). rt_vectors_ours: it still points there, so that the
// runtime can give it back. rt_restore_vectors puts the saved vector back,
// only while it still points there: a program that hooked it later keeps
// its hook, and nothing is pointed at memory that may have been freed.
void rt_take_vectors();
bool rt_vectors_ours();
void rt_restore_vectors();
// The program ends and its memory goes back to DOS: the saved vector goes
// back whoever holds it now, as nothing may be left pointing into it.
// Both give the vector back once; after that neither touches it.
void rt_exit_vectors();
// Vector 00h as rt_take_vectors found it; whether it is still to be given
// back.
extern FarPtr rt_saved_divide;
extern bool rt_divide_taken;
