// The workstation's DOS prompt on a simulated PC: line editing, and the
// commands it runs.
#include "prompt.h"

#include <gtest/gtest.h>

#include "kit.h"
#include "netshell.h"
#include "sim_test.h"

namespace {

// Key words follow the BIOS keyboard layout, scan code in the high byte and character in the low
// one: Enter is scan 1Ch with character 0Dh.
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kEsc = 0x011B;

class PromptTest : public test::SimTest {
protected:
    // The base class has already built the PC and reset the program by now, so the prompt can draw
    // its first line here.
    PromptTest() { prompt.start(); }

    void type(const std::string& text) {
        for (char c : text) {
            uint8_t scan = 0;
            bool shifted = false;
            sim::scan_for_char(c, &scan, &shifted);
            // An M with scan code 32h is sent as 324Dh. The shift state is not needed, because the
            // character already carries its case.
            prompt.key(static_cast<uint16_t>((scan << 8) | static_cast<uint8_t>(c)));
        }
    }
    void command(const std::string& line) {
        type(line);
        prompt.key(kEnter);
    }
    // The first row holding text, from row `from` on; -1 when none does.
    int row_with(const std::string& text, int from = 0) {
        for (int row = from; row < 25; ++row)
            if (row_text(row).find(text) != std::string::npos) return row;
        return -1;
    }
    std::string trimmed(int row) {
        std::string text = row_text(row);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
        // string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    void cursor(int* col, int* row) { pc.cursor(col, row); }

    workstation::Prompt prompt{pc};
};

TEST_F(PromptTest, StartsWithThePromptAndTheCursorAfterIt) {
    int row = row_with("C:\\>");
    ASSERT_GE(row, 0) << test::dump_screen(pc);
    EXPECT_EQ("C:\\>", trimmed(row));
    int col, cur_row;
    cursor(&col, &cur_row);
    EXPECT_EQ(row, cur_row);
    // The prompt's four characters fill columns 0 to 3.
    EXPECT_EQ(4, col);
}

TEST_F(PromptTest, BackspaceAndEscEditTheLineButNeverThePrompt) {
    int row;
    int col;
    // The backspace takes the X away, and the eight letters left put the cursor at 4 + 8 = 12.
    type("ORTX");
    prompt.key(kBackspace);
    type("OLANS");
    EXPECT_EQ("ORTOLANS", prompt.line());
    cursor(&col, &row);
    EXPECT_EQ("C:\\>ORTOLANS", trimmed(row));
    EXPECT_EQ(12, col);

    prompt.key(kEsc);
    EXPECT_EQ("", prompt.line());
    EXPECT_EQ("C:\\>", trimmed(row));
    // The line is already empty, so these backspaces would eat into the prompt if they were not
    // ignored.
    for (int i = 0; i < 3; ++i) prompt.key(kBackspace);
    cursor(&col, &row);
    EXPECT_EQ(4, col);
    EXPECT_EQ("C:\\>", trimmed(row));

    // Function and cursor keys do not reach the line.
    prompt.key(0x3B00);
    // This key has E0h as its low byte, not zero like the one before, so testing for a zero
    // character alone would let it into the line.
    prompt.key(0x48E0);
    EXPECT_EQ("", prompt.line());
}

TEST_F(PromptTest, LineStopsAtTheDosBufferWithABell) {
    // Five characters more than the line holds: the extra ones are dropped and the length stays at
    // the limit.
    type(std::string(workstation::Prompt::kMaxLine + 5, 'x'));
    EXPECT_EQ(workstation::Prompt::kMaxLine, prompt.line().size());
    ASSERT_FALSE(pc.beeps.empty());
    EXPECT_EQ("bel", pc.beeps.back());
}

TEST_F(PromptTest, CtrlCAbandonsTheLine) {
    type("MODE MONO");
    // Character 03h is Ctrl-C. The typed command would switch to mode 7, so mode 3 afterwards
    // shows that it was not run.
    prompt.key(0x2E03);
    EXPECT_EQ("", prompt.line());
    EXPECT_EQ(3, pc.mode());
    int col, row;
    cursor(&col, &row);
    EXPECT_EQ("C:\\>MODE MONO^C", trimmed(row - 1));
    EXPECT_EQ("C:\\>", trimmed(row));
}

TEST_F(PromptTest, OrtolansLoadsReportsAndUnloadsTheProgram) {
    command("ORTOLANS");
    EXPECT_TRUE(pc.kit().our_copy_resident());
    EXPECT_GE(row_with("Quayline -- Version 1.00"), 0) << test::dump_screen(pc);
    int banner_end = row_with("Press LeftShift-Alt-S to PopUp");
    ASSERT_GE(banner_end, 0);
    int col, row;
    cursor(&col, &row);
    EXPECT_EQ("C:\\>", trimmed(row));
    EXPECT_EQ(banner_end + 2, row) << "DOS leaves one blank line before the prompt";

    // The second name and the .com form below reach the same program, in lower case too, so this
    // load finds the copy already resident.
    command("quayline");
    EXPECT_GE(row_with("Quayline has already been loaded"), 0) << test::dump_screen(pc);
    EXPECT_GE(row_with("Use ALT-LeftShift-S to PopUp"), 0);

    command("ortolans.com unload");
    EXPECT_GE(row_with("Quayline removed from memory"), 0) << test::dump_screen(pc);
    EXPECT_TRUE(pc.kit().our_copy_released());
}

TEST_F(PromptTest, OrtolansSlashQuestionMarkShowsTheUsageAndLoadsNothing) {
    command("ORTOLANS /?");
    EXPECT_GE(row_with("ORTOLANS UNLOAD  remove it from memory"), 0) << test::dump_screen(pc);
    EXPECT_FALSE(pc.kit().our_copy_resident());
    // A normal load must still work after the usage text.
    command("ORTOLANS");
    EXPECT_TRUE(pc.kit().our_copy_resident());
}

TEST_F(PromptTest, ModeSwitchesTheVideoMode) {
    struct Case {
        const char* line;
        uint8_t from;
        uint8_t mode;
    } cases[] = {
        {"MODE MONO", 3, 7},  {"mode co80", 7, 3}, {"MODE GRAPHICS", 3, 0x12},
        {"MODE 7", 3, 7},     {"MODE 3", 0x12, 3}, {"Mode 12", 7, 0x12},
    };
    // Each case starts in a mode other than its target, so a command that does nothing fails.
    // Numbers are read as hex: 12 means 12h.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        pc.set_mode(c.from);
        command(c.line);
        EXPECT_EQ(c.mode, pc.mode());
        // Screen rows can be compared as text only in a text mode, so the graphics cases check the
        // mode number alone.
        if (pc.text_mode()) {
            EXPECT_EQ("C:\\>", trimmed(0)) << "the new mode starts on a clear screen";
            EXPECT_EQ(-1, row_with("MODE", 0)) << test::dump_screen(pc);
        }
    }
}

TEST_F(PromptTest, ModeRefusesWhatItDoesNotKnow) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"MODE", "Required parameter missing"},
        {"MODE 5", "Invalid parameter"},
        {"MODE CO40", "Invalid parameter"},
        {"MODE CO80 MONO", "Invalid parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        command(c.line);
        EXPECT_EQ(3, pc.mode());
        int col, row;
        cursor(&col, &row);
        // The checks look up to three rows above the cursor: command, message, blank line, prompt.
        // This keeps row - 3 on the screen.
        ASSERT_GE(row, 3);
        EXPECT_EQ(std::string("C:\\>") + c.line, trimmed(row - 3)) << test::dump_screen(pc);
        EXPECT_EQ(c.message, trimmed(row - 2));
        EXPECT_EQ("", trimmed(row - 1));
        EXPECT_EQ("C:\\>", trimmed(row));
    }
}

