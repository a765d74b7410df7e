// Terminal keys as the simulated PC receives them: the BIOS word they
// produce, and the keys that stand for the hotkey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kit.h"
#include "sim_test.h"
#include "terminal.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace {

// One terminal key and the keystroke the PC's BIOS should report for it. The word has the scan
// code in its high byte and the character in its low byte: 1E61 is scan code 1E with 'a' (61).
// Keys without a character have a zero low byte, such as 4800 for Up.
struct KeyCase {
    const char* what;
    // A plain character code or a curses KEY_ value.
    int key;
    // True when an ESC byte came just before the key, the way terminals send Alt.
    bool after_escape;
    uint16_t bios_word;
};

// Several terminal codes share one PC key: CR, LF and KEY_ENTER all give 1C0D, and 7F, 08 and
// KEY_BACKSPACE all give 0E08. Function keys with a modifier arrive as higher numbers, F1 with
// Shift as 12 + 1 = 13 and F1 with Ctrl as 24 + 1 = 25.
const KeyCase kCases[] = {
    {"a", 'a', false, 0x1E61},
    {"A (with Shift)", 'A', false, 0x1E41},
    {"!", '!', false, 0x0221},
    {"backslash", '\\', false, 0x2B5C},
    {"double quote", '"', false, 0x2822},
    {"plus", '+', false, 0x0D2B},
    {"digit", '7', false, 0x0837},
    {"space", ' ', false, 0x3920},
    {"CR", '\r', false, 0x1C0D},
    {"LF", '\n', false, 0x1C0D},
    {"KEY_ENTER", KEY_ENTER, false, 0x1C0D},
    {"DEL byte as Backspace", 0x7F, false, 0x0E08},
    {"KEY_BACKSPACE", KEY_BACKSPACE, false, 0x0E08},
    {"Ctrl+H as Backspace", 0x08, false, 0x0E08},
    {"Tab", '\t', false, 0x0F09},
    {"Shift+Tab", KEY_BTAB, false, 0x0F00},
    {"Esc alone", 0x1B, false, 0x011B},
    {"Up", KEY_UP, false, 0x4800},
    {"Down", KEY_DOWN, false, 0x5000},
    {"Left", KEY_LEFT, false, 0x4B00},
    {"Right", KEY_RIGHT, false, 0x4D00},
    {"Home", KEY_HOME, false, 0x4700},
    {"End", KEY_END, false, 0x4F00},
    {"PgUp", KEY_PPAGE, false, 0x4900},
    {"PgDn", KEY_NPAGE, false, 0x5100},
    {"Ins", KEY_IC, false, 0x5200},
    {"Del", KEY_DC, false, 0x5300},
    {"F1", KEY_F(1), false, 0x3B00},
    {"F3", KEY_F(3), false, 0x3D00},
    {"F10", KEY_F(10), false, 0x4400},
    {"Shift+F1 (F13)", KEY_F(13), false, 0x5400},
    {"Ctrl+F1 (F25)", KEY_F(25), false, 0x5E00},
    {"Alt+F1 (ESC F1)", KEY_F(1), true, 0x6800},
    {"Alt+s (ESC s)", 's', true, 0x1F00},
    {"Alt+x (ESC x)", 'x', true, 0x2D00},
    {"Alt+1 (ESC 1)", '1', true, 0x7800},
    {"Ctrl+A", 0x01, false, 0x1E01},
    {"Ctrl+C", 0x03, false, 0x2E03},
};

class KeymapTest : public test::SimTest {
protected:
    // Takes out the hook of the fixture's key script. These tests send scan events themselves, and
    // with no keys queued that hook would throw as soon as the PC idles on an empty buffer.
    KeymapTest() { pc.idle_hook = nullptr; }

    // Function 0 of INT 16h removes the keystroke it returns and waits when there is none, so
    // callers first assert that the buffer is not empty.
    uint16_t read_bios_key() {
        Regs r{};
        r.ax = 0x0000;
        pc.interrupt(0x16, r);
        return r.ax;
    }
};

