// Start-up state of the runtime: where the program sits in memory and the
// interrupt vectors it takes over while it runs.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// The program's entry; the start-up code of each target calls it with the
// command line's words (argv[0] the program's name).
int program_main(int argc, char** argv);

// Offset of the first byte after the static data in the data group.
extern uint16_t heap_base;
// Bytes of stack the runtime keeps above the heap: the stack area. A
// program that goes resident sets its own (STACK_AREA_BYTES).
extern uint16_t stack_length;
// The stack area above the heap reserve: the pop-up stack in its lower
// part, the kit's entry stack (the background stack of the kit's calls)
// in its top ENTRY_STACK_BYTES. Their tops, as the kit gets them.
uint16_t popup_stack_top();
uint16_t background_stack_top();
// Each stack is its deepest use measured over a long pop-up session
// (bench/dos-stacks: a full list of long descriptions, help over it, the
// flags dialog, help on a field and its boxes, each RET's box, over
// programs waiting inside DOS) in DOSBox and on QEMU/FreeDOS, and a margin
// for what runs on it that those did not: the pop-up stack also carries
// the hardware interrupts taken while the pop-up runs, through whatever
// other resident programs hooked them, and BIOSes deeper than the two.
//   pop-up stack: deepest 452 bytes (DOSBox), 452 (QEMU); kept 768
//   entry stack:  deepest 64 (DOSBox), 118 (QEMU: an entry frame and one
//                 nested while the pop-up is inside DOS); kept 256. The
//                 kit's entries alone run on it, with interrupts disabled.
// The heap does not use the stack area: its reserve is what the pop-up
// needs.
enum { POPUP_STACK_BYTES = 768, ENTRY_STACK_BYTES = 256 };
enum { STACK_AREA_BYTES = POPUP_STACK_BYTES + ENTRY_STACK_BYTES };
// The stack the resident program has at load (crt0.S), above its start-up
// part (it has no heap then): deepest 262 bytes (DOSBox), 286 (QEMU) in
// bench/dos-stacks; kept 512. Other programs have 4096 bytes at load.
enum { STARTUP_STACK_BYTES = 512 };
// What the stack area's bytes hold before the program goes resident
// (STACK_PAINT), and the record at its lowest bytes that tells where it
// is (bench/dos-stacks reads them from the resident copy's memory): the
// marker, the two stack tops, and the deepest the stack at load reached.
enum { STACK_PAINT = 0x5AA5, STACK_MARK_LO = 0x4C51, STACK_MARK_HI = 0x4B53, STACK_RECORD_BYTES = 10 };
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

// The start-up state above back to its values at load.
void rt_reset();
