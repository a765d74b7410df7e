// The terminal workstation: the simulated PC's 80 x 25 screen drawn in a
// terminal with ncursesw, the terminal's keys typed on the PC's keyboard,
// the DOS prompt, and a panel with the network shell's state.
#pragma once
#include <string>
#include <vector>

#include "keys.h"

namespace sim {
class SimPC;
}

namespace workstation {

// The PC keys for one terminal key as wgetch returns it with keypad on;
// after_escape: an ESC came just before it, the terminal's way of sending
// Alt (ESC S is Alt+Shift+S). False for a key the workstation drops.
// F12 and Ctrl+T stand for the hotkey, for terminals that do not pass
// Alt+Shift+S.
bool terminal_key_events(int key, bool after_escape, std::vector<sim::ScanEvent>* events);
// Ctrl+]: leaves the workstation at once, whatever the PC is doing.
bool terminal_quit_key(int key);
// The hotkey, Alt+Left Shift+S, as it is typed.
std::vector<sim::ScanEvent> hotkey_events();

// The panel beside the screen: the network shell's state, the capture
// flags in hex and decoded, the program's state. Lines of at most
// kPanelWidth characters. Read while the machine is parked.
constexpr int kPanelWidth = 26;
std::vector<std::string> panel_lines(sim::SimPC& pc);

// Runs the workstation in this terminal with volume as SYS:; returns the
// process exit code (1 when the terminal is too small or not a terminal).
int run_terminal(const std::string& volume);

}  // namespace workstation
