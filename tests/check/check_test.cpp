/*
 * Tests the checker of the printer list and the help file: its exit code and the text of its
 * report. CheckTest writes both files to the simulated SYS: volume, runs check_folder and reads
 * the report back from the PC's stdout chunks, with wrapped lines joined so that a note can be
 * sought as one string. Two tables of broken files pair a fault with its note. Other tests run the
 * pop-up on the same files and compare its screen with the report, and the last ones run the
 * workstation program on host paths and try the path helpers.
 */
#include <gtest/gtest.h>

#include "resident/startup.h"
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "netshell.h"
#include "platform/netshell.h"
#include "popup_driver.h"
#include "resident/popup.h"
#include "sim_test.h"
#include "spool/printers.h"
#include "twindow/window.h"

namespace {

using test::site_list;

std::string sample(const std::string& name) { return test::sample_file(name); }

struct Report {
    int code;
    std::string text;
};

// getline gives a last piece without a line feed as a line too, and a final line feed adds no
// empty one: "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The blanks a line starts with.
size_t lead_of(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

const char* const kLabels[] = {"    warning: ", "    note: "};

// Where the lines a report line wraps to start: under the text after
// "warning: " or "note: ", else two blanks in, four from an indented line.
size_t continuation_of(const std::string& line) {
    for (const char* label : kLabels)
        if (line.rfind(label, 0) == 0) return std::strlen(label);
    return lead_of(line) == 0 ? 2 : lead_of(line) + 4;
}

bool labelled(const std::string& line) {
    for (const char* label : kLabels)
        if (line.rfind(label, 0) == 0) return true;
    return false;
}

// Every line of the report fits the DOS screen, and the report with each
// wrapped line joined again to the one it continues.
std::string unwrapped(const std::string& report) {
    // logical holds the line being joined and goes to out only when the next one starts, so the
    // last is written after the loop. The result ends each line with a line feed, even if the
    // report's last had none.
    std::string out;
    std::string logical;
    bool any = false;
    for (const std::string& line : lines_of(report)) {
        EXPECT_LE(line.size(), 79u) << line;
        // A line is a continuation only when its text starts at exactly the column that the start
        // of the joined line calls for. The size test keeps out a line of blanks alone, whose lead
        // could match with no text after it.
        if (any && !labelled(line) && line.size() > continuation_of(logical) &&
            lead_of(line) == continuation_of(logical)) {
            logical += " " + line.substr(lead_of(line));
            continue;
        }
        if (any) out += logical + "\n";
        logical = line;
        any = true;
    }
    if (any) out += logical + "\n";
    return out;
}

// Runs the checker inside the test process on the fixture's PC. list and help write the two files
// it reads; a test that writes only one leaves the other missing.
class CheckTest : public test::SimTest {
protected:
    void list(const std::string& content) { write_file("PUBLIC/PRINTERS.LST", content); }
    void help(const std::string& content) { write_file("PUBLIC/ORTOLANS.HLP", content); }

    // The checker on SYS:PUBLIC; with attach, the shell's table holds the
    // sample's servers and the records' servers are checked.
    Report check(bool attach = false) {
        volume();
        FarPtr table{};
        // A null table pointer makes check_folder leave the server names unchecked, as the case
        // "unattached server, no shell given" expects.
        if (attach) {
            pc.shell().set_servers({"FS1", "FS2", "ACCT", "ENG"});
            table = get_server_name_table();
        }
        // Output of an earlier check in the same test would otherwise be read as part of this
        // report.
        pc.output.clear();
        int code = check_folder("SYS:PUBLIC", attach ? &table : nullptr);
        std::string text;
        // The report may be in several chunks; they are joined before unwrapping, so that a line
        // split between two chunks is whole again. Other streams are left out.
        for (const sim::OutputChunk& chunk : pc.output)
            if (chunk.stream == sim::Output::Stdout) text += chunk.text;
        return {code, unwrapped(text)};
    }
};

// The report's line of record n and the note lines under it.
std::string record_block(const std::string& report, int n) {
    std::istringstream in(report);
    std::string line;
    std::string block;
    bool inside = false;
    char start[16];
    // Record 1 starts with six blanks, the digit and two more blanks. The fixed width keeps record
    // 1 from matching the line of record 11.
    std::snprintf(start, sizeof start, "  %5d  ", n);
    while (std::getline(in, line)) {
        if (inside) {
            // The block goes on through warnings, notes and a row that starts with 19 blanks: the
            // server column is 10 wide from column 9, so a number put below a long name has its
            // field at column 19. Anything else ends the block.
            if (line.rfind("    warning:", 0) != 0 && line.rfind("    note:", 0) != 0 &&
                line.rfind(std::string(19, ' '), 0) != 0)
                break;
            block += line + "\n";
        } else if (line.rfind(start, 0) == 0) {
            inside = true;
            block = line + "\n";
        }
    }
    // Empty when the report has no line for record n, so a search in it fails rather than finding
    // a note of another record.
    return block;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The baseline for the tables below: the sample files earn no warning and no note, which is why a
// case can break one file and pair it with the sample of the other.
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

// One broken printer list and what the report has to say about it. code is 1 where the expected
// text is a warning and 0 where it is a note or nothing.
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
    // Numbers are held in 16 bits: -2 gives 65536 - 2 = 65534, while 65537 stops at 65535 and does
    // not wrap to 1. The Ctrl+Z case counts bytes from 0: "FS1 Laser\r\n" is 11 and "0\r\n" 3, so
    // the Ctrl+Z is at byte 14, with 7 bytes after it. Some literals are split after \x1A or \xBF
    // because the F of FS1 or FS2 is a hex digit and would become part of the escape.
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
        {"printer 255, the last a byte holds", "FS1 Laser\r\n255\r\n", false, 0, nullptr, 0},
        {"printer 256", "FS1 Laser\r\n256\r\n", false, 1,
         "warning: printer number 256: the pop-up refuses to spool to it (printers are numbered 0 to 255)", 1},
        {"a negative number", "FS1 Laser\r\n-2\r\n", false, 1,
         "warning: printer number -2 reads as 65534: the pop-up refuses to spool to it", 1},
        {"a number past 65535, refused as 65535", "FS1 Laser\r\n65537\r\n", false, 1,
         "warning: printer number 65537 reads as 65535: the pop-up refuses to spool to it (printers are numbered 0 to 255)", 1},
        {"leading zeros to ten digits: printer 3", "FS1 Laser\r\n0000000003\r\n", false, 0, nullptr, 0},
        {"leading zeros before a number past 65535", "FS1 Laser\r\n000000000065536\r\n", false, 1,
         "warning: printer number 65536 reads as 65535: the pop-up refuses to spool to it", 1},
        {"text after the number", "FS1 Laser\r\n3 FS2 Colour\r\n4\r\n", false, 1,
         "warning: text follows the number on its line: the pop-up reads it as the server of record 2", 1},
        {"a form feed between server and description, white space to the reader",
         "FS1\fLaser\r\n0\r\n", false, 0, nullptr, 0},
        {"blanks after the number", "FS1 Laser\r\n3 \t\r\nFS2 Colour\r\n4\r\n", false, 0, nullptr, 0},
        {"a tab that cuts nothing", "FS1 Room\t12\r\n0\r\n", false, 1,
         "note: tabs in the description: the chooser draws each as blanks to the next multiple of 4 columns", 0},
        {"a tab that cuts the end", "FS1 Room\t12345678901234567890123456789012\r\n0\r\n", false, 1,
         "warning: tabs in the description: the chooser draws each as blanks to the next multiple of 4 columns, so "
         "the description is cut early", 1},
        {"UTF-8 bytes", "FS1 Laser\r\n0\r\nFS1 B\xC3\xBCro\r\n1\r\n", false, 2,
         "warning: line 3 holds 1 UTF-8 byte sequence (an accented letter saved by a Linux or Windows editor): the PC "
         "shows each as its bytes, \"\xC3\xBC\"", 1},
        {"a code page 437 letter", "FS1 B\x81ro\r\n1\r\n", false, 0, nullptr, 0},
        {"one printer twice", "FS1 A\r\n3\r\nFS2 B\r\n3\r\nfs1 C\r\n3\r\n", false, 3,
         "warning: the same server and printer number as record 1: both spool to printer 3 on fs1", 1},
        {"line ends of CR alone", "FS1 Laser\r0\rFS2 Colour\r3\r", false, 1,
         "warning: 4 line ends of CR alone (no LF) in this record: DOS drops every CR", 1},
        {"CR CR LF", "FS1 Laser\r\r\n0\r\r\n", false, 0, nullptr, 0},
        {"a server alone, its description below", "FS1\r\nLaser\r\n0\r\n", false, 1,
         "note: the server name FS1 stands alone on line 1: the pop-up takes line 2 as its description", 0},
        {"a server alone, no description", "FS1\r\n0\r\nFS2 Colour\r\n3\r\n", false, 1,
         "warning: the server name FS1 stands alone on line 1: the pop-up takes line 2, \"0\", as its description; "
         "is the description missing?", 1},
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
            // Searching only the record's block makes a note under the wrong record a failure;
            // record 0 is for notes about the whole file.
            const std::string where = c.record != 0 ? record_block(r.text, c.record) : r.text;
            EXPECT_NE(where.find(c.note), std::string::npos) << r.text;
        }
    }
}

