// Pop-ups while the shell has a preferred connection: every spool lands on
// the server of the printer chosen, whichever connection requests go to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netshell.h"
#include "popup_driver.h"
#include "sim_test.h"

namespace {

// One printer per server, in list order.
const char kPrinters[] =
    "FS1 Laser, first floor\r\n5\r\n"
    "FS2 Colour inkjet, second floor\r\n3\r\n"
    "ACCT Cheque printer\r\n1\r\n"
    "ENG Plotter\r\n9\r\n";

struct Spool {
    int default_connection;  // set before the pop-up; 0 leaves it
    int preferred;           // set before the pop-up; -1 leaves it
    int downs;               // the printer chosen
    const char* server;      // where the capture must run then
    int printer;
    int preferred_after;     // the preferred connection after: as it was before
};

struct Case {
    const char* name;
    std::vector<Spool> spools;
};

class PreferredTest : public test::SimTest {
protected:
    PreferredTest() : driver(pc) {
        write_file("PUBLIC/PRINTERS.LST", kPrinters);
        pc.shell().set_servers({"FS1", "FS2", "ACCT", "ENG"});
        pc.shell().default_connection = 1;
        EXPECT_TRUE(driver.load());
    }
    test::PopupDriver driver;
};

TEST_F(PreferredTest, EverySpoolLandsOnThePrintersServer) {
    const Case cases[] = {
        {"a program prefers ACCT, a printer of the default server chosen",
         {{1, 3, 0, "FS1", 5, 3}, {0, -1, 1, "FS2", 3, 3}, {0, -1, 2, "ACCT", 1, 3}}},
        {"a spool elsewhere, then the default changes to that server",
         {{1, 0, 1, "FS2", 3, 0}, {2, -1, 1, "FS2", 3, 0}, {0, -1, 0, "FS1", 5, 0}}},
        {"preferred is the printer's server, the default another",
         {{2, 4, 3, "ENG", 9, 4}, {0, -1, 1, "FS2", 3, 4}}},
        {"no preferred connection: the default server needs none",
         {{2, 0, 1, "FS2", 3, 0}, {0, -1, 0, "FS1", 5, 0}}},
        {"a program prefers FS2, a printer of ENG chosen",
         {{1, 2, 3, "ENG", 9, 2}, {0, -1, 0, "FS1", 5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.shell().capture_on = false;
        for (size_t i = 0; i < c.spools.size(); ++i) {
            const Spool& s = c.spools[i];
            SCOPED_TRACE("spool " + std::to_string(i + 1));
            if (s.default_connection != 0) pc.shell().default_connection = static_cast<uint8_t>(s.default_connection);
            if (s.preferred >= 0) pc.shell().preferred_connection = static_cast<uint8_t>(s.preferred);
            std::vector<std::string> keys(static_cast<size_t>(s.downs), "down");
            keys.push_back("enter");
            driver.popup(keys);
            EXPECT_TRUE(pc.shell().capture_on);
            EXPECT_EQ(pc.shell().capture_server, s.server);
            EXPECT_EQ(pc.shell().capture_printer, s.printer);
            EXPECT_EQ(pc.shell().preferred_connection, s.preferred_after);
        }
    }
}

// The preferred connection the pop-up found is the one it leaves, until the
// program it popped up over ends; the capture outlasts it.
TEST_F(PreferredTest, TheNextProgramEndResetsThePreferredConnection) {
    pc.shell().preferred_connection = 3;
    driver.popup({"down", "enter"});
    EXPECT_EQ(pc.shell().capture_server, "FS2");
    EXPECT_EQ(pc.shell().preferred_connection, 3);
    EXPECT_EQ(pc.run_program({}).exit_code, 1);  // already loaded
    EXPECT_EQ(pc.shell().preferred_connection, 0);
    EXPECT_TRUE(pc.shell().capture_on);
    EXPECT_EQ(pc.shell().capture_server, "FS2");
}

}  // namespace
