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
}
#endif
