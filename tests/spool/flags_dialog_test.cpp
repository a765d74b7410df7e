/*
 * Drives the capture flags dialog on a simulated PC and network shell, and checks both the screen
 * it draws and the 25 bytes it hands back. A test plants a record with give, and run queues key
 * names and plays them through edit_capture_flags; flags() then reads the result straight from the
 * shell. Between keys the idle hook calls at_wait, where a test can look at the screen. at_wait
 * must be set before run and stays set for later runs of the same test. Field numbers 0 to 11
 * index places and equal the tabs needed from the first field.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "help/help.h"
#include "netshell.h"
#include "platform/keyboard.h"
#include "platform/netshell.h"
#include "platform/screen.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "spool/flags_dialog.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

namespace {

// Screen cell of each field's first place: the window's interior starts
// at screen column 11, row 6.
struct Place {
    // Zero-based cells of the whole 80 by 25 screen, not offsets inside the window.
    int column;
    int row;
    int width;
};
// Kept in the order tab visits the fields. Entry 4, {26, 13, 2}, is Tab Size: row 13, columns 26
// and 27.
const Place places[12] = {
    {41, 9, 1},  {51, 10, 1}, {39, 11, 1}, {31, 12, 1}, {26, 13, 2},  {34, 14, 1},
    {24, 15, 3}, {27, 16, 3}, {31, 17, 12}, {34, 18, 1}, {40, 19, 5}, {40, 20, 1},
};

// Builds a record whose reserved and spare bytes hold marks, so that a dialog disturbing them
// fails the byte checks. The banner may have at most 13 characters, the size of its array.
CaptureFlags record(uint8_t print, uint8_t tab, uint8_t target, uint8_t copies, uint8_t form, const char* banner,
                    uint8_t local, uint16_t timeout, uint8_t device) {
    CaptureFlags r;
    std::memset(&r, 0, sizeof r);
    r.status = 0;
    r.print_flags = print;
    r.tab_size = tab;
    r.target_printer = target;
    r.copies = copies;
    r.form_type = form;
    r.reserved1 = 0xA5;
    // Q fills what the banner leaves free, so a write past the text's zero shows up.
    std::memset(r.banner, 'Q', sizeof r.banner);
    // The zero is copied only while there is room: 12 characters and their zero take all 13 bytes,
    // 13 characters go in without one.
    std::memcpy(r.banner, banner, std::strlen(banner) + (std::strlen(banner) < 13 ? 1 : 0));
    r.reserved2 = 0x5A;
    r.local_printer = local;
    r.timeout_hi = static_cast<uint8_t>(timeout >> 8);  // high byte first
    r.timeout_lo = static_cast<uint8_t>(timeout & 0xFF);
    r.device_close = device;
    return r;
}

// Turns a record into text, so that a failed comparison prints all 25 bytes readably.
std::string hex(const uint8_t* bytes) {
    std::string out;
    // Two digits, a blank and the closing zero.
    char piece[4];
    for (int i = 0; i < 25; ++i) {
        std::snprintf(piece, sizeof piece, "%02X ", bytes[i]);
        out += piece;
    }
    return out;
}

// Reaches field n before the other keys are played: tabs(10, ...) types in the timeout. Twelve
// tabs come round to the first field again. n must not be negative, as it becomes a size.
std::vector<std::string> tabs(int n, std::vector<std::string> then) {
    std::vector<std::string> keys(static_cast<size_t>(n), "tab");
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

class FlagsTest : public test::SimTest {
protected:
    void SetUp() override {
        // A letter pattern that shifts by 7 from row to row, so cells the dialog fails to restore,
        // or restores to the wrong place, differ from the copy taken in run.
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                pc.set_cell(col, row, make_cell(static_cast<uint8_t>('a' + (row * 7 + col) % 26), 0x07));
        give(record(PRINT_BANNER, 8, 1, 1, 0, "LPT1", 2, 16, 0));
        auto inner = pc.idle_hook;
        // The hook already in place is wrapped and runs second, so at_wait sees the screen as the
        // keys so far left it.
        pc.idle_hook = [this, inner] {
            if (pc.key_buffer_empty() && at_wait) at_wait();
            inner();
        };
    }

    void give(const CaptureFlags& r) { std::memcpy(pc.shell().flags, &r, 25); }
    uint8_t* flags() { return pc.shell().flags; }
    // The end column is not included, so the text has exactly the field's width, trailing blanks
    // too: a Tab Size of 8 reads "8 ".
    std::string shown(int field) {
        const Place& p = places[field];
        return row_text(p.row, p.column, p.column + p.width);
    }
    // Runs the dialog; the screen and the heap come back as they were.
    void run(const std::vector<std::string>& names) {
        std::vector<uint16_t> before = pc.screen_cells();
        press(names);
        edit_capture_flags();
        // Keys left over mean the dialog ended before the script did.
        EXPECT_TRUE(keys.empty()) << "keys left over";
        // Compared down to a bool so that a failure prints the screen dump and not 2000 cell
        // values.
        EXPECT_EQ(pc.screen_cells() == before, true) << test::dump_screen(pc);
        EXPECT_EQ(heap_used(), 0);
        EXPECT_EQ(newest_window, nullptr);
    }
    // Looks through the shell's call log for AX = B801h, the request that writes the flags. The
    // log has to be cleared first if earlier runs must not count.
    bool wrote_flags() {
        for (const sim::ShellCall& call : pc.shell().log)
            if (call.regs.ax == 0xB801) return true;
        return false;
    }

    // Called once before each scripted key: the first call sees the untouched dialog, and the call
    // after i keys sees their effect. What it captures by reference must outlive the run.
    std::function<void()> at_wait;
};

TEST_F(FlagsTest, WindowLabelsAndValues) {
    // 0Ch is 08h, the bit of the first field, plus 04h, so the first field shows Y and the next
    // three N.
    give(record(0x0C, 8, 3, 1, 12, "LPT1", 2, 256, 0xFF));
    std::vector<std::string> rows;
    std::vector<std::string> values;
    std::vector<uint8_t> attrs;
    at_wait = [&] {
        // Only the first wait is recorded, before ESC is played.
        if (!rows.empty()) return;
        for (int r = 5; r <= 24; ++r) rows.push_back(row_text(r, 10, 60));
        for (int k = 0; k < 12; ++k) values.push_back(shown(k));
        // The high byte of a cell is its attribute, the low byte its character.
        attrs = {static_cast<uint8_t>(pc.cell(16, 9) >> 8), static_cast<uint8_t>(pc.cell(41, 9) >> 8),
                 static_cast<uint8_t>(pc.cell(51, 10) >> 8), static_cast<uint8_t>(pc.cell(10, 5) >> 8),
                 static_cast<uint8_t>(pc.cell(30, 5) >> 8)};
    };
    run({"esc"});
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 Change Print Flags "
                       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    const char* labels[12] = {"Suppress EOJ Form Feed:", "Delete Spool File After Printing:", "Enable Tab Expansion:",
                              "Print Banner:",           "Tab Size",
                              "Target Printer #",        "Copies",
                              "Form Type",               "Banner Text",
                              "Local printer #",         "Printer Timeout Count",
                              "Device Close Endspool"};
    // rows[0] is screen row 5 and starts at column 10, so rows[4 + k] is row 9 + k and offset 6 is
    // column 16, where the labels begin.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(rows[4 + k].substr(6, std::strlen(labels[k])), labels[k]) << k;
    const std::vector<std::string> expected = {"Y", "N", "N", "N", "8 ", "3", "1  ", "12 ", "LPT1        ", "2", "256  ", "Y"};
    EXPECT_EQ(values, expected);
    // Labels 1Bh, the field being edited 70h, the others 1Bh, frame and title 1Bh.
    EXPECT_EQ(attrs, (std::vector<uint8_t>{0x1B, 0x70, 0x1B, 0x1B, 0x1B}));
    EXPECT_EQ(flags()[1], 0x0C);  // 04h has no field: it stays
    EXPECT_EQ(flags()[22], 0x01);
    EXPECT_EQ(flags()[23], 0x00);
}

// The status byte is the shell's: a program writing the record sets 00h.
TEST_F(FlagsTest, StatusGoesBackAsZero) {
    for (uint8_t given : {0x00, 0x01, 0x07, 0xFF}) {
        CaptureFlags r = record(0, 8, 1, 1, 0, "", 0, 0, 0);
        r.status = given;
        give(r);
        // ESC alone, with no field touched, still writes the record back, which is how 07h turns
        // into 0.
        run({"esc"});
        EXPECT_EQ(flags()[0], 0) << int(given);
    }
}

// The timeout is one word, high byte first: bytes 00 5Bh are 91 ticks, and
// 91 typed writes 00 5Bh.
TEST_F(FlagsTest, TimeoutIsHighByteFirst) {
    // shown is the field's text at the first wait; want_hi and want_lo are bytes 22 and 23 after
    // the keys. The 5B 00 case catches swapped bytes: 91 * 256 = 23296, where low byte first would
    // show 91.
    struct Case {
        uint8_t hi, lo;
        const char* shown;
        std::vector<std::string> keys;
        uint8_t want_hi, want_lo;
    } cases[] = {
        {0x00, 0x5B, "91   ", {"esc"}, 0x00, 0x5B},
        {0x01, 0x00, "256  ", {"esc"}, 0x01, 0x00},
        {0x5B, 0x00, "23296", {"esc"}, 0x5B, 0x00},
        {0x00, 0x00, "0    ", tabs(10, {"9", "1", "del", "esc"}), 0x00, 0x5B},
        {0x00, 0x24, "36   ", tabs(10, {"6", "5", "5", "3", "5", "esc"}), 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        CaptureFlags r = record(0, 8, 1, 1, 0, "", 0, 0, 0);
        r.timeout_hi = c.hi;
        r.timeout_lo = c.lo;
        give(r);
        std::string seen;
        at_wait = [&] {
            if (seen.empty()) seen = shown(10);
        };
        run(c.keys);
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(flags()[22], c.want_hi);
        EXPECT_EQ(flags()[23], c.want_lo);
    }
}

// Every print flag bit without a field (01h, 02h, 04h, 10h) goes back as
// the shell set it, whatever the four fields say.
TEST_F(FlagsTest, PrintFlagBitsWithoutAFieldStay) {
    for (uint8_t given : {0x04, 0x0C, 0x17, 0xFF}) {
        give(record(given, 8, 1, 1, 0, "", 0, 0, 0));
        run({"n", "n", "n", "n", "esc"});  // each field left as it fills
        // 17h is FFh without the four fields' bits 08h, 20h, 40h and 80h. So FFh comes back as 17h
        // and 0Ch as 04h.
        EXPECT_EQ(flags()[1], given & 0x17) << int(given);
    }
}

// A number goes back as typed when its byte (the timeout: its word) holds
// it. A larger one is refused when the field is left, with the error box,
// and the user stays in the field; ESC, which skips the check, leaves the
// shell's value.
TEST_F(FlagsTest, NumbersTheirBytesCannotHoldAreRefused) {
    // offset is the number's first byte in the record; fixed is what gets typed after the refusal.
    struct Case {
        int field;
        std::string typed;
        int offset;
        const char* box;  // null: taken
        std::string fixed;
    };
    const Case cases[] = {
        {6, "300", 4, "Numbers 0 to 255", "255"},
        {7, "999", 5, "Numbers 0 to 255", "231"},
        {10, "99999", 22, "Numbers 0 to 65535", "65535"},
        {6, "255", 4, nullptr, ""},
        {10, "65535", 22, nullptr, ""},
        {4, "42", 2, nullptr, ""},
        {5, "7", 3, nullptr, ""},
        {9, "0", 21, nullptr, ""},
    };
    auto keys_of = [](const std::string& digits) {
        std::vector<std::string> keys;
        for (char c : digits) keys.push_back(std::string(1, c));
        return keys;
    };
    // Offset 22 is the two-byte timeout, put together high byte first; the other offsets are
    // single bytes.
    auto value_at = [&](int offset) { return offset == 22 ? flags()[22] << 8 | flags()[23] : flags()[offset]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " in field " + std::to_string(c.field));
        test::reset_program_state();
        // Cleared so that the beep count below belongs to this case alone.
        pc.beeps.clear();
        give(record(PRINT_BANNER, 8, 1, 1, 0, "LPT1", 2, 16, 0));
        const int shell_value = value_at(c.offset);
        std::vector<std::string> boxes;
        at_wait = [&] { boxes.push_back(error_window != nullptr ? row_text(23, 51, 51 + std::strlen(c.box)) : ""); };
        // Each refused text fills its field, which leaves it by itself.
        std::vector<std::string> keys = keys_of(c.typed);
        if (c.box != nullptr) {
            // Still in the field: the digits typed now replace the refused ones.
            for (const std::string& k : keys_of(c.fixed)) keys.push_back(k);
        } else {
            // The accepted texts also fill their fields, so this tab already leaves the next
            // field.
            keys.push_back("tab");
        }
        keys.push_back("esc");
        run(tabs(c.field, keys));
        const std::string& written = c.box != nullptr ? c.fixed : c.typed;
        EXPECT_EQ(value_at(c.offset), std::stoi(written));
        if (c.box != nullptr) {
            // boxes[i] is the screen after i keys. For "300" in field 6, 6 tabs and 3 digits give
            // at = 9, the first wait with the box up; the next digit has closed it by boxes[10].
            const size_t at = static_cast<size_t>(c.field) + c.typed.size();
            ASSERT_GT(boxes.size(), at);
            EXPECT_EQ(boxes[at], c.box);
            EXPECT_EQ(boxes[at + 1], "");
            EXPECT_EQ(pc.beeps.size(), 1u) << ::testing::PrintToString(boxes);
            EXPECT_EQ(boxes[at - 1], "");

            // ESC skips the check: the shell's value stays.
            test::reset_program_state();
            give(record(PRINT_BANNER, 8, 1, 1, 0, "LPT1", 2, 16, 0));
            at_wait = nullptr;
            std::vector<std::string> esc = keys_of(c.typed);
            esc.push_back("esc");
            run(tabs(c.field, esc));
            // With "300" refused in Copies, ESC leaves the 1 given above.
            EXPECT_EQ(value_at(c.offset), shell_value);
        }
    }
}

TEST_F(FlagsTest, TwelveCharacterBannerGoesBackWhole) {
    give(record(0, 8, 1, 1, 0, "ABCDEFGHIJKL", 0, 0, 0));
    flags()[19] = 0;
    std::string seen;
    at_wait = [&] { seen = shown(8); };
    run({"esc"});
    EXPECT_EQ(seen, "ABCDEFGHIJKL");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flags() + 7), 12), "ABCDEFGHIJKL");
    EXPECT_EQ(flags()[19], 0);
    // Starts from the record the first run wrote. The z replaces just the first letter, unlike a
    // digit in a number field, and is stored as a capital.
    run(tabs(8, {"z", "esc"}));
    // The explicit length 13 takes the closing zero into the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flags() + 7), 13), std::string("ZBCDEFGHIJKL\0", 13));
}

TEST_F(FlagsTest, EditedBannerLosesItsPaddingAndKeepsTheBytesAfterItsZero) {
    // "LPT1", its zero in byte 11, then Q in bytes 12 to 19.
    run(tabs(8, {"del", "del", "esc"}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flags() + 7), 3), std::string("T1\0", 3));
    // Only the text and its zero are written, to bytes 7 to 9, so byte 10 still holds the 1 of
    // "LPT1".
    EXPECT_EQ(flags()[10], '1');
    EXPECT_EQ(flags()[11], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flags() + 12), 8), "QQQQQQQQ");
    EXPECT_EQ(flags()[6], 0xA5);
    EXPECT_EQ(flags()[20], 0x5A);
    // Starts from "T1", so two deletions empty the banner and its zero lands in the first byte.
    run(tabs(8, {"del", "del", "esc"}));
    EXPECT_EQ(flags()[7], 0);
}

TEST_F(FlagsTest, YesTypedInTheFirstFieldThenEscSetsTheBit) {
    give(record(0, 8, 1, 1, 0, "", 0, 0, 0));
    // The y fills the one-place field and moves on, so ESC is pressed in the second field and must
    // not undo the first.
    run({"y", "esc"});
    EXPECT_EQ(flags()[1], PRINT_NO_FORM_FEED);
}

TEST_F(FlagsTest, PrintFlagFieldsMapToTheirBits) {
    const uint8_t bits[4] = {0x08, 0x20, 0x40, 0x80};
    for (int k = 0; k < 4; ++k) {
        // A fresh record each round, so that bits set earlier do not add up.
        give(record(0, 8, 1, 1, 0, "", 0, 0, 0));
        run(tabs(k, {"y", "esc"}));
        EXPECT_EQ(flags()[1], bits[k]) << k;
    }
}

TEST_F(FlagsTest, DeviceClose) {
    struct Case {
        uint8_t given;
        std::vector<std::string> keys;
        const char* shown;
        uint8_t written;
    };
    // From the first field, up wraps to the last. A nonzero byte shows as Y and is kept if left
    // alone, so 05h stays 05h; Y typed over N writes FFh, and N writes 0.
    const Case cases[] = {
        {0x00, {"esc"}, "N", 0x00},
        {0x05, {"esc"}, "Y", 0x05},
        {0xFF, {"up", "y", "esc"}, "Y", 0xFF},
        {0x05, {"up", "n", "esc"}, "Y", 0x00},
        {0x00, {"up", "y", "esc"}, "N", 0xFF},
        {0x00, {"up", "n", "esc"}, "N", 0x00},
    };
    for (const Case& c : cases) {
        give(record(0, 8, 1, 1, 0, "", 0, 0, c.given));
        std::string seen;
        at_wait = [&] {
            if (seen.empty()) seen = shown(11);
        };
        run(c.keys);
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(flags()[24], c.written);
    }
}

TEST_F(FlagsTest, EscInAYesNoFieldSkipsItsCheck) {
    give(record(0, 8, 1, 1, 0, "", 0, 0, 0));
    run({"up", "del", "esc"});
    EXPECT_EQ(flags()[24], 0);  // neither Y nor N: the byte as it came
    give(record(0, 8, 1, 1, 0, "", 0, 0, 0x07));
    run({"up", "del", "esc"});
    EXPECT_EQ(flags()[24], 0x07);
}

TEST_F(FlagsTest, YesNoFieldRefusesOtherLetters) {
    give(record(0, 8, 1, 1, 0, "", 0, 0, 0));
    std::vector<std::string> boxes;
    at_wait = [&] { boxes.push_back(error_window != nullptr ? row_text(23, 51, 57) : ""); };
    // The x fills the field and is refused, right tries to leave and is refused again, hence two
    // beeps, and y replaces the x.
    run({"x", "right", "y", "esc"});
    EXPECT_EQ(boxes, (std::vector<std::string>{"", "Y or N", "Y or N", ""}));
    EXPECT_EQ(flags()[1], PRINT_NO_FORM_FEED);
    EXPECT_EQ(pc.beeps.size(), 2u);
}

TEST_F(FlagsTest, CheckYesNo) {
    char y[] = "Y", n[] = "N", x[] = "X", blank[] = " ", lower[] = "y";
    EXPECT_EQ(check_yes_no(y), 0);
    EXPECT_EQ(check_yes_no(n), 0);
    EXPECT_EQ(error_window, nullptr);
    // The check itself knows capitals only; a y typed in the dialog passes because it has been
    // capitalised by then.
    for (char* text : {x, blank, lower}) {
        EXPECT_EQ(check_yes_no(text), -1) << text;
        ASSERT_NE(error_window, nullptr);
        EXPECT_EQ(row_text(23, 51, 57), "Y or N");
        // Closed each round, so that the next refusal has to open a box of its own.
        error_box_close();
    }
}

// Values left alone, whether the fields were passed through or not, come
// back as the shell gave them (status 0 apart).
TEST_F(FlagsTest, UnchangedValuesReadBackUnchanged) {
    // "lpt1" and "AB  " show that a banner nobody edits keeps its small letters and trailing
    // blanks. E8h sets the bits of all four print flag fields.
    const CaptureFlags records[] = {
        record(0x00, 0, 0, 0, 0, "", 0, 0, 0xF5),
        record(0xE8, 99, 9, 255, 255, "ABCDEFGHIJKL", 9, 65535, 0x00),
        record(0x80, 8, 1, 1, 0, "lpt1", 2, 256, 0x00),
        record(0x28, 10, 0, 100, 7, "AB  ", 5, 1, 0xF5),
        record(0x40, 1, 5, 9, 10, " X", 0, 10000, 0x00),
        // Numbers wider than their fields: shown as stars, kept as they were.
        record(0x08, 150, 12, 3, 3, "B", 200, 0, 0x00),
    };
    for (const CaptureFlags& r : records) {
        for (int visit : {0, 1}) {
            give(r);
            flags()[0] = 0;
            // Twelve tabs leave each field once, running its check, and end in the first field
            // again.
            run(visit ? tabs(12, {"esc"}) : std::vector<std::string>{"esc"});
            EXPECT_EQ(hex(flags()), hex(reinterpret_cast<const uint8_t*>(&r))) << (visit ? "visited" : "left");
        }
    }
}

// Tab Size 8, Copies 1, timeout 16: left once and visited again, each
// shows its number from the first place, and a digit typed there is the
// new number.
TEST_F(FlagsTest, NumbersStayLeftAlignedOnEveryVisit) {
    std::vector<std::string> second_visit;
    int waits = 0;
    at_wait = [&] {
        // The form's second round starts after 12 fields.
        if (++waits == 13) second_visit = {shown(4), shown(6), shown(7), shown(10)};
    };
    // 16 tabs are a full round of 12 plus 4, so the 4 goes into Tab Size; two more tabs reach
    // Copies for the 2.
    run(tabs(16, {"4", "tab", "tab", "2", "esc"}));
    EXPECT_EQ(second_visit, (std::vector<std::string>{"8 ", "1  ", "0  ", "16   "}));
    EXPECT_EQ(flags()[2], 4);
    EXPECT_EQ(flags()[4], 2);
    EXPECT_EQ(flags()[22], 0);  // the timeout, high byte first
    EXPECT_EQ(flags()[23], 16);
}

TEST_F(FlagsTest, NumbersTooWideShowAsStarsUntilRetyped) {
    give(record(0, 150, 12, 3, 3, "", 200, 0, 0));
    std::vector<std::string> seen;
    at_wait = [&] {
        if (seen.empty()) seen = {shown(4), shown(5), shown(9)};
    };
    // The 7 fills Target Printer and moves on to Copies; three tabs then reach the local printer
    // for the 3. Tab Size is passed with its stars untouched and keeps 150.
    run(tabs(5, {"7", "tab", "tab", "tab", "3", "esc"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"**", "*", "*"}));
    EXPECT_EQ(flags()[2], 150);
    EXPECT_EQ(flags()[3], 7);
    EXPECT_EQ(flags()[21], 3);
}

TEST_F(FlagsTest, NoMemoryLeavesTheShellsFlagsAndTheScreen) {
    const CaptureFlags given = record(0x0C, 8, 1, 300 % 256, 0, "LPT1", 2, 16, 0x05);
    // Each round makes a different allocation fail, from the first to the fourteenth, so the
    // dialog has to undo a different amount of finished work.
    for (uint16_t nth : {1, 2, 3, 4, 8, 14}) {
        heap_reset();
        give(given);
        // Without this, a write logged in an earlier round would count against this one.
        pc.shell().log.clear();
        std::vector<uint16_t> before = pc.screen_cells();
        heap_fail_nth(nth);
        // No keys are queued, so the dialog has to return without waiting for input. run is not
        // used because its screen check allows no message row.
        edit_capture_flags();
        EXPECT_EQ(hex(flags()), hex(reinterpret_cast<const uint8_t*>(&given))) << nth;
        EXPECT_FALSE(wrote_flags()) << nth;
        EXPECT_EQ(heap_used(), 0) << nth;
        EXPECT_EQ(newest_window, nullptr) << nth;
        std::vector<uint16_t> after = pc.screen_cells();
        for (int row = 0; row < 25; ++row) {
            if (nth == 1 && row == 21) continue;  // the window module's allocation message
            for (int col = 0; col < 80; ++col)
                EXPECT_EQ(after[row * 80 + col], before[row * 80 + col]) << nth << " at " << col << "," << row;
        }
    }
}

TEST_F(FlagsTest, EachFieldShowsItsHelpTopicAtFortyThree) {
    // Names are padded with blanks to eight characters, which makes "about " and the name 14 cells
    // long for each topic.
    const char* topics[12] = {"formfeed", "delspool", "tabexpan", "prtbannr", "tabsize ", "trgetptr",
                              "copies  ", "form    ", "banner  ", "localptr", "timeout ", "endspool"};
    std::string file;
    for (const char* t : topics) file += std::string("<") + t + "\r\nabout " + t + "\r\n";
    file += "<end>\r\n";
    write_file("PUBLIC/ORTOLANS.HLP", file);
    for (int k = 0; k < 12; ++k) {
        help_open("SYS:PUBLIC\\ORTOLANS.HLP");
        std::string text;
        at_wait = [&] {
            // Row 4 is read only while help is up, so the dialog's own waits do not overwrite the
            // text.
            if (help_busy) text = row_text(4, 41, 41 + 14);
        };
        press(tabs(k, {"f1", "f1", "esc"}));
        edit_capture_flags();
        // Closed before the heap check, which expects nothing of the help module to remain.
        help_close();
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(heap_used(), 0);
        EXPECT_EQ(text, std::string("about ") + topics[k]) << k;
    }
}

}  // namespace
