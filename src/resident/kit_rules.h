/* The resident kit's decisions, for every target: whether a key is the
   kit's, what a timer tick or an idle call does with a pending pop-up or
   removal, and what the kit's multiplex calls answer. Each works on one
   kit's state (struct KitState) and on facts the target gathers (InDOS,
   BIOS calls in progress, the interrupt controllers, the vectors); the
   target carries out what comes back. The constants are plain, so that the
   DOS kit's assembly includes them as well. */
#pragma once

#include "resident/tsr_numbers.h"

/* The identification's length. */
#define KIT_ID_SIZE 8

/* The busy ticks a pop-up request waits through before it is dropped
   with the refusal tone. */
#define KIT_MAX_BUSY_ATTEMPTS 8

/* The vectors the kit hooks, in one order; removal waits until every one
   still points at the kit. The keyboard's place holds INT 09h or, where
   the BIOS calls the keyboard intercept (INT 15h AH=4Fh), INT 15h. */
#define KIT_HOOKED_VECTORS 0x08, 0x09, 0x10, 0x13, 0x25, 0x26, 0x28, TSR_MULTIPLEX_INT
#define KIT_HOOK_COUNT 8
#define KIT_HOOK_KEYBOARD 1

/* The shift state's bits the hotkey must match (0040:0017: both shifts,
   Ctrl, Alt; the lock toggles above them do not count), and Ctrl. */
#define KIT_SHIFT_KEYS 0x0F
#define KIT_SHIFT_CTRL 0x04
/* The bit of a scan code that marks the release of a key. */
#define KIT_KEY_RELEASE 0x80
/* Taken with Ctrl, make and break, while the pop-up runs: C, 2 and Break
   (a BIOS may act on Break's break code, clearing the type-ahead and
   leaving 0000h there for DOS to read as ^C). */
#define KIT_SCAN_C 0x2E
#define KIT_SCAN_2 0x03
#define KIT_SCAN_BREAK 0x46

/* Offsets in struct KitState (and in the DOS kit's state, which starts
   with one) of what the DOS kit's keyboard entry reads and writes. */
#define KIT_SCAN 10
#define KIT_SHIFT 11
#define KIT_FLAGS 12
#define KIT_RESIDENT 14
#define KIT_ENABLED 15
#define KIT_PENDING 17
#define KIT_ACTIVE 18
#define KIT_REMOVED 19
#define KIT_BUSY_ATTEMPTS 20

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#include "machine/machine.h"

// One kit's state. Packed: the DOS kit's own bytes follow it without a
// gap.
struct __attribute__((packed)) KitState {
    char id[KIT_ID_SIZE];
    uint16_t number;
    uint8_t scan;
    uint8_t shift;
    uint16_t flags;
    uint8_t resident;
    uint8_t enabled;
    uint8_t released;       // removal requested
    uint8_t pending;        // hotkey seen, pop-up not yet run
    uint8_t active;         // pop-up or removal in progress
    uint8_t removed;
    uint8_t busy_attempts;
};

static_assert(offsetof(KitState, scan) == KIT_SCAN, "KIT_SCAN");
static_assert(offsetof(KitState, shift) == KIT_SHIFT, "KIT_SHIFT");
static_assert(offsetof(KitState, flags) == KIT_FLAGS, "KIT_FLAGS");
static_assert(offsetof(KitState, resident) == KIT_RESIDENT, "KIT_RESIDENT");
static_assert(offsetof(KitState, enabled) == KIT_ENABLED, "KIT_ENABLED");
static_assert(offsetof(KitState, pending) == KIT_PENDING, "KIT_PENDING");
static_assert(offsetof(KitState, active) == KIT_ACTIVE, "KIT_ACTIVE");
static_assert(offsetof(KitState, removed) == KIT_REMOVED, "KIT_REMOVED");
static_assert(offsetof(KitState, busy_attempts) == KIT_BUSY_ATTEMPTS, "KIT_BUSY_ATTEMPTS");

// The vectors the kit hooks (KIT_HOOKED_VECTORS).
extern const uint8_t kit_hooked_vectors[KIT_HOOK_COUNT];

// A key: not the kit's; taken (Ctrl+C, Ctrl+2, Ctrl+Break while the pop-up
// runs); the hotkey, the pop-up now pending.
enum KitKey { KIT_KEY_PASS, KIT_KEY_TAKEN, KIT_KEY_HOTKEY };

