/*
 * Checks text output into windows by reading the cells of a simulated screen. A window keeps its
 * own output position in out_col and out_row; characters, tabs, newlines, centred text and
 * formatted text advance it, and window_goto sets it together with the hardware cursor. Long lines
 * are clipped at the right frame, and a newline on the last interior row scrolls the interior.
 * Most tests open a window, write, compare cells and close it again, newest window first where
 * there are two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "twin_fixture.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

using twin::TwinTest;

class OutputTest : public TwinTest {
protected:
    // A shown window with the text colour 1Fh, interior at (left+1, top+1).
    Window* open(int16_t left, int16_t top, int16_t height, int16_t width) {
        Window* w = window_new(left, top, height, width);
        // A helper that returns a value cannot use ASSERT, so it records the failure and returns
        // null; callers assert on the result before using it.
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return nullptr;
        // Background 1 and foreground 15 make the attribute 1Fh that the cell checks expect.
        window_color(w, SLOT_TEXT, 1, 15, 0);
        window_show(w);
        return w;
    }
    // Interior row of the window as text, from interior column from to to.
    std::string interior(const Window* w, int row, int from, int to) {
        // The end column is exclusive, and interior column 0 is screen column left + 1, just
        // inside the frame.
        return row_text(w->top + 1 + row, w->left + 1 + from, w->left + 1 + to);
    }
    // Takes the column first, the other way round from interior().
    uint16_t interior_cell(const Window* w, int column, int row) {
        return pc.cell(w->left + 1 + column, w->top + 1 + row);
    }
    void put_text(Window* w, const std::string& text) {
        // The cast keeps characters from 80h up, such as frame characters, from turning negative.
        for (char c : text) window_putc(w, static_cast<uint8_t>(c));
    }
    void cursor(int* column, int* row) { pc.cursor(column, row); }
};

TEST_F(OutputTest, TabsAdvanceToTheNextStopOfFourBlankingWhatTheyPass) {
    struct Case {
        int16_t start;
        int16_t end;  // out_col after the tab
    };
    // A 40-column window: interior columns 0 to 37, the right frame at 38.
    const Case cases[] = {{0, 4}, {3, 4}, {4, 8}, {5, 8}, {7, 8}, {33, 36}, {35, 36},
                          {36, 38}, {37, 38}, {38, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab from column " << c.start);
        fill_pattern();
        Window* w = open(10, 5, 5, 40);
        ASSERT_NE(w, nullptr);
        // Filling all 38 interior columns with x makes every blank written by the tab visible.
        put_text(w, std::string(38, 'x'));
        window_goto(w, c.start, 0);
        window_putc(w, '\t');
        EXPECT_EQ(w->out_col, c.end);
        EXPECT_EQ(w->out_row, 0);
        for (int col = 0; col < 38; ++col) {
            // Only columns from the start up to, but not including, the end are blanked; the
            // column where the tab lands keeps its x.
            bool blanked = col >= c.start && col < c.end;
            EXPECT_EQ(interior_cell(w, col, 0), make_cell(blanked ? ' ' : 'x', 0x1F)) << "column " << col << region(w);
        }
        // Screen column 49 is the right frame: left 10 plus width 40 minus 1.
        EXPECT_EQ(pc.cell(49, 6), make_cell(twin::V0, 0x0F)) << "the frame stays" << region(w);
        window_close(w);
    }
}

TEST_F(OutputTest, TabAfterThreeCharactersPutsTheFourthAtColumnFour) {
    Window* w = open(10, 5, 5, 40);
    ASSERT_NE(w, nullptr);
    // After abc the position is column 3, so the tab writes a single blank, d lands in column 4
    // and the position ends at 5.
    put_text(w, "abc\td");
    EXPECT_EQ(interior(w, 0, 0, 6), "abc d ");
    EXPECT_EQ(w->out_col, 5);
    window_close(w);
}

TEST_F(OutputTest, LinesAreClippedAtTheRightEdgeNotWrapped) {
    Window* w = open(10, 5, 5, 40);
    ASSERT_NE(w, nullptr);
    std::string line;
    for (int k = 0; k < 45; ++k) line += static_cast<char>('A' + k % 26);
    // 45 characters meet 38 interior columns: seven are dropped, and out_col waits at 38 instead
    // of counting them.
    put_text(w, line);
    EXPECT_EQ(interior(w, 0, 0, 38), line.substr(0, 38)) << region(w);
    EXPECT_EQ(pc.cell(49, 6), make_cell(twin::V0, 0x0F)) << "39th character dropped" << region(w);
    EXPECT_EQ(interior(w, 1, 0, 38), std::string(38, ' ')) << "nothing wrapped" << region(w);
    EXPECT_EQ(w->out_col, 38);
    // A newline brings the position back to column 0, so a clipped line does not affect the next
    // one.
    put_text(w, "\nZ");
    EXPECT_EQ(interior_cell(w, 0, 1), make_cell('Z', 0x1F)) << region(w);
    window_close(w);
}

TEST_F(OutputTest, ControlCodesOtherThanTabAndNewlineAreDrawn) {
    Window* w = open(10, 5, 5, 40);
    ASSERT_NE(w, nullptr);
    // The carriage return takes a cell of its own and does not move back to column 0: a, return, b
    // and bell fill columns 0 to 3.
    put_text(w, "a\rb\x07");
    EXPECT_EQ(interior_cell(w, 1, 0), make_cell('\r', 0x1F));
    EXPECT_EQ(interior_cell(w, 3, 0), make_cell(0x07, 0x1F));
    EXPECT_EQ(w->out_col, 4);
    window_putc(w, 0x1C4);  // only the low byte is drawn
    EXPECT_EQ(interior_cell(w, 4, 0), make_cell(0xC4, 0x1F));
    window_close(w);
}

TEST_F(OutputTest, OutputNeverMovesTheCursorButGotoDoes) {
    set_cursor_pos(2, 3);
    Window* w = open(10, 5, 6, 40);
    ASSERT_NE(w, nullptr);
    // The window has four interior rows and the text six newlines, so this covers scrolling as
    // well as tabs and plain characters.
    window_printf(w, "one\ttwo\nthree\n\n\n\n\n");
    int col = 0, row = 0;
    cursor(&col, &row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 3);
    window_goto(w, 5, 2);
    cursor(&col, &row);
    // window_goto places the hardware cursor in screen coordinates: window corner plus interior
    // position plus one for the frame.
    EXPECT_EQ(col, 10 + 5 + 1);
    EXPECT_EQ(row, 5 + 2 + 1);
    EXPECT_EQ(w->out_col, 5);
    EXPECT_EQ(w->out_row, 2);
    window_close(w);
}

TEST_F(OutputTest, GotoRange) {
    struct Case {
        int16_t column, row;
        bool accepted;
    };
    // A window 20 wide and 6 high: columns up to 18, rows up to 4 accepted.
    const Case cases[] = {
        {19, 0, false}, {0, 5, false}, {19, 5, false}, {30, 1, false}, {1, 30, false},
        {18, 4, true},  {0, 0, true},  {17, 3, true},  {-1, 0, true},
    };
    Window* w = open(10, 5, 6, 20);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "goto " << c.column << "," << c.row);
        // A known position first, so that a refused call shows by leaving both values at 3 and 2,
        // even when only one of the two was out of range.
        window_goto(w, 3, 2);
        window_goto(w, c.column, c.row);
        int col = 0, row = 0;
        cursor(&col, &row);
        int16_t expect_col = c.accepted ? c.column : 3;
        int16_t expect_row = c.accepted ? c.row : 2;
        EXPECT_EQ(w->out_col, expect_col);
        EXPECT_EQ(w->out_row, expect_row);
        EXPECT_EQ(col, 10 + expect_col + 1);
        EXPECT_EQ(row, 5 + expect_row + 1);
    }
    window_close(w);
}

TEST_F(OutputTest, CenterInA45ColumnWindow) {
    struct Case {
        int length;
        int start;        // interior column of the first character; -1 the frame cell
        int last_drawn;   // interior column of the last character drawn
        bool written;
    };
    // Start is half the span minus half the length minus 1, each half rounded down: 22 - 5 - 1 =
    // 16 for both 10 and 11 characters, and 22 - 22 - 1 = -1 for 44 and 45.
    const Case cases[] = {
        {10, 16, 25, true},
        {11, 16, 26, true},
        {44, -1, 42, true},  // from the left frame cell to the last interior column
        {45, -1, 42, true},  // likewise, its last character dropped
        {46, 0, 0, false},   // longer than the span: not written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        fill_pattern();
        Window* w = open(10, 5, 5, 45);
        ASSERT_NE(w, nullptr);
        // Row 2 differs from the row being centred on, so an unwritten text shows by the position
        // still being 2,2.
        window_goto(w, 2, 2);
        std::string text;
        for (int k = 0; k < c.length; ++k) text += static_cast<char>('a' + k % 26);
        std::vector<uint16_t> before = pc.screen_cells();
        window_center(w, text.c_str(), 0, 45);
        if (!c.written) {
            EXPECT_EQ(first_difference(before), "");
            EXPECT_EQ(w->out_col, 2);
            EXPECT_EQ(w->out_row, 2);
        } else {
            // With a start of -1 the first character checked is in the left frame cell, which the
            // text overwrites.
            for (int k = 0; c.start + k <= c.last_drawn; ++k)
                EXPECT_EQ(interior_cell(w, c.start + k, 0), make_cell(static_cast<uint8_t>(text[k]), 0x1F))
                    << "character " << k << region(w);
            // The cells on both sides of a short text must still be blank, which pins its exact
            // start and end.
            if (c.start > 0) {
                EXPECT_EQ(interior_cell(w, c.start - 1, 0), make_cell(' ', 0x1F)) << region(w);
            }
            if (c.last_drawn < 42) {
                EXPECT_EQ(interior_cell(w, c.last_drawn + 1, 0), make_cell(' ', 0x1F)) << region(w);
            } else {
                EXPECT_EQ(pc.cell(10 + 44, 6), make_cell(twin::V0, 0x0F)) << "right frame kept" << region(w);
            }
        }
        window_close(w);
    }
}

TEST_F(OutputTest, CenterWhoseGotoIsRefusedWritesAtThePreviousPosition) {
    Window* w = open(10, 5, 5, 45);
    ASSERT_NE(w, nullptr);
    window_goto(w, 3, 1);
    // The text is still written, from column 3 of row 1, because a refused goto leaves the
    // position as it was.
    window_center(w, "abc", 9, 45);  // row 9 is outside the window
    EXPECT_EQ(interior(w, 1, 3, 6), "abc");
    window_close(w);
}

TEST_F(OutputTest, PrintfFormatsAndStopsAt99Characters) {
    Window* w = open(0, 0, 14, 40);
    ASSERT_NE(w, nullptr);
    window_printf(w, "%d-%s-%c|%04x", -42, "str", 'q', 0xBE);
    EXPECT_EQ(interior(w, 0, 0, 16), "-42-str-q|00be  ");

    // Ten lines of ten characters are 100: the last newline falls off.
    window_goto(w, 0, 1);
    // Starting on row 1, the nine newlines that remain of the ten lead to row 10, and the last
    // nine letters to column 9. The 12 interior rows are enough that nothing scrolls.
    std::string text;
    for (int k = 0; k < 10; ++k) text += "abcdefghi\n";
    window_printf(w, "%s", text.c_str());
    EXPECT_EQ(w->out_row, 10);
    EXPECT_EQ(w->out_col, 9);
    window_close(w);
}

// A 5-row window has 3 interior rows; the third newline from row 0 scrolls.
// The BIOS does it for the newest shown window, the copy otherwise.
TEST_F(OutputTest, ThirdNewlineInAFiveRowWindowScrolls) {
    enum How { BIOS_SCROLL, COVERED, NOT_SHOWN };
    for (How how : {BIOS_SCROLL, COVERED, NOT_SHOWN}) {
        SCOPED_TRACE(testing::Message() << "case " << how);
        fill_pattern();
        Window* w = open(20, 10, 5, 30);
        ASSERT_NE(w, nullptr);
        Window* cover = nullptr;
        // Being newer is enough to take the window out of first place, although this one draws
        // nothing.
        if (how == COVERED) cover = window_new(0, 0, 3, 10);  // newer, not shown
        // Only the flag changes; the window stays drawn, so the cells can still be compared.
        if (how == NOT_SHOWN) w->visible = 0;
        window_printf(w, "one\ntwo\nthree");
        EXPECT_EQ(w->out_row, 2);
        window_putc(w, '\n');
        EXPECT_EQ(w->out_row, 2) << "the row stays on the last interior row";
        EXPECT_EQ(w->out_col, 0);
        window_printf(w, "four");
        EXPECT_EQ(interior(w, 0, 0, 28), "two" + std::string(25, ' ')) << region(w);
        EXPECT_EQ(interior(w, 1, 0, 28), "three" + std::string(23, ' ')) << region(w);
        EXPECT_EQ(interior(w, 2, 0, 28), "four" + std::string(24, ' ')) << region(w);
        EXPECT_EQ(interior_cell(w, 27, 2), make_cell(' ', 0x1F)) << "new line blank in text_attr";
        EXPECT_EQ(ch(20, 11), twin::V0) << region(w);
        EXPECT_EQ(ch(49, 13), twin::V0) << region(w);
        EXPECT_EQ(row_text(14, 21, 49), std::string(28, static_cast<char>(twin::H0))) << region(w);
        EXPECT_EQ(pc.cell(19, 12), twin::pattern_cell(19, 12)) << "nothing outside moves" << region(w);
        EXPECT_EQ(pc.cell(50, 12), twin::pattern_cell(50, 12)) << region(w);
        if (cover != nullptr) window_close(cover);
        // The flag is set back before closing so that the close restores the covered cells, which
        // the last check compares with the pattern.
        w->visible = 1;
        window_close(w);
        EXPECT_EQ(first_difference(pattern_screen()), "");
    }
}

// The two ways of scrolling leave the same screen; the retrace reads show
// which way was taken (the copy reads and writes every cell).
TEST_F(OutputTest, BiosAndCopyingScrollGiveTheSameScreen) {
    struct Case {
        int16_t height;
        bool cover;
        bool visible;
        bool bios;
    };
    const Case cases[] = {
        {8, false, true, true},
        {8, true, true, false},
        {8, false, false, false},
        {4, false, true, true},
        {3, false, true, false},  // one interior row: the copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << (c.cover ? " covered" : "")
                                        << (c.visible ? "" : " not shown"));
        std::vector<uint16_t> results[2];
        // Way 0 scrolls as the case describes and way 1 always under a newer window; the two
        // screens are compared at the end.
        for (int way = 0; way < 2; ++way) {
            fill_pattern();
            Window* w = open(7, 4, c.height, 33);
            ASSERT_NE(w, nullptr);
            // Each row gets its own number, a tail of different length and a mark in the last
            // interior column, so a misplaced row or a missed edge column shows.
            for (int r = 0; r < c.height - 2; ++r) {
                window_goto(w, 0, static_cast<int16_t>(r));
                window_printf(w, "row %d %s", r, std::string(static_cast<size_t>(r * 3), '#').c_str());
                window_goto(w, 30, static_cast<int16_t>(r));  // the last interior column
                window_putc(w, '0' + r);
            }
            // Changed after the rows are written: moved text must keep 1Fh, while the new blank
            // row takes 43h, background 4 and foreground 3.
            window_color(w, SLOT_TEXT, 4, 3, 0);  // the blank line in the new text colour
            Window* cover = nullptr;
            if (way == 1) {
                // Force the copy: a newer window that draws nothing.
                cover = window_new(0, 0, 3, 10);
            } else if (c.cover) {
                cover = window_new(0, 0, 3, 10);
            }
            if (!c.visible) w->visible = 0;
            // The count is taken right around window_scroll, so the drawing before it does not
            // enter the cost.
            uint64_t reads = pc.retrace_reads;
            window_scroll(w);
            uint64_t cost = pc.retrace_reads - reads;
            if (way == 0) {
                if (c.bios) {
                    EXPECT_EQ(cost, 0u) << "the BIOS scrolls";
                } else {
                    EXPECT_GT(cost, 0u) << "copied cell by cell";
                }
            }
            results[way] = pc.screen_cells();
            // The last interior row is height - 3; at height 3 that is row 0, the only one, which
            // just becomes blank.
            EXPECT_EQ(interior_cell(w, 0, c.height - 3), make_cell(' ', 0x43)) << region(w);
            EXPECT_EQ(interior_cell(w, 30, c.height - 3), make_cell(' ', 0x43)) << region(w);
            // With one interior row there is no second row to move up.
            if (c.height > 3) {
                EXPECT_EQ(interior(w, 0, 0, 6), "row 1 ") << region(w);
                EXPECT_EQ(interior_cell(w, 30, 0), make_cell('1', 0x1F)) << region(w);
            }
            if (cover != nullptr) window_close(cover);
            w->visible = 1;
            window_close(w);
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST_F(OutputTest, OutputToAWindowNotShownStillReachesTheScreen) {
    // Neither shown nor coloured: characters get the attribute 0Fh, and no covered cells were
    // saved for the close to put back.
    Window* w = window_new(10, 5, 5, 20);
    ASSERT_NE(w, nullptr);
    window_printf(w, "hi");
    EXPECT_EQ(row_text(6, 11, 13), "hi");
    EXPECT_EQ(pc.cell(11, 6), make_cell('h', 0x0F));
    window_close(w);
    EXPECT_EQ(row_text(6, 11, 13), "hi") << "a window never shown restores nothing";
}

TEST_F(OutputTest, NullWindowMeansTheNewest) {
    Window* a = open(0, 0, 5, 20);
    Window* b = open(30, 10, 5, 20);
    ASSERT_TRUE(a && b);
    // Null stands for b, the window opened last, in all four calls, so the output position of a
    // must stay at 0,0.
    window_goto(nullptr, 2, 1);
    window_putc(nullptr, 'N');
    window_printf(nullptr, "%s", "ew");
    window_center(nullptr, "mid", 0, 20);
    // Span 20 and length 3 give 10 - 1 - 1 = 8; halving the difference of 17 instead would give 7.
    EXPECT_EQ(interior(b, 1, 2, 5), "New");
    EXPECT_EQ(interior(b, 0, 8, 11), "mid");
    EXPECT_EQ(a->out_col, 0);
    EXPECT_EQ(a->out_row, 0);
    window_close(b);
    window_close(a);
    EXPECT_EQ(first_difference(pattern_screen()), "");
}

}  // namespace
