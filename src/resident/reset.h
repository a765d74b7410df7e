// The program's globals, part by part: back to their values at load (the
// simulated PC and the tests start every program from there), and the
// start-up state a resident copy keeps while another copy runs.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// Every part's reset: the runtime, the screen, windows, forms, help, the
// printer list, spooling, the network shell's calls and the pop-up.
void program_reset();

// What a copy's start-up sets that a resident copy keeps as its own: a
// new load of the image runs over it, and it comes back once that copy
// ends.
struct LoadState {
    FarPtr saved_divide;
    bool divide_taken;
    uint16_t heap_reserve;
    uint16_t psp_segment;
    uint16_t resident_id;
};
LoadState load_state();
void restore_load_state(const LoadState& s);