// A scan code (KIT_KEY_RELEASE set for a release) and the shift state
// (0040:0017) as before this key.
KitKey kit_key(KitState& s, uint8_t scan_code, uint8_t shift_flags);

// What the target found at a timer tick or an idle call (INT 28h, where DOS
// is inside its own call and InDOS is 1), one bit a fact.
enum KitFact {
    KIT_FACT_IDLE = 0x01,            // an idle call, not a timer tick
    KIT_FACT_CRITICAL_ERROR = 0x02,  // DOS's critical-error flag is set
    KIT_FACT_BIOS_BUSY = 0x04,       // a BIOS disk or video call, an absolute disk read or write in progress
    KIT_FACT_IN_SERVICE = 0x08,      // another hardware interrupt in service (the controllers)
    KIT_FACT_VECTORS_OURS = 0x10,    // every vector the kit hooked still points at it
    KIT_FACT_DIVIDE_OURS = 0x20,     // the run-time's divide-error vector still points at it
    KIT_FACT_DIVIDE_ABANDONED = 0x40,  // that vector points into a free memory block
};

enum KitAction { KIT_NOTHING, KIT_WAIT, KIT_POPUP, KIT_TONE, KIT_REMOVE };

// Whether a tick or an idle call has anything to decide (a pop-up or a
// removal waits): the facts need gathering only then.
bool kit_wants_service(const KitState& s);

// At a timer tick or an idle call where kit_wants_service, with the InDOS
// byte and the facts (the screen it reads itself, kit_text_mode): KIT_POPUP and KIT_REMOVE set active (the target clears it when the
// pop-up ends); KIT_TONE drops the request.
KitAction kit_schedule(KitState& s, uint8_t in_dos, uint8_t facts);

// The screen is one the pop-up draws on: the 80-column text modes 2, 3 and
// 7, as the BIOS data area tells (the mode at 0040:0049, the columns at
// 004Ah); mode 7 with the graphics bit in the adapter's mode register copy
// (0040:0065) is a monochrome card in graphics mode.
bool kit_text_mode();

// Whether the 8 bytes at id are the kit's identification.
bool kit_id_matches(const KitState& s, FarPtr id);

// A multiplex call (AX = TSR_MULTIPLEX_AX, BX the function, DS:SI the
// identification asked for) as it reaches one kit; vectors_ours() tells
// whether every vector the kit hooked still points at it, and is asked
// only for a release. true: the kit answers with ax and cx; false: the call
// goes on to the previous handler with cx (00h counts the kits it passed
// in CX).
// 00h: a match answers AX = FFFFh and CX = the kit's number (CH = FFh
//      while released).
// 02h: CL a scan code; the kit's answers AX = FFFFh.
// 10h, 13h (enable, restart): CX the kit's number; AX = 0.
// 12h (release): CX the kit's number; AX = 0, or TSR_RELEASE_WAITS while
//      a program loaded later holds one of the kit's vectors.
template <class VectorsOurs>
bool kit_multiplex(KitState& s, uint16_t function, FarPtr id, uint16_t& ax, uint16_t& cx, VectorsOurs vectors_ours) {
    if (!s.resident || s.removed) return false;
    switch (function) {
    case TSR_FN_CHECK_RESIDENT:
        if (kit_id_matches(s, id)) {
            ax = TSR_YES;
            cx = s.released ? static_cast<uint16_t>(s.number | 0xFF00) : s.number;
            return true;
        }
        cx = static_cast<uint16_t>(cx + 1);
        return false;
    case TSR_FN_CHECK_HOTKEY:
        if (lo_byte(cx) != s.scan) return false;
        ax = TSR_YES;
        return true;
    case TSR_FN_ENABLE:
    case TSR_FN_RESTART:
        if (cx != s.number) return false;
        s.enabled = 1;
        s.released = 0;
        ax = 0;
        return true;
    case TSR_FN_RELEASE:
        if (cx != s.number) return false;
        s.enabled = 0;
        s.released = 1;
        s.pending = 0;
        // The divide-error vector is the caller's while it runs (every
        // copy takes it at load): only the kit's own vectors tell here.
        ax = vectors_ours() ? 0 : TSR_RELEASE_WAITS;
        return true;
    default: return false;
    }
}
#endif
