// The shell panel beside the terminal's screen.
#include <gtest/gtest.h>

#include <cstring>

#include "kit.h"
#include "netshell.h"
#include "sim_test.h"
#include "terminal.h"

namespace {

class PanelTest : public test::SimTest {
protected:
    // Every line gets its own newline, so an expected text that ends in one also proves that
    // nothing follows it on the panel line.
    std::string joined() {
        std::string all;
        for (const std::string& line : workstation::panel_lines(pc)) all += line + "\n";
        return all;
    }
};

TEST_F(PanelTest, ShowsTheShellsFreshState) {
    std::string panel = joined();
    for (const char* text : {"capture off\n", "default   1 FS1\n", "preferred 0 none\n", "00 C0 08 00 01 00 00 4C\n",
                             "50 54 31 00 00 00 00 00\n", "banner  \"LPT1\"\n", "program not loaded\n",
                             "video   mode 03h\n"})
        EXPECT_NE(std::string::npos, panel.find(text)) << text << "\n" << panel;
}

TEST_F(PanelTest, DecodesTheCaptureFlags) {
    // Bytes 2 to 5 give tabs 5, printer 3, copies 2 and form 1. The banner starts at byte 7 and
    // stops at the zero in byte 12, so the X behind it must not show. Bytes 22 and 23 are the
    // timeout, high byte first: 2 * 256 + 1 = 513.
    const uint8_t flags[25] = {0x01, 0x88, 0x05, 0x03, 0x02, 0x01, 0xEE, 'H', 'E', 'L', 'L', 'O', 0, 'X', 0,
                               0, 0, 0, 0, 0, 0xEE, 0x01, 0x02, 0x01, 0x01};
    std::memcpy(pc.shell().flags, flags, sizeof flags);
    pc.shell().capture_on = true;
    pc.shell().capture_server = "FS2";
    pc.shell().capture_printer = 3;
    pc.shell().preferred_connection = 2;
    std::string panel = joined();
    for (const char* text : {"capture on FS2 printer 3\n", "preferred 2 FS2\n", "01 88 05 03 02 01 EE 48\n",
                             "00 00 00 00 EE 01 02 01\n", "01\n", "status  01  print 88\n", " banner no-FF\n",
                             "tabs    5   copies 2\n", "printer 3   form   1\n", "banner  \"HELLO\"\n",
                             "local   1   timeout 513\n", "close   01 ends the job\n"})
        EXPECT_NE(std::string::npos, panel.find(text)) << text << "\n" << panel;
}

TEST_F(PanelTest, LinesFitThePanelAndKeepThePrinterInView) {
    // A name this long cannot fit beside the rest of the capture line, so the panel has to shorten
    // the name and keep the printer number at the end.
    std::string server(47, 'S');
    pc.shell().set_servers({server});
    pc.shell().capture_on = true;
    pc.shell().capture_server = server;
    pc.shell().capture_printer = 12;
    for (const std::string& line : workstation::panel_lines(pc))
        EXPECT_LE(line.size(), static_cast<size_t>(workstation::kPanelWidth)) << line;
    std::vector<std::string> lines = workstation::panel_lines(pc);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(0u, lines[1].find("capture on SSS"));
    // The last match must start exactly its own length before the end, which means the line ends
    // with the printer number.
    EXPECT_EQ(lines[1].size() - std::strlen(" printer 12"), lines[1].rfind(" printer 12"));
}

// Each check calls joined() again, since the panel text is a snapshot of the moment it was built.
// A program that was unloaded reads as released, not as one never loaded.
TEST_F(PanelTest, FollowsTheProgramsState) {
    EXPECT_NE(std::string::npos, joined().find("program not loaded"));
    ASSERT_TRUE(pc.run_program({}).resident);
    EXPECT_NE(std::string::npos, joined().find("program resident"));
    pc.run_program({"UNLOAD"});
    EXPECT_NE(std::string::npos, joined().find("program released"));
}

}  // namespace
