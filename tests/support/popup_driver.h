// Drives whole pop-ups on a simulated PC where the program is resident:
// the hotkey, then the given keys; once they run out, whatever is still
// open is closed the way a user would (F1 in the help window, ESC
// elsewhere).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keys.h"
#include "sim_pc.h"

namespace test {

class PopupDriver {
public:
    explicit PopupDriver(sim::SimPC& pc) : pc_(pc) {}

    // Starts the program; true when it went resident.
    bool load();
    // One pop-up; returns the keys that were used to close what was open.
    int popup(const std::vector<std::string>& keys);
    // The same with keys given as scan-event lists (for random walks).
    int popup_events(const std::vector<std::vector<sim::ScanEvent>>& keys);

    int closing_key_limit = 60;
    // Timer ticks for which DOS stays busy after the hotkey: the kit then
    // tries again at each tick, and drops the request after eight.
    int busy_ticks = 0;
    // Called with the number of the key about to be typed (the screen then
    // shows what that key will act on).
    std::function<void(size_t)> before_key;

private:
    sim::SimPC& pc_;
};

struct ScreenState {
    std::vector<uint16_t> cells;
    int column, row;
    uint16_t shape;
    bool operator==(const ScreenState& o) const {
        return cells == o.cells && column == o.column && row == o.row && shape == o.shape;
    }
};

ScreenState screen_state(sim::SimPC& pc);
// Fills the screen with a pattern of every character and attribute.
void paint_pattern(sim::SimPC& pc, uint32_t seed);
std::string describe_difference(const ScreenState& before, const ScreenState& after);

// One pop-up that must leave the screen, the cursor, the heap and the
// open files exactly as it found them (reported as test failures).
void popup_restoring(PopupDriver& driver, sim::SimPC& pc, const std::vector<std::string>& keys);

}  // namespace test
