// Pop-ups on lists shaped like a real site's: dozens of printers on four
// servers, with the sample help file.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "netshell.h"
#include "popup_driver.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"

namespace {

using test::site_description;
using test::site_list;

std::string server_of(int i) { return test::site_servers()[i % 4]; }

class SiteTest : public test::SimTest {
protected:
    SiteTest() : driver(pc) {
        write_file("PUBLIC/ORTOLANS.HLP", test::sample_file("ORTOLANS.HLP"));
        pc.shell().set_servers({"FS1", "FS2", "ACCT", "ENG"});
        pc.shell().default_connection = 1;
        EXPECT_TRUE(driver.load());
        test::paint_pattern(pc, 7);
        driver.before_key = [this](size_t k) { screens.push_back(k < 200 ? test::dump_screen(pc) : ""); };
    }

    // One pop-up; the screen, cursor and heap must come back exactly.
    void popup(const std::vector<std::string>& keys) {
        screens.clear();
        test::popup_restoring(driver, pc, keys);
    }

    static bool shows(const std::string& screen, const std::string& text) {
        return screen.find(text) != std::string::npos;
    }
    // The chooser's bottom frame edge (screen row 19), columns 10 to 54.
    std::string bottom_edge() { return row_text(19, 10, 55); }

    test::PopupDriver driver;
    std::vector<std::string> screens;
};

TEST_F(SiteTest, FortyPrintersAreAllShownAndTheLastIsSpooledTo) {
    write_file("PUBLIC/PRINTERS.LST", site_list(40));
    std::vector<std::string> keys(39, "down");
    keys.insert(keys.end(), {"f1", "f1", "enter"});
    std::string edge;
    driver.before_key = [&](size_t k) {
        if (k == 0) edge = bottom_edge();
        if (k == 39 || k == 40) screens.push_back(test::dump_screen(pc));
    };
    popup(keys);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(shows(screens[0], site_description(39))) << screens[0];
    EXPECT_TRUE(shows(screens[1], "[Help] to return")) << "help over the scrolled list\n" << screens[1];
    EXPECT_EQ(edge.find("printers shown"), std::string::npos) << edge;
    EXPECT_TRUE(pc.shell().capture_on);
    EXPECT_EQ(pc.shell().capture_server, "ENG");
    EXPECT_EQ(pc.shell().capture_printer, 39);
    EXPECT_TRUE(pc.beeps.empty());
}

TEST_F(SiteTest, FortyPrintersLeaveRoomForTheDialogAndItsHelp) {
    write_file("PUBLIC/PRINTERS.LST", site_list(40));
    popup({"f3", "f1", "f1", "esc", "esc"});
    ASSERT_GE(screens.size(), 3u);
    EXPECT_TRUE(shows(screens[1], "Change Print Flags")) << screens[1];
    EXPECT_TRUE(shows(screens[2], "[Help] to return")) << "help on a field\n" << screens[2];
    EXPECT_TRUE(pc.beeps.empty());
}

// However long the list, the chooser comes up with help on it and the
// dialog behind F3; a list cut for room says so in the frame.
TEST_F(SiteTest, ListSizes) {
    for (int n : {12, 40, 60, 100, 130}) {
        SCOPED_TRACE(n);
        write_file("PUBLIC/PRINTERS.LST", site_list(n));
        std::string edge;
        driver.before_key = [&](size_t k) {
            if (k == 0) edge = bottom_edge();
            screens.push_back(test::dump_screen(pc));
        };
        pc.beeps.clear();
        popup({"f1", "f1", "f3", "f1", "f1", "esc", "esc"});
        ASSERT_GE(screens.size(), 5u);
        EXPECT_TRUE(shows(screens[0], site_description(0))) << screens[0];
        EXPECT_TRUE(shows(screens[1], "[Help] to return")) << "help on the list\n" << screens[1];
        EXPECT_TRUE(shows(screens[3], "Change Print Flags")) << screens[3];
        EXPECT_TRUE(shows(screens[4], "[Help] to return")) << "help on a field\n" << screens[4];
        EXPECT_TRUE(pc.beeps.empty());

        std::smatch mark;
        bool cut = std::regex_search(edge, mark, std::regex(" ([0-9]+) of ([0-9]+) printers shown "));
        if (n <= 40) {
            EXPECT_FALSE(cut) << edge;
        }
        if (!cut) continue;
        unsigned shown = static_cast<unsigned>(std::stoul(mark[1]));
        unsigned total = static_cast<unsigned>(std::stoul(mark[2]));
        EXPECT_EQ(total, static_cast<unsigned>(n));
        EXPECT_GE(shown, 40u);
        EXPECT_LT(shown, total);

        // The last printer shown is the last one the bar reaches, and RET
        // spools to it.
        std::vector<std::string> keys(shown + 3, "down");
        keys.push_back("enter");
        driver.before_key = nullptr;
        popup(keys);
        EXPECT_EQ(pc.shell().capture_server, server_of(static_cast<int>(shown) - 1));
        EXPECT_EQ(pc.shell().capture_printer, (shown - 1) & 0xFF);
    }
}

// Printers come first: a chooser topic larger than the sample's costs no
// printer, and F1 still shows it, in a smaller window when the whole one
// does not fit.
TEST_F(SiteTest, AChooserTopicLargerThanTheSampleCostsNoPrinters) {
    const std::string sample_help = test::sample_file("ORTOLANS.HLP");
    auto shown_of = [](const std::string& screen) {
        std::smatch m;
        return std::regex_search(screen, m, std::regex(R"( (\d+) of \d+ printers shown )")) ? std::stoi(m[1]) : -1;
    };
    write_file("PUBLIC/PRINTERS.LST", site_list(100));
    popup({"esc"});
    // Every record a list may hold is listed.
    const int sample_fit = shown_of(screens.at(0));
    ASSERT_EQ(sample_fit, -1) << screens[0];
    // Over the full list the sample's topic still shows whole: its widest
    // line and its last line, above the prompt.
    popup({"f1", "f1", "esc"});
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_TRUE(shows(screens[1], "F2       end capture: print on the ")) << screens[1];
    EXPECT_TRUE(shows(screens[1], "ESC      close the pop-up")) << screens[1];
    EXPECT_TRUE(shows(screens[1], " [Help] to return")) << screens[1];

    struct Case {
        int lines;
        int columns;
    } cases[] = {{22, 78}, {20, 60}, {10, 34}, {9, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.columns));
        std::string topic = "<getuser \r\n";
        for (int i = 0; i < c.lines; ++i) {
            std::string line = "help line " + std::to_string(10 + i) + " ";
            line += std::string(static_cast<size_t>(c.columns) - line.size(), 'h');
            topic += line + "\r\n";
        }
        const size_t end = sample_help.find("<formfeed");
        write_file("PUBLIC/ORTOLANS.HLP", topic + sample_help.substr(end));

        write_file("PUBLIC/PRINTERS.LST", test::sample_file("PRINTERS.LST"));
        popup({"f1", "f1", "esc"});
        ASSERT_EQ(screens.size(), 3u);
        EXPECT_EQ(shown_of(screens[0]), -1) << "all 12 are listed\n" << screens[0];
        EXPECT_TRUE(shows(screens[1], "help line 10 hh")) << screens[1];
        EXPECT_TRUE(shows(screens[1], " [Help] to return")) << screens[1];

        write_file("PUBLIC/PRINTERS.LST", site_list(100));
        popup({"f1", "f1", "esc"});
        ASSERT_EQ(screens.size(), 3u);
        EXPECT_EQ(shown_of(screens[0]), sample_fit) << screens[0];
        EXPECT_TRUE(shows(screens[1], "help line 10 hh")) << screens[1];
        EXPECT_TRUE(shows(screens[1], " [Help] to return")) << screens[1];
        EXPECT_TRUE(pc.beeps.empty());
    }
}

