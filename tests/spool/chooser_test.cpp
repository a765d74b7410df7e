// The printer chooser on the simulated PC: its layout, the bar and the
// scrolling, the result codes, and the screen put back on every exit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "help/help.h"
#include "platform/screen.h"
#include "rt/heap.h"
#include "rt/text.h"
#include "sim_test.h"
#include "netshell.h"
#include "platform/netshell.h"
#include "spool/chooser.h"
#include "spool/printers.h"
#include "twindow/window.h"

namespace {

const char kTitle[] = "Choose Printer to Spool To";
constexpr int kLeft = 10;  // the standard call's window: columns 10-54, rows 5-19
constexpr int kTop = 5;
constexpr int kRight = kLeft + 44;
constexpr int kBottom = kTop + 14;
constexpr uint8_t kText = 0x1E;
constexpr uint8_t kBar = 0x79;

uint8_t ch(uint16_t cell) { return static_cast<uint8_t>(cell & 0xFF); }
uint8_t attr(uint16_t cell) { return static_cast<uint8_t>(cell >> 8); }

// What one wait for a key found on the screen.
struct Wait {
    std::vector<uint16_t> cells;
    int cursor_col = 0;
    int cursor_row = 0;
    uint64_t retrace_reads = 0;
    uint16_t cell(int col, int row) const { return cells[row * 80 + col]; }
};

// "" when equal, else the first differing cells.
std::string screen_diff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && shown < 8; ++i) {
        if (a[i] == b[i]) continue;
        char line[64];
        std::snprintf(line, sizeof line, "(%zu,%zu): %04X, expected %04X\n", i % 80, i / 80, a[i], b[i]);
        out += line;
        ++shown;
    }
    if (a.size() != b.size()) out += "sizes differ\n";
    return out;
}

std::string numbered(int n) {
    char text[24];
    std::snprintf(text, sizeof text, "Printer %02d", n);
    return text;
}

class ChooserTest : public test::SimTest {
protected:
    ChooserTest() {
        // Every wait for a key records the screen, then the script types.
        std::function<void()> type = pc.idle_hook;
        pc.idle_hook = [this, type] {
            if (pc.key_buffer_empty()) {
                Wait w;
                w.cells = pc.screen_cells();
                pc.cursor(&w.cursor_col, &w.cursor_row);
                w.retrace_reads = pc.retrace_reads;
                waits.push_back(w);
            }
            type();
        };
    }
    ~ChooserTest() override {
        help_close();
    }

    void set_items(const std::vector<std::string>& texts) {
        table.clear();
        for (const std::string& text : texts) table.add("FS1", text);
        count = table.count();
    }
    void set_numbered(int n) {
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) texts.push_back(numbered(i));
        set_items(texts);
    }

    // A screen of varied cells, row 24 included, and the cursor somewhere.
    void fill_screen() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                pc.set_cell(col, row, make_cell(static_cast<uint8_t>('!' + (col * 7 + row * 3) % 90),
                                                static_cast<uint8_t>(0x01 + (col + 5 * row) % 0x7E)));
        set_cursor_pos(7, 3);
        before = pc.screen_cells();
    }

    int16_t run(const std::vector<std::string>& names) {
        press(names);
        start_reads = pc.retrace_reads;
        return choose_printer(kTitle, kTop, kLeft, count);
    }

    // Cells read and written between two waits (four retrace reads each).
    uint64_t cells_between(size_t from, size_t to) const {
        return (waits[to].retrace_reads - waits[from].retrace_reads) / 4;
    }

    int bar_row(const Wait& w) const {
        int found = -1;
        for (int row = kTop + 3; row <= kTop + 13; ++row)
            if (attr(w.cell(kLeft + 5, row)) == kBar) found = found == -1 ? row - kTop : -2;
        return found;
    }

    std::string text_at(const Wait& w, int row, int from, int to) const {
        std::string text;
        for (int col = from; col < to; ++col) text += static_cast<char>(ch(w.cell(col, row)));
        return text;
    }
    // The description area of window row r: window columns 6 to 43.
    std::string item_text(const Wait& w, int r) const { return text_at(w, kTop + r, kLeft + 6, kLeft + 44); }
    static std::string padded(const std::string& text) { return text + std::string(38 - text.size(), ' '); }

    void expect_restored(const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ("", screen_diff(pc.screen_cells(), before));
        int col, row;
        pc.cursor(&col, &row);
        EXPECT_EQ(7, col);
        EXPECT_EQ(3, row);
        EXPECT_EQ(nullptr, newest_window);
    }

    test::PrinterTable table;
    uint16_t count = 0;
    std::vector<Wait> waits;
    std::vector<uint16_t> before;
    uint64_t start_reads = 0;
};

