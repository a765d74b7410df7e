#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "netshell.h"
#include "platform/netshell.h"
#include "sim_test.h"

namespace {

class NetShellTest : public test::SimTest {
protected:
    sim::NetShell& shell() { return pc.shell(); }
    const Regs& last_call() {
        EXPECT_FALSE(shell().log.empty());
        return shell().log.back().regs;
    }
};

// The registers each routine passes, as the shell logged them. Registers
// that the call does not list stay as regs_new left them.
TEST_F(NetShellTest, EachCallPassesExactlyItsRegisters) {
    const uint16_t ds = pc.data_segment();
    const FarPtr record = far_from_near(&capture_flags);
    struct Case {
        const char* name;
        std::function<void()> call;
        uint16_t ax, bx, cx, dx, es;
    };
    const Case cases[] = {
        {"get_default_capture_flags", [] { get_default_capture_flags(&capture_flags); }, 0xB800, record.off, 25, 0,
         record.seg},
        {"set_default_capture_flags", [] { set_default_capture_flags(&capture_flags); }, 0xB801, record.off, 25, 0,
         record.seg},
        {"start_lpt_capture", [] { start_lpt_capture(); }, 0xDF00, 0, 0, 0x00, ds},
        {"end_lpt_capture", [] { end_lpt_capture(); }, 0xDF00, 0, 0, 0x01, ds},
        {"get_server_name_table", [] { get_server_name_table(); }, 0xEF04, 0, 0, 0, ds},
        {"get_default_connection", [] { get_default_connection(); }, 0xF002, 0, 0, 0, ds},
        {"set_preferred_connection 0", [] { set_preferred_connection(0); }, 0xF000, 0, 0, 0, ds},
        {"set_preferred_connection 8", [] { set_preferred_connection(8); }, 0xF000, 0, 0, 8, ds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell().log.clear();
        c.call();
        ASSERT_EQ(shell().log.size(), 1u);
        const Regs& r = last_call();
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(r.bx, c.bx);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.dx, c.dx);
        EXPECT_EQ(r.es, c.es);
        EXPECT_EQ(r.si, 0);
        EXPECT_EQ(r.di, 0);
        EXPECT_EQ(r.bp, 0);
        EXPECT_EQ(r.ds, ds);
    }
}

TEST_F(NetShellTest, FlagsTravelBothWays) {
    const uint8_t given[25] = {0x00, 0x48, 0x04, 0x02, 0x03, 0x01, 0x99, 'J', 'O', 'B', 0x00, 0x41, 0x42,
                               0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x77, 0x01, 0x27, 0x10, 0x00};
    std::memcpy(shell().flags, given, 25);
    std::memset(&capture_flags, 0xEE, sizeof capture_flags);
    EXPECT_EQ(get_default_capture_flags(&capture_flags), 0);
    EXPECT_EQ(std::memcmp(&capture_flags, given, 25), 0);
    EXPECT_EQ(capture_flags.target_printer, 0x02);
    EXPECT_EQ(capture_flags.reserved2, 0x77);
    EXPECT_EQ(capture_flags.timeout_hi << 8 | capture_flags.timeout_lo, 10000);  // high byte first

    capture_flags.copies = 9;
    capture_flags.status = 1;
    EXPECT_EQ(set_default_capture_flags(&capture_flags), 0);
    EXPECT_EQ(shell().flags[4], 9);
    EXPECT_EQ(shell().flags[0], 1);
    EXPECT_EQ(std::memcmp(shell().flags + 5, given + 5, 20), 0);
    EXPECT_EQ(shell().log.back().flags, std::vector<uint8_t>(shell().flags, shell().flags + 25));
}

TEST_F(NetShellTest, ServerTableIsEightEntriesOf48Bytes) {
    std::vector<std::string> names = {"FS1", "", "ACCT", std::string(47, 'L'), "E", "F", "G", "EIGHTH"};
    shell().set_servers(names);
    FarPtr table = get_server_name_table();
    EXPECT_EQ(table.seg, sim::NetShell::kTableSeg);
    EXPECT_EQ(table.off, sim::NetShell::kTableOff);
    for (uint16_t k = 0; k < SERVER_ENTRIES; ++k) {
        SCOPED_TRACE(k);
        std::string entry;
        uint16_t zero = SERVER_NAME_SIZE;
        for (uint16_t i = 0; i < SERVER_NAME_SIZE; ++i) {
            uint8_t c = peekb(table.seg, static_cast<uint16_t>(table.off + k * SERVER_NAME_SIZE + i));
            if (c == 0) {
                zero = i;
                break;
            }
            entry += static_cast<char>(c);
        }
        EXPECT_LT(zero, SERVER_NAME_SIZE);
        EXPECT_EQ(entry, names[k]);
    }
}

TEST_F(NetShellTest, DefaultConnectionAndPreferred) {
    shell().default_connection = 5;
    EXPECT_EQ(get_default_connection(), 5);
    set_preferred_connection(3);
    EXPECT_EQ(shell().preferred_connection, 3);
    set_preferred_connection(0);
    EXPECT_EQ(shell().preferred_connection, 0);
    set_preferred_connection(9);  // no such connection: refused
    EXPECT_EQ(shell().preferred_connection, 0);
    EXPECT_EQ(get_default_connection(), 5);
}

TEST_F(NetShellTest, CaptureStartsOnThePreferredElseTheDefaultServer) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    shell().default_connection = 2;
    shell().flags[3] = 4;
    start_lpt_capture();
    EXPECT_TRUE(shell().capture_on);
    EXPECT_EQ(shell().capture_server, "FS2");
    EXPECT_EQ(shell().capture_printer, 4);

