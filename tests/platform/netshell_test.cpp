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
    // The log must already hold a call. The result is a reference into that log, so it must not be
    // used after the log is cleared.
    const Regs& last_call() {
        EXPECT_FALSE(shell().log.empty());
        return shell().log.back().regs;
    }
};

// The registers each routine passes, as the shell logged them. Registers
// that the call does not list stay as regs_new left them.
TEST_F(NetShellTest, EachCallPassesExactlyItsRegisters) {
    const uint16_t ds = pc.data_segment();
    // The two flag calls must pass this address in ES:BX. The other calls leave ES equal to the
    // data segment, which is why their rows expect ds there.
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
        // Starting from an empty log lets the size check prove that the routine made exactly one
        // call, and it also guarantees an entry for last_call.
        shell().log.clear();
        c.call();
        ASSERT_EQ(shell().log.size(), 1u);
        const Regs& r = last_call();
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(r.bx, c.bx);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.dx, c.dx);
        EXPECT_EQ(r.es, c.es);
        // No routine in the table uses these registers, so they must still hold the starting
        // values: zero for SI, DI and BP, and the data segment for DS.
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
    // The 47-letter name is the longest that fits, since its closing zero takes the last of the 48
    // bytes. The empty name checks that an unused entry keeps its place, so that ACCT is still
    // found at offset 2 * 48 = 96.
    std::vector<std::string> names = {"FS1", "", "ACCT", std::string(47, 'L'), "E", "F", "G", "EIGHTH"};
    shell().set_servers(names);
    FarPtr table = get_server_name_table();
    EXPECT_EQ(table.seg, sim::NetShell::kTableSeg);
    EXPECT_EQ(table.off, sim::NetShell::kTableOff);
    for (uint16_t k = 0; k < SERVER_ENTRIES; ++k) {
        SCOPED_TRACE(k);
        std::string entry;
        // Starts one past the last valid index, so an entry without a closing zero fails the check
        // after the loop.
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
    // Byte 3 of the flags is the target printer. The capture takes its value when it starts, so
    // the second capture below reports 7 and not 4.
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
        // Using the case's own number as the printer makes the expected value differ from case to
        // case. The capture is not ended in between, so each start must also replace the server
        // and printer left by the case before.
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

    // The capture starts while connection 3 is still preferred. The second run then resets the
    // preference, yet the capture must stay on ACCT instead of moving to the default server, FS2.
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
    // Four lines of state come first (capture, default, preferred, flags), then one for each
    // logged call. Setting the connection and starting the capture make two calls, which gives six
    // lines.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "capture on FS2 0");
    EXPECT_EQ(lines[1], "default 1");
    EXPECT_EQ(lines[2], "preferred 2");
    EXPECT_EQ(lines[3].substr(0, 6), "flags ");
    EXPECT_EQ(lines[4], "call AH=F0 AL=00 DL=02");
    EXPECT_EQ(lines[5], "call AH=DF AL=00 DL=00");
    EXPECT_EQ(shell().report().size(), 4u);  // the calls were reported once
}

// INT 21h as a program issues it; the registers the shell left.
Regs shell_call(sim::SimPC& pc, uint16_t ax, uint16_t dx = 0) {
    Regs r = regs_new();
    r.ax = ax;
    r.dx = dx;
    pc.interrupt(0x21, r);
    return r;
}

// The jobs the shell made, as "server printer data" with "open" after one
// still open.
std::vector<std::string> jobs_of(const sim::NetShell& shell) {
    std::vector<std::string> out;
    for (const sim::NetShell::Job& job : shell.jobs)
        out.push_back(job.server + " " + std::to_string(job.printer) + " " + job.data + (job.open ? " open" : ""));
    return out;
}