TEST_F(PromptTest, ShellPrintsTheShellState) {
    pc.shell().capture_on = true;
    pc.shell().capture_server = "FS2";
    pc.shell().capture_printer = 3;
    pc.shell().preferred_connection = 2;
    command("SHELL");
    EXPECT_GE(row_with("capture on FS2 3"), 0) << test::dump_screen(pc);
    EXPECT_GE(row_with("default 1"), 0);
    EXPECT_GE(row_with("preferred 2"), 0);
    EXPECT_GE(row_with("flags 00 C0 08 00 01 00 00 4C 50 54 31"), 0);
}

TEST_F(PromptTest, ServersListsAndReplacesTheServerTable) {
    command("SERVERS");
    EXPECT_GE(row_with("1  FS1  (default)"), 0) << test::dump_screen(pc);
    EXPECT_GE(row_with("4  ENG"), 0);

    // Names are stored in upper case, and two names replace all four old ones, so entry 2 must
    // come back empty.
    command("servers north south");
    EXPECT_EQ("NORTH", pc.shell().server(0));
    EXPECT_EQ("SOUTH", pc.shell().server(1));
    EXPECT_EQ("", pc.shell().server(2));
    EXPECT_GE(row_with("2  SOUTH"), 0) << test::dump_screen(pc);

    // Nine names are one more than the table has entries for. The refusal must come before
    // anything is stored, or NORTH would be gone.
    command("SERVERS A B C D E F G H I");
    EXPECT_GE(row_with("Too many parameters"), 0);
    EXPECT_EQ("NORTH", pc.shell().server(0)) << "a refused table changes nothing";

    // A name of 48 characters is one too long, as an entry needs room for the closing zero.
    command("SERVERS " + std::string(48, 'N'));
    EXPECT_GE(row_with("Invalid parameter"), 0);
    EXPECT_EQ("NORTH", pc.shell().server(0));
}

