/*
 * Runs the form's field editor on a simulated PC and compares the key it returns, the caller's
 * buffer and the screen cells with what is expected. Most tests queue named keys through edit(),
 * which draws the field, calls field_edit and expects the queue to be used up; shown() then reads
 * the field back from the screen. The fixture's idle hook notes at waits for a key whether the
 * error box is up. insert_mode, error_window and month_lengths outlive a call, so what one call
 * leaves there is seen by the next. The helpers that justify, fill, check and draw are also tested
 * directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "forms/field.h"
#include "platform/keyboard.h"
#include "sim_test.h"
#include "twindow/msgbox.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

// A window at the top left; fields sit at interior column 2, row 1, which
// is screen column 3, row 2.
class FieldTest : public test::SimTest {
protected:
    void SetUp() override {
        w = window_new(0, 0, 6, 40);
        ASSERT_NE(w, nullptr);
        window_show(w);
        auto inner = pc.idle_hook;
        // Wraps the hook already installed, which must still run. The note is taken before inner()
        // and only while the key buffer is empty, so it shows the screen as it stood when the
        // editor began to wait for that key.
        pc.idle_hook = [this, inner] {
            if (pc.key_buffer_empty()) box_at_wait.push_back(error_window != nullptr);
            inner();
        };
    }
    void TearDown() override {
        // A test may end with the box still up, so it is closed here before the window goes.
        error_box_close();
        window_close(w);
    }

    FormField field(const char* tmpl, char* buffer, int16_t type) {
        // Value-initialised, so the members not set below are zero.
        FormField f{};
        f.template_text = tmpl;
        f.buffer = buffer;
        f.type = type;
        f.column = 2;
        f.row = 1;
        return f;
    }
    int16_t edit(const char* tmpl, char* buffer, int16_t type, const std::vector<std::string>& keys) {
        FormField f = field(tmpl, buffer, type);
        window_goto(w, f.column, f.row);  // drawn first, as the form editor does
        template_draw(w, 0, 0, buffer, tmpl);
        press(keys);
        int16_t key = field_edit(w, &f);
        // Keys left in the queue mean that the field ended earlier than the test intended, even if
        // the returned key happens to match.
        EXPECT_TRUE(this->keys.empty()) << "keys left over";
        return key;
    }
    // Screen row 2 from column 3 up to, not including, 3 + length. The length counts template
    // cells, literals included: 8 for "__/__/__" though its buffer holds 6 characters.
    std::string shown(int length) { return row_text(2, 3, 3 + length); }

    Window* w = nullptr;
    // One entry for each wait with an empty key buffer: two keys, with a refusal of the first,
    // give {false, true}.
    std::vector<bool> box_at_wait;  // error box up when each key was awaited
};

TEST_F(FieldTest, BackspaceAtFirstPositionEndsTheField) {
    char buf[] = "12/34";
    EXPECT_EQ(edit("__/__", buf, 'A', {"bs"}), KEY_BS);
    EXPECT_STREQ(buf, "12/34");
}

TEST_F(FieldTest, BackspaceElsewhereMovesBackOverLiteralsWithoutDeleting) {
    char buf[] = "1234";
    // Right twice lands past the '/'; BS goes back to the second position.
    EXPECT_EQ(edit("__/__", buf, 'A', {"right", "right", "bs", "9", "esc"}), KEY_ESC);
    EXPECT_STREQ(buf, "1934");
}

// KEY_RIGHT (205) as a result means that the cursor ran off the end, whether by moving or by
// typing. In the last case the 7 is stored over the c first, and then the field ends with
// KEY_RIGHT although no right key was pressed there.
TEST_F(FieldTest, RightOrTypingPastTheLastPositionEndsWith205) {
    struct Case {
        std::vector<std::string> keys;
        const char* after;
    };
    const Case cases[] = {
        {{"right", "right", "right"}, "abc"},
        {{"1", "2", "3"}, "123"},
        {{"right", "right", "7"}, "ab7"},
    };
    for (const Case& c : cases) {
        char buf[] = "abc";
        EXPECT_EQ(edit("_-__", buf, 'a', c.keys), KEY_RIGHT) << c.after;
        EXPECT_STREQ(buf, c.after);
    }
}

// Positions to the right of the cursor move left by one and a blank enters at the end, so the
// length stays the same. Third case: "123" with the cursor on the 2 becomes "13 ", then "1  ".
// Leaving with ESC keeps type 'Z' from zero-filling the result.
TEST_F(FieldTest, DeleteClosesTheGapAndBlanksTheEnd) {
    struct Case {
        std::vector<std::string> keys;
        const char* after;
    };
    const Case cases[] = {
        {{"right", "right", "del", "esc"}, "12 "},
        {{"del", "esc"}, "23 "},
        {{"right", "del", "del", "esc"}, "1  "},
    };
    for (const Case& c : cases) {
        char buf[] = "123";
        EXPECT_EQ(edit("___", buf, 'Z', c.keys), KEY_ESC);
        EXPECT_STREQ(buf, c.after);
        EXPECT_EQ(shown(3), c.after);
    }
}

// Inserting 9 turns "123" into "912", the 3 falling off the end. The second "ins" returns to
// overwriting, so 8 replaces the 1 and gives "982".
TEST_F(FieldTest, InsertModeShiftsRightAndDropsTheLastCharacter) {
    char buf[] = "123";
    // After 9 the cursor is on the second position: overwrite 8 lands there.
    EXPECT_EQ(edit("___", buf, 'Z', {"ins", "9", "ins", "8", "esc"}), KEY_ESC);
    EXPECT_STREQ(buf, "982");
    EXPECT_EQ(shown(3), "982");
}

TEST_F(FieldTest, InsertKeySetsTheCursorShape) {
    char buf[] = "1";
    press({"ins"});
    FormField f = field("_", buf, 'Z');
    press({"esc"});
    field_edit(w, &f);
    EXPECT_EQ(insert_mode, 1);
    EXPECT_EQ(pc.cursor_shape(), 0x0106);
    press({"ins", "esc"});
    field_edit(w, &f);
    EXPECT_EQ(insert_mode, 0);
    EXPECT_EQ(pc.cursor_shape(), 0x0607);
}

// insert_mode is not reset when a field ends. The second edit gets no "ins" of its own, yet its 9
// pushes "123" to "912" rather than overwriting to "923".
TEST_F(FieldTest, InsertModeCarriesToTheNextFieldAndTheNextCall) {
    char first[] = "ab";
    EXPECT_EQ(edit("__", first, 'A', {"ins", "esc"}), KEY_ESC);
    char second[] = "123";
    EXPECT_EQ(edit("___", second, 'Z', {"9", "esc"}), KEY_ESC);
    EXPECT_STREQ(second, "912");
    EXPECT_EQ(insert_mode, 1);
}

TEST_F(FieldTest, TextTypesTakeAnyKeyAndOnlyUpperCaseA) {
    struct Case {
        int16_t type;
        const char* key;
        char stored;
    };
    // Key names in inner quotes stand for the character itself. The text types store even the code
    // of a key such as left, since it does not move the cursor in them.
    const Case cases[] = {
        {'A', "x", 'X'},
        {'a', "x", 'x'},
        {'A', "left", static_cast<char>(KEY_LEFT)},
        {'a', "left", static_cast<char>(KEY_LEFT)},
        {'A', "space", ' '},
        {'a', "\"-\"", '-'},
    };
    for (const Case& c : cases) {
        char buf[] = "..";
        EXPECT_EQ(edit("__", buf, c.type, {c.key, "esc"}), KEY_ESC) << c.key;
        EXPECT_EQ(buf[0], c.stored) << c.key;
        // The casts keep the character byte of the cell and drop its attribute. Both sides are
        // made unsigned because codes above 127, such as that of KEY_LEFT, may be negative as a
        // char.
        EXPECT_EQ(static_cast<uint8_t>(pc.cell(3, 2)), static_cast<uint8_t>(c.stored)) << c.key;
    }
}

// A refused key changes neither buffer nor cursor and raises the error box, which stays until the
// next key is read. The point is not listed for 'C', where it is a valid key that jumps to the
// hundredths.
TEST_F(FieldTest, NumericTypesRefuseNonDigitsWithNumbersOnly) {
    struct Case {
        int16_t type;
        const char* key;
    };
    const Case cases[] = {
        {'Z', "space"}, {'Z', "\"-\""}, {'Z', "\".\""}, {'Z', "left"}, {'Z', "x"},
        {'D', "\".\""}, {'D', "space"}, {'N', "\".\""}, {'N', "\"-\""}, {'C', "space"},
        {'C', "\"-\""}, {'C', "left"},
    };
    for (const Case& c : cases) {
        char buf[] = "12";
        box_at_wait.clear();
        EXPECT_EQ(edit("__", buf, c.type, {c.key, "esc"}), KEY_ESC) << c.key;
        EXPECT_STREQ(buf, "12") << c.key;
        // Up while the next key was awaited, gone once it was read.
        EXPECT_EQ(box_at_wait, (std::vector<bool>{false, true})) << c.key;
        EXPECT_EQ(error_window, nullptr);
    }
}

TEST_F(FieldTest, NumbersOnlyBoxShowsItsMessage) {
    char buf[] = "1";
    std::string message;
    FormField f = field("_", buf, 'Z');
    press({"x"});
    auto inner = pc.idle_hook;
    // The message has to be read during the wait for "esc", because reading that key takes the box
    // down before field_edit returns.
    pc.idle_hook = [&, inner] {
        if (error_window != nullptr) message = row_text(23, 51, 63);
        inner();
    };
    press({"esc"});
    field_edit(w, &f);
    EXPECT_EQ(message, "Numbers only");
    EXPECT_FALSE(pc.beeps.empty());
}

// Leading zeros become blanks and trailing blanks move to the front, so the length is kept. A
// field of zeros ends up blank, and a blank between digits stays: "1 2 " gives " 1 2".
TEST_F(FieldTest, RightJustify) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"0012", "  12"}, {"12  ", "  12"}, {"0000", "    "}, {"1 2 ", " 1 2"},
        {"    ", "    "}, {"0 5 ", "   5"}, {"", ""},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::strcpy(buf, c.in);
        right_justify(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

// Trailing blanks are taken off the end and as many zeros put in front. A blank already in front
// is not filled: " 8 " has one trailing blank and becomes "0 8", while " 8" has none and stays. An
// all-blank buffer stays blank.
TEST_F(FieldTest, ZeroFill) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"8 ", "08"}, {"  ", "  "}, {" 8", " 8"}, {"0101  ", "000101"}, {" 8 ", "0 8"}, {"", ""},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::strcpy(buf, c.in);
        zero_fill(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

TEST_F(FieldTest, IsBlank) {
    EXPECT_EQ(is_blank(""), 1);
    EXPECT_EQ(is_blank("   "), 1);
    EXPECT_EQ(is_blank("  0"), 0);
}

// Tab and pgdn leave through the step that tidies the buffer by type: 'Z' zero-fills, 'N'
// right-justifies, the text types change nothing. ESC skips that step, so the typed "12 " remains.
TEST_F(FieldTest, LeavingNormalisesByTypeButEscKeepsWhatWasTyped) {
    struct Case {
        int16_t type;
        const char* leave;
        const char* after;
    };
    const Case cases[] = {
        {'Z', "tab", "012"},  {'Z', "esc", "12 "}, {'N', "tab", " 12"}, {'N', "esc", "12 "},
        {'C', "esc", "12 "},  {'A', "tab", "12 "}, {'a', "pgdn", "12 "},
    };
    for (const Case& c : cases) {
        char buf[] = "   ";
        int16_t expected = c.leave == std::string("tab") ? KEY_TAB : c.leave == std::string("esc") ? KEY_ESC : KEY_PGDN;
        EXPECT_EQ(edit("___", buf, c.type, {"1", "2", c.leave}), expected) << c.type << c.leave;
        EXPECT_STREQ(buf, c.after) << static_cast<char>(c.type) << ' ' << c.leave;
        EXPECT_EQ(shown(3), c.after) << static_cast<char>(c.type) << ' ' << c.leave;
    }
}

// Type 'L' differs from right_justify and zero_fill in what it does with nothing and with zero:
// those leave a blank buffer blank, and right_justify blanks "0000", while here both cases end as
// a single 0.
TEST_F(FieldTest, LeftAlignedNumberShowsTheValueItReadsAs) {
    struct Case {
        const char* before;
        std::vector<std::string> keys;
        const char* after;
    };
    const Case cases[] = {
        {"8  ", {"tab"}, "8  "},           // unchanged stays as shown
        {"08 ", {"tab"}, "8  "},           // no leading zeros
        {"  7", {"tab"}, "7  "},           // blanks before it go after it
        {"1 2", {"tab"}, "12 "},           // the digits close up
        {"000", {"tab"}, "0  "},           // zero is one 0
        {"   ", {"tab"}, "0  "},           // an emptied field holds 0
        {"8  ", {"4", "tab"}, "4  "},      // typed over the first place
        {"123", {"del", "tab"}, "23 "},
        {"***", {"tab"}, "***"},           // a mark for a value too wide stays
        {"***", {"4", "tab"}, "4  "},      // until a digit replaces it
        {"08 ", {"esc"}, "08 "},           // ESC keeps what was typed
    };
    for (const Case& c : cases) {
        char buf[4];
        std::strcpy(buf, c.before);
        std::vector<std::string> keys = c.keys;
        int16_t last = keys.back() == "esc" ? KEY_ESC : KEY_TAB;
        EXPECT_EQ(edit("___", buf, 'L', keys), last) << c.before;
        EXPECT_STREQ(buf, c.after) << c.before;
        EXPECT_EQ(shown(3), c.after) << c.before;
    }
}

TEST_F(FieldTest, InsertModeShowsItsCursorFromTheFirstKey) {
    // Starts from the overwrite shape, so the 0x0106 seen at the first wait can only have been set
    // by field_edit, before any key was read.
    pc.set_cursor_shape(0x0607);
    std::vector<uint16_t> shapes;
    auto inner = pc.idle_hook;
    pc.idle_hook = [this, inner, &shapes] {
        if (pc.key_buffer_empty()) shapes.push_back(pc.cursor_shape());
        inner();
    };
    char buf[] = "12";
    insert_mode = 1;
    EXPECT_EQ(edit("__", buf, 'Z', {"9", "esc"}), KEY_ESC);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.front(), 0x0106);
    EXPECT_STREQ(buf, "91");
    // Overwrite mode leaves the shape it finds.
    insert_mode = 0;
    // A shape that differs from both 0x0607 and 0x0106, so that setting either of them would be
    // noticed.
    pc.set_cursor_shape(0x0C0D);
    shapes.clear();
    EXPECT_EQ(edit("__", buf, 'Z', {"esc"}), KEY_ESC);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.front(), 0x0C0D);
}

// Dates are day, month, year, two digits each, and a blank may stand for a leading zero (" 1
// 188"). An empty date passes, and so does one with a blank year, but its day must still fit the
// month: "3104  " fails. 29 February passes for years 88, 00 and blank, and fails for 89. Day 00
// and months 00 and 13 fail.
TEST_F(FieldTest, CheckDate) {
    struct Case {
        const char* date;
        int16_t result;
    };
    const Case cases[] = {
        {"290288", 0}, {"290289", -1}, {"290200", 0},  {"280289", 0},  {"310488", -1},
        {"3104  ", -1}, {"300488", 0}, {"000188", -1}, {"010088", -1}, {"011388", -1},
        {"      ", 0},  {"0101  ", 0}, {"2902  ", 0},  {"311288", 0},  {" 1 188", 0},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::strcpy(buf, c.date);
        EXPECT_EQ(check_date(buf), c.result) << '"' << c.date << '"';
        EXPECT_STREQ(buf, c.date) << "the check works on a copy";
        EXPECT_EQ(error_window != nullptr, c.result != 0) << c.date;
        // The next case expects no box when its date is valid, so one left from this case must go.
        error_box_close();
    }
}

// check_date leaves February's length in the shared table, so the entry reflects the last date
// checked.
TEST_F(FieldTest, CheckDateSetsFebruaryForTheYear) {
    char leap[] = "010188";
    check_date(leap);
    EXPECT_EQ(month_lengths[1], 29);
    char plain[] = "010189";
    check_date(plain);
    EXPECT_EQ(month_lengths[1], 28);
}

// The check has to come before the zero-filling. "0101  " passes as 1 January with no year, but
// filling shifts it to "000101", whose day 00 would be refused.
TEST_F(FieldTest, DateWithBlankYearPassesAndIsZeroFilled) {
    char buf[] = "      ";
    EXPECT_EQ(edit("__/__/__", buf, 'D', {"0", "1", "0", "1", "tab"}), KEY_TAB);
    EXPECT_STREQ(buf, "000101");
    EXPECT_EQ(shown(8), "00/01/01");
}

TEST_F(FieldTest, InvalidDateReturnsMinusOneAndKeepsTheText) {
    char buf[] = "      ";
    box_at_wait.clear();
    // A failed check replaces the tab by -1 as the result and skips the zero-filling, so the
    // digits stay where they were typed for correction. The box is still up after the return.
    EXPECT_EQ(edit("__/__/__", buf, 'D', {"3", "1", "0", "4", "tab"}), -1);
    EXPECT_STREQ(buf, "3104  ");
    EXPECT_NE(error_window, nullptr);
    EXPECT_EQ(row_text(23, 51, 63), "Invalid date");
    // ESC leaves without the check; the box goes with that key.
    EXPECT_EQ(edit("__/__/__", buf, 'D', {"esc"}), KEY_ESC);
    EXPECT_EQ(error_window, nullptr);
    EXPECT_STREQ(buf, "3104  ");
}

TEST_F(FieldTest, CurrencyPointFillsHundredthsAndJumpsToThem) {
    char buf[] = "      ";
    // 1 2 . gives 12.00 with the cursor on the first hundredths digit.
    EXPECT_EQ(edit("____.__", buf, 'C', {"1", "2", "\".\"", "5", "esc"}), KEY_ESC);
    // The point right-justifies the 12 in the four unit places and puts 00 in the hundredths,
    // giving "  1200"; the 5 then overwrites the first of those zeros. The point itself is a
    // template literal and takes no place in the buffer.
    EXPECT_STREQ(buf, "  1250");
    EXPECT_EQ(shown(7), "  12.50");
}

// Leaving straight after the units does what the point would have done, and leaving after the
// point does not do it a second time.
TEST_F(FieldTest, CurrencyLeftAfterUnitsGetsTheSameHundredths) {
    char buf[] = "      ";
    EXPECT_EQ(edit("____.__", buf, 'C', {"1", "2", "tab"}), KEY_TAB);
    EXPECT_STREQ(buf, "  1200");
    EXPECT_EQ(shown(7), "  12.00");
    char point[] = "      ";
    EXPECT_EQ(edit("____.__", point, 'C', {"1", "2", "\".\"", "tab"}), KEY_TAB);
    EXPECT_STREQ(point, "  1200");
}

TEST_F(FieldTest, ExitKeys) {
    const int16_t exits[] = {9, 10, 13, 27, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 199, 200, 201, 207, 208, 209};
    int count = 0;
    for (int key = -1; key < 512; ++key) count += is_exit_key(static_cast<int16_t>(key));
    // The count over the whole range together with the 20 listed keys shows that no other code
    // from -1 to 511 is an exit key. KEY_RIGHT (205) and -1 are not, although field_edit can
    // return both.
    EXPECT_EQ(count, 20);
    for (int16_t key : exits) EXPECT_EQ(is_exit_key(key), 1) << key;
    for (int16_t key : {8, 205, 210, 211, 203, 186, 197, 198, 202, 206, -1}) EXPECT_EQ(is_exit_key(key), 0) << key;
}

TEST_F(FieldTest, ExitKeyEndsTheFieldWithThatKey) {
    for (const char* name : {"tab", "ctrl+enter", "enter", "f2", "f10", "home", "up", "pgup", "end", "down", "pgdn"}) {
        char buf[] = "ab";
        int16_t key = edit("__", buf, 'A', {"right", name});
        EXPECT_EQ(is_exit_key(key), 1) << name;
        EXPECT_STREQ(buf, "ab");
    }
}

// A buffer shorter than its template: the positions past its zero byte
// are not part of the field, and nothing past it is touched.
TEST_F(FieldTest, ShortBufferIsNeverWrittenPastItsEnd) {
    struct Case {
        std::vector<std::string> keys;
        int16_t result;
        const char* after;
    };
    const Case cases[] = {
        {{"right", "right"}, KEY_RIGHT, "12"},
        {{"x", "y"}, KEY_RIGHT, "XY"},
        {{"right", "del", "esc"}, KEY_ESC, "1 "},
        {{"ins", "9", "esc"}, KEY_ESC, "91"},
        {{"ins", "right", "9"}, KEY_RIGHT, "19"},
    };
    for (const Case& c : cases) {
        // "ins" toggles and its state carries over, so without this reset the "ins" of the last
        // case would switch insert mode off.
        insert_mode = 0;
        // Two characters and their zero byte, then guard characters. The template has five
        // positions, so an editor that went by the template alone would overwrite the guards.
        char buf[8] = {'1', '2', 0, '#', '#', '#', '#', 0};
        EXPECT_EQ(edit("_____", buf, 'A', c.keys), c.result);
        EXPECT_STREQ(buf, c.after);
        EXPECT_EQ(std::string(buf + 3, 4), "####");
    }
    char num[8] = {'7', ' ', 0, '#', '#', '#', '#', 0};
    EXPECT_EQ(edit("_____", num, 'Z', {"tab"}), KEY_TAB);
    EXPECT_STREQ(num, "07");
    // Zero-filling works within the two characters of the buffer; the three template positions
    // beyond it show as blanks.
    EXPECT_EQ(shown(5), "07   ");
    EXPECT_EQ(std::string(num + 3, 4), "####");
}

// The second argument is the index in the buffer and the third the index in the template, and the
// cursor must already be at the matching cell. From 2 and 5 drawing starts with the a, leaving the
// "(12) " drawn before.
TEST_F(FieldTest, TemplateDrawFromAPosition) {
    window_goto(w, 2, 1);
    template_draw(w, 0, 0, "123456", "(__) __-__");
    EXPECT_EQ(shown(10), "(12) 34-56");
    window_goto(w, 2 + 5, 1);
    template_draw(w, 2, 5, "12abcd", "(__) __-__");
    EXPECT_EQ(shown(10), "(12) ab-cd");
}

// Random key walks over random templates, full and short buffers and every
// type: the buffer keeps its length, nothing past its zero byte is written,
// the result is one the editor may give, and only the field's own cells
// (and the error box) change on the screen.
TEST_F(FieldTest, RandomEditingStaysInsideTheBufferAndTheField) {
    // A fixed seed repeats the same rounds on each run, so the round number in the trace is enough
    // to find a failing case again.
    std::mt19937 random(20261222u);
    const char* names[] = {"bs", "del", "right", "left", "ins", "tab", "enter", "esc", "up", "pgdn", "f2",
                           "\".\"", "\"-\"", "space", "0", "1", "9", "a", "z", "\"/\""};
    const int16_t types[] = {'A', 'a', 'C', 'D', 'Z', 'N'};
    for (int round = 0; round < 2000; ++round) {
        std::string tmpl;
        int inputs = 0;
        for (int i = 1 + static_cast<int>(random() % 10); i > 0; --i) {
            bool input = random() % 3 != 0;
            tmpl += input ? '_' : '.';
            inputs += input;
        }
        // A template of literals only would have no position to edit, so one is added.
        if (inputs == 0) tmpl += '_', inputs = 1;
        // About one round in four gets a buffer of random length from 0 to the number of input
        // positions; the others fill the template exactly. The length is at most 10, which leaves
        // at least 13 guard bytes in buf.
        int length = random() % 4 == 0 ? static_cast<int>(random() % static_cast<unsigned>(inputs + 1)) : inputs;
        char buf[24];
        std::memset(buf, '#', sizeof buf);
        for (int i = 0; i < length; ++i) buf[i] = "0 12a"[random() % 5];
        buf[length] = '\0';
        std::vector<std::string> walk;
        for (int i = 1 + static_cast<int>(random() % 12); i > 0; --i) walk.push_back(names[random() % (sizeof names / sizeof *names)]);
        // Ends the field if nothing earlier in the walk did.
        walk.push_back("esc");
        int16_t type = types[random() % 6];
        SCOPED_TRACE(testing::Message() << "template " << tmpl << " length " << length << " type "
                                        << static_cast<char>(type) << " round " << round);

        std::vector<uint16_t> before = pc.screen_cells();
        FormField f = field(tmpl.c_str(), buf, type);
        // Does not go through edit(), which would report the keys left over when a walk ends the
        // field early.
        press(walk);
        int16_t key = field_edit(w, &f);
        while (!keys.empty() || !pc.key_buffer_empty()) read_key();  // keys after the field ended
        // A refused date leaves the box up; it must be closed before the second snapshot, or its
        // cells would count as changes outside the field.
        error_box_close();

        EXPECT_EQ(static_cast<int>(std::strlen(buf)), length);
        for (size_t i = static_cast<size_t>(length) + 1; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << i;
        EXPECT_TRUE(key == KEY_BS || key == KEY_RIGHT || key == -1 || is_exit_key(key)) << key;
        std::vector<uint16_t> after = pc.screen_cells();
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                if (!(row == 2 && col >= 3 && col < 3 + static_cast<int>(tmpl.size()))) {
                    ASSERT_EQ(after[row * 80 + col], before[row * 80 + col]) << col << "," << row;
                }
        // A walk may leave insert mode on, and each round is to start overwriting.
        insert_mode = 0;
    }
}

}  // namespace
