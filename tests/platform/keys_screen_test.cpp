/*
 * Drives key reading and text-screen access on a simulated PC. The key tests send scan events and
 * check what read_key returns, including its idle polling and the help hook that runs inside a
 * read. The screen tests go through the platform functions and then compare with the simulated
 * machine's own cells, cursor and retrace counter.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "sim_test.h"

namespace {

class KeyReaderTest : public test::SimTest {};

TEST_F(KeyReaderTest, ScanKeyCodes) {
    struct Case {
        const char* key;
        int16_t code;
    };
    const Case cases[] = {
        {"up", 200},   {"down", 208},  {"f1", 187},   {"f2", 188},  {"f3", 189},  {"f10", 196},
        {"enter", 13}, {"esc", 27},    {"bs", 8},     {"tab", 9},   {"home", 199}, {"end", 207},
        {"pgup", 201}, {"pgdn", 209},  {"ins", 210},  {"del", 211}, {"left", 203}, {"right", 205},
        {"a", 'a'},    {"lshift+a", 'A'}, {"\"Y\"", 'Y'}, {"ctrl+enter", 10}, {"space", ' '},
    };
    for (const Case& c : cases) {
        press({c.key});
        EXPECT_EQ(read_key(), c.code) << c.key;
    }
}

TEST_F(KeyReaderTest, AltAndKeypadCodeReadsAsTheExtendedKeyOfThatNumber) {
    // Each digit is pressed and released while Alt stays down, and releasing Alt completes the
    // code 200. The up key gives 200 in the table above, hence KEY_UP.
    pc.key_event(0x38, false);  // Alt down
    for (uint8_t scan : {0x50, 0x52, 0x52}) {  // keypad 2 0 0
        pc.key_event(scan, false);
        pc.key_event(scan, true);
    }
    pc.key_event(0x38, true);
    EXPECT_EQ(read_key(), KEY_UP);
}

TEST_F(KeyReaderTest, IdleInterruptOncePerEmptyPoll) {
    int polls = 0;
    pc.idle_hook = [&] {
        // The key arrives only on the fifth idle call, so read_key has to come back from four idle
        // calls still without a key.
        if (++polls == 5) {
            std::vector<sim::ScanEvent> events;
            sim::key_events("x", &events);
            sim::send_events(pc, events);
        }
    };
    uint64_t before = pc.idle_calls;
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(pc.idle_calls - before, 5u);
}

int hook_calls = 0;
int16_t key_inside_hook = 0;

void counting_hook() {
    ++hook_calls;
    key_inside_hook = read_key();  // the help key reaches the hook's own read
}

TEST_F(KeyReaderTest, HelpKeyRunsTheHookAndIsSwallowed) {
    hook_calls = 0;
    help_key = KEY_F1;
    help_hook = counting_hook;
    // The first F1 starts the hook, whose nested read_key takes the second F1 as a plain key
    // instead of starting the hook again. The outer read then goes on to the a.
    press({"f1", "f1", "a"});
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(key_inside_hook, KEY_F1);
    EXPECT_EQ(help_busy, 0u);
}

TEST_F(KeyReaderTest, HelpKeyReturnedWhenHelpIsOff) {
    hook_calls = 0;
    // Help can be off in two ways: no help key although a hook is set, or a help key with a null
    // hook.
    help_key = 0;
    help_hook = counting_hook;
    press({"f1"});
    EXPECT_EQ(read_key(), KEY_F1);
    help_key = KEY_F1;
    help_hook = nullptr;
    press({"f1"});
    EXPECT_EQ(read_key(), KEY_F1);
    EXPECT_EQ(hook_calls, 0);
}

class ScreenTest : public test::SimTest {};

TEST_F(ScreenTest, MonochromeCellsNeverWaitForRetrace) {
    pc.set_mode(7);
    uint64_t before = pc.retrace_reads;
    put_cell(MONO_SEGMENT, cell_offset(3, 4), 0x7041);
    EXPECT_EQ(get_cell(MONO_SEGMENT, cell_offset(3, 4)), 0x7041);
    EXPECT_EQ(pc.retrace_reads, before);
    EXPECT_EQ(pc.cell(3, 4), 0x7041);
}

TEST_F(ScreenTest, ColourCellsWaitForRetraceBeforeEachByte) {
    uint64_t before = pc.retrace_reads;
    put_cell(COLOR_SEGMENT, cell_offset(79, 24), 0x1E42);
    // A cell is a character byte and an attribute byte, so four status reads make two for each
    // byte.
    EXPECT_GE(pc.retrace_reads - before, 4u);
    before = pc.retrace_reads;
    EXPECT_EQ(get_cell(COLOR_SEGMENT, cell_offset(79, 24)), 0x1E42);
    EXPECT_GE(pc.retrace_reads - before, 4u);
    EXPECT_EQ(pc.cell(79, 24), 0x1E42);
}

TEST_F(ScreenTest, CursorPositionShapeAndMode) {
    set_cursor_pos(12, 7);
    uint16_t col = 0, row = 0;
    get_cursor_pos(&col, &row);
    EXPECT_EQ(col, 12u);
    EXPECT_EQ(row, 7u);
    set_cursor_shape(0x0106);
    EXPECT_EQ(pc.cursor_shape(), 0x0106);
    EXPECT_EQ(video_mode(), 3u);
    pc.set_mode(7);
    EXPECT_EQ(video_mode(), 7u);
    EXPECT_EQ(screen_segment_for_mode(), MONO_SEGMENT);
}

// DL is the column and DH the row, both ways: a swap in the setter and the
// getter alike would still round-trip.
TEST_F(ScreenTest, CursorRegistersHoldColumnLowAndRowHigh) {
    set_cursor_pos(12, 7);
    int col = -1, row = -1;
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 7);
    set_cursor_pos(0, 26);  // parked below the screen
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 26);
    // The column is added to the shifted row: past 255 it carries into it.
    set_cursor_pos(256 + 3, 7);
    // 7 * 256 + 259 is 2051, or 0803h: row 8, column 3.
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 8);

    // Storing the word directly tests the getter without the setter: column 64, row 19.
    pc.write16(0x40, 0x50, 0x1340);  // BIOS data: row 13h, column 40h
    uint16_t c = 0, r = 0;
    get_cursor_pos(&c, &r);
    EXPECT_EQ(c, 0x40u);
    EXPECT_EQ(r, 0x13u);
}

}  // namespace
