/*
 * Checks the pop-up help window from outside, by comparing the screen as it stood at each wait for
 * a key. SetUp paints a patterned screen, keeps it in before and wraps the idle hook, so that
 * waits gains a shot when the program idles with no key buffered. A test opens a help file,
 * selects a topic and its position, scripts keys and calls read_key, inside which F1 opens the
 * window. The shots are then picked by index and compared with the wanted window or with before.
 * So before must be retaken after repainting, and waits cleared before a second run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "help_fixture.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "rt/heap.h"
#include "twindow/window.h"

namespace {

using help_test::dos_lines;
using help_test::kHelpPath;

// Yellow on green in a colour text mode. The attribute is the high byte of a cell, the character
// the low byte.
constexpr uint8_t kHelpAttr = 0x2E;

// The screen and cursor as the program waited for one key.
struct Shot {
    // Row after row, 80 cells to a row: column 50 of row 10 is cells[850]. Neither accessor checks
    // its range.
    std::vector<uint16_t> cells;
    int column;
    int row;

    uint16_t cell(int c, int r) const { return cells[r * 80 + c]; }
    // Drops the attributes, so a match here says nothing about colours. A run that passes column
    // 79 goes on into the next row.
    std::string text(int c, int r, int length) const {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>(cell(c + i, r) & 0xFF);
        return s;
    }
};

class HelpPopupTest : public help_test::HelpTest {
protected:
    void SetUp() override {
        // Neighbouring cells differ in both letter and attribute, so a window restored one cell
        // off cannot pass for the old screen. Cell (0, 1), for example, gets 'D' with attribute 1.
        // The mask keeps bit 7, the blink or bright background bit, clear.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                pc.set_cell(c, r, make_cell(static_cast<uint8_t>('A' + (c + 3 * r) % 26),
                                            static_cast<uint8_t>((c * 7 + r) & 0x7F)));
        // A place away from the corner, so that a cursor left at home or not put back shows up in
        // expect_unchanged.
        set_cursor_pos(5, 7);
        before = shot();
        std::function<void()> feed = pc.idle_hook;
        // The fixture's own hook is kept and called last, because it supplies the scripted keys.
        // The shot therefore shows the screen before the next key has any effect. With the script
        // f1, f1, esc, waits[0] is the screen below, waits[1] the open window and waits[2] the
        // screen after closing.
        pc.idle_hook = [this, feed] {
            if (pc.key_buffer_empty()) waits.push_back(shot());
            feed();
        };
    }

    Shot shot() {
        Shot s{pc.screen_cells(), 0, 0};
        pc.cursor(&s.column, &s.row);
        return s;
    }

    // Opens the help file, selects key at (column, row), and reads one key
    // with the given script, F1 first.
    int16_t read_with_help(const std::string& file, const char* key, uint16_t column, uint16_t row,
                           const std::vector<std::string>& keys) {
        // The topic is selected after the file is opened, since the key is looked up in that
        // file's topics. The result is the key that got past the help window.
        open_help(file);
        help_select_topic(key, column, row);
        press(keys);
        return read_key();
    }

    // Checks the help window on a shot: frame corners, every cell in the
    // help colours, interior rows as given (padded with blanks).
    void expect_window(const Shot& s, int left, int top, int width, int height,
                       const std::vector<std::string>& rows, uint8_t attr = kHelpAttr) {
        // The four single-line corner characters pin the size as well as the place: a window one
        // column too wide has no corner where it is expected.
        EXPECT_EQ(s.cell(left, top), make_cell(0xDA, attr));
        EXPECT_EQ(s.cell(left + width - 1, top), make_cell(0xBF, attr));
        EXPECT_EQ(s.cell(left + width - 1, top + height - 1), make_cell(0xD9, attr));
        EXPECT_EQ(s.cell(left, top + height - 1), make_cell(0xC0, attr));
        // The frame is included, so border and text must share one attribute. A failed ASSERT
        // leaves this helper but not the calling test, which goes on with its next check.
        for (int r = top; r < top + height; ++r)
            for (int c = left; c < left + width; ++c)
                ASSERT_EQ(s.cell(c, r) >> 8, attr) << "column " << c << " row " << r;
        // Two rows belong to the frame. The caller must list each interior row, blank ones as "".
        ASSERT_EQ(rows.size(), static_cast<size_t>(height - 2));
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string want = rows[i];
            // The two frame columns are left out of the width. Padding makes leftovers of the old
            // screen count as errors, too.
            want.resize(width - 2, ' ');
            EXPECT_EQ(s.text(left + 1, top + 1 + static_cast<int>(i), width - 2), want) << "row " << i;
        }
        // Just outside, the screen is untouched.
        if (left > 0) {
            // One cell on each checked side is enough to catch a frame drawn too far out, and the
            // conditions keep the index on the screen.
            EXPECT_EQ(s.cell(left - 1, top), before.cell(left - 1, top));
        }
        if (left + width < 80) {
            EXPECT_EQ(s.cell(left + width, top), before.cell(left + width, top));
        }
        if (top > 0) {
            EXPECT_EQ(s.cell(left, top - 1), before.cell(left, top - 1));
        }
    }

    void expect_unchanged(const Shot& s) {
        EXPECT_EQ(s.cells, before.cells);
        EXPECT_EQ(s.column, before.column);
        EXPECT_EQ(s.row, before.row);
    }

    Shot before;
    std::vector<Shot> waits;
};

TEST_F(HelpPopupTest, WindowSizeAndTextFollowTheTopic) {
    // The expected size is the number of lines plus 3 (prompt and frame) by the longest line plus
    // 3, but at least 18 columns. "short" has three lines, hence 6 rows; "twenty" has 20
    // characters, hence 23 columns. The prompt has 17 characters, so the 16 interior columns of
    // the narrowest window cut off its last letter.
    const std::string file = dos_lines({"<short   ", "abc", "de", "", "<twenty  ", "twenty characters...",
                                        "<empty   ", "<end>"});
    struct Case {
        const char* key;
        int width;
        int height;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"short   ", 18, 6, {"abc", "de", "", " [Help] to retur"}},
        {"twenty  ", 23, 4, {"twenty characters...", " [Help] to return"}},
        {"empty   ", 18, 3, {" [Help] to retur"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The previous case's file is closed first, and its shots are dropped so that the indexes
        // below start at 0 again.
        help_close();
        waits.clear();
        ASSERT_EQ(read_with_help(file, c.key, 50, 10, {"f1", "f1", "esc"}), KEY_ESC);
        ASSERT_EQ(waits.size(), 3u);
        expect_window(waits[1], 50, 10, c.width, c.height, c.rows);
        // Rows run from 0 to 24, so row 25 puts the cursor off the screen while the window is
        // open.
        EXPECT_EQ(waits[1].column, 0);
        EXPECT_EQ(waits[1].row, 25);
        expect_unchanged(waits[2]);
    }
}

TEST_F(HelpPopupTest, LongTopicScrollsAndShowsItsLastLines) {
    std::string file = "<long    \r\n";
    // Numbers from 101 on give each line the same length, 8 characters, which keeps the window at
    // its least width.
    for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(100 + i) + "\r\n";
    ASSERT_EQ(read_with_help(file, "long    ", 50, 10, {"f1", "f1", "esc"}), KEY_ESC);
    EXPECT_EQ(help_topics[0].height, 33);
    // At most 25 rows, moved up to fit.
    std::vector<std::string> rows;
    for (int i = 9; i <= 30; ++i) rows.push_back("line " + std::to_string(100 + i));
    rows.push_back(" [Help] to retur");
    expect_window(waits[1], 50, 0, 18, 25, rows);
    expect_unchanged(waits[2]);
}

// With less heap than its window needs, a topic shows in a smaller window:
// its first lines and columns, the prompt on the last row. Only when not
// even the frame around one cell fits does F1 just ring the bell.
TEST_F(HelpPopupTest, WindowTooBigForTheHeapIsMadeSmaller) {
    std::string file = "<big     \r\n";
    std::vector<std::string> lines;
    // Each line has 9 + 66 = 75 characters and a fill letter of its own, so the full window would
    // be 78 columns by 22 + 3 = 25 rows.
    for (int i = 1; i <= 22; ++i) lines.push_back("line " + std::to_string(100 + i) + " " + std::string(66, 'a' + i));
    for (const std::string& line : lines) file += line + "\r\n";
    heap_set_size(8192);
    open_help(file);
    ASSERT_EQ(help_topics[0].height, 25);
    ASSERT_EQ(help_topics[0].width, 78);
    help_select_topic("big     ", 0, 0);
    // The filler leaves less than a block's cost more than asked for.
    const uint16_t less = heap_block_cost(1);
    // The rooms go from a middling window, through just too little for the full one and enough for
    // three rows, to just too little for the smallest. Taking off less covers the filler's slack,
    // so the room really left stays below the size named.
    for (uint16_t room : {window_heap_need(12, 33), static_cast<uint16_t>(window_heap_need(25, 78) - less),
                          window_heap_need(3, 30), static_cast<uint16_t>(window_heap_need(3, 3) - less)}) {
        SCOPED_TRACE(room);
        uint16_t size = 0;
        void* filler = heap_alloc_leaving(room, &size);
        ASSERT_NE(filler, nullptr);
        // The room really left, which may be a little more than was asked for; the size checks
        // below must use this figure.
        const uint16_t largest = heap_top_room();
        waits.clear();
        pc.beeps.clear();
        // Only the last room is this small. F1 then rings once and the following ESC goes straight
        // to the program.
        if (room < window_heap_need(3, 3)) {
            press({"f1", "esc"});
            EXPECT_EQ(read_key(), KEY_ESC);
            EXPECT_EQ(pc.beeps, std::vector<std::string>{"bel"});
            for (const Shot& s : waits) expect_unchanged(s);
            heap_free(filler);
            continue;
        }
        press({"f1", "f1", "esc"});
        ASSERT_EQ(read_key(), KEY_ESC);
        ASSERT_EQ(waits.size(), 3u);
        const Shot& s = waits[1];
        // The window's size is not known beforehand, so it is measured from the corners on the
        // screen. This works because the topic was placed at (0, 0). The limits stop the search if
        // a corner is missing.
        int width = 1;
        while (width < 80 && s.cell(width - 1, 0) != make_cell(0xBF, kHelpAttr)) ++width;
        int height = 1;
        while (height < 25 && s.cell(0, height - 1) != make_cell(0xC0, kHelpAttr)) ++height;
        EXPECT_TRUE(height < 25 || width < 78) << height << " x " << width;
        EXPECT_LE(window_heap_need(static_cast<int16_t>(height), static_cast<int16_t>(width)), largest);
        // One row and one column more, taken together, must be too much. Either alone might still
        // have fitted.
        EXPECT_GT(window_heap_need(static_cast<int16_t>(height + 1), static_cast<int16_t>(width + 1)), largest)
            << "no smaller than it must be: " << height << " x " << width;
        std::vector<std::string> rows;
        // Frame and prompt take three rows, so a window of three rows shows the prompt and no
        // text.
        for (int i = 0; i < height - 3; ++i) rows.push_back(lines[i].substr(0, width - 2));
        rows.push_back(std::string(" [Help] to return").substr(0, width - 2));
        expect_window(s, 0, 0, width, height, rows);
        expect_unchanged(waits[2]);
        EXPECT_TRUE(pc.beeps.empty());
        // Gives the heap back, so that the next room is measured out from the same start.
        heap_free(filler);
    }
}

TEST_F(HelpPopupTest, OverlongLineIsCutAtTheRightEdge) {
    // The line has 200 characters, more than the 78 that fit inside. Height 6 counts three pieces,
    // the prompt and the frame, yet the pieces share one row, so two rows stay blank. At 80
    // columns the window must start at column 0 instead of 40.
    const std::string file = dos_lines({"<wide    ", std::string(78, 'w') + std::string(122, 'x'), "<end>"});
    ASSERT_EQ(read_with_help(file, "wide    ", 40, 3, {"f1", "f1", "esc"}), KEY_ESC);
    // Three pieces on one row, then the prompt; the window is moved left.
    expect_window(waits[1], 0, 3, 80, 6, {std::string(78, 'w'), " [Help] to return", "", ""});
    expect_unchanged(waits[2]);
}

TEST_F(HelpPopupTest, TextIsShownLiterally) {
    // Per cent signs would be changed or swallowed if the text were used as a format. "\tab" is a
    // tab followed by "ab"; the tab comes out as four blanks.
    const std::string file = dos_lines({"<getuser ", "100% %s %d %%n", "\tab", "<end>"});
    ASSERT_EQ(read_with_help(file, "getuser ", 10, 2, {"f1", "f1", "esc"}), KEY_ESC);
    expect_window(waits[1], 10, 2, 18, 5, {"100% %s %d %%n", "    ab", " [Help] to retur"});
}

TEST_F(HelpPopupTest, PromptFollowsALastLineWithoutLineEnd) {
    // The prompt starts where the text stopped: "last line" and " [Help]" fill the 16 columns
    // exactly. The row counted for the prompt stays blank.
    const std::string file = "<getuser \r\nfirst\r\nlast line";
    ASSERT_EQ(read_with_help(file, "getuser ", 10, 2, {"f1", "f1", "esc"}), KEY_ESC);
    expect_window(waits[1], 10, 2, 18, 5, {"first", "last line [Help]", ""});
    expect_unchanged(waits[2]);
}

TEST_F(HelpPopupTest, MonochromeScreenKeepsTheDefaultColours) {
    pc.set_mode(7);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) pc.set_cell(c, r, make_cell(static_cast<uint8_t>('a' + c % 26), 0x07));
    // Mode 7 and the repainting make the picture from SetUp stale, and both expect helpers compare
    // with before.
    before = shot();
    const std::string file = dos_lines({"<getuser ", "abc", "<end>"});
    ASSERT_EQ(read_with_help(file, "getuser ", 50, 10, {"f1", "f1", "esc"}), KEY_ESC);
    expect_window(waits[1], 50, 10, 18, 4, {"abc", " [Help] to retur"}, 0x0F);
    expect_unchanged(waits[2]);
}

// The help key and ESC close the window; ESC closing it never reaches the
// screen below, which goes on waiting.
TEST_F(HelpPopupTest, OnlyTheHelpKeyAndEscCloseTheWindow) {
    open_help(dos_lines({"<getuser ", "Up/Down move the bar", "<end>"}));
    help_select_topic("getuser ", 50, 10);
    uint16_t heap_before = heap_used();
    // The four keys after the first F1 each ring the bell and leave the window open. ESC closes
    // it, the next two F1 open and close it again, and the last ESC is the one read_key returns.
    press({"f1", "a", "enter", "f2", "down", "esc", "f1", "f1", "esc"});
    EXPECT_EQ(read_key(), KEY_ESC);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(pc.beeps, std::vector<std::string>(4, "bel"));
    EXPECT_TRUE(pc.output.empty());  // the bell is the speaker's, not DOS's

    ASSERT_EQ(waits.size(), 9u);
    const std::vector<std::string> rows = {"Up/Down move the bar", " [Help] to return"};
    for (size_t i = 1; i <= 5; ++i) expect_window(waits[i], 50, 10, 23, 4, rows);
    expect_unchanged(waits[6]);
    expect_window(waits[7], 50, 10, 23, 4, rows);
    expect_unchanged(waits[8]);
    expect_unchanged(shot());
    EXPECT_EQ(heap_used(), heap_before);
    EXPECT_EQ(newest_window, nullptr);
    EXPECT_EQ(help_busy, 0);

    // And again: the popup is good for any number of calls.
    waits.clear();
    press({"f1", "f1", "x"});
    EXPECT_EQ(read_key(), 'x');
    expect_window(waits[1], 50, 10, 23, 4, rows);
    expect_unchanged(shot());
    EXPECT_EQ(heap_used(), heap_before);
}

TEST_F(HelpPopupTest, NothingToShowWaitsForNoKey) {
    std::string many;
    // The names run from topic10 to topic35, so topic35 is the 26th, and F1 on it shows nothing.
    for (int i = 0; i < 26; ++i) many += dos_lines({"<topic" + std::to_string(10 + i) + " ", "text"});
    struct Case {
        const char* what;
        std::string file;  // "" for no file
        const char* key;
        bool close_first;
    };
    const Case cases[] = {
        {"no help file", "", "getuser ", false},
        {"no topics", "just text\r\n", "getuser ", false},
        {"key not in the index", dos_lines({"<getuser ", "text"}), "tabsize ", false},
        {"26th topic", many, "topic35 ", false},
        {"file closed", dos_lines({"<getuser ", "text"}), "getuser ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        help_close();
        volume();
        if (c.file.empty()) help_open(kHelpPath);
        else open_help(c.file);
        help_select_topic(c.key, 50, 10);
        if (c.close_first) help_close();
        // Taken after opening and selecting, so that the comparison covers what F1 itself uses.
        uint16_t heap_before = heap_used();
        waits.clear();
        press({"f1", "esc"});
        // A window that had waited would have swallowed the ESC.
        EXPECT_EQ(read_key(), KEY_ESC);
        for (const Shot& s : waits) expect_unchanged(s);
        // Having nothing to show is silent, unlike a window that fails for want of memory.
        EXPECT_TRUE(pc.beeps.empty());
        EXPECT_EQ(heap_used(), heap_before);
    }
}

TEST_F(HelpPopupTest, NoMemoryForTheWindowLeavesOtherWindowsAlone) {
    Window* under = window_new(0, 0, 5, 20);
    ASSERT_NE(under, nullptr);
    window_show(under);
    open_help(dos_lines({"<getuser ", "text", "<end>"}));
    help_select_topic("getuser ", 50, 10);
    // The window underneath is now part of the screen, so before no longer serves for comparison.
    const Shot shown = shot();
    uint16_t heap_before = heap_used();

    // The saved screen first: that failure has no message, so the screen
    // must stay exactly as it was; then the record, which twindow reports.
    pc.beeps.clear();
    for (uint16_t failing : {2, 1}) {
        SCOPED_TRACE(failing);
        // Counts allocations from here. With 2 the first one succeeds and must be given back,
        // which the heap_used check below shows.
        heap_fail_nth(failing);
        press({"f1", "esc"});
        EXPECT_EQ(read_key(), KEY_ESC);
        EXPECT_EQ(newest_window, under);
        EXPECT_EQ(under->newer, nullptr);
        EXPECT_EQ(under->visible, 1);
        EXPECT_EQ(under->border_attr, 15);
        EXPECT_EQ(under->text_attr, 15);
        EXPECT_EQ(under->out_row, 0);
        EXPECT_EQ(under->out_col, 0);
        EXPECT_EQ(heap_used(), heap_before);
        // F1 that shows nothing rings the bell, once.
        EXPECT_EQ(pc.beeps.size(), 1u);
        pc.beeps.clear();
        Shot now = shot();
        EXPECT_EQ(now.column, shown.column);
        EXPECT_EQ(now.row, shown.row);
        // In the other case a message may stand on the screen, so only the cursor and the area of
        // the window underneath are compared.
        if (failing == 2) {
            EXPECT_EQ(now.cells, shown.cells);
        }
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 20; ++c) EXPECT_EQ(now.cell(c, r), shown.cell(c, r));
    }
    window_close(under);
}

TEST_F(HelpPopupTest, FailedSeekIsReportedAndTheWindowStillWaits) {
    open_help(dos_lines({"<getuser ", "abc", "<end>"}));
    help_select_topic("getuser ", 50, 10);
    uint16_t heap_before = heap_used();
    pc.fail_next_seek = 25;
    // The "x" rings the bell, which proves that the window is open and waiting in spite of the
    // error. The second F1 closes it.
    press({"f1", "x", "f1", "esc"});
    EXPECT_EQ(read_key(), KEY_ESC);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(stderr_text(), "cannot fseek: Seek error\n");
    EXPECT_EQ(pc.beeps, std::vector<std::string>{"bel"});
    // The lines come from where the stream stood: past the end line.
    EXPECT_EQ(waits[1].text(51, 11, 16), "<end> [Help] to ");
    EXPECT_EQ(heap_used(), heap_before);
    int column = 0, row = 0;
    pc.cursor(&column, &row);
    // The position set in SetUp: the cursor comes back even after the failed seek.
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 7);

    // The next popup seeks again and shows the topic.
    waits.clear();
    press({"f1", "f1", "esc"});
    EXPECT_EQ(read_key(), KEY_ESC);
    EXPECT_EQ(waits[1].text(51, 11, 16), "abc             ");
}

}  // namespace