TEST_F(ChooserTest, LayoutOfTheOpenedWindowAndKeyLine) {
    set_items({"Laser on floor 2", "Plotter"});
    fill_screen();
    EXPECT_EQ(CHOOSER_ESC, run({"esc"}));
    ASSERT_EQ(1u, waits.size());
    const Wait& w = waits[0];

    // Style 2 frame: double vertical, single horizontal lines.
    EXPECT_EQ(0xD6, ch(w.cell(kLeft, kTop)));
    EXPECT_EQ(0xB7, ch(w.cell(kRight, kTop)));
    EXPECT_EQ(0xBD, ch(w.cell(kRight, kBottom)));
    EXPECT_EQ(0xD3, ch(w.cell(kLeft, kBottom)));
    // The top edge tells where the captured port prints: not captured here.
    const std::string capture = " LPT1: local printer ";
    for (int col = kLeft + 1; col < kRight; ++col) {
        int at = col - kLeft - 2;
        int want = at >= 0 && at < static_cast<int>(capture.size()) ? capture[static_cast<size_t>(at)] : 0xC4;
        EXPECT_EQ(want, ch(w.cell(col, kTop))) << "top edge, column " << col;
        EXPECT_EQ(col == kLeft + 4 ? 193 : 0xC4, ch(w.cell(col, kBottom))) << "bottom edge, column " << col;
        EXPECT_EQ(col == kLeft + 4 ? 194 : 196, ch(w.cell(col, kTop + 2))) << "separator, column " << col;
    }
    EXPECT_EQ(199, ch(w.cell(kLeft, kTop + 2)));
    EXPECT_EQ(182, ch(w.cell(kRight, kTop + 2)));
    for (int row = kTop + 1; row < kBottom; ++row) {
        if (row == kTop + 2) continue;
        EXPECT_EQ(0xBA, ch(w.cell(kLeft, row))) << "row " << row;
        EXPECT_EQ(0xBA, ch(w.cell(kRight, row))) << "row " << row;
    }
    for (int row = kTop + 3; row <= kTop + 13; ++row) EXPECT_EQ(179, ch(w.cell(kLeft + 4, row))) << "row " << row;

    // Every cell of the rectangle in the window's colours.
    for (int row = kTop; row <= kBottom; ++row)
        for (int col = kLeft; col <= kRight; ++col) {
            uint8_t expected = (row == kTop + 3 && col >= kLeft + 5 && col < kRight) ? kBar : kText;
            EXPECT_EQ(expected, attr(w.cell(col, row))) << "(" << col << "," << row << ")";
        }

    // The title from interior column 8, alone on its row.
    EXPECT_EQ(std::string(8, ' ') + kTitle + std::string(43 - 8 - 26, ' '),
              text_at(w, kTop + 1, kLeft + 1, kRight));

    // List rows: blank marks column, the column line, a blank, the text.
    EXPECT_EQ("   \xB3 " + padded("Laser on floor 2"), text_at(w, kTop + 3, kLeft + 1, kRight));
    EXPECT_EQ("   \xB3 " + padded("Plotter"), text_at(w, kTop + 4, kLeft + 1, kRight));
    for (int r = 5; r <= 13; ++r) EXPECT_EQ("   \xB3 " + padded(""), text_at(w, kTop + r, kLeft + 1, kRight));

    // Row 24: the key line in 1Eh over columns 0-78, column 79 untouched.
    for (int col = 0; col < 79; ++col) {
        EXPECT_EQ(static_cast<uint8_t>(key_line_text[col]), ch(w.cell(col, 24))) << "column " << col;
        EXPECT_EQ(0x1E, attr(w.cell(col, 24))) << "column " << col;
    }
    EXPECT_EQ(before[24 * 80 + 79], w.cell(79, 24));
    EXPECT_EQ(79u, text_length(key_line_text));

    // Outside the window and row 24 nothing changed; the cursor is parked.
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 80; ++col)
            if (row < kTop || row > kBottom || col < kLeft || col > kRight) {
                EXPECT_EQ(before[row * 80 + col], w.cell(col, row)) << "(" << col << "," << row << ")";
            }
    EXPECT_EQ(0, w.cursor_col);
    EXPECT_EQ(26, w.cursor_row);
    EXPECT_EQ(50, help_left);
    EXPECT_EQ(10, help_top);
}