// What ends a job, and what does not: the timeout (high byte first, in
// timer ticks; 0: none), closing the captured port with byte 24 nonzero,
// the capture's end and flush; cancel drops the job.
TEST_F(NetShellTest, WhatEndsAPrintJob) {
    struct Step {
        char what;  // w: write the text, c: close the port, t: ticks, d: AH=DFh DL=text[0]
        int port;
        std::string text;
        int ticks;
    };
    struct Case {
        const char* name;
        uint8_t timeout_hi, timeout_lo, device_close, local;
        std::vector<Step> steps;
        std::vector<std::string> jobs;
        bool capture_after;
        std::string printed_locally;  // on LPT1
    };
    const Case cases[] = {
        {"timeout 0: one job however long the pause", 0, 0, 0, 0,
         {{'w', 0, "A", 0}, {'t', 0, "", 5000}, {'w', 0, "B", 0}}, {"FS2 4 AB open"}, true, ""},
        {"timeout 36: the job ends after 36 idle ticks", 0, 36, 0, 0,
         {{'w', 0, "A", 0}, {'t', 0, "", 35}, {'w', 0, "B", 0}, {'t', 0, "", 36}, {'w', 0, "C", 0}},
         {"FS2 4 AB", "FS2 4 C open"}, true, ""},
        {"timeout bytes 01 00: 256 ticks, not 1", 1, 0, 0, 0,
         {{'w', 0, "A", 0}, {'t', 0, "", 255}, {'w', 0, "B", 0}, {'t', 0, "", 256}, {'w', 0, "C", 0}},
         {"FS2 4 AB", "FS2 4 C open"}, true, ""},
        {"device close nonzero: closing the port ends the job", 0, 0, 0xFF, 0,
         {{'w', 0, "A", 0}, {'c', 0, "", 0}, {'t', 0, "", 100}, {'w', 0, "B", 0}}, {"FS2 4 A", "FS2 4 B open"}, true, ""},
        {"device close 00h: the job goes on after a close", 0, 0, 0, 0,
         {{'w', 0, "A", 0}, {'c', 0, "", 0}, {'w', 0, "B", 0}}, {"FS2 4 AB open"}, true, ""},
        {"local printer 1: LPT2 is captured, LPT1 prints locally", 0, 0, 0xFF, 1,
         {{'w', 0, "L", 0}, {'w', 1, "A", 0}, {'c', 0, "", 0}, {'w', 1, "B", 0}, {'c', 1, "", 0}},
         {"FS2 4 AB"}, true, "L"},
        {"DL=03h flushes: the job ends, the capture goes on", 0, 0, 0, 0,
         {{'w', 0, "A", 0}, {'d', 0, "\x03", 0}, {'w', 0, "B", 0}}, {"FS2 4 A", "FS2 4 B open"}, true, ""},
        {"DL=02h cancels: the job is dropped, the capture ends", 0, 0, 0, 0,
         {{'w', 0, "A", 0}, {'d', 0, "\x03", 0}, {'w', 0, "B", 0}, {'d', 0, "\x02", 0}, {'w', 0, "C", 0}},
         {"FS2 4 A"}, false, "C"},
        {"DL=01h ends the job and the capture", 0, 0, 0, 0,
         {{'w', 0, "A", 0}, {'d', 0, "\x01", 0}, {'w', 0, "B", 0}}, {"FS2 4 A"}, false, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell().jobs.clear();
        for (std::string& out : shell().local_output) out.clear();
        shell().set_servers({"FS1", "FS2"});
        shell().default_connection = 2;
        shell().flags[3] = 4;
        shell().flags[21] = c.local;
        shell().flags[22] = c.timeout_hi;
        shell().flags[23] = c.timeout_lo;
        shell().flags[24] = c.device_close;
        start_lpt_capture();
        for (const Step& step : c.steps) {
            if (step.what == 'w') shell().lpt_write(step.port, step.text);
            else if (step.what == 'c') shell().lpt_close(step.port);
            else if (step.what == 'd') shell_call(pc, 0xDF00, static_cast<uint8_t>(step.text[0]));
            else for (int i = 0; i < step.ticks; ++i) shell().timer_tick();
        }
        EXPECT_EQ(jobs_of(shell()), c.jobs);
        EXPECT_EQ(shell().capture_on, c.capture_after);
        // Only the port of byte 21 is captured; the others print locally.
        EXPECT_EQ(shell().local_output[0], c.printed_locally);
    }
}

// A job takes the printer the record names when it starts: a set while
// the capture runs retargets the next job, not the one that is open.
TEST_F(NetShellTest, AJobPrintsWhereTheRecordNamedWhenItStarted) {
    shell().set_servers({"FS1"});
    shell().flags[3] = 2;
    shell().flags[24] = 0xFF;
    start_lpt_capture();
    shell().lpt_write(0, "A");
    get_default_capture_flags(&capture_flags);
    capture_flags.target_printer = 5;
    set_default_capture_flags(&capture_flags);
    shell().lpt_write(0, "B");
    shell().lpt_close(0);
    shell().lpt_write(0, "C");
    EXPECT_EQ(jobs_of(shell()), (std::vector<std::string>{"FS1 2 AB", "FS1 5 C open"}));
}

// The longer form, as the reference lays it out: the 25 bytes, the page
// bytes, then the capture's state (2Ah captured, 35h its connection, 36h
// and 38h a job open, 3Dh its number big-endian). A set leaves the state.
TEST_F(NetShellTest, TheLongerFormOfTheRecordHoldsTheCapturesState) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    shell().default_connection = 1;
    uint8_t table[CAPTURE_TABLE_SIZE + 1];
    std::memset(table, 0xEE, sizeof table);
    EXPECT_EQ(get_capture_table(table), 0);
    EXPECT_EQ(std::memcmp(table, shell().flags, 25), 0);
    EXPECT_EQ(table[0x19] << 8 | table[0x1A], 66);
    EXPECT_EQ(table[0x1B] << 8 | table[0x1C], 132);
    EXPECT_EQ(table[CAPTURE_LPT_ON], 0x00);
    EXPECT_EQ(table[CAPTURE_CONNECTION], 0x00);
    EXPECT_EQ(table[CAPTURE_TABLE_SIZE], 0xEE) << "one byte past the table";

    set_preferred_connection(3);
    start_lpt_capture();
    shell().lpt_write(0, "x");
    get_capture_table(table);
    EXPECT_EQ(table[CAPTURE_LPT_ON], 0xFF);
    EXPECT_EQ(table[CAPTURE_CONNECTION], 3);
    EXPECT_EQ(table[0x36], 0xFF);
    EXPECT_EQ(table[0x38], 0xFF);
    EXPECT_EQ(table[0x3D] << 8 | table[0x3E], 1);

    // A set of the whole table changes the flags, never the state.
    uint8_t given[CAPTURE_TABLE_SIZE];
    std::memset(given, 0, sizeof given);
    given[4] = 3;
    Regs r = regs_new();
    r.ax = 0xB801;
    r.cx = 0x100;  // past the table: only its 3Fh bytes are read
    FarPtr p = far_from_near(given);
    r.bx = p.off;
    r.es = p.seg;
    pc.interrupt(0x21, r);
    EXPECT_EQ(shell().flags[4], 3);
    EXPECT_TRUE(shell().capture_on);
    get_capture_table(table);
    EXPECT_EQ(table[CAPTURE_LPT_ON], 0xFF);
    EXPECT_EQ(table[CAPTURE_CONNECTION], 3);

    end_lpt_capture();
    get_capture_table(table);
    EXPECT_EQ(table[CAPTURE_LPT_ON], 0x00);
    EXPECT_EQ(table[0x36], 0x00);
}

// AX=EF04h answers AX=0000h with the table; F001h the preferred connection.
TEST_F(NetShellTest, TableAndPreferredAnswers) {
    Regs r = shell_call(pc, 0xEF04);
    EXPECT_EQ(r.ax, 0x0000);
    EXPECT_EQ(r.es, sim::NetShell::kTableSeg);
    EXPECT_EQ(r.si, sim::NetShell::kTableOff);
    for (uint8_t id : {0, 1, 8}) {
        set_preferred_connection(id);
        EXPECT_EQ(get_preferred_connection(), id);
    }
}

TEST_F(NetShellTest, StartsWithoutAPreferredConnection) {
    EXPECT_EQ(shell().default_connection, 1);
    EXPECT_EQ(shell().preferred_connection, 0);
    EXPECT_FALSE(shell().capture_on);
}

}  // namespace
