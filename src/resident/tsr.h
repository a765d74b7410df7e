// The resident kit: residency, the hotkey, pop-up scheduling and removal.
// Each target provides it; the program only calls these operations and
// provides popup_main and cleanup_routine, which the kit calls.
#pragma once
#include <stdint.h>

#include "machine/machine.h"
#include "resident/tsr_numbers.h"

// Records the pop-up and background stack tops (bit 0 of each cleared).
void tsr_set_stacks(FarPtr popup_top, FarPtr background_top);
// TSR_YES when a copy with this 8-byte identification is resident
// (*resident_id: its number, high byte FFh while it waits to be released);
// else 0 and *resident_id is the number this copy will carry.
uint16_t tsr_check_resident(const char* id, uint16_t* resident_id);
// TSR_YES when a kit-based resident program uses this scan code.
uint16_t tsr_check_hotkey(uint16_t scan_code);
// Does not return on success; TSR_YES when the kit cannot set itself up.
uint16_t tsr_go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags,
                         uint16_t paragraphs);
// Switches the copy with this number off and asks it to leave memory: 0
// when it can, TSR_RELEASE_WAITS when a program loaded later holds one of
// its vectors; anything else when no copy answered.
uint16_t tsr_release(uint16_t resident_id);
uint16_t tsr_restart(uint16_t resident_id);
// The kit's refusal tone (a short falling tone), for a pop-up that cannot
// show anything.
void tsr_refusal_tone();

// Provided by the program.
void popup_main();
void cleanup_routine(uint16_t flag);
