#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "netshell.h"
#include "platform/netshell.h"
#include "popup_driver.h"
#include "resident/popup.h"
#include "sim_test.h"

namespace {

using test::site_list;

std::string sample(const std::string& name) { return test::sample_file(name); }

struct Report {
    int code;
    std::string text;
};

class CheckTest : public test::SimTest {
protected:
    void list(const std::string& content) { write_file("PUBLIC/PRINTERS.LST", content); }
    void help(const std::string& content) { write_file("PUBLIC/ORTOLANS.HLP", content); }

    // The checker on SYS:PUBLIC; with attach, the shell's table holds the
    // sample's servers and the records' servers are checked.
    Report check(bool attach = false) {
        volume();
        FarPtr table{};
        if (attach) {
            pc.shell().set_servers({"FS1", "FS2", "ACCT", "ENG"});
            table = get_server_name_table();
        }
        pc.output.clear();
        int code = check_folder("SYS:PUBLIC", attach ? &table : nullptr);
        std::string text;
        for (const sim::OutputChunk& chunk : pc.output)
            if (chunk.stream == sim::Output::Stdout) text += chunk.text;
        return {code, text};
    }
};

// The report's line of record n and the note lines under it.
std::string record_block(const std::string& report, int n) {
    std::istringstream in(report);
    std::string line;
    std::string block;
    bool inside = false;
    char start[16];
    std::snprintf(start, sizeof start, "  %5d  ", n);
    while (std::getline(in, line)) {
        if (inside) {
            if (line.rfind("    warning:", 0) != 0 && line.rfind("    note:", 0) != 0) break;
            block += line + "\n";
        } else if (line.rfind(start, 0) == 0) {
            inside = true;
            block = line + "\n";
        }
    }
    return block;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(CheckTest, TheSamplesNeedNothing) {
    list(sample("PRINTERS.LST"));
    help(sample("ORTOLANS.HLP"));
    Report r = check(true);
    EXPECT_EQ(r.code, CHECK_CLEAN) << r.text;
    EXPECT_EQ(r.text.find("warning"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("note:"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("12 records read"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("holds 12 of them: all are shown"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("13 topics"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("every topic the program asks for is there"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Nothing needs attention."), std::string::npos) << r.text;
    // One line a record, as the chooser shows it: the more mark (character
    // 16) over the 38th cell of a long description.
    EXPECT_EQ(record_block(r.text, 1), "      1  FS1           0    \"Laser printer, second floor\"\n");
    EXPECT_EQ(record_block(r.text, 9), "      9  ENG           1    \"Drawing office plotter, A0 roll (ask \x10\"\n");
}

struct ListCase {
    const char* name;
    std::string file;
    bool attach;
    int record;        // the record whose lines hold the note; 0: anywhere
    const char* note;  // null: no warning or note at all
    int code;
};

TEST_F(CheckTest, EachBrokenListGetsItsNote) {
    const std::string long_name(50, 'S');
    const std::string long_text = "Laser printer with a description far too long to keep";
    const ListCase cases[] = {
        {"number on the description's line", "FS1 Laser printer 0\r\nFS2 Colour\r\n3\r\n", false, 1,
         "warning: no printer number: the description ends in digits and the next line starts with letters", 1},
        {"digits at the end, number below", "FS1 Room 101\r\n3\r\nFS2 Colour\r\n4\r\n", false, 0, nullptr, 0},
        {"no number at the end", "FS1 Laser\r\n0\r\nFS2 Colour\r\n", false, 2,
         "warning: no printer number on the next line: the pop-up uses printer 0", 1},
        {"a server name alone at the end", "FS1 Laser\r\n0\r\nFS2\r\n", false, 2,
         "warning: no description and no printer number", 1},
        {"server name cut", long_name + " Laser\r\n1\r\n", false, 1, "warning: server name longer than 47", 1},
        {"description cut", "FS1 " + long_text + "\r\n1\r\n", false, 1, "warning: description longer than 47", 1},
        {"byte-order mark", "\xEF\xBB\xBF" "FS1 Laser\r\n0\r\n", false, 0, "warning: the file starts with a byte-order mark",
         1},
        {"text after the Ctrl+Z", "FS1 Laser\r\n0\r\n\x1A" "FS2 x\r\n", false, 0,
         "warning: text after the Ctrl+Z at byte 14 (7 bytes)", 1},
        {"only line ends after the Ctrl+Z", "FS1 Laser\r\n0\r\n\x1A\r\n\r\n", false, 0, nullptr, 0},
        {"server not attached", "FS1 Laser\r\n0\r\nFS9 Plotter\r\n1\r\n", true, 2,
         "warning: server FS9 is not in the shell's server table", 1},
        {"server in another letter case", "fs2 Laser\r\n0\r\n", true, 1,
         "note: the shell names the server FS2: letters are compared without case, fine", 0},
        {"unattached server, no shell given", "FS9 Plotter\r\n1\r\n", false, 0, nullptr, 0},
        {"empty list", "\r\n\r\n", false, 0, "warning: no printers", 1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::reset_program_state();
        help(sample("ORTOLANS.HLP"));
        list(c.file);
        Report r = check(c.attach);
        EXPECT_EQ(r.code, c.code) << r.text;
        if (c.note == nullptr) {
            EXPECT_EQ(r.text.find("warning"), std::string::npos) << r.text;
            EXPECT_EQ(r.text.find("note:"), std::string::npos) << r.text;
        } else {
            const std::string where = c.record != 0 ? record_block(r.text, c.record) : r.text;
            EXPECT_NE(where.find(c.note), std::string::npos) << r.text;
        }
    }
}

TEST_F(CheckTest, TheChooserRowAndItsMoreMark) {
    const std::string d35(35, 'a');
    const std::string d36(36, 'b');
    const std::string d38(38, 'c');
    help(sample("ORTOLANS.HLP"));
    list("FS1 " + d35 + "\r\n0\r\nFS1 " + d36 + "\r\n1\r\nFS1 " + d38 + "xyz\r\n2\r\n");
    Report r = check();
    EXPECT_NE(record_block(r.text, 1).find("\"" + d35 + "\""), std::string::npos) << r.text;
    EXPECT_NE(record_block(r.text, 2).find("\"" + d36 + " \x10\""), std::string::npos) << r.text;
    EXPECT_NE(record_block(r.text, 3).find("\"" + d38.substr(0, 37) + "\x10\""), std::string::npos) << r.text;
}

TEST_F(CheckTest, RecordsPastTheHundredthAreNamed) {
    std::string file;
    for (int i = 0; i < 101; ++i) file += "A " + std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n";
    help(sample("ORTOLANS.HLP"));
    list(file);
    Report r = check();
    EXPECT_EQ(r.code, CHECK_WARNINGS);
    EXPECT_NE(record_block(r.text, 101).find("warning: past the 100th record"), std::string::npos) << r.text;
    EXPECT_EQ(record_block(r.text, 100).find("past the"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("101 records read"), std::string::npos) << r.text;
}

// The checker's figure is the number of printers the pop-up then shows,
// and a chooser topic larger than the sample's costs no more printers.
TEST_F(CheckTest, TheFitFigureIsWhatThePopUpShows) {
    const std::string tall_help = "<getuser \r\n" + [] {
        std::string body;
        for (int i = 0; i < 20; ++i) body += "a line of help text for the chooser\r\n";
        return body;
    }() + "<end>\r\n";
    std::vector<unsigned> fits;
    for (const std::string& help_text : {sample("ORTOLANS.HLP"), tall_help}) {
        pc.reset();
        pc.volume_dir = volume();
        test::reset_program_state();
        help(help_text);
        list(site_list(100));
        Report r = check();
        unsigned fit = 0;
        size_t at = r.text.find(") holds ");
        ASSERT_NE(at, std::string::npos) << r.text;
        fit = static_cast<unsigned>(std::stoul(r.text.substr(at + 8)));
        EXPECT_EQ(r.code, CHECK_WARNINGS);
        EXPECT_NE(r.text.find("records " + std::to_string(fit + 1) + " to 100 are beyond that point"), std::string::npos)
            << r.text;

        test::reset_program_state();
        test::PopupDriver driver(pc);
        ASSERT_TRUE(driver.load());
        uint16_t shown = 0;
        driver.before_key = [&](size_t k) {
            if (k == 0) shown = printer_count;
        };
        driver.popup({"esc"});
        EXPECT_EQ(shown, fit) << r.text;
        fits.push_back(fit);
    }
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0], fits[1]);
    EXPECT_GT(fits[1], 0u);
}

TEST_F(CheckTest, UnreadableFiles) {
    help(sample("ORTOLANS.HLP"));
    Report r = check();
    EXPECT_EQ(r.code, CHECK_UNREADABLE) << r.text;
    EXPECT_NE(r.text.find("PRINTERS.LST\n    cannot be read: File not found"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("13 topics"), std::string::npos) << "help is still checked\n" << r.text;

    test::reset_program_state();
    list(sample("PRINTERS.LST"));
    write_file("PUBLIC/ORTOLANS.HLP", "");
    std::remove((volume() + "/PUBLIC/ORTOLANS.HLP").c_str());
    r = check();
    EXPECT_EQ(r.code, CHECK_UNREADABLE) << r.text;
    EXPECT_NE(r.text.find("ORTOLANS.HLP\n    cannot be read: File not found"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("(5232 bytes, no help file) holds 12"), std::string::npos) << r.text;

    // A read fault in the list: the records before it are listed.
    test::reset_program_state();
    help(sample("ORTOLANS.HLP"));
    list(site_list(40));
    pc.fail_read_at = 300;
    r = check();
    EXPECT_EQ(r.code, CHECK_UNREADABLE) << r.text;
    EXPECT_NE(r.text.find("cannot be read past record"), std::string::npos) << r.text;
    EXPECT_NE(record_block(r.text, 1), "") << r.text;
}

struct HelpCase {
    const char* name;
    std::string file;
    const char* note;  // null: no warning or note at all
};

// Help files built from the sample: every topic the program asks for is
// there unless a case takes one away.
TEST_F(CheckTest, EachBrokenHelpFileGetsItsNote) {
    const std::string base = sample("ORTOLANS.HLP");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    auto before_end = [&](const std::string& more) { return replaced("<end>", more + "<end>"); };
    std::string tall = "<tall    \r\n";
    for (int i = 0; i < 30; ++i) tall += "line\r\n";
    std::string many;
    for (int i = 0; i < 13; ++i) many += "<extra" + std::to_string(10 + i) + "\r\ntext\r\n";
    const HelpCase cases[] = {
        {"the sample", base, nullptr},
        {"a key without its blanks", replaced("<copies  \r\n", "<copies\r\n"),
         "looks like the key \"copies  \", but its key is \"copies\" and the line end: never found; pad the key"},
        {"one blank too few", replaced("<copies  \r\n", "<copies \r\n"),
         "looks like the key \"copies  \", but its key is \"copies \" and the line end"},
        {"the missing topic is named", replaced("<copies  \r\n", "<copies\r\n"),
         "warning: no topic \"copies  \": F1 on the field Copies shows nothing"},
        {"a capital letter", replaced("<tabsize \r\n", "<Tabsize \r\n"),
         "its key is \"Tabsize \": never found; keys are compared with their letter case"},
        {"the chooser's topic without its blank", replaced("<getuser  printer chooser", "<getuser\r\nx"),
         "warning: no topic \"getuser \": F1 on the printer chooser shows nothing"},
        {"two topics with one key", before_end("<banner  \r\nagain, a second banner topic\r\n"),
         "warning: the same key as the topic on line 43: this one is never shown"},
        {"taller than the screen", before_end(tall),
         "warning: 30 lines: taller than the screen, the window shows only the last 22"},
        {"a line wider than the screen", before_end("<wide    \r\n" + std::string(100, 'w') + "\r\n"),
         "warning: line 61: 100 columns, the window shows 78: the rest is cut"},
        {"tabs past the window's edge", before_end("<tabs    \r\nsixteen letters.\r\n\t\t\t\t\tx\r\n"),
         "warning: line 62: 21 columns, the window shows 17: the rest is cut"},
        {"the prompt cut", before_end("<narrow  \r\nshort\r\n"),
         "warning: the prompt \" [Help] to return\" loses its last 1 character"},
        {"more than 25 topics", before_end(many), "warning: more than 25 topics: the one on line 84 (\"extra22\")"},
        {"a byte-order mark", "\xEF\xBB\xBF" + base, "warning: the file starts with a byte-order mark"},
        {"lines before the first header", "Quayline help\r\n\r\n" + base,
         "note: lines 1 to 2 come before the first header"},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::reset_program_state();
        list(sample("PRINTERS.LST"));
        help(c.file);
        Report r = check(true);
        if (c.note == nullptr) {
            EXPECT_EQ(r.code, CHECK_CLEAN) << r.text;
            EXPECT_EQ(r.text.find("warning"), std::string::npos) << r.text;
        } else {
            EXPECT_NE(r.text.find(c.note), std::string::npos) << r.text;
            bool complete = r.text.find("no topic ") == std::string::npos;
            EXPECT_EQ(r.text.find("every topic the program asks for is there") != std::string::npos, complete)
                << r.text;
            if (std::string(c.note).rfind("note:", 0) != 0) {
                EXPECT_EQ(r.code, CHECK_WARNINGS) << r.text;
            }
        }
    }
}

// What the checker calls cut is cut in the help window: a line of tabs
// that its index width does not allow for loses its end on the screen.
TEST_F(CheckTest, ACutLineIsCutInTheHelpWindow) {
    list(sample("PRINTERS.LST"));
    help("<getuser \r\nsixteen letters.\r\n\t\t\t\tx\t\tyz\r\n<end>\r\n");
    Report r = check();
    EXPECT_NE(r.text.find("line 3: 26 columns, the window shows 17"), std::string::npos) << r.text;
    EXPECT_EQ(count_of(r.text, "the rest is cut"), 1) << r.text;

    // The chooser's help opens at column 50, row 10: 19 columns, 17 inside.
    test::reset_program_state();
    test::PopupDriver driver(pc);
    ASSERT_TRUE(driver.load());
    std::vector<std::string> rows;
    driver.before_key = [&](size_t k) {
        if (k == 1)
            for (int row = 10; row < 15; ++row) rows.push_back(row_text(row, 51, 68));
    };
    driver.popup({"f1", "f1", "esc"});
    ASSERT_EQ(rows.size(), 5u) << test::dump_screen(pc);
    EXPECT_EQ(rows[1], "sixteen letters. ") << test::dump_screen(pc);
    EXPECT_EQ(rows[2], "                x") << test::dump_screen(pc);
}

}  // namespace
