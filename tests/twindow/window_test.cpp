/*
 * Checks the text windows of twindow on a simulated screen: placement, colours, frames, titles,
 * showing and hiding, the list of open windows, and what happens when memory runs out. The fixture
 * fills the screen with its pattern before each test, so a test can show a window, change it,
 * close it and compare the whole screen to prove that the covered cells came back. window_new
 * links a record and reserves a save buffer without drawing, window_show saves and draws, and
 * window_close restores, unlinks and frees. A null window stands for newest_window, which is
 * shared state, so tests close what they open. The last test combines these steps in random stacks
 * that are closed newest first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "rt/heap.h"
#include "twin_fixture.h"
#include "twindow/msgbox.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

using twin::TwinTest;

// Adds nothing to TwinTest; it only gives these tests their own suite name. The inherited SetUp
// still fills the pattern before each one.
class WindowTest : public TwinTest {};

TEST_F(WindowTest, CreationClampsIntoTheScreenAndNeverShrinksBelowTheRequest) {
    heap_reserve = 0x8000;  // room for a whole-screen save buffer on the host
    struct Case {
        int16_t column, row, height, width;
        int16_t left, top, rows, columns;
    };
    // The arguments are in the order column, row, height, width. Size is limited first and
    // position follows from it: for {70, 20, 10, 20} the last column that fits is 80 - 20 = 60 and
    // the last row is 25 - 10 = 15, so the window moves there and keeps its size.
    const Case cases[] = {
        {70, 20, 10, 20, 60, 15, 10, 20},   // moved left and up until it fits
        {-5, -3, 5, 10, 0, 0, 5, 10},       // negative positions to 0
        {10, 10, 30, 100, 0, 0, 25, 80},    // too big: the whole screen
        {3, 5, 24, 40, 3, 1, 24, 40},       // height 24 stays
        {3, 0, 25, 40, 3, 0, 25, 40},
        {79, 24, 3, 10, 70, 22, 3, 10},
        {71, 23, 3, 10, 70, 22, 3, 10},     // one cell over on both axes
        {50, 22, 3, 10, 50, 22, 3, 10},     // exactly fits
        {0, 0, 25, 80, 0, 0, 25, 80},
    };
    // One snapshot serves all the cases, because neither creating nor closing a window that was
    // never shown may change a cell.
    std::vector<uint16_t> before = pc.screen_cells();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window_new(" << c.column << ", " << c.row << ", " << c.height << ", "
                                        << c.width << ")");
        Window* w = window_new(c.column, c.row, c.height, c.width);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->left, c.left);
        EXPECT_EQ(w->top, c.top);
        EXPECT_EQ(w->height, c.rows);
        EXPECT_EQ(w->width, c.columns);
        EXPECT_EQ(newest_window, w);
        window_close(w);
        // Closing must give back both the record and the save buffer. A leak in one case would
        // show here at once instead of piling up over the loop.
        EXPECT_EQ(heap_used(), 0);
    }
    EXPECT_EQ(first_difference(before), "") << "creation draws nothing";
}

TEST_F(WindowTest, NewWindowDefaults) {
    Window* w = window_new(5, 6, 7, 20);
    ASSERT_NE(w, nullptr);
    // window_new itself picks the video segment from the current mode. The monochrome test below
    // gets the other value after switching to mode 7.
    EXPECT_EQ(video_segment, COLOR_SEGMENT);
    ASSERT_NE(w->title, nullptr);
    EXPECT_STREQ(w->title, "");
    EXPECT_EQ(w->visible, 0);
    EXPECT_EQ(w->hidden, 0);
    EXPECT_NE(w->save_buf, nullptr);
    EXPECT_EQ(w->out_row, 0);
    EXPECT_EQ(w->out_col, 0);
    EXPECT_EQ(w->sel_row, 1);
    EXPECT_EQ(w->border_style, 0);
    EXPECT_EQ(w->border_attr, 0x0F);
    EXPECT_EQ(w->title_attr, 0x0F);
    EXPECT_EQ(w->bar_attr, 0x70);
    EXPECT_EQ(w->text_attr, 0x0F);
    EXPECT_EQ(w->normal_attr, 0x0F);
    EXPECT_EQ(w->newer, nullptr);
    EXPECT_EQ(w->older, nullptr);
    EXPECT_EQ(w->first_field, nullptr);
    EXPECT_EQ(w->last_field, nullptr);
    EXPECT_EQ(newest_window, w);
    EXPECT_EQ(oldest_window, w);
    window_close(w);
}

TEST_F(WindowTest, MonochromeSegmentAndColourRefusal) {
    pc.set_mode(7);
    // The pattern is written again after the mode change because the last check of this test
    // compares the screen with pattern_screen().
    fill_pattern();
    Window* w = window_new(5, 5, 5, 20);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(video_segment, MONO_SEGMENT);

    struct Case {
        int16_t slot, background, foreground, extra;
        bool accepted;
        int16_t value;
    };
    // An accepted value is background * 16 + foreground, with extra or-ed in: 7 and 0 give 70h,
    // and 0 and 7 with 8 give 0Fh. The two cases refused for one colour alone pair it with an
    // acceptable partner, so each half of the check is tested separately.
    const Case cases[] = {
        {SLOT_ALL, 4, 6, 8, false, 0},    // the error box colours
        {SLOT_ALL, 1, 6, 8, false, 0},    // the pop-up's standard colours
        {SLOT_ALL, 4, 7, 0, false, 0},    // background refused alone
        {SLOT_ALL, 0, 6, 0, false, 0},    // foreground refused alone
        {SLOT_ALL, 7, 0, 0, true, 0x70},
        {SLOT_TEXT, 0, 7, 8, true, 0x0F},
        {SLOT_BAR, 0, 0, 0, true, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " bg " << c.background << " fg " << c.foreground);
        // Five different marker values, so that a refused call that still wrote a slot, or copied
        // text_attr into normal_attr, would be noticed and the slot identified.
        w->border_attr = 0x11;
        w->title_attr = 0x22;
        w->bar_attr = 0x33;
        w->text_attr = 0x44;
        w->normal_attr = 0x55;
        window_color(w, c.slot, c.background, c.foreground, c.extra);
        if (!c.accepted) {
            EXPECT_EQ(w->border_attr, 0x11);
            EXPECT_EQ(w->title_attr, 0x22);
            EXPECT_EQ(w->bar_attr, 0x33);
            EXPECT_EQ(w->text_attr, 0x44);
            EXPECT_EQ(w->normal_attr, 0x55) << "a refused call changes nothing at all";
        } else if (c.slot == SLOT_ALL) {
            EXPECT_EQ(w->border_attr, c.value);
            EXPECT_EQ(w->title_attr, c.value);
            EXPECT_EQ(w->bar_attr, c.value);
            EXPECT_EQ(w->text_attr, c.value);
        } else if (c.slot == SLOT_TEXT) {
            EXPECT_EQ(w->text_attr, c.value);
            EXPECT_EQ(w->normal_attr, c.value);
        } else {
            EXPECT_EQ(w->bar_attr, c.value);
        }
    }
    window_close(w);

    // framed_window asks for colours that are refused in this mode, so the defaults of window_new
    // stay: 0Fh and 70h, where the colour mode gives 1Eh and 79h. The frame style is not a colour
    // and is still set.
    Window* framed = framed_window(5, 5, 5, 20, 2, "x");
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->border_attr, 0x0F);
    EXPECT_EQ(framed->text_attr, 0x0F);
    EXPECT_EQ(framed->bar_attr, 0x70);
    EXPECT_EQ(framed->border_style, 2);
    window_show(framed);
    EXPECT_EQ(pc.cell(5, 5), make_cell(0xD6, 0x0F)) << region(framed);
    window_close(framed);
    EXPECT_EQ(first_difference(pattern_screen()), "");
}

TEST_F(WindowTest, ColourSlots) {
    Window* w = window_new(5, 5, 5, 20);
    ASSERT_NE(w, nullptr);
    struct Case {
        int16_t slot;
        int16_t border, title, bar, text;
    };
    // Each case sets 2 * 16 + 5 | 8 = 2Dh into the slot, from all slots 0.
    const Case cases[] = {
        {SLOT_BORDER, 0x2D, 0, 0, 0}, {SLOT_TITLE, 0, 0x2D, 0, 0}, {SLOT_BAR, 0, 0, 0x2D, 0},
        {SLOT_TEXT, 0, 0, 0, 0x2D},   {SLOT_ALL, 0x2D, 0x2D, 0x2D, 0x2D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        // The four slots start at 0 while normal_attr starts at 77h. It therefore has to be
        // refreshed from text_attr even when the call sets another slot: after SLOT_BORDER it must
        // read 0, not 77h.
        w->border_attr = w->title_attr = w->bar_attr = w->text_attr = 0;
        w->normal_attr = 0x77;
        window_color(w, c.slot, 2, 5, 8);
        EXPECT_EQ(w->border_attr, c.border);
        EXPECT_EQ(w->title_attr, c.title);
        EXPECT_EQ(w->bar_attr, c.bar);
        EXPECT_EQ(w->text_attr, c.text);
        EXPECT_EQ(w->normal_attr, c.text) << "normal_attr follows text_attr";
    }

    // The title setting refreshes normal_attr too (the form editor relies on it).
    w->text_attr = 0x4E;
    // text_attr was just written directly, which leaves normal_attr at the 2Dh of the last case.
    // Only the call to window_title can bring it to 4Eh.
    window_title(w, "T");
    EXPECT_EQ(w->normal_attr, 0x4E);
    EXPECT_STREQ(w->title, "T");

    // A null window means the newest.
    window_color(nullptr, SLOT_TEXT, 1, 2, 0);
    EXPECT_EQ(w->text_attr, 0x12);
    // A null title is stored as null and not turned into the empty string that a new window starts
    // with, so code that reads title must accept both.
    window_title(nullptr, nullptr);
    EXPECT_EQ(w->title, nullptr);
    window_close(w);
}

TEST_F(WindowTest, FramedWindowColoursTitleAndStyle) {
    // Held in a variable so that the check below can compare addresses, not text. As the window
    // keeps the caller's pointer, the string has to live as long as the window uses it.
    const char* title = " Printers ";
    Window* w = framed_window(10, 3, 15, 45, 2, title);
    ASSERT_NE(w, nullptr);
    // 1Eh is background 1 and foreground 6 with 8 or-ed in: 16 + 6 = 16h, then 1Eh. The bar
    // differs: 7 * 16 + 1 = 71h, with 8 or-ed in 79h.
    EXPECT_EQ(w->border_attr, 0x1E);
    EXPECT_EQ(w->title_attr, 0x1E);
    EXPECT_EQ(w->text_attr, 0x1E);
    EXPECT_EQ(w->normal_attr, 0x1E);
    EXPECT_EQ(w->bar_attr, 0x79);
    EXPECT_EQ(w->title, title) << "the title is not copied";
    EXPECT_EQ(w->border_style, 2);
    EXPECT_EQ(w->visible, 0);
    window_close(w);
}

// The top edge of a 20-wide window: '-' for a horizontal line in
// border_attr, any other character a title character in title_attr.
TEST_F(WindowTest, TitleLine) {
    struct Case {
        const char* title;
        const char* edge;  // the 18 cells between the corners
    };
    // The title is centred in the 18 cells between the corners, with the left margin rounded down.
    // Six characters leave (18 - 6) / 2 = 6 on each side; seven leave 11 cells, split into 5 on
    // the left and 6 on the right. No title here may contain '-', since that character marks a
    // frame cell in edge.
    const Case cases[] = {
        {nullptr, "------------------"},
        {"", "------------------"},
        {"ABCDEF", "------ABCDEF------"},
        {"ABCDEFG", "-----ABCDEFG------"},  // the spare cell to the right
        {"X", "--------X---------"},
        {"123456789012345678", "123456789012345678"},
        {"123456789012345678XYZ", "123456789012345678"},  // cut before the corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title == nullptr ? "null title" : std::string("title \"") + c.title + "\"");
        fill_pattern();
        Window* w = window_new(30, 4, 5, 20);
        ASSERT_NE(w, nullptr);
        // The border becomes 1 * 16 + 15 = 1Fh and the title 2 * 16 + 14 = 2Eh. They must differ,
        // or a title cell drawn in the frame's colour would go unnoticed.
        window_color(w, SLOT_BORDER, 1, 15, 0);
        window_color(w, SLOT_TITLE, 2, 14, 0);
        window_title(w, c.title);
        window_show(w);
        EXPECT_EQ(pc.cell(30, 4), make_cell(twin::TL0, 0x1F)) << region(w);
        // Column 49 is 30 + 20 - 1, the last one of the window. This and the next check matter
        // most for the 21-character title, which would reach column 51 if it were not cut.
        EXPECT_EQ(pc.cell(49, 4), make_cell(twin::TR0, 0x1F)) << "the top-right corner is always drawn" << region(w);
        EXPECT_EQ(pc.cell(50, 4), twin::pattern_cell(50, 4)) << "nothing right of the corner" << region(w);
        for (int j = 0; j < 18; ++j) {
            char e = c.edge[j];
            uint16_t expected = e == '-' ? make_cell(twin::H0, 0x1F) : make_cell(static_cast<uint8_t>(e), 0x2E);
            EXPECT_EQ(pc.cell(31 + j, 4), expected) << "edge cell " << j << region(w);
        }
        window_close(w);
        EXPECT_EQ(first_difference(pattern_screen()), "");
    }
}

TEST_F(WindowTest, EveryFrameStyleDrawsItsSixCharacters) {
    struct Case {
        int16_t style;
        uint8_t top_left, top_right, bottom_right, bottom_left, vertical, horizontal;
    };
    const Case cases[] = {
        {0, 0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {1, 0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},
        {2, 0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4}, {3, 0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},
        {4, 0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},
    };
    const int left = 10, top = 5, width = 12, height = 6;
    // Both are the last cells inside the window, 21 and 10 here, so the loops below run strictly
    // between the corners.
    const int right = left + width - 1, bottom = top + height - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        Window* w = window_new(left, top, height, width);
        ASSERT_NE(w, nullptr);
        // Set directly in the record because window_new always gives style 0. It has to happen
        // before window_show, which draws the frame.
        w->border_style = c.style;
        // The frame gets 3 * 16 + 1 = 31h and the text 5 * 16 + 2 = 52h, so the interior check
        // also proves that blanks are filled with the text colour and not the frame's.
        window_color(w, SLOT_BORDER, 3, 1, 0);
        window_color(w, SLOT_TEXT, 5, 2, 0);
        window_title(w, nullptr);
        window_show(w);
        std::string where = region(w);
        EXPECT_EQ(pc.cell(left, top), make_cell(c.top_left, 0x31)) << where;
        EXPECT_EQ(pc.cell(right, top), make_cell(c.top_right, 0x31)) << where;
        EXPECT_EQ(pc.cell(right, bottom), make_cell(c.bottom_right, 0x31)) << where;
        EXPECT_EQ(pc.cell(left, bottom), make_cell(c.bottom_left, 0x31)) << where;
        for (int row = top + 1; row < bottom; ++row) {
            EXPECT_EQ(pc.cell(left, row), make_cell(c.vertical, 0x31)) << "row " << row << where;
            EXPECT_EQ(pc.cell(right, row), make_cell(c.vertical, 0x31)) << "row " << row << where;
            for (int col = left + 1; col < right; ++col)
                EXPECT_EQ(pc.cell(col, row), make_cell(' ', 0x52)) << "interior " << col << "," << row << where;
        }
        for (int col = left + 1; col < right; ++col) {
            EXPECT_EQ(pc.cell(col, top), make_cell(c.horizontal, 0x31)) << "column " << col << where;
            EXPECT_EQ(pc.cell(col, bottom), make_cell(c.horizontal, 0x31)) << "column " << col << where;
        }
        window_close(w);
        EXPECT_EQ(first_difference(pattern_screen()), "");
    }
}

TEST_F(WindowTest, ShowingAShownWindowKeepsTheFirstSavedScreen) {
    Window* w = window_new(10, 10, 5, 20);
    ASSERT_NE(w, nullptr);
    window_show(w);
    EXPECT_EQ(w->visible, 1);
    window_printf(w, "drawn after show");
    std::vector<uint16_t> shown = pc.screen_cells();
    // A second show that saved again would overwrite the save buffer with the window's own image,
    // and the close would then put the window back on the screen instead of the pattern.
    window_show(w);
    EXPECT_EQ(first_difference(shown), "") << "a second show draws nothing";
    window_close(w);
    EXPECT_EQ(first_difference(pattern_screen()), "") << "the screen from before the first show comes back";
}

TEST_F(WindowTest, ShowLeavesOutputPositionAndCursorAlone) {
    set_cursor_pos(33, 17);
    Window* w = window_new(10, 10, 5, 20);
    ASSERT_NE(w, nullptr);
    // Nonzero values, since a show that reset the position to 0 could not be told from one that
    // left it alone.
    w->out_col = 4;
    w->out_row = 2;
    window_show(w);
    EXPECT_EQ(w->out_col, 4);
    EXPECT_EQ(w->out_row, 2);
    int col = 0, row = 0;
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 33);
    EXPECT_EQ(row, 17);
    window_close(w);
}

TEST_F(WindowTest, HideRestoresAndKeepsTheRecord) {
    Window* w = window_new(10, 10, 5, 20);
    ASSERT_NE(w, nullptr);
    // Hiding must not set the hidden flag on a window that was never shown, as there is no saved
    // screen to put back.
    window_hide(w);  // not shown: left alone
    EXPECT_EQ(w->hidden, 0);
    window_show(w);
    window_hide(w);
    EXPECT_EQ(w->visible, 0);
    EXPECT_EQ(w->hidden, 1);
    EXPECT_EQ(newest_window, w);
    EXPECT_EQ(first_difference(pattern_screen()), "");

    // Shown again after a hide, it saves afresh and draws again.
    pc.set_cell(12, 11, make_cell('Q', 0x07));
    std::vector<uint16_t> changed = pc.screen_cells();
    window_show(w);
    EXPECT_EQ(w->visible, 1);
    EXPECT_EQ(w->hidden, 0);
    EXPECT_EQ(ch(10, 10), twin::TL0) << region(w);
    window_close(w);
    EXPECT_EQ(first_difference(changed), "");
    EXPECT_EQ(heap_used(), 0);
}

TEST_F(WindowTest, CloseOfNullClosesTheNewest) {
    Window* a = window_new(5, 5, 10, 30);
    ASSERT_NE(a, nullptr);
    window_show(a);
    // Taken with a on the screen. The rectangles overlap in columns 20 to 34 and rows 8 to 14, so
    // b's save buffer holds part of a, and closing b has to redraw that part.
    std::vector<uint16_t> with_a = pc.screen_cells();
    Window* b = window_new(20, 8, 10, 30);
    ASSERT_NE(b, nullptr);
    window_show(b);
    window_close(nullptr);
    EXPECT_EQ(newest_window, a);
    EXPECT_EQ(oldest_window, a);
    EXPECT_EQ(a->newer, nullptr);
    EXPECT_EQ(first_difference(with_a), "") << "b's rectangle restored, a still drawn";
    window_close(nullptr);
    EXPECT_EQ(newest_window, nullptr);
    EXPECT_EQ(oldest_window, nullptr);
    EXPECT_EQ(first_difference(pattern_screen()), "");
    EXPECT_EQ(heap_used(), 0);
}

TEST_F(WindowTest, OperationsOnNullWithNoWindowDoNothing) {
    // A position other than the origin, so that a call that moved the cursor despite having no
    // window would be seen.
    set_cursor_pos(7, 8);
    window_show(nullptr);
    window_hide(nullptr);
    window_color(nullptr, SLOT_ALL, 1, 2, 3);
    window_title(nullptr, "x");
    window_goto(nullptr, 1, 1);
    window_putc(nullptr, 'x');
    window_printf(nullptr, "%s", "text");
    window_center(nullptr, "text", 0, 40);
    window_scroll(nullptr);
    window_close(nullptr);
    error_box_close();
    EXPECT_EQ(first_difference(pattern_screen()), "");
    int col = 0, row = 0;
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(row, 8);
    EXPECT_EQ(heap_used(), 0);
    EXPECT_TRUE(pc.output.empty());
}

TEST_F(WindowTest, ListLinksThroughCreationAndClosingInAnyOrder) {
    // All three share one rectangle but are never shown, so they can be closed in any order
    // without disturbing the screen. Only the links are under test.
    Window* a = window_new(0, 0, 5, 20);
    Window* b = window_new(0, 0, 5, 20);
    Window* c = window_new(0, 0, 5, 20);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(newest_window, c);
    EXPECT_EQ(oldest_window, a);
    EXPECT_EQ(c->older, b);
    EXPECT_EQ(b->older, a);
    EXPECT_EQ(a->older, nullptr);
    EXPECT_EQ(a->newer, b);
    EXPECT_EQ(b->newer, c);
    EXPECT_EQ(c->newer, nullptr);

    // The order covers three ways of unlinking: a record with neighbours on both sides, the one
    // oldest_window points at, and finally the only one left, which must clear both ends of the
    // list.
    window_close(b);  // the middle one
    EXPECT_EQ(c->older, a);
    EXPECT_EQ(a->newer, c);
    window_close(a);  // the oldest
    EXPECT_EQ(oldest_window, c);
    EXPECT_EQ(newest_window, c);
    EXPECT_EQ(c->older, nullptr);
    EXPECT_EQ(c->newer, nullptr);
    window_close(c);
    EXPECT_EQ(newest_window, nullptr);
    EXPECT_EQ(oldest_window, nullptr);
    EXPECT_EQ(heap_used(), 0);
    EXPECT_EQ(first_difference(pattern_screen()), "") << "windows never shown never touch the screen";
}

TEST_F(WindowTest, RecordAllocationFailurePrintsTheMessage) {
    Window* a = window_new(5, 5, 5, 20);
    ASSERT_NE(a, nullptr);
    uint16_t used = heap_used();
    // Makes the next allocation fail, which is the one for the record. The heap and the list must
    // then be exactly as they were with a alone.
    heap_fail_nth(1);
    EXPECT_EQ(window_new(10, 10, 5, 20), nullptr);
    EXPECT_EQ(stdout_text(), "We had a problem allocating in TWINDOW\n");
    // The message is 38 characters long and fills columns 10 to 47, so the end column 48 is
    // exclusive. It appears on the screen as well as in the standard output.
    EXPECT_EQ(row_text(21, 10, 48), "We had a problem allocating in TWINDOW") << test::dump_screen(pc);
    EXPECT_EQ(newest_window, a);
    EXPECT_EQ(a->newer, nullptr);
    EXPECT_EQ(heap_used(), used);
    window_close(a);
}

// The message is written over whatever was on row 21; the row comes back
// before any window that was open beneath the message closes, and at the
// latest when the pop-up ends.
TEST_F(WindowTest, TheAllocationMessageRowComesBack) {
    std::vector<uint16_t> original = pc.screen_cells();
    // It covers columns 5 to 34, while the message runs on to column 47, so the window's own save
    // buffer cannot restore the whole row. The row saved under the message also contains part of
    // this window, which is why it must go back before the window closes; afterwards it would
    // paint that part onto the restored screen.
    Window* under = window_new(5, 18, 6, 30);  // covers rows 18-23
    ASSERT_NE(under, nullptr);
    window_show(under);
    heap_fail_nth(1);
    EXPECT_EQ(window_new(10, 10, 5, 20), nullptr);
    EXPECT_EQ(row_text(21, 10, 48), "We had a problem allocating in TWINDOW");
    // Its rectangle covers columns 10 to 19 of the message, so its save buffer contains that piece
    // and closing it brings the piece back.
    Window* over = window_new(0, 20, 3, 20);  // opened after the message
    ASSERT_NE(over, nullptr);
    window_show(over);
    window_close(over);
    EXPECT_EQ(row_text(21, 10, 48), "We had a problem allocating in TWINDOW") << "a newer window keeps it";
    window_close(under);
    EXPECT_EQ(pc.screen_cells(), original) << first_difference(original);
    window_message_clear();  // nothing left to put back
    EXPECT_EQ(pc.screen_cells(), original) << first_difference(original);

    // The same failure with no window open: no close can trigger the restore, so
    // window_message_clear has to do it alone.
    heap_fail_nth(1);
    EXPECT_EQ(window_new(10, 10, 5, 20), nullptr);
    window_message_clear();
    EXPECT_EQ(pc.screen_cells(), original) << first_difference(original);
}

TEST_F(WindowTest, ARecordTooBigForTheHeapPrintsTheMessage) {
    // Too small for even the record, so the failure comes from the heap limit itself and not from
    // heap_fail_nth, and must take the same path.
    heap_reserve = 16;
    EXPECT_EQ(window_new(10, 10, 5, 20), nullptr);
    EXPECT_EQ(stdout_text(), "We had a problem allocating in TWINDOW\n");
    EXPECT_EQ(newest_window, nullptr);
    EXPECT_EQ(heap_used(), 0);
}

// window_new allocates the record first and the save buffer second. Failure of the second prints
// no message, unlike the first, and must undo the record, so callers learn of it only from the
// null result.
TEST_F(WindowTest, SaveBufferFailureIsASilentNullWithNothingInTheList) {
    struct Case {
        const char* how;
        uint16_t reserve;
        uint16_t fail_nth;
    };
    // A 10 x 10 window needs a 200-byte save buffer; 160 bytes hold the
    // record but not the buffer.
    const Case cases[] = {{"injected failure", 4096, 2}, {"heap too small", 160, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        heap_reset();
        heap_reserve = 4096;
        Window* a = window_new(0, 0, 3, 10);
        ASSERT_NE(a, nullptr);
        uint16_t used = heap_used();
        // Counted from what window a already uses, so that reserve is the space left for the new
        // window.
        heap_reserve = static_cast<uint16_t>(used + c.reserve);
        heap_fail_nth(c.fail_nth);
        pc.output.clear();
        EXPECT_EQ(window_new(10, 10, 10, 10), nullptr);
        EXPECT_TRUE(pc.output.empty()) << stdout_text();
        EXPECT_EQ(newest_window, a);
        EXPECT_EQ(oldest_window, a);
        EXPECT_EQ(a->newer, nullptr);
        EXPECT_EQ(heap_used(), used) << "the record is given back";
        // An injected failure is spent once it has happened, so it is set again for the second
        // attempt.
        heap_fail_nth(c.fail_nth);
        EXPECT_EQ(framed_window(10, 10, 10, 10, 1, "t"), nullptr);
        // A null window means the newest one. If framed_window went on to set colours after a
        // failed creation, it would recolour a, and 0Fh here would become 1Eh.
        EXPECT_EQ(a->border_attr, 0x0F) << "a failed framed_window touches no other window";
        EXPECT_EQ(a->bar_attr, 0x70);
        EXPECT_EQ(newest_window, a);
        heap_reserve = 4096;
        window_close(a);
        EXPECT_EQ(newest_window, nullptr);
        EXPECT_EQ(heap_used(), 0);
        EXPECT_EQ(first_difference(pattern_screen()), "");
    }
}

TEST_F(WindowTest, NegativeOutputPositionNeverWritesOffTheScreen) {
    // Reads the rest of the segment, from byte 4000 to the end. A negative position turned into a
    // 16-bit offset wraps to the top: one row above the screen is -160, or FF60h, which a
    // comparison of the 2000 visible cells would miss. The counter has 32 bits because a 16-bit
    // one could never exceed FFFFh and the loop would not end.
    auto video_beyond_screen = [this] {
        std::vector<uint8_t> bytes;
        for (uint32_t off = 80 * 25 * 2; off <= 0xFFFF; ++off) bytes.push_back(pc.read8(0xB800, static_cast<uint16_t>(off)));
        return bytes;
    };
    std::vector<uint8_t> beyond = video_beyond_screen();
    Window* w = window_new(0, 0, 5, 20);
    ASSERT_NE(w, nullptr);
    // Written into the record directly, so that the output calls face a negative position without
    // window_goto in between; that route is tried afterwards.
    w->out_col = -3;
    w->out_row = -3;
    window_putc(w, 'x');
    window_putc(w, '\t');
    window_goto(w, -5, -2);
    window_printf(w, "above the screen");
    EXPECT_EQ(first_difference(pattern_screen()), "");
    EXPECT_TRUE(video_beyond_screen() == beyond) << "video memory past the screen was written";
    window_close(w);
}

// Random stacks of windows, each shown, written into (the newest and the
// older ones, scrolled too) and closed newest first: afterwards the screen,
// the cursor and the heap are exactly as before.
TEST_F(WindowTest, RandomStacksUnwindToTheOriginalScreen) {
    // Six windows clamped to the whole screen need 6 * 4000 = 24000 bytes of save buffers at once,
    // and the error box may come on top. Creation must not fail here.
    heap_reserve = 0xC000;
    // The fixed seed repeats the same sequence on each run of one build. Other standard libraries
    // may map the engine's numbers differently, and the order in which pick calls in one argument
    // list run is up to the compiler. Adding or removing a pick changes everything after it.
    std::mt19937 random(20240611u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static const char* const titles[] = {nullptr, "", " Help ", " A much longer title than most windows are wide "};
    static const char* const messages[] = {"Y or N", "Numbers only", "Invalid date", "x"};

    for (int iteration = 0; iteration < 400; ++iteration) {
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        // Refills the screen every 50 iterations and alternates the modes: 3 at 0, 100, 200 and
        // 300, and 7 at 50, 150, 250 and 350. Between refills the single random cells set below
        // accumulate.
        if (iteration % 50 == 0) {
            pc.set_mode(iteration % 100 == 0 ? 3 : 7);
            fill_pattern();
        }
        // Start from an arbitrary earlier screen, not always the pattern.
        pc.set_cell(pick(0, 79), pick(0, 24), static_cast<uint16_t>(pick(0, 0xFFFF)));
        std::vector<uint16_t> before = pc.screen_cells();
        set_cursor_pos(static_cast<uint16_t>(pick(0, 79)), static_cast<uint16_t>(pick(0, 24)));
        int cursor_col = 0, cursor_row = 0;
        pc.cursor(&cursor_col, &cursor_row);
        uint16_t used = heap_used();

        std::vector<Window*> stack;
        int depth = pick(1, 6);
        for (int k = 0; k < depth; ++k) {
            // The ranges go past the screen on purpose, so windows are also moved and cut to size.
            // Height is at least 3 and width at least 10, which leaves at least one interior row
            // for the random positions below.
            int16_t column = static_cast<int16_t>(pick(-10, 85));
            int16_t row = static_cast<int16_t>(pick(-5, 28));
            int16_t height = static_cast<int16_t>(pick(3, 27));
            int16_t width = static_cast<int16_t>(pick(10, 90));
            Window* w = pick(0, 1) ? framed_window(column, row, height, width, static_cast<int16_t>(pick(0, 4)),
                                                   titles[pick(0, 3)])
                                   : window_new(column, row, height, width);
            ASSERT_NE(w, nullptr);
            // In mode 7 such a call may be refused. That does not matter, as only the unwinding is
            // checked.
            if (pick(0, 2) == 0) window_color(w, static_cast<int16_t>(pick(0, 4)), pick(0, 7), pick(0, 7), 8);
            window_show(w);
            stack.push_back(w);
            for (int writes = pick(0, 8); writes > 0; --writes) {
                // Two times in three the newest window, otherwise one from the whole stack.
                // Writing to an older one may paint over a newer one, yet the unwinding still
                // works as long as the output stays inside the target's own rectangle, because
                // closing the target restores that area last.
                Window* target = pick(0, 2) ? w : stack[pick(0, static_cast<int>(stack.size()) - 1)];
                switch (pick(0, 4)) {
                case 0: window_printf(target, "line %d\tof %s\n", pick(0, 999), "text"); break;
                case 1:
                    // The interior is width - 2 cells wide and counted from 0, so width - 3 is its
                    // last column. The window's own fields are used, since the requested size may
                    // have been cut.
                    target->out_col = static_cast<int16_t>(pick(0, target->width - 3));
                    target->out_row = static_cast<int16_t>(pick(0, target->height - 3));
                    break;
                case 2: window_scroll(target); break;
                case 3:
                    for (int n = pick(1, 100); n > 0; --n) window_putc(target, pick(0, 255));
                    break;
                default: window_printf(nullptr, "%s", "newest\n\n\n"); break;
                }
            }
        }
        bool with_box = pick(0, 3) == 0;
        if (with_box) {
            error_box(messages[pick(0, 3)]);
            ASSERT_NE(error_window, nullptr);
        }

        // The box was put up last and so comes off first. The loop below expects the newest window
        // to be the top of the stack.
        if (with_box) error_box_close();
        while (!stack.empty()) {
            ASSERT_EQ(newest_window, stack.back());
            // Null and the newest window's own pointer must have the same effect, so either is
            // chosen at random.
            window_close(pick(0, 1) ? nullptr : stack.back());
            stack.pop_back();
        }
        // These checks stop the test at the first failure, as later iterations would start from a
        // damaged screen, list or heap and only add noise.
        ASSERT_EQ(newest_window, nullptr);
        ASSERT_EQ(oldest_window, nullptr);
        ASSERT_EQ(first_difference(before), "");
        int col = 0, row = 0;
        pc.cursor(&col, &row);
        ASSERT_EQ(col, cursor_col);
        ASSERT_EQ(row, cursor_row);
        ASSERT_EQ(heap_used(), used);
    }
}

}  // namespace
