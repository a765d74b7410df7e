// Keys by name, as scan-code events a person's typing produces.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class SimPC;

struct ScanEvent {
    uint8_t scan;
    bool release;
    bool extended;  // a key of the cursor block, not the keypad
};

// "a", "f1", "up", "enter", "\"y\"", "alt+lshift+s", "capslock"...
// Returns false for a name it does not know.
bool key_events(const std::string& name, std::vector<ScanEvent>* events);
// The names key_events knows, as a line of text for a user.
std::string key_names();
// The scan code and whether Shift is needed to type a character.
bool scan_for_char(char c, uint8_t* scan, bool* shifted);
void send_events(SimPC& pc, const std::vector<ScanEvent>& events);

}  // namespace sim
