/*
 * Checks the error box on a simulated PC: where it stands, what it draws and rings, and what it
 * leaves behind. error_box opens a window on the bottom three rows and keeps it in error_window;
 * error_box_close removes it, puts the covered cells back and sets the pointer to null. The tests
 * lay a known pattern over the screen, open and close the box, then compare the cells and the heap
 * use with the state before. Failed allocations and a second box opened over the first are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "rt/heap.h"
#include "twin_fixture.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

namespace {

using twin::TwinTest;

class ErrorBoxTest : public TwinTest {
protected:
    // The box's three rows as the region printer shows them: frame
    // characters as + | -.
    std::string box_rows(int left, int width) {
        std::string rows;
        for (int row = 22; row < 25; ++row) {
            for (int col = left; col < left + width; ++col) rows += printable(ch(col, row));
            rows += "\n";
        }
        return rows;
    }
    // Looks through all beeps recorded so far, so a test with several cases has to clear pc.beeps
    // before each one, or an earlier bell would count.
    bool bell_rung() {
        for (const std::string& beep : pc.beeps)
            if (beep == "bel") return true;
        return false;
    }
};

TEST_F(ErrorBoxTest, BoxGeometryTitleAndMessage) {
    struct Case {
        std::string message;
        int left, width;
        std::string rows;  // top edge, message row, bottom edge
    };
    const std::string forty = "0123456789012345678901234567890123456789";
    // The width is the message plus two frame columns, but at least 10 so that " ERROR! " fits
    // between the corners: "Y or N" gives 8, raised to 10. The box starts at column 50 unless it
    // would pass the right edge; 40 characters make it 42 wide, so it starts at 80 - 42 = 38.
    const Case cases[] = {
        {"Y or N", 50, 10, "+ ERROR! +\n|Y or N  |\n+--------+\n"},
        {"Numbers only", 50, 14, "+-- ERROR! --+\n|Numbers only|\n+------------+\n"},
        {"Invalid date", 50, 14, "+-- ERROR! --+\n|Invalid date|\n+------------+\n"},
        {"", 50, 10, "+ ERROR! +\n|        |\n+--------+\n"},
        {forty, 38, 42,
         "+---------------- ERROR! ----------------+\n|" + forty + "|\n+" + std::string(40, '-') + "+\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.message + "\"");
        fill_pattern();
        pc.beeps.clear();
        pc.output.clear();
        error_box(c.message.c_str());
        ASSERT_NE(error_window, nullptr);
        EXPECT_EQ(error_window->left, c.left);
        EXPECT_EQ(error_window->top, 22);
        EXPECT_EQ(error_window->width, c.width);
        EXPECT_EQ(error_window->height, 3);
        EXPECT_EQ(newest_window, error_window);
        EXPECT_EQ(box_rows(c.left, c.width), c.rows) << region(error_window);
        // Attribute 4Eh is background 4, red, with foreground Eh, yellow; frame, title and text
        // all share it.
        for (int row = 22; row < 25; ++row)
            for (int col = c.left; col < c.left + c.width; ++col)
                EXPECT_EQ(attr(col, row), 0x4E) << "yellow on red at " << col << "," << row;
        // box_rows turns every corner into +, so the real corner characters are checked on their
        // own.
        EXPECT_EQ(ch(c.left, 22), twin::TL0);
        EXPECT_EQ(ch(c.left + c.width - 1, 24), twin::BR0);
        // Cells next to the box must keep the pattern. A box that touches a screen edge has no
        // neighbour there; the 42-column box ends at column 79.
        if (c.left > 0) {
            EXPECT_EQ(pc.cell(c.left - 1, 23), twin::pattern_cell(c.left - 1, 23));
        }
        if (c.left + c.width < 80) {
            EXPECT_EQ(pc.cell(c.left + c.width, 23), twin::pattern_cell(c.left + c.width, 23));
        }
        EXPECT_EQ(pc.cell(c.left, 21), twin::pattern_cell(c.left, 21));
        EXPECT_TRUE(bell_rung());
        EXPECT_EQ(stdout_text(), "");  // the bell is the speaker's, not DOS's
        error_box_close();
        EXPECT_EQ(error_window, nullptr);
        EXPECT_EQ(newest_window, nullptr);
        EXPECT_EQ(first_difference(pattern_screen()), "");
        // Zero shows that both the window record and the saved screen were given back.
        EXPECT_EQ(heap_used(), 0);
    }
}

TEST_F(ErrorBoxTest, MonochromeBoxIsBrightWhiteOnBlack) {
    pc.set_mode(7);
    // The pattern is laid after the mode change, because setting a mode clears the screen.
    fill_pattern();
    error_box("Y or N");
    ASSERT_NE(error_window, nullptr);
    EXPECT_EQ(box_rows(50, 10), "+ ERROR! +\n|Y or N  |\n+--------+\n");
    for (int row = 22; row < 25; ++row)
        for (int col = 50; col < 60; ++col) EXPECT_EQ(attr(col, row), 0x0F) << col << "," << row;
    EXPECT_EQ(error_window->bar_attr, 0x70);
    error_box_close();
    EXPECT_EQ(first_difference(pattern_screen()), "");
}

TEST_F(ErrorBoxTest, MessageWiderThanTheScreenIsCutAtTheFrame) {
    // 90 characters would need 92 columns. The width stops at 80 and the start at column 0, which
    // leaves 78 for text, and the right frame in column 79 must survive.
    std::string message(90, 'm');
    error_box(message.c_str());
    ASSERT_NE(error_window, nullptr);
    EXPECT_EQ(error_window->left, 0);
    EXPECT_EQ(error_window->width, 80);
    EXPECT_EQ(row_text(23, 1, 79), std::string(78, 'm'));
    EXPECT_EQ(ch(79, 23), twin::V0);
    error_box_close();
    EXPECT_EQ(first_difference(pattern_screen()), "");
}

TEST_F(ErrorBoxTest, BoxLeavesTheCursorAlone) {
    set_cursor_pos(12, 4);
    error_box("Numbers only");
    int col = 0, row = 0;
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 4);
    error_box_close();
}

TEST_F(ErrorBoxTest, NoMemoryForTheBoxRingsTheBellOnly) {
    struct Case {
        const char* how;
        uint16_t fail_nth;
        uint16_t reserve;
        const char* output;
    };
    // A box takes two blocks, first the record and then the saved screen. Failure of the first
    // prints a message, failure of the second is silent. A fail_nth of 0 forces no failure and
    // leaves it to the small heap.
    const Case cases[] = {
        {"no room for the saved screen", 2, 4096, ""},
        {"heap too small for the saved screen", 0, 120, ""},
        {"no room for the record", 1, 4096, "We had a problem allocating in TWINDOW\n"},
        {"heap too small for the record", 0, 16, "We had a problem allocating in TWINDOW\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fill_pattern();
        pc.beeps.clear();
        pc.output.clear();
        heap_reset();
        heap_reserve = c.reserve;
        heap_fail_nth(c.fail_nth);
        // Taken before the call, so that the box rows can be compared even though the allocation
        // message may change rows above them.
        std::vector<uint16_t> before = pc.screen_cells();
        error_box("Y or N");
        EXPECT_EQ(error_window, nullptr);
        EXPECT_EQ(newest_window, nullptr);
        EXPECT_TRUE(bell_rung());
        EXPECT_EQ(stdout_text(), c.output);
        // When the second block fails, the record already taken must be released again.
        EXPECT_EQ(heap_used(), 0);
        // The allocation message goes to the screen from row 21; the box's
        // rows stay as they were.
        for (int row = 22; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                EXPECT_EQ(pc.cell(col, row), before[row * 80 + col]) << "nothing drawn at " << col << "," << row;
        error_box_close();  // nothing open: nothing happens
        EXPECT_EQ(error_window, nullptr);
    }
    // The last case left the reserve at 16, so the usual size is put back.
    heap_reserve = 4096;
}

TEST_F(ErrorBoxTest, ASecondBoxReplacesTheFirst) {
    error_box("Numbers only");
    ASSERT_NE(error_window, nullptr);
    // The second box is 10 wide against 14, so columns 60 to 63 must show the pattern again. Were
    // the first box merely covered, its right end would remain there.
    error_box("Y or N");
    ASSERT_NE(error_window, nullptr);
    EXPECT_EQ(error_window->width, 10);
    EXPECT_EQ(newest_window, error_window);
    EXPECT_EQ(error_window->older, nullptr) << "the first box is gone";
    // The space after \xDA also ends the hex escape; without it the E of ERROR would be read as
    // another hex digit.
    EXPECT_EQ(row_text(22, 50, 64), "\xDA ERROR! \xBF" + pattern_text(22, 60, 64));
    EXPECT_EQ(row_text(23, 60, 64), pattern_text(23, 60, 64));
    EXPECT_EQ(row_text(24, 60, 64), pattern_text(24, 60, 64));
    error_box_close();
    EXPECT_EQ(first_difference(pattern_screen()), "");
    EXPECT_EQ(heap_used(), 0);
}

}  // namespace
