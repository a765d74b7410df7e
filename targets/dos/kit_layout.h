/* The resident kit's state (struct Kit) and its hook tables, as kit.cpp
   and kit_entry.S both see them: the entries read the state at the KIT_*
   offsets, which the structure is asserted to keep, and the assembler
   checks the tables against KIT_HOOK_COUNT. */
#pragma once

/* The identification's length; offsets in struct Kit of what the
   keyboard entry reads and writes. */
#define KIT_ID_SIZE 8
#define KIT_SCAN 10
#define KIT_SHIFT 11
#define KIT_FLAGS 12
#define KIT_RESIDENT 28
#define KIT_ENABLED 29
#define KIT_PENDING 31
#define KIT_ACTIVE 32
#define KIT_REMOVED 33
#define KIT_BUSY_ATTEMPTS 34

/* The hooked vectors: entries in kit_hook_vectors, kit_hook_entries and
   kit_old, and the keyboard's place among them. */
#define KIT_HOOK_COUNT 8
#define KIT_HOOK_KEYBOARD 1

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#include "machine/machine.h"

// The kit's state.
struct Kit {
    char id[KIT_ID_SIZE];
    uint16_t number;
    uint8_t scan;
    uint8_t shift;
    uint16_t flags;
    uint16_t popup_sp;
    uint16_t background_sp;
    FarPtr in_dos;
    FarPtr critical_error;
    uint16_t dos_version;  // major in the high byte
    uint8_t resident;
    uint8_t enabled;
    uint8_t released;      // removal requested
    uint8_t pending;       // hotkey seen, pop-up not yet run
    uint8_t active;        // pop-up or removal in progress
    uint8_t removed;
    uint8_t busy_attempts;
    uint8_t tone_step;
    uint8_t stub_installed;  // INT 2Fh had no handler: kit_iret put there
    uint8_t second_controller;  // the BIOS reports a second interrupt controller
    FarPtr before_stub;
};

static_assert(offsetof(Kit, scan) == KIT_SCAN, "KIT_SCAN");
static_assert(offsetof(Kit, shift) == KIT_SHIFT, "KIT_SHIFT");
static_assert(offsetof(Kit, flags) == KIT_FLAGS, "KIT_FLAGS");
static_assert(offsetof(Kit, resident) == KIT_RESIDENT, "KIT_RESIDENT");
static_assert(offsetof(Kit, enabled) == KIT_ENABLED, "KIT_ENABLED");
static_assert(offsetof(Kit, pending) == KIT_PENDING, "KIT_PENDING");
static_assert(offsetof(Kit, active) == KIT_ACTIVE, "KIT_ACTIVE");
static_assert(offsetof(Kit, removed) == KIT_REMOVED, "KIT_REMOVED");
static_assert(offsetof(Kit, busy_attempts) == KIT_BUSY_ATTEMPTS, "KIT_BUSY_ATTEMPTS");

extern "C" {
extern Kit kit;
// The hooked vectors (kit_entry.S), in one order: numbers, entries,
// previous handlers.
extern uint8_t kit_hook_vectors[KIT_HOOK_COUNT];
extern uint16_t kit_hook_entries[KIT_HOOK_COUNT];
extern FarPtr kit_old[KIT_HOOK_COUNT];
}
#endif