TEST_F(ChooserTest, EveryExitRestoresScreenCursorAndKeyLineCells) {
    struct Case {
        const char* key;
        int16_t result;
    } cases[] = {{"esc", CHOOSER_ESC}, {"f2", CHOOSER_F2}, {"f3", CHOOSER_F3}, {"enter", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        set_numbered(14);
        fill_screen();
        waits.clear();
        uint16_t heap_before = heap_used();
        // Scrolled once, bar on the second item: the exits undo everything.
        EXPECT_EQ(c.result, run({"down", "down", "down", "down", "down", "down", "down", "down", "down", "down",
                                 "down", "up", "up", "up", "up", "up", "up", "up", "up", "up", "up", c.key}));
        expect_restored(c.key);
        for (int col = 0; col < 79; ++col) EXPECT_EQ(before[24 * 80 + col], key_line_cells[col]) << col;
        EXPECT_EQ(heap_before, heap_used());
    }
}

TEST_F(ChooserTest, FewPrintersNeverScrollAndDownStopsOnTheLast) {
    for (int n : {1, 5, 11}) {
        SCOPED_TRACE(n);
        set_numbered(n);
        fill_screen();
        waits.clear();
        std::vector<std::string> keys(n + 2, "down");
        keys.push_back("enter");
        EXPECT_EQ(n - 1, run(keys));
        ASSERT_EQ(static_cast<size_t>(n + 3), waits.size());
        for (size_t i = 0; i < waits.size(); ++i) {
            const Wait& w = waits[i];
            EXPECT_EQ(3 + std::min<int>(static_cast<int>(i), n - 1), bar_row(w)) << "wait " << i;
            EXPECT_EQ(' ', ch(w.cell(kLeft + 2, kTop + 3))) << "wait " << i;
            EXPECT_EQ(' ', ch(w.cell(kLeft + 2, kTop + 10))) << "wait " << i;
            for (int r = 3; r <= 13; ++r)
                EXPECT_EQ(padded(r - 3 < n ? numbered(r - 3) : ""), item_text(w, r)) << "wait " << i;
        }
        expect_restored("after RET");
    }
}

TEST_F(ChooserTest, TwelvePrintersScrollOnceAndSwapTheMarks) {
    std::vector<std::string> texts;
    for (int i = 0; i < 11; ++i) texts.push_back(numbered(i));
    texts.push_back("The twelfth printer, far down the corridor");  // 42 characters
    set_items(texts);
    fill_screen();
    std::vector<std::string> keys(12, "down");
    keys.push_back("enter");
    EXPECT_EQ(11, run(keys));
    ASSERT_EQ(13u, waits.size());

    for (size_t i = 0; i <= 10; ++i) {
        EXPECT_EQ(3 + static_cast<int>(i), bar_row(waits[i]));
        EXPECT_EQ(31, ch(waits[i].cell(kLeft + 2, kTop + 10))) << "down mark, wait " << i;
        EXPECT_EQ(' ', ch(waits[i].cell(kLeft + 2, kTop + 3))) << "no up mark, wait " << i;
        EXPECT_EQ(padded(numbered(0)), item_text(waits[i], 3));
    }

    // The eleventh Down scrolls: every row moved up, the new line drawn.
    const Wait& s = waits[11];
    EXPECT_EQ(13, bar_row(s));
    EXPECT_EQ(30, ch(s.cell(kLeft + 2, kTop + 3)));
    EXPECT_EQ(' ', ch(s.cell(kLeft + 2, kTop + 10)));
    for (int r = 3; r <= 12; ++r) {
        EXPECT_EQ(padded(numbered(r - 2)), item_text(s, r)) << "row " << r;
        EXPECT_EQ(179, ch(s.cell(kLeft + 4, kTop + r)));
    }
    EXPECT_EQ("The twelfth printer, far down the cor\x10"
              "\xBA",
              text_at(s, kTop + 13, kLeft + 6, kRight + 1));
    EXPECT_EQ("   \xB3 ", text_at(s, kTop + 13, kLeft + 1, kLeft + 6));
    for (int col = kLeft + 1; col < kRight; ++col) {
        EXPECT_EQ(col < kLeft + 5 ? kText : kBar, attr(s.cell(col, kTop + 13))) << col;
        EXPECT_EQ(waits[10].cell(col, kTop + 2), s.cell(col, kTop + 2)) << "separator stays";
        EXPECT_EQ(waits[10].cell(col, kTop + 14), s.cell(col, kTop + 14)) << "bottom edge stays";
    }
    // The scroll itself costs no cell: the bar off and on (39 cells read and
    // written each), the two mark blanks, the new line (2 + 38, the mark in
    // its place) and the up mark.
    EXPECT_EQ(78u + 2 + 40 + 1 + 78, cells_between(10, 11));
    // A plain move costs the bar and the mark cells only.
    EXPECT_EQ(78u + 2 + 1 + 78, cells_between(5, 6));

    // A further Down does nothing.
    EXPECT_EQ("", screen_diff(waits[12].cells, s.cells));
    expect_restored("after RET");
}

TEST_F(ChooserTest, UpOnTheTopRow) {
    // First item 0: nothing happens.
    set_numbered(13);
    fill_screen();
    EXPECT_EQ(0, run({"up", "enter"}));
    ASSERT_EQ(2u, waits.size());
    EXPECT_EQ("", screen_diff(waits[1].cells, waits[0].cells));
    EXPECT_EQ(cells_between(0, 1), 78u + 2 + 1 + 78);  // bar off, blanks, down mark, bar on

    // First item 2: Up on row 3 scrolls down one line and the bar stays.
    waits.clear();
    std::vector<std::string> keys(12, "down");
    keys.insert(keys.end(), 10, "up");
    keys.push_back("up");
    keys.push_back("enter");
    EXPECT_EQ(1, run(keys));
    ASSERT_EQ(24u, waits.size());
    const Wait& top = waits[22];  // first item 2, bar on row 3
    EXPECT_EQ(3, bar_row(top));
    EXPECT_EQ(padded(numbered(2)), item_text(top, 3));
    EXPECT_EQ(padded(numbered(12)), item_text(top, 13));
    const Wait& w = waits[23];
    EXPECT_EQ(3, bar_row(w));
    for (int r = 3; r <= 13; ++r) {
        EXPECT_EQ(padded(numbered(r - 2)), item_text(w, r)) << "row " << r;
        EXPECT_EQ(179, ch(w.cell(kLeft + 4, kTop + r)));
    }
    EXPECT_EQ(30, ch(w.cell(kLeft + 2, kTop + 3)));
    EXPECT_EQ(31, ch(w.cell(kLeft + 2, kTop + 10)));
    for (int col = kLeft; col <= kRight; ++col)
        EXPECT_EQ(top.cell(col, kTop + 2), w.cell(col, kTop + 2)) << "separator stays";
    // Bar off, blanks, the new line (2 + 10), both marks, bar on.
    EXPECT_EQ(78u + 2 + 12 + 2 + 78, cells_between(22, 23));
    expect_restored("after RET");
}

// A list cut for room says so in the bottom frame edge, under the
// descriptions, and covers no printer row; a whole list shows the plain edge.
TEST_F(ChooserTest, CutListIsMarkedInTheBottomEdge) {
    struct Case {
        int shown;
        uint16_t total;
        std::string edge;  // window columns 4 to 44 of the bottom row
    } cases[] = {
        {14, 14, "\xC1" + std::string(39, '\xC4') + "\xBD"},
        {14, 19, "\xC1\xC4 14 of 19 printers shown " + std::string(13, '\xC4') + "\xBD"},
        {3, 100, "\xC1\xC4 3 of 100 printers shown " + std::string(13, '\xC4') + "\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        set_numbered(c.shown);
        printer_list_total = c.total;
        fill_screen();
        waits.clear();
        EXPECT_EQ(CHOOSER_ESC, run({"esc"}));
        ASSERT_EQ(1u, waits.size());
        EXPECT_EQ(c.edge, text_at(waits[0], kBottom, kLeft + 4, kRight + 1));
        for (int r = 3; r < 3 + std::min(c.shown, 11); ++r) EXPECT_EQ(padded(numbered(r - 3)), item_text(waits[0], r));
        expect_restored("cut list");
    }
    printer_list_total = 0;
}

// The top edge tells where the captured port prints now, from the shell's
// record in its longer form: the port of byte 21, the printer and the
// server of the capture's connection; a name too long is cut at the edge.
TEST_F(ChooserTest, TheTopEdgeTellsWhereTheCapturedPortPrints) {
    struct Case {
        const char* name;
        bool capture;
        uint8_t local;
        std::string server;
        std::string edge;  // window columns 1 to 43 of the top row
    } cases[] = {
        {"not captured", false, 0, "FS2", "\xC4 LPT1: local printer " + std::string(21, '\xC4')},
        {"captured", true, 0, "FS2", "\xC4 LPT1: printer 4 on FS2 " + std::string(18, '\xC4')},
        {"LPT2 captured", true, 1, "ACCT", "\xC4 LPT2: printer 4 on ACCT " + std::string(17, '\xC4')},
        {"a long name cut", true, 0, std::string(47, 'N'), "\xC4 LPT1: printer 4 on " + std::string(22, 'N')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_items({"Laser"});
        pc.shell().set_servers({"FS1", c.server});
        pc.shell().default_connection = 2;
        pc.shell().capture_on = false;
        pc.shell().flags[3] = 4;
        pc.shell().flags[21] = c.local;
        if (c.capture) start_lpt_capture();
        fill_screen();
        waits.clear();
        EXPECT_EQ(CHOOSER_ESC, run({"esc"}));
        ASSERT_EQ(1u, waits.size());
        EXPECT_EQ(c.edge, text_at(waits[0], kTop, kLeft + 1, kRight));
        expect_restored(c.name);
    }
}

TEST_F(ChooserTest, LongDescriptionsAreCutAndMarked) {
    const std::string s35(35, 'a');
    const std::string s36 = std::string(35, 'b') + "B";
    const std::string s38 = std::string(37, 'c') + "C";
    const std::string s39 = std::string(37, 'd') + "DE";
    const std::string s47 = std::string(37, 'e') + "EFGHIJKLMN";
    // Tabs go to the window's stops of 4, counted from its first interior
    // column: the description starts at the fifth, so a tab after its first
    // character is 2 wide. (A description never starts with one: the reader
    // skips the blanks and tabs before it.)
    const std::string tab_short = "x\ty\tz";
    const std::string tab_long = "Room\t" + std::string(32, 'f');
    set_items({s35, s36, s38, s39, s47, tab_short, tab_long});
    fill_screen();
    EXPECT_EQ(CHOOSER_ESC, run({"esc"}));
    ASSERT_EQ(1u, waits.size());
    const Wait& w = waits[0];
    struct Case {
        int row;
        std::string shown;  // window columns 6 to 44
    } cases[] = {
        {3, s35 + "   \xBA"},
        {4, s36 + " \x10\xBA"},
        {5, std::string(37, 'c') + "\x10\xBA"},
        {6, std::string(37, 'd') + "\x10\xBA"},
        {7, std::string(37, 'e') + "\x10\xBA"},
        {8, "x  y   z" + std::string(30, ' ') + "\xBA"},
        {9, "Room   " + std::string(30, 'f') + "\x10\xBA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, text_at(w, kTop + c.row, kLeft + 6, kRight + 1)) << "row " << c.row;
        // The row text the module gives others is what it draws.
        char row[DESCRIPTION_SHOWN + 1];
        chooser_row_text(printer_text(printer_entry(static_cast<uint16_t>(c.row - 3))), row);
        EXPECT_EQ(text_at(w, kTop + c.row, kLeft + 6, kLeft + 6 + static_cast<int>(std::strlen(row))), row)
            << "row " << c.row;
        EXPECT_EQ(c.row == 3 ? kBar : kText, attr(w.cell(kLeft + 43, kTop + c.row))) << "row " << c.row;
    }
    expect_restored("after ESC");
}

TEST_F(ChooserTest, RetReturnsTheItemUnderTheBar) {
    set_numbered(20);
    fill_screen();
    std::vector<std::string> keys(14, "down");  // bar to row 13, then four scrolls
    keys.insert(keys.end(), 6, "up");          // back to row 7
    keys.push_back("enter");
    EXPECT_EQ(8, run(keys));
    const Wait& w = waits.back();
    EXPECT_EQ(7, bar_row(w));
    EXPECT_EQ(padded(numbered(4)), item_text(w, 3));
    EXPECT_EQ(padded(numbered(8)), item_text(w, 7));
    expect_restored("after RET");
}

TEST_F(ChooserTest, HelpKeyShowsTheChooserTopicAndTheBarStays) {
    write_file("PUBLIC/ORTOLANS.HLP",
               "<tabsize \r\nTab width.\r\n<getuser \r\nPick a printer\r\nand press RET.\r\n<end>\r\n");
    help_open("SYS:PUBLIC\\ORTOLANS.HLP");
    ASSERT_EQ(2u, help_topic_count);
    set_numbered(5);
    fill_screen();
    EXPECT_EQ(2, run({"down", "f1", "f1", "down", "enter"}));
    ASSERT_EQ(5u, waits.size());
    ASSERT_LT(help_selected, help_topic_count);
    EXPECT_EQ("getuser ", std::string(help_topics[help_selected].key, 8));

    // The help window's corner at column 50, row 10, over the chooser.
    const Wait& help = waits[2];
    EXPECT_EQ(0xDA, ch(help.cell(50, 10)));
    EXPECT_EQ("Pick a printer", text_at(help, 11, 51, 65));
    EXPECT_EQ("and press RET.", text_at(help, 12, 51, 65));

    // Closed again: the chooser waits with the screen as before F1.
    EXPECT_EQ("", screen_diff(waits[3].cells, waits[1].cells));
    EXPECT_EQ(4, bar_row(waits[3]));
    EXPECT_EQ(0, waits[3].cursor_col);
    EXPECT_EQ(26, waits[3].cursor_row);
    EXPECT_EQ(5, bar_row(waits[4]));
    expect_restored("after RET");
}

TEST_F(ChooserTest, OtherKeysChangeNothing) {
    set_numbered(14);
    fill_screen();
    std::vector<std::string> inert = {"a", "q", "\"Z\"", "0", "7", "tab", "bs", "left", "right", "space"};
    std::vector<std::string> keys = {"down", "down"};
    keys.insert(keys.end(), inert.begin(), inert.end());
    keys.push_back("enter");
    EXPECT_EQ(2, run(keys));
    ASSERT_EQ(keys.size(), waits.size());
    for (size_t i = 0; i < inert.size(); ++i) {
        SCOPED_TRACE(inert[i]);
        EXPECT_EQ("", screen_diff(waits[i + 3].cells, waits[2].cells));
        EXPECT_EQ(5, bar_row(waits[i + 3]));
    }
    expect_restored("after RET");
}

// PgUp and PgDn move the bar a page (the list with it, where it has a page
// to go), Home and End to the first and the last printer. After each key:
// the first printer shown and the bar's window row.
TEST_F(ChooserTest, PageKeysHomeAndEndMoveTheBarAndScrollTheList) {
    struct Step {
        const char* key;
        int first;
        int bar;
    };
    struct Case {
        int count;
        std::vector<Step> steps;
        int chosen;
    };
    const Case cases[] = {
        {30,
         {{"down", 0, 4},
          {"pgdn", 11, 4},   // a page on, the bar on its row
          {"pgdn", 19, 7},   // the last page: the list stops, the bar goes on a page
          {"pgdn", 19, 13},  // to the last printer
          {"pgup", 8, 13},
          {"pgup", 0, 10},   // the first page: the list stops, the bar goes on a page
          {"pgup", 0, 3},
          {"end", 19, 13},
          {"home", 0, 3},
          {"end", 19, 13},
          {"up", 19, 12}},
         28},
        {14, {{"end", 3, 13}, {"pgup", 0, 5}, {"pgdn", 3, 13}, {"home", 0, 3}, {"pgdn", 3, 11}}, 11},
        {5, {{"pgdn", 0, 7}, {"pgup", 0, 3}, {"end", 0, 7}, {"home", 0, 3}}, 0},
        {0, {{"pgdn", 0, 3}, {"end", 0, 3}, {"pgup", 0, 3}, {"home", 0, 3}}, CHOOSER_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        set_numbered(c.count);
        fill_screen();
        waits.clear();
        std::vector<std::string> keys;
        for (const Step& step : c.steps) keys.push_back(step.key);
        keys.push_back("enter");
        EXPECT_EQ(c.chosen, run(keys));
        ASSERT_EQ(keys.size(), waits.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Wait& w = waits[i + 1];
            SCOPED_TRACE(std::to_string(i) + " " + step.key);
            EXPECT_EQ(step.bar, bar_row(w));
            for (int r = 3; r <= 13; ++r) {
                int k = step.first + r - 3;
                EXPECT_EQ(padded(k < c.count ? numbered(k) : ""), item_text(w, r)) << "row " << r;
                EXPECT_EQ(179, ch(w.cell(kLeft + 4, kTop + r))) << "row " << r;
            }
            EXPECT_EQ(step.first > 0 ? 30 : ' ', ch(w.cell(kLeft + 2, kTop + 3))) << "up mark";
            EXPECT_EQ(step.first + 11 < c.count ? 31 : ' ', ch(w.cell(kLeft + 2, kTop + 10))) << "down mark";
        }
        expect_restored("after RET");
    }
}

// The rows that stay are scrolled by the BIOS, only those that come in
// are drawn: a move by three lines costs three lines, one by a page or
// more the eleven rows.
TEST_F(ChooserTest, PageMovesDrawOnlyTheLinesThatComeIn) {
    set_numbered(30);
    fill_screen();
    // A line: the column line, a blank and "Printer nn".
    constexpr uint64_t kLine = 12;
    // The bar off and on, the two mark blanks.
    constexpr uint64_t kFixed = 78 + 2 + 78;
    EXPECT_EQ(0, run({"pgdn", "end", "home", "enter"}));
    ASSERT_EQ(4u, waits.size());
    EXPECT_EQ(kFixed + 11 * kLine + 2, cells_between(0, 1));  // both marks
    EXPECT_EQ(kFixed + 8 * kLine + 1, cells_between(1, 2));   // 11 to 19: the up mark
    EXPECT_EQ(kFixed + 11 * kLine + 1, cells_between(2, 3));  // the down mark
}

TEST_F(ChooserTest, EmptyListShowsTheBarAndRetNamesNoItem) {
    fill_screen();
    EXPECT_EQ(CHOOSER_NONE, run({"down", "up", "enter"}));
    ASSERT_EQ(3u, waits.size());
    for (const Wait& w : waits) {
        EXPECT_EQ(3, bar_row(w));
        for (int r = 3; r <= 13; ++r) EXPECT_EQ(padded(""), item_text(w, r));
        EXPECT_EQ(' ', ch(w.cell(kLeft + 2, kTop + 10)));
    }
    expect_restored("after RET");

    waits.clear();
    EXPECT_EQ(CHOOSER_F3, run({"f3"}));
    expect_restored("after F3");
}

TEST_F(ChooserTest, NoMemoryForTheWindowEndsAtOnceWithoutDrawing) {
    // 1: the window record (window_new prints its message); 2: the save buffer.
    for (uint16_t nth : {1, 2}) {
        SCOPED_TRACE(nth);
        set_numbered(3);
        fill_screen();
        waits.clear();
        heap_fail_nth(nth);
        EXPECT_EQ(CHOOSER_NO_ROOM, run({}));
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(nullptr, newest_window);
        int col, row;
        pc.cursor(&col, &row);
        EXPECT_EQ(7, col);
        EXPECT_EQ(3, row);
        for (int c = 0; c < 80; ++c) EXPECT_EQ(before[24 * 80 + c], pc.cell(c, 24)) << "row 24, column " << c;
        if (nth == 2) {
            EXPECT_EQ("", screen_diff(pc.screen_cells(), before));
        }
    }
}

TEST_F(ChooserTest, MonochromeScreenUsesItsSegmentAndColours) {
    pc.set_mode(7);
    set_numbered(12);
    fill_screen();
    EXPECT_EQ(1, run({"down", "enter"}));
    EXPECT_EQ(MONO_SEGMENT, video_segment);
    EXPECT_EQ(0u, pc.retrace_reads);
    ASSERT_EQ(2u, waits.size());
    const Wait& w = waits[1];
    EXPECT_EQ(0x0F, attr(w.cell(kLeft, kTop)));
    EXPECT_EQ(0x0F, attr(w.cell(kLeft + 4, kTop + 4)));
    EXPECT_EQ(0x70, attr(w.cell(kLeft + 5, kTop + 4)));
    EXPECT_EQ(0x0F, attr(w.cell(kLeft + 5, kTop + 3)));
    EXPECT_EQ(31, ch(w.cell(kLeft + 2, kTop + 10)));
    EXPECT_EQ(0x1E, attr(w.cell(0, 24)));
    expect_restored("after RET");
}

}  // namespace