TEST_F(PromptTest, ClsClearsTheScreen) {
    // The help text fills several rows first, so that CLS has something to clear.
    command("HELP");
    command("CLS");
    EXPECT_EQ("C:\\>", trimmed(0));
    for (int row = 1; row < 25; ++row) EXPECT_EQ("", trimmed(row)) << row;
    int col, row;
    cursor(&col, &row);
    EXPECT_EQ(0, row);
    EXPECT_EQ(4, col);
}

TEST_F(PromptTest, HelpNamesEveryCommand) {
    // Clearing first puts the typed command on row 0, and the search from row 1 then sees only
    // what HELP printed.
    command("CLS");
    command("help");
    for (const char* name : {"ORTOLANS", "QUAYLINE", "MODE CO80", "SHELL", "SERVERS", "CLS", "HELP", "EXIT"})
        EXPECT_GE(row_with(name, 1), 0) << name << "\n" << test::dump_screen(pc);
    EXPECT_GE(row_with("Alt+Shift+S"), 0);
}

TEST_F(PromptTest, UnknownCommandsEmptyLinesAndExit) {
    command("DIR");
    int bad = row_with("Bad command or file name");
    ASSERT_GE(bad, 0) << test::dump_screen(pc);
    int col, row;
    cursor(&col, &row);
    EXPECT_EQ("C:\\>", trimmed(row));

    // Unlike a command with output, an empty line leaves no blank row before the next prompt.
    prompt.key(kEnter);
    int after_empty;
    cursor(&col, &after_empty);
    EXPECT_EQ(row + 1, after_empty) << "an empty line gives the next prompt straight below";
    EXPECT_EQ("C:\\>", trimmed(after_empty));

    EXPECT_FALSE(prompt.exit_requested());
    // With an argument the command must be refused, leaving the prompt running for the plain exit
    // below.
    command("EXIT now");
    EXPECT_FALSE(prompt.exit_requested()) << "EXIT takes no arguments";
    command("exit");
    EXPECT_TRUE(prompt.exit_requested());
    cursor(&col, &row);
    EXPECT_EQ("", trimmed(row)) << "no prompt after EXIT";
}

TEST_F(PromptTest, EnterRunsALineAsTyped) {
    // Here the whole line is passed in one call, without single keys, yet it must still be echoed
    // behind the prompt, as the SHELL row shows.
    prompt.enter("MODE MONO");
    EXPECT_EQ(7, pc.mode());
    prompt.enter("SHELL");
    EXPECT_GE(row_with("C:\\>SHELL"), 0) << test::dump_screen(pc);
    EXPECT_GE(row_with("capture off"), 0);
}

// Digits are taken as hex with an optional h, so 12 and 12h both give 18 in decimal. A hex number
// that is not one of the three modes, such as 13, gives -1, and so do an empty argument and
// trailing letters as in 7x.
TEST(PromptModeNumber, NamesAndNumbers) {
    struct Case {
        const char* argument;
        int mode;
    } cases[] = {{"CO80", 3}, {"co80", 3}, {"MONO", 7}, {"GRAPHICS", 0x12}, {"3", 3}, {"03", 3}, {"7", 7},
                 {"12", 0x12}, {"12h", 0x12}, {"", -1}, {"0", -1}, {"13", -1}, {"BW80", -1}, {"7x", -1}};
    for (const Case& c : cases) EXPECT_EQ(c.mode, workstation::prompt_mode_number(c.argument)) << c.argument;
}

}  // namespace