TEST_F(KeymapTest, TerminalKeysTypeTheirPcKeys) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<sim::ScanEvent> events;
        ASSERT_TRUE(workstation::terminal_key_events(c.key, c.after_escape, &events));
        sim::send_events(pc, events);
        ASSERT_FALSE(pc.key_buffer_empty());
        char got[8], want[8];
        // Compared as hex text so that a failure prints the words in the form the table uses.
        // Reading also empties the buffer, which the check for a second keystroke relies on.
        std::snprintf(got, sizeof got, "%04X", read_bios_key());
        std::snprintf(want, sizeof want, "%04X", c.bios_word);
        EXPECT_STREQ(want, got);
        EXPECT_TRUE(pc.key_buffer_empty()) << "one key typed more than one keystroke";
        // The low four bits are the two Shift keys, Ctrl and Alt. One left down would alter the
        // next case, as the PC is shared by the whole loop.
        EXPECT_EQ(0, pc.shift_flags() & 0x0F) << "a modifier was left down";
    }
}

TEST_F(KeymapTest, HotkeyAndItsStandInsPopTheProgramUp) {
    sim::RunResult loaded = pc.run_program({});
    ASSERT_TRUE(loaded.resident);
    int popups = 0;
    // Counts instead of opening the real pop-up, so nothing waits for keys and the PC is free
    // again after each hotkey.
    pc.kit().popup_routine = [&] { ++popups; };

    // An ESC before a capital S stands for Alt with Shift and S. Ctrl+T arrives as 0x14, T being
    // the twentieth letter.
    struct Case {
        const char* what;
        int key;
        bool after_escape;
    } hotkeys[] = {{"ESC S", 'S', true}, {"F12", KEY_F(12), false}, {"Ctrl+T", 0x14, false}};
    for (const Case& c : hotkeys) {
        SCOPED_TRACE(c.what);
        std::vector<sim::ScanEvent> events;
        ASSERT_TRUE(workstation::terminal_key_events(c.key, c.after_escape, &events));
        int before = popups;
        sim::send_events(pc, events);
        // The hotkey only requests the pop-up; the idle call gives the resident program the chance
        // to run it.
        pc.dos_idle();
        EXPECT_EQ(before + 1, popups);
        EXPECT_TRUE(pc.key_buffer_empty()) << "the hotkey reached the program under the pop-up";
        EXPECT_EQ(0, pc.shift_flags() & 0x0F);
    }

    // Near misses type ordinary keys: S with Shift alone, and Alt+s.
    struct Miss {
        const char* what;
        int key;
        bool after_escape;
        uint16_t word;
    } misses[] = {{"S", 'S', false, 0x1F53}, {"ESC s", 's', true, 0x1F00}};
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.what);
        std::vector<sim::ScanEvent> events;
        ASSERT_TRUE(workstation::terminal_key_events(m.key, m.after_escape, &events));
        int before = popups;
        sim::send_events(pc, events);
        pc.dos_idle();
        EXPECT_EQ(before, popups);
        ASSERT_FALSE(pc.key_buffer_empty());
        // Also removes the key, so the next case starts with an empty buffer.
        EXPECT_EQ(m.word, read_bios_key());
    }
}

// Order matters as well as content: the presses and releases must match the script's chord event
// by event. The size check comes first because the loop indexes both lists by the length of one.
TEST(Keymap, HotkeyIsAltLeftShiftS) {
    std::vector<sim::ScanEvent> chord;
    ASSERT_TRUE(sim::key_events("alt+lshift+s", &chord));
    std::vector<sim::ScanEvent> hot = workstation::hotkey_events();
    ASSERT_EQ(chord.size(), hot.size());
    for (size_t i = 0; i < chord.size(); ++i) {
        EXPECT_EQ(chord[i].scan, hot[i].scan);
        EXPECT_EQ(chord[i].release, hot[i].release);
    }
}