// Lines of the report wrap at blanks to fit 79 columns, each wrapped
// line under the text of the line it continues; a word too long for a
// line is cut where the line ends.
TEST_F(CheckTest, ReportLinesWrapAtBlanksUnderTheirText) {
    // Words of 1 to 9 letters, "a bb ccc dddd" and so on, until there are at least 200 characters:
    // too much for two lines of 79 columns.
    std::string words;
    for (int i = 0; words.size() < 200; ++i) words += (i == 0 ? "" : " ") + std::string(1 + i % 9, 'a' + i % 26);
    const std::string long_word(90, 'x');
    // The lambdas capture nothing and so convert to the plain function pointer. indent is the
    // column where wrapped lines start: the label's length, or 2, or 4 more than the 2 blanks of
    // an indented line.
    const struct {
        const char* name;
        void (*write)(const std::string&);
        const char* first;  // how the first line starts
        size_t indent;
    } cases[] = {
        {"a warning", [](const std::string& t) { CheckTally tally{0, 0}; check_warning(&tally, "%s", t.c_str()); },
         "    warning: ", 13},
        {"a note", [](const std::string& t) { check_note("%s", t.c_str()); }, "    note: ", 10},
        {"a plain line", [](const std::string& t) { check_line("%s", t.c_str()); }, "", 2},
        {"a plain line with blanks before it", [](const std::string& t) { check_line("  %s", t.c_str()); }, "  ", 6},
    };
    for (const auto& c : cases) {
        for (const std::string& text : {words, "short " + long_word + " end"}) {
            SCOPED_TRACE(std::string(c.name) + ": " + text.substr(0, 20));
            pc.output.clear();
            c.write(text);
            std::vector<std::string> lines = lines_of(pc.output.empty() ? "" : pc.output.back().text);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0].rfind(c.first + text.substr(0, 5), 0), 0u) << lines[0];
            std::string joined = lines[0].substr(std::strlen(c.first));
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_LE(lines[i].size(), 79u) << lines[i];
                if (i == 0) continue;
                EXPECT_EQ(lead_of(lines[i]), c.indent) << lines[i];
                // A previous line filled to column 79 and ending in x is taken as cut inside the
                // long word, so nothing goes between the pieces. Any other break stands where a
                // blank was, and the blank is put back.
                bool whole_line = lines[i - 1].size() == 79 && lines[i - 1].back() == 'x';
                joined += (whole_line ? "" : " ") + lines[i].substr(c.indent);
            }
            EXPECT_EQ(joined, text);
        }
    }
    // Blanks past the width before the text: still no line too wide.
    pc.output.clear();
    // With 90 blanks the usual indent would be 94, past the width itself; only the width limit is
    // checked, not where the text goes.
    check_line("%s", (std::string(90, ' ') + words).c_str());
    for (const std::string& line : lines_of(pc.output.back().text)) EXPECT_LE(line.size(), 79u) << line;
}

