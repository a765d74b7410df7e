/* The resident kit's state (struct Kit) and its hook tables, as kit.cpp
   and kit_entry.S both see them: the entries read the state at the KIT_*
   offsets of resident/kit_rules.h, which the structures are asserted to
   keep, and the assembler checks the tables against KIT_HOOK_COUNT. */
#pragma once

#include "resident/kit_rules.h"

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#include "machine/machine.h"

// The kit's state: the decisions' record first (the keyboard entry reads
// it at the KIT_* offsets), then what the DOS kit keeps besides.
struct Kit {
    KitState state;
    uint8_t tone_step;
    uint8_t stub_installed;  // INT 2Fh had no handler: kit_iret put there
    uint8_t second_controller;  // the BIOS reports a second interrupt controller
    uint16_t popup_sp;
    uint16_t background_sp;
    FarPtr in_dos;
    FarPtr critical_error;
    uint16_t dos_version;  // major in the high byte
    FarPtr before_stub;
};

static_assert(offsetof(Kit, state) == 0, "the KIT_* offsets are the state's");

extern "C" {
extern Kit kit;
// The hooked vectors (kit_entry.S), in one order: numbers, entries,
// previous handlers.
extern uint8_t kit_hook_vectors[KIT_HOOK_COUNT];
extern uint16_t kit_hook_entries[KIT_HOOK_COUNT];
extern FarPtr kit_old[KIT_HOOK_COUNT];

// The bytes the assembly owns. kit_entry.S: the BIOS calls and absolute
// disk reads and writes in progress; the kit's stack for its entries (the
// top of the background stack area).
extern uint8_t kit_bios_busy;
extern uint16_t kit_entry_sp;
// kit_session.S: whether DOS keeps extended error information (3.10 on)
// and PSP handle tables (3 on); where the keys typed before the hotkey
// end in the type-ahead buffer (its tail when the hotkey came).
extern uint8_t kit_ext_error;
extern uint8_t kit_dos3;
extern uint16_t kit_keys_end;

// kit_entry.S: an IRET alone (INT 1Bh and INT 23h in a session, INT 2Fh
// where DOS has none); the INT 15h entry, put in INT 09h's place where the
// BIOS calls the keyboard intercept; runs fn on the program's stack at
// SS:sp, interrupts enabled when asked.
void kit_iret();
void kit_int15();
void kit_call_on_stack(uint16_t sp, void (*fn)(), uint16_t interrupts);
// kit_entry.S: paints words words from DS:from with STACK_PAINT and ends
// the program resident with paragraphs kept.
__attribute__((noreturn)) void kit_stay_resident(uint16_t paragraphs, uint16_t from, uint16_t words);
// kit_session.S: the interrupted program's DOS state put aside and the
// program's made current, and back; every handle the program has open
// closed.
void kit_enter_session();
void kit_leave_session();
void kit_close_handles();
}
#endif