TEST(Keymap, KeysWithoutAPcKeyAreDropped) {
    // A refused key must also leave the event list empty, so a caller that sends the list
    // regardless types nothing.
    for (int key : {KEY_F(11), KEY_MOUSE, KEY_RESIZE, 0x1D, 0x00, 0xE9, 0x1F}) {
        std::vector<sim::ScanEvent> events;
        EXPECT_FALSE(workstation::terminal_key_events(key, false, &events)) << key;
        EXPECT_TRUE(events.empty()) << key;
    }
    // 0x1D is refused above as a typed key because it is the quit key. Esc and q must not quit,
    // since the program under test needs them.
    EXPECT_TRUE(workstation::terminal_quit_key(0x1D));
    EXPECT_FALSE(workstation::terminal_quit_key(0x1B));
    EXPECT_FALSE(workstation::terminal_quit_key('q'));
}

// The script's key names as a user reads them (key_names(), in --help and
// in the unknown-key error): every name listed is a key, alone, and every
// modifier holds a key.
TEST(ScriptKeyNames, EveryListedNameIsAKey) {
    // The names are cut out of the help sentence by its punctuation: key names stand between the
    // quoted # example and the semicolon, modifiers between the next colon and " (". Rewording
    // that sentence can break this test without any key being wrong.
    std::string text = sim::key_names();
    size_t named_from = text.find("\"#\"), ");
    size_t named_to = text.find(';');
    size_t modifiers_from = text.find(':', named_to);
    size_t modifiers_to = text.find(" (", modifiers_from);
    ASSERT_NE(named_from, std::string::npos) << text;
    // Covers the two searches in between as well: a find() that starts from npos gives npos again,
    // so a missing semicolon or colon ends up here.
    ASSERT_NE(modifiers_to, std::string::npos) << text;

    std::vector<std::string> named;
    // The marker is six characters long, and adding 5 stops on its final space. Each piece between
    // commas then starts with a space, which substr(1) takes off.
    std::stringstream keys(text.substr(named_from + 5, named_to - named_from - 5));
    for (std::string name; std::getline(keys, name, ',');) named.push_back(name.substr(1));
    EXPECT_GE(named.size(), 38u);
    for (const std::string& name : named) {
        std::vector<sim::ScanEvent> events;
        EXPECT_TRUE(sim::key_events(name, &events)) << "'" << name << "'";
        // One press and one release.
        EXPECT_EQ(events.size(), 2u) << name;
    }
    EXPECT_NE(std::find(named.begin(), named.end(), "bs"), named.end());

    std::stringstream mods(text.substr(modifiers_from + 1, modifiers_to - modifiers_from - 1));
    int count = 0;
    for (std::string mod; mods >> mod; ++count) {
        std::vector<sim::ScanEvent> alone, held;
        EXPECT_TRUE(sim::key_events(mod, &alone)) << mod;
        EXPECT_TRUE(sim::key_events(mod + "+a", &held)) << mod;
        // Two presses and two releases, for the modifier and the letter a.
        EXPECT_EQ(held.size(), 4u) << mod;
    }
    EXPECT_EQ(count, 5);
    for (const char* example : {"\"Y\"", "\"#\"", "ctrl+c", "alt+lshift+s", "a", "z", "0", "9"}) {
        std::vector<sim::ScanEvent> events;
        EXPECT_TRUE(sim::key_events(example, &events)) << example;
    }
    std::vector<sim::ScanEvent> none;
    // Backspace goes by "bs" alone; the long spelling must be refused rather than taken for
    // another key.
    EXPECT_FALSE(sim::key_events("backspace", &none));
}

TEST(ScriptKeyNames, TheHelpListsThemIn80Columns) {
    FILE* pipe = popen(QUAYLINE_WORKSTATION " --help", "r");
    ASSERT_NE(pipe, nullptr);
    std::string help;
    char buffer[512];
    // Reads to the end before pclose(), so the child can write all of its text and its exit status
    // tells whether the help itself succeeded.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::stringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // The space in front and the punctuation behind keep a short name from matching inside a
    // longer word, and show that a line break did not split it. The semicolon after kp9 marks the
    // end of the name list.
    for (const char* name : {" bs,", " pgdn,", " kp9;", " f10,", " lshift ", " scrolllock,"})
        EXPECT_NE(help.find(name), std::string::npos) << name << "\n" << help;
}

}  // namespace