// In a heap of exactly what the pop-up keeps for the chooser over a full
// list and help on it, all 100 printers of 47-character descriptions are
// listed, help opens whole over them (its widest line, 34 characters, in
// a window 37 wide), and RET on the 100th spools to it.
TEST_F(SiteTest, AFullListOfLongDescriptionsWithHelpOverItInTheHeapKept) {
    std::string list;
    for (int i = 0; i < 100; ++i) {
        std::string d = site_description(i) + ", tray 2, A4 plain paper";
        list += server_of(i) + " " + d.substr(0, DESCRIPTION_MAX) + "\r\n" + std::to_string(i) + "\r\n";
    }
    write_file("PUBLIC/PRINTERS.LST", list);
    heap_reserve = popup_heap_reserve();
    std::vector<std::string> keys{"f1", "f1"};
    keys.insert(keys.end(), 99, "down");
    keys.push_back("enter");
    popup(keys);
    ASSERT_GE(screens.size(), 2u);
    EXPECT_FALSE(shows(screens[0], "printers shown")) << screens[0];
    EXPECT_TRUE(shows(screens[1], "F2       end capture: print on the ")) << screens[1];
    EXPECT_TRUE(shows(screens[1], " [Help] to return")) << screens[1];
    EXPECT_TRUE(pc.beeps.empty());
    EXPECT_EQ(pc.shell().capture_server, server_of(99));
    EXPECT_EQ(pc.shell().capture_printer, 99);
}

TEST_F(SiteTest, NoRoomForEvenAnEmptyChooserSoundsTheTone) {
    write_file("PUBLIC/PRINTERS.LST", site_list(40));
    // Room for help's buffer and the list's, and no more.
    heap_reserve = static_cast<uint16_t>(2 * heap_block_cost(STREAM_BUFFER_SIZE) + heap_block_cost(1));
    popup({});
    EXPECT_EQ(pc.beeps, std::vector<std::string>{"tone"});
    EXPECT_FALSE(pc.shell().capture_on);
}

