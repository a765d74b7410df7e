#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"
#include "netshell.h"
#include "popup_driver.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/text.h"
#include "sim_test.h"

namespace {

const char kPrinters[] =
    "FS1 Laser, first floor\r\n0\r\n"
    "FS2 Colour inkjet, second floor\r\n3\r\n"
    "ACCT Wide carriage dot matrix\r\n1\r\n";

const char kHelp[] =
    "<getuser \r\nChoose a printer.\r\n"
    "<formfeed\r\nY suppresses the form feed.\r\n"
    "<end>\r\n";

class PopupTest : public test::SimTest {
protected:
    PopupTest() : driver(pc) {
        write_file("PUBLIC/PRINTERS.LST", kPrinters);
        write_file("PUBLIC/ORTOLANS.HLP", kHelp);
        pc.shell().set_servers({"FS1", "FS2", "ACCT"});
        pc.shell().default_connection = 1;
        EXPECT_TRUE(driver.load());
        test::paint_pattern(pc, 1);
        set_cursor(17, 9, 0x0607);
        pc.shell().log.clear();
    }
    void set_cursor(int col, int row, uint16_t shape) {
        Regs r{};
        r.ax = 0x0200;
        r.dx = static_cast<uint16_t>((row << 8) | col);
        pc.interrupt(0x10, r);
        r = Regs{};
        r.ax = 0x0100;
        r.cx = shape;
        pc.interrupt(0x10, r);
    }
    // One pop-up; the screen, cursor and heap must come back exactly.
    void popup(const std::vector<std::string>& keys) { test::popup_restoring(driver, pc, keys); }
    std::vector<uint8_t> flags() { return std::vector<uint8_t>(pc.shell().flags, pc.shell().flags + 25); }

    test::PopupDriver driver;
};

TEST_F(PopupTest, EscLeavesCaptureAndFlagsAlone) {
    pc.shell().capture_on = true;
    pc.shell().capture_server = "FS1";
    std::vector<uint8_t> before = flags();
    popup({"esc"});
    EXPECT_TRUE(pc.shell().capture_on);
    EXPECT_EQ(flags(), before);
    // The chooser read the record's longer form to show the capture; it
    // wrote nothing.
    ASSERT_EQ(pc.shell().log.size(), 1u);
    EXPECT_EQ(pc.shell().log[0].regs.ax, 0xB800);
    EXPECT_EQ(pc.shell().log[0].regs.cx, 0x3F);
}

TEST_F(PopupTest, F2EndsCaptureAndCloses) {
    pc.shell().capture_on = true;
    popup({"f2"});
    EXPECT_FALSE(pc.shell().capture_on);
    ASSERT_EQ(pc.shell().log.size(), 2u);
    EXPECT_EQ(pc.shell().log[0].regs.ax, 0xB800);  // the chooser's capture line
    EXPECT_EQ(pc.shell().log[1].regs.ax >> 8, 0xDF);
    EXPECT_EQ(pc.shell().log[1].regs.dx & 0xFF, 0x01);
}

TEST_F(PopupTest, EnterEndsCaptureThenSpoolsOnTheChosenPrinter) {
    pc.shell().capture_on = true;
    popup({"down", "enter"});
    EXPECT_TRUE(pc.shell().capture_on);
    EXPECT_EQ(pc.shell().capture_server, "FS2");
    EXPECT_EQ(pc.shell().capture_printer, 3);
    EXPECT_EQ(pc.shell().preferred_connection, 0);  // none before: none after
    std::vector<std::string> calls;
    for (const sim::ShellCall& c : pc.shell().log) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X/%02X", c.regs.ax, c.regs.dx & 0xFF);
        calls.push_back(text);
    }
    // the chooser's capture line; table (is FS2 attached?); end capture;
    // read flags; table; default; preferred; prefer FS2; write flags;
    // start; the preferred as it was
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].substr(0, 4), "B800");
    calls.erase(calls.begin());
    EXPECT_EQ(calls[0].substr(0, 4), "EF04");
    EXPECT_EQ(calls[1].substr(0, 2), "DF");
    EXPECT_EQ(calls[1].substr(5), "01");
    EXPECT_EQ(calls[2].substr(0, 4), "B800");
    EXPECT_EQ(calls[3].substr(0, 4), "EF04");
    EXPECT_EQ(calls[4].substr(0, 4), "F002");
    EXPECT_EQ(calls[5].substr(0, 4), "F001");
    EXPECT_EQ(calls[6], "F000/02");
    EXPECT_EQ(calls[7].substr(0, 4), "B801");
    EXPECT_EQ(calls[8].substr(0, 2), "DF");
    EXPECT_EQ(calls[8].substr(5), "00");
    EXPECT_EQ(calls[9], "F000/00");
}

TEST_F(PopupTest, F3EditsFlagsAndTheChooserComesBackAtTheTopWithTheListReadAgain) {
    popup({"down", "down", "f3", "\"y\"", "esc", "enter"});
    // Y over the first field sets the no-form-feed bit; the list came back
    // with the bar on the first printer, so Enter chose FS1 printer 0.
    EXPECT_TRUE(pc.shell().flags[1] & 0x08);
    EXPECT_EQ(pc.shell().capture_server, "FS1");
    EXPECT_EQ(pc.shell().capture_printer, 0);
}