// A server name too long for its column takes its record's line alone;
// the number and the row follow in their columns.
TEST_F(CheckTest, ALongServerNameTakesItsOwnLine) {
    // 47 is the longest name kept, so this one is shown whole, up to column 9 + 47 = 56, and earns
    // no warning.
    const std::string server(47, 'S');
    help(sample("ORTOLANS.HLP"));
    list("FS1 Laser\r\n0\r\n" + server + " A description of thirty letters\r\n7\r\n");
    Report r = check();
    EXPECT_EQ(record_block(r.text, 1), "      1  FS1           0    \"Laser\"\n");
    EXPECT_EQ(record_block(r.text, 2).substr(0, 2 * 80),
              "      2  " + server + "\n" + std::string(19, ' ') + "    7    \"A description of thirty letters\"\n");
}

TEST_F(CheckTest, TheChooserRowAndItsMoreMark) {
    // Three lengths about the limit of the 38-cell row: 35 letters stand alone, 36 already get the
    // mark, in cell 38 after a blank, and of 41 characters the first 37 are shown with the mark
    // over the 38th.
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

// Said once for all of them, with their numbers.
TEST_F(CheckTest, RecordsPastTheHundredthAreNamedOnce) {
    std::string file;
    // Record i has the number i in both places, "A 7" over "7", so no two share a server and
    // printer number and no warning of that kind joins in.
    for (int i = 0; i < 103; ++i) file += "A " + std::to_string(i) + "\r\n" + std::to_string(i) + "\r\n";
    help(sample("ORTOLANS.HLP"));
    list(file);
    Report r = check();
    EXPECT_EQ(r.code, CHECK_WARNINGS);
    EXPECT_EQ(count_of(r.text, "past the 100th"), 1) << r.text;
    EXPECT_NE(r.text.find("warning: records 101 to 103 are past the 100th: the list holds no more"), std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("103 records read"), std::string::npos) << r.text;
}

// The checker's rule for the fit is the pop-up's: with this target's costs
// and heap it gives the number of printers the pop-up here then shows (every one
// a list may hold), and a chooser topic larger than the sample's costs no
// printers. The report gives the figure for the DOS program's costs, and
// says so.
TEST_F(CheckTest, TheFitFigureIsWhatThePopUpShows) {
    const std::string tall_help = "<getuser \r\n" + [] {
        std::string body;
        for (int i = 0; i < 20; ++i) body += "a line of help text for the chooser, longer than the sample's\r\n";
        return body;
    }() + "<end>\r\n";
    std::vector<unsigned> fits;
    for (const std::string& help_text : {sample("ORTOLANS.HLP"), tall_help}) {
        // A full reset gives each round the memory and heap of a new PC. It also clears
        // volume_dir, which has to be set again before a file on the volume can be opened.
        pc.reset();
        pc.volume_dir = volume();
        test::reset_program_state();
        help(help_text);
        list(site_list(100));
        Report r = check();
        bool opened = false;
        // The same rule, called with the heap and record sizes of the build under test, so that
        // its figure can be held against the pop-up run below.
        unsigned here = check_fit_count("SYS:PUBLIC\\PRINTERS.LST", "SYS:PUBLIC\\ORTOLANS.HLP",
                                        program_heap_reserve, HEAP_COSTS,
                                        sizeof(Window), &opened);
        EXPECT_TRUE(opened);
        unsigned dos = check_fit_count("SYS:PUBLIC\\PRINTERS.LST", "SYS:PUBLIC\\ORTOLANS.HLP", check_heap_size(),
                                       DOS_HEAP_COSTS,
                                       DOS_WINDOW_RECORD, &opened);
        // Every record a list may hold fits beside the chooser and help on it.
        EXPECT_EQ(dos, 100u);
        EXPECT_EQ(here, 100u);
        EXPECT_NE(r.text.find("100 records read; the pop-up's heap on DOS (" + std::to_string(check_heap_size()) +
                              " bytes, with this help file) holds 100 of them: all are shown"),
                  std::string::npos)
            << r.text;
        EXPECT_EQ(r.text.find("are beyond that point"), std::string::npos) << r.text;

        test::reset_program_state();
        test::PopupDriver driver(pc);
        ASSERT_TRUE(driver.load());
        uint16_t shown = 0;
        // Reads the count while the chooser is up, before the first key is sent; after Esc the
        // pop-up has ended and the entries need no longer be there.
        driver.before_key = [&](size_t k) {
            if (k == 0) shown = printer_entries.count;
        };
        driver.popup({"esc"});
        EXPECT_EQ(shown, here) << r.text;
        fits.push_back(dos);
    }
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_EQ(fits[0], fits[1]);
}

TEST_F(CheckTest, UnreadableFiles) {
    // No list is written, so the list is the missing file, and the help must be checked all the
    // same.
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
    EXPECT_NE(r.text.find("(" + std::to_string(check_heap_size()) + " bytes, no help file) holds 12"), std::string::npos)
        << r.text;

    // A read fault in the list: the records before it are listed.
    test::reset_program_state();
    help(sample("ORTOLANS.HLP"));
    list(site_list(40));
    // The fault goes by position in a file, not by its name: bytes before 300 are still read.
    // Record 1 lies before that and must be listed.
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
    // Changes the first occurrence only. If the sample does not hold the text in from, the test
    // fails here and the case goes on with the file unchanged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    auto before_end = [&](const std::string& more) { return replaced("<end>", more + "<end>"); };
    // A key is the 8 characters after "<", hence the blanks. 30 lines are 8 more than the 22 a
    // window can show.
    std::string tall = "<tall    \r\n";
    for (int i = 0; i < 30; ++i) tall += "line\r\n";
    std::string many;
    // The sample's 13 topics and these 13 make 26, one over the limit of 25; the last one,
    // extra22, is the one reported.
    for (int i = 0; i < 13; ++i) many += "<extra" + std::to_string(10 + i) + "\r\ntext\r\n";
    // A key that is not padded takes in the line end: "copies" and CR LF make the 8 characters.
    // The prompt " [Help] to return" has 17 characters and, up to the screen's limit, a window
    // shows one column more than its longest line, so 16 is the shortest line that keeps the
    // prompt whole. Five tabs of 4 columns and the x make 21 columns, where the 16 letters above
    // them allow 17.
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
        {"the prompt cut where F1 shows it", replaced("<copies  \r\n", "<copies  \r\nshort\r\n<x       \r\n"),
         "warning: the prompt \" [Help] to return\" loses its last 1 character: make a line at least 16"},
        {"the prompt cut in topics never shown, said once",
         before_end("<narrow  \r\nshort\r\n<narrow2 \r\nshort\r\n<narrow3 \r\n"),
         "note: the prompt \" [Help] to return\" is cut short in 3 topics the program never asks for (the first on "
         "line 60): no one sees them"},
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
            // The line that says all topics are there and a "no topic" warning must exclude each
            // other: exactly one of the two kinds is in the report.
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
    // The window's width comes from the characters of the longest line: 16, against 9 in the line
    // of tabs. On the screen that line is the wider one: four tabs reach column 16, x takes one,
    // two more tabs reach 24 and yz ends at 26.
    help("<getuser \r\nsixteen letters.\r\n\t\t\t\tx\t\tyz\r\n<end>\r\n");
    Report r = check();
    EXPECT_NE(r.text.find("line 3: 26 columns, the window shows 17"), std::string::npos) << r.text;
    EXPECT_EQ(count_of(r.text, "the rest is cut"), 1) << r.text;

    // The chooser's help opens at column 50, row 10: 19 columns, 17 inside.
    test::reset_program_state();
    test::PopupDriver driver(pc);
    ASSERT_TRUE(driver.load());
    std::vector<std::string> rows;
    // k = 1 is the moment before the second key, when the first F1 has put the help on the screen.
    driver.before_key = [&](size_t k) {
        if (k == 1)
            for (int row = 10; row < 15; ++row) rows.push_back(row_text(row, 51, 68));
    };
    driver.popup({"f1", "f1", "esc"});
    ASSERT_EQ(rows.size(), 5u) << test::dump_screen(pc);
    // rows[0] is the window's top border at row 10, so the text starts at rows[1]. The x fills the
    // last of the 17 cells, and yz is lost.
    EXPECT_EQ(rows[1], "sixteen letters. ") << test::dump_screen(pc);
    EXPECT_EQ(rows[2], "                x") << test::dump_screen(pc);
}

std::string case_file(const std::string& name) {
    // Binary, so that CR and Ctrl+Z reach the test as they are in the file. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(std::string(QUAYLINE_SOURCE_DIR) + "/tests/check/cases/PUBLIC/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quoted row of the report's line of record n.
std::string reported_row(const std::string& report, int n) {
    std::string line = record_block(report, n);
    // The row runs from the first quote to a quote at a line's end, so a quote inside a
    // description does not end it. Without both the result is empty.
    size_t open = line.find('"');
    size_t close = line.find("\"\n", open + 1);
    return open == std::string::npos || close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// A list and a help file with every fault of the trial at once: each gets
// its note where it belongs, and the rows are the chooser's own.
TEST_F(CheckTest, EveryCaseOfTheTrialFiles) {
    list(case_file("PRINTERS.LST"));
    help(case_file("ORTOLANS.HLP"));
    Report r = check(true);
    EXPECT_EQ(r.code, CHECK_WARNINGS) << r.text;
    // One fault may show in two records: the text after record 2's number becomes the server of
    // record 3, and both say so.
    const struct {
        int record;
        const char* note;
    } records[] = {
        {2, "warning: text follows the number on its line: the pop-up reads it as the server of record 3"},
        {3, "warning: its server x is the text after record 2's number"},
        {3, "warning: server x is not in the shell's server table"},
        {4, "warning: printer number 300: the pop-up refuses to spool to it"},
        {5, "warning: printer number -1 reads as 65535: the pop-up refuses to spool to it"},
        {6, "warning: tabs in the description"},
        {7, "warning: line 13 holds 1 UTF-8 byte sequence"},
        {8, "warning: the same server and printer number as record 2: both spool to printer 3 on fs2"},
        {9, "warning: the server name ENG stands alone on line 17: the pop-up takes line 18, \"2\", as its description"},
        {9, "warning: no printer number on the next line"},
        {11, "warning: 3 line ends of CR alone (no LF) in this record"},
    };
    for (const auto& c : records)
        EXPECT_NE(record_block(r.text, c.record).find(c.note), std::string::npos) << c.note << "\n" << r.text;
    EXPECT_EQ(record_block(r.text, 3).find("stands alone"), std::string::npos) << "said by the note on record 2\n"
                                                                              << r.text;
    // 38 cells: the tabs are drawn as blanks, 37 columns of the description are left, and the mark
    // takes the last cell.
    EXPECT_EQ(reported_row(r.text, 6), "Room   12  plotter, A0 roll (ask firs\x10");
    // With the three bare CRs dropped, "Old list", "7", "FS2 Wide" and "8" run together into one
    // description.
    EXPECT_EQ(reported_row(r.text, 11), "Old list7FS2 Wide8");
    const char* help_notes[] = {
        "warning: line 41 holds UTF-8 byte sequences",
        "note: the prompt \" [Help] to return\" is cut short in 14 topics the program never asks for (the first on "
        "line 11): no one sees them",
        "warning: more than 25 topics: the one on line 77 (\"timeout \") and all after it are never shown",
        "warning: a Ctrl+Z on line 83 (byte 1675) ends the file for the pop-up: the 122 bytes after it are never read",
        "warning: no topic \"timeout \": F1 on the field Printer Timeout Count shows nothing; its topic on line 77 is "
        "past the 25th",
        "warning: no topic \"endspool\": F1 on the field Device Close Endspool shows nothing; its topic on line 83 is "
        "after the Ctrl+Z",
    };
    for (const char* note : help_notes) EXPECT_NE(r.text.find(note), std::string::npos) << note << "\n" << r.text;
    EXPECT_EQ(count_of(r.text, "[Help] to return"), 1) << r.text;

    // The chooser draws each row as the report quotes it.
    test::reset_program_state();
    pc.shell().set_servers({"FS1", "FS2", "ACCT", "ENG"});
    test::PopupDriver driver(pc);
    ASSERT_TRUE(driver.load());
    std::vector<std::string> rows;
    // Screen rows 8 to 18 hold the 11 records, and columns 16 to 53 the 38 cells of a row, read
    // before the first key.
    driver.before_key = [&](size_t k) {
        if (k == 0)
            for (int row = 8; row < 19; ++row) rows.push_back(row_text(row, 16, 54));
    };
    driver.popup({"esc"});
    ASSERT_EQ(rows.size(), 11u) << test::dump_screen(pc);
    for (int n = 1; n <= 11; ++n) {
        std::string row = reported_row(r.text, n);
        // The screen row is padded with blanks to 38 cells, so the reported one is too. It must
        // not be longer than 38, or the count of blanks wraps.
        EXPECT_EQ(rows[n - 1], row + std::string(38 - row.size(), ' ')) << "record " << n;
    }
}

// A Ctrl+Z after the end line hides nothing.
TEST_F(CheckTest, ACtrlZAfterTheEndLineIsFine) {
    list(sample("PRINTERS.LST"));
    // The trial file's Ctrl+Z comes before a topic and earns a warning; here all topics and the
    // end line come first, so the result stays CHECK_CLEAN.
    help(sample("ORTOLANS.HLP") + "\x1A" "old text\r\n");
    Report r = check(true);
    EXPECT_EQ(r.code, CHECK_CLEAN) << r.text;
}

// quayline check on a host path, and its exit code.
Report run_workstation_check(const std::string& path) {
    // The quotes keep blanks in the path together, so the path itself must hold no single quote.
    // stderr is joined to stdout, so an error message shows up in the text. Unlike the text from
    // check, this one keeps its wrapped lines.
    std::string command = std::string(QUAYLINE_WORKSTATION) + " check '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while (pipe != nullptr && (got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    int status = pipe != nullptr ? pclose(pipe) : -1;
    // -1 stands for a pipe that did not open as well as for a program ended by a signal: neither
    // counts as an exit.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The SYS: folder, the folder of the two files and the list file itself
// give one report, naming the files by their host paths; a path that
// holds neither names the host path it tried.
TEST_F(CheckTest, TheWorkstationTakesAnyPathToTheFiles) {
    list(case_file("PRINTERS.LST"));
    help(case_file("ORTOLANS.HLP"));
    const std::string sys = volume();
    Report by_volume = run_workstation_check(sys);
    EXPECT_EQ(by_volume.code, CHECK_WARNINGS) << by_volume.text;
    EXPECT_NE(by_volume.text.find("Printer list " + sys + "/PUBLIC/PRINTERS.LST\n"), std::string::npos)
        << by_volume.text;
    EXPECT_NE(by_volume.text.find("Help file " + sys + "/PUBLIC/ORTOLANS.HLP\n"), std::string::npos) << by_volume.text;
    EXPECT_NE(by_volume.text.find("holds 11 of them"), std::string::npos) << by_volume.text;
    // All three must give the very text of the first run, host paths included, so the form of the
    // path, such as a slash at its end, may not show in the report.
    for (const std::string& path : {sys + "/PUBLIC", sys + "/PUBLIC/", sys + "/PUBLIC/PRINTERS.LST"}) {
        SCOPED_TRACE(path);
        Report r = run_workstation_check(path);
        EXPECT_EQ(r.code, by_volume.code);
        EXPECT_EQ(r.text, by_volume.text);
    }

    // The folder itself does not exist, which gives "Path not found"; a folder without the file
    // gives "File not found" below.
    const std::string none = sys + "/NOWHERE";
    Report missing = run_workstation_check(none);
    EXPECT_EQ(missing.code, CHECK_UNREADABLE) << missing.text;
    EXPECT_NE(missing.text.find("Printer list " + none + "/PUBLIC/PRINTERS.LST\n    cannot be read: Path not found"),
              std::string::npos)
        << missing.text;

    // A folder with the help file alone: its list is the one missing.
    std::remove((sys + "/PUBLIC/PRINTERS.LST").c_str());
    Report no_list = run_workstation_check(sys + "/PUBLIC");
    EXPECT_EQ(no_list.code, CHECK_UNREADABLE) << no_list.text;
    EXPECT_NE(no_list.text.find("Printer list " + sys + "/PUBLIC/PRINTERS.LST\n    cannot be read: File not found"),
              std::string::npos)
        << no_list.text;
    EXPECT_NE(no_list.text.find("25 topics"), std::string::npos) << no_list.text;
}

// The default folder and the list's file name make the pop-up's path; a
// smaller buffer takes what fits of the folder and its zero byte.
TEST(CheckPaths, TheDefaultFolderIsTheListsFolder) {
    char folder[64];
    check_default_folder(folder, sizeof folder);
    EXPECT_EQ(std::string(folder) + "\\" + check_file_name(printer_list_path), printer_list_path);
    // "SYS:PUBLIC" has 10 characters, so 11 bytes hold it with its zero, 10 lose the C and 1
    // leaves room for the zero alone.
    const struct {
        uint16_t size;
        const char* folder;
    } cases[] = {{11, "SYS:PUBLIC"}, {10, "SYS:PUBLI"}, {1, ""}};
    for (const auto& c : cases) {
        // One byte more than the largest size tried, so cut[c.size] is inside the array. The #
        // there must survive: nothing may be written past size.
        char cut[12];
        std::memset(cut, '#', sizeof cut);
        check_default_folder(cut, c.size);
        EXPECT_STREQ(cut, c.folder) << c.size;
        EXPECT_EQ(cut[c.size], '#') << c.size;
    }
}

}  // namespace