// A printer the capture cannot reach (its server is not attached, or its
// number does not fit the capture's byte): the record is listed, the
// running capture stays, the error box says why until a key, and the
// pop-up ends.
TEST_F(SiteTest, APrinterTheCaptureCannotReachIsRefused) {
    struct Case {
        const char* record;
        const char* box;
    } cases[] = {
        {"FS9 Printer on a lost server\r\n5\r\n", "Not attached to file server FS9"},
        {"FS1 Printer numbered past a byte\r\n258\r\n", "Printers are numbered 0 to 255, not 258"},
        {"FS1 Printer numbered below zero\r\n-1\r\n", "Printers are numbered 0 to 255, not 65535"},
    };
    for (const Case& c : cases) {
        write_file("PUBLIC/PRINTERS.LST", site_list(3) + c.record);
        const std::string description = std::string(c.record).substr(4, std::string(c.record).find('\r') - 4);
        for (bool capturing : {false, true}) {
            SCOPED_TRACE(std::string(c.box) + (capturing ? ", capturing" : ""));
            pc.shell().capture_on = capturing;
            pc.shell().capture_server = capturing ? "FS2" : "";
            pc.shell().capture_printer = capturing ? 1 : 0;
            pc.shell().preferred_connection = 2;
            std::vector<uint8_t> flags(pc.shell().flags, pc.shell().flags + 25);
            pc.beeps.clear();
            popup({"down", "down", "down", "enter", "x"});
            ASSERT_EQ(screens.size(), 5u);
            EXPECT_TRUE(shows(screens[3], description)) << screens[3];
            EXPECT_TRUE(shows(screens[4], c.box)) << screens[4];
            EXPECT_FALSE(shows(screens[4], "Choose Printer to Spool To")) << screens[4];
            EXPECT_EQ(pc.beeps, std::vector<std::string>{"bel"});
            EXPECT_EQ(pc.shell().capture_on, capturing);
            EXPECT_EQ(pc.shell().capture_server, capturing ? "FS2" : "");
            EXPECT_EQ(pc.shell().capture_printer, capturing ? 1 : 0);
            EXPECT_EQ(pc.shell().preferred_connection, 2);
            EXPECT_EQ(std::vector<uint8_t>(pc.shell().flags, pc.shell().flags + 25), flags);
        }
    }
}

// The list file is read again on Enter: when the record under the bar is
// no longer the one the chooser read there, nothing changes and a box says
// so until a key; a change elsewhere in the file spools as before.
TEST_F(SiteTest, AListChangedWhileTheChooserIsOpen) {
    const std::string list = site_list(12);
    const std::string record3 = site_description(3);
    struct Case {
        const char* name;
        std::string changed;
        bool refused;
    } cases[] = {
        {"the chosen record edited", [&] {
             std::string l = list;
             l.replace(l.find(record3), record3.size(), "Printer 03, moved to the west wing");
             return l;
         }(), true},
        {"a record inserted before it", "FS1 A new printer\r\n7\r\n" + list, true},
        {"the file emptied", "", true},
        {"a later record edited", [&] {
             std::string l = list;
             const std::string d = site_description(10);
             l.replace(l.find(d), d.size(), "Printer 10, out of order");
             return l;
         }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("PUBLIC/PRINTERS.LST", list);
        pc.shell().capture_on = false;
        pc.shell().capture_server = "";
        pc.beeps.clear();
        driver.before_key = [&](size_t k) {
            if (k == 3) write_file("PUBLIC/PRINTERS.LST", c.changed);
            screens.push_back(test::dump_screen(pc));
        };
        popup(c.refused ? std::vector<std::string>{"down", "down", "down", "enter", "x"}
                        : std::vector<std::string>{"down", "down", "down", "enter"});
        if (c.refused) {
            ASSERT_EQ(screens.size(), 5u);
            EXPECT_TRUE(shows(screens[4], "The printer list has changed; pop up again")) << screens[4];
            EXPECT_EQ(pc.beeps, std::vector<std::string>{"bel"});
            EXPECT_FALSE(pc.shell().capture_on);
        } else {
            EXPECT_TRUE(pc.shell().capture_on);
            EXPECT_EQ(pc.shell().capture_server, server_of(3));
            EXPECT_EQ(pc.shell().capture_printer, 3);
        }
    }
}

TEST_F(SiteTest, ListSavedWithAByteOrderMarkSpoolsToItsFirstPrinter) {
    write_file("PUBLIC/PRINTERS.LST", "\xEF\xBB\xBF" + site_list(4));
    popup({"enter"});
    EXPECT_TRUE(pc.shell().capture_on);
    EXPECT_EQ(pc.shell().capture_server, "FS1");
    EXPECT_EQ(pc.shell().capture_printer, 0);
}

}  // namespace
