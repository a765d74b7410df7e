/*
 * Drives many pop-ups with random key walks and counts those that leave the screen, cursor or heap
 * changed. One generator supplies lengths, keys and background patterns, so a seed repeats the
 * same run.
 */
#include "soak.h"

#include <random>
#include <vector>

#include "rt/heap.h"

namespace test {

namespace {

// Up and down are listed twice, so each comes up in 2 of 28 draws. Adding or moving a name changes
// the walks a seed produces.
const char* const kKeys[] = {"up",  "down", "up",  "down", "enter", "esc", "f1",  "f2", "f3",  "tab",
                             "bs",  "left", "right", "ins", "del",  "home", "end", "pgup", "pgdn", "\"y\"",
                             "\"n\"", "a",   "1",   "5",   "space", "f4",  "ctrl+enter", "\"%\""};

}  // namespace

SoakResult soak(sim::SimPC& pc, PopupDriver& driver, int popups, uint32_t seed) {
    SoakResult result;
    std::mt19937 random(seed);
    std::vector<std::vector<sim::ScanEvent>> table;
    for (const char* name : kKeys) {
        std::vector<sim::ScanEvent> e;
        sim::key_events(name, &e);
        table.push_back(e);
    }
    for (int i = 0; i < popups; ++i) {
        // A new background every 50 pop-ups, painted before the state is saved so that it counts
        // as the original screen.
        if (i % 50 == 0) paint_pattern(pc, random());
        ScreenState before = screen_state(pc);
        uint16_t heap = heap_used();
        std::vector<std::vector<sim::ScanEvent>> walk;
        // Gives 1 to 40 keys, never an empty walk.
        int length = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k) walk.push_back(table[random() % table.size()]);
        driver.popup_events(walk);
        ++result.popups;
        ScreenState after = screen_state(pc);
        if (!(before == after) || heap_used() != heap) {
            if (result.failures++ == 0)
                result.first_failure = "pop-up " + std::to_string(i) + ": " + describe_difference(before, after);
        }
    }
    result.heap_high_water = heap_high_water();
    return result;
}

}  // namespace test