    end_lpt_capture();
    EXPECT_FALSE(shell().capture_on);

    set_preferred_connection(3);
    shell().flags[3] = 7;
    start_lpt_capture();
    EXPECT_TRUE(shell().capture_on);
    EXPECT_EQ(shell().capture_server, "ACCT");
    EXPECT_EQ(shell().capture_printer, 7);
}

// AX=F002h answers the connection requests go to now, and a capture starts
// on that connection's server: the preferred one while it is set and names
// an attached server, else the default one.
TEST_F(NetShellTest, ConnectionInUseIsThePreferredOneWhenAttached) {
    struct Case {
        uint8_t preferred;
        uint8_t in_use;
        const char* server;
    };
    const Case cases[] = {
        {0, 2, "FS2"},   // none set: the default
        {1, 1, "FS1"},   // another server
        {2, 2, "FS2"},   // the default itself
        {4, 4, "ENG"},   // past an empty entry
        {3, 2, "FS2"},   // an empty entry: not attached
        {8, 2, "FS2"},   // past the servers named
    };
    shell().set_servers({"FS1", "FS2", "", "ENG"});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preferred));
        shell().default_connection = 2;
        set_preferred_connection(c.preferred);
        EXPECT_EQ(get_default_connection(), c.in_use);
        shell().flags[3] = c.preferred;
        start_lpt_capture();
        EXPECT_TRUE(shell().capture_on);
        EXPECT_EQ(shell().capture_server, c.server);
        EXPECT_EQ(shell().capture_printer, c.preferred);
        // The settings themselves stay as they were set.
        EXPECT_EQ(shell().preferred_connection, c.preferred);
        EXPECT_EQ(shell().default_connection, 2);
        std::vector<std::string> lines = shell().report();
        EXPECT_EQ(lines[1], "default 2");
        EXPECT_EQ(lines[2], "preferred " + std::to_string(c.preferred));
    }
}

// A program that ends takes its preferred connection with it; one that goes
// resident keeps it, as do the capture and the default.
TEST_F(NetShellTest, AProgramThatEndsResetsThePreferredConnection) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    shell().default_connection = 2;
    set_preferred_connection(3);
    ASSERT_TRUE(pc.run_program({}).resident);
    EXPECT_EQ(shell().preferred_connection, 3);
    EXPECT_EQ(get_default_connection(), 3);

    start_lpt_capture();
    sim::RunResult again = pc.run_program({});  // already loaded: ends
    ASSERT_FALSE(again.resident);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(shell().preferred_connection, 0);
    EXPECT_EQ(get_default_connection(), 2);
    EXPECT_TRUE(shell().capture_on);
    EXPECT_EQ(shell().capture_server, "ACCT");
    EXPECT_EQ(shell().default_connection, 2);
}

TEST_F(NetShellTest, ReportShowsStateAndCallsOnce) {
    shell().set_servers({"FS1", "FS2"});
    shell().default_connection = 1;
    shell().log.clear();
    set_preferred_connection(2);
    start_lpt_capture();
    std::vector<std::string> lines = shell().report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "capture on FS2 0");
    EXPECT_EQ(lines[1], "default 1");
    EXPECT_EQ(lines[2], "preferred 2");
    EXPECT_EQ(lines[3].substr(0, 6), "flags ");
    EXPECT_EQ(lines[4], "call AH=F0 AL=00 DL=02");
    EXPECT_EQ(lines[5], "call AH=DF AL=00 DL=00");
    EXPECT_EQ(shell().report().size(), 4u);  // the calls were reported once
}

TEST_F(NetShellTest, StartsWithoutAPreferredConnection) {
    EXPECT_EQ(shell().default_connection, 1);
    EXPECT_EQ(shell().preferred_connection, 0);
    EXPECT_FALSE(shell().capture_on);
}

}  // namespace