TEST_F(PopupTest, ListIsReadAgainAfterF3) {
    popup({"f3", "esc"});
    write_file("PUBLIC/PRINTERS.LST", "ACCT Only one now\r\n7\r\n");
    popup({"f3", "esc", "enter"});
    EXPECT_EQ(pc.shell().capture_server, "ACCT");
    EXPECT_EQ(pc.shell().capture_printer, 7);
}

TEST_F(PopupTest, SeveralF3RoundsChangeOnlyTheEditedFlags) {
    std::vector<uint8_t> before = flags();
    popup({"f3", "esc", "f3", "esc", "f3", "esc", "esc"});
    std::vector<uint8_t> after = flags();
    before[0] = 0;  // the dialog writes the status byte as 00h
    EXPECT_EQ(after, before);
}

TEST_F(PopupTest, CursorShapeComesBackAfterInsInTheDialog) {
    popup({"f3", "ins", "esc", "esc"});
    EXPECT_EQ(pc.cursor_shape(), 0x0607);
}

TEST_F(PopupTest, MonochromeUnderlineIsCorrected) {
    pc.set_mode(7);
    test::paint_pattern(pc, 2);
    set_cursor(3, 3, 0x0607);
    driver.popup({"esc"});
    EXPECT_EQ(pc.cursor_shape(), 0x0C0D);
    int col, row;
    pc.cursor(&col, &row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 3);
}

TEST_F(PopupTest, MissingFilesLeaveThePopupWorking) {
    std::remove((volume() + "/PUBLIC/PRINTERS.LST").c_str());
    std::remove((volume() + "/PUBLIC/ORTOLANS.HLP").c_str());
    popup({"x", "f1", "enter", "f3", "esc", "esc"});
    EXPECT_FALSE(pc.shell().capture_on);
}

// Inside the pop-up a file report shows in the error box with the bell
// and waits for a key, which only takes the box away; then the pop-up goes
// on. DOS's console under the windows gets nothing.
TEST_F(PopupTest, FileReportsShowInTheErrorBoxUntilTheNextKey) {
    const std::string first = "FS1 Laser, first floor\r\n0\r\n";
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::vector<std::string> keys;
        size_t box_key;  // the key typed while the box is up
        const char* report;
        const char* first_printer;  // the chooser's first row once the box is gone ("" for none)
    };
    bool seek_fault_at_first_key = false;
    const Case cases[] = {
        {"printer list missing", [&] { std::remove((volume() + "/PUBLIC/PRINTERS.LST").c_str()); },
         {"x", "esc"}, 0, "Error opening file: File not found", ""},
        {"printer list unreadable", [&] {
             std::remove((volume() + "/PUBLIC/ORTOLANS.HLP").c_str());
             pc.fail_read_at = static_cast<int64_t>(first.size() + 6);
         },
         {"esc", "esc"}, 0, "Error reading file: Read fault", "Laser, first floor"},
        {"help topic not found by the seek", [&] { seek_fault_at_first_key = true; },
         {"f1", "f1", "f1", "esc"}, 1, "cannot fseek: Seek error", "Laser, first floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("PUBLIC/PRINTERS.LST", kPrinters);
        write_file("PUBLIC/ORTOLANS.HLP", kHelp);
        pc.fail_read_at = -1;
        pc.fail_next_seek = 0;
        seek_fault_at_first_key = false;
        c.fault();
        pc.output.clear();
        pc.beeps.clear();
        // The box's rows (22 to 24) while it is up, and its message's
        // column and attribute; the chooser's first row once it is gone.
        std::vector<std::string> box;
        size_t at = std::string::npos;
        uint16_t attribute = 0;
        size_t bells_with_box = 0;
        std::string chooser_row;
        driver.before_key = [&](size_t k) {
            // Once the chooser has read its rows: the next seek is help's.
            if (k == 0 && seek_fault_at_first_key) pc.fail_next_seek = DOS_SEEK_ERROR;
            if (k == c.box_key) {
                for (int row = 22; row < 25; ++row) box.push_back(row_text(row));
                at = box[1].find(c.report);
                if (at != std::string::npos) attribute = static_cast<uint16_t>(pc.cell(static_cast<int>(at), 23) >> 8);
                bells_with_box = pc.beeps.size();
            }
            if (k == c.box_key + 1) chooser_row = row_text(8) + "|" + row_text(23);
        };
        popup(c.keys);
        driver.before_key = nullptr;

        ASSERT_EQ(box.size(), 3u);
        std::string report = c.report;
        ASSERT_NE(at, std::string::npos) << box[1];
        // The frame: corners one column outside the message, the title in
        // the top edge, the message in yellow on red.
        EXPECT_EQ(box[0][at - 1], '\xDA');
        EXPECT_EQ(box[2][at - 1], '\xC0');
        EXPECT_NE(box[0].find(" ERROR! ", at), std::string::npos) << box[0];
        EXPECT_EQ(attribute, 0x4E);
        EXPECT_EQ(bells_with_box, 1u);
        EXPECT_NE(chooser_row.find(c.first_printer), std::string::npos) << chooser_row;
        EXPECT_EQ(chooser_row.find(report), std::string::npos) << chooser_row;
        for (const sim::OutputChunk& chunk : pc.output) ADD_FAILURE() << "written to DOS: " << chunk.text;
    }
}

TEST_F(PopupTest, HelpOnTheChooserAndOnAField) {
    popup({"f1", "f1", "f3", "f1", "a", "f1", "esc", "esc"});
    EXPECT_FALSE(pc.beeps.empty());  // the 'a' inside help rang
}

}  // namespace
