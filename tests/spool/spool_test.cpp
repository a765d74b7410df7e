/*
 * These tests choose a printer, call spool_to_printer and check what it did to a simulated network
 * shell. The shell logs each call with its registers, so a test can compare the order of calls as
 * well as the capture and preferred connection left behind. Most tests place the printer in a
 * small table of their own, and two load a real list file. The shell keeps its state between
 * calls, so loops set the servers, connections and log again for each case before choosing a
 * printer. Where a printer cannot be used, check_chosen_printer is called first and its error box
 * closed before spooling is tried.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netshell.h"
#include "platform/netshell.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"
#include "spool/spool.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

namespace {

// One shell call as the log holds it, reduced to what the sequence test
// compares: AX and, for the connection and capture calls, DL.
std::string call_text(const sim::ShellCall& call) {
    // DL is the low byte of DX, hence the mask. A call with AX F000 and DL 3 becomes "F000/03",
    // which needs 8 bytes with its terminating zero.
    char text[32];
    std::snprintf(text, sizeof text, "%04X/%02X", call.regs.ax, call.regs.dx & 0xFF);
    return text;
}

// Holds the printer table and the readers of the shell's log. The readers return the whole log, so
// a test that spools more than once clears the log in between.
class SpoolTest : public test::SimTest {
protected:
    // Makes the printer the chooser's result, in slot 2 between two decoys.
    void choose(const std::string& server, uint16_t number) {
        // The decoys on both sides have their own server name and the numbers 77 and 78, so
        // reading the slot before or after the chosen one gives a visibly wrong result.
        table.clear();
        table.put(1, "DECOY", "Decoy printer", 77);
        table.put(2, server, "Test printer", number);
        table.put(3, "DECOY", "Decoy printer", 78);
        chosen_index = 2;
    }

    sim::NetShell& shell() { return pc.shell(); }

    // Collects the connection number, in DL, of each call that sets the preferred connection (AX
    // F000). A switch with its return gives two entries, and an empty result means the connection
    // was never touched.
    std::vector<uint8_t> preferred_calls() {
        std::vector<uint8_t> ids;
        for (const sim::ShellCall& call : shell().log)
            if (call.regs.ax == 0xF000) ids.push_back(static_cast<uint8_t>(call.regs.dx));
        return ids;
    }

    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const sim::ShellCall& call : shell().log) out.push_back(call_text(call));
        return out;
    }

private:
    test::PrinterTable table;
};

TEST_F(SpoolTest, SwitchesToThePrintersServerForTheStartOnly) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    shell().default_connection = 1;
    choose("ACCT", 4);
    spool_to_printer();
    // ACCT is the third server, so connection 3 becomes the preferred one. The flags are written
    // (B801) and the capture started (DF00) only after that, so both go to ACCT, and the last call
    // puts back 0. Restoring any earlier would send them to FS1.
    EXPECT_EQ(calls(), (std::vector<std::string>{"B800/00", "EF04/00", "F002/00", "F001/00", "F000/03", "B801/00",
                                                 "DF00/00", "F000/00"}));
    EXPECT_TRUE(shell().capture_on);
    EXPECT_EQ(shell().capture_server, "ACCT");
    EXPECT_EQ(shell().capture_printer, 4);
    EXPECT_EQ(shell().preferred_connection, 0);  // none before, none after
}

TEST_F(SpoolTest, ServerNamesCompareWithoutCaseForAToZOnly) {
    // The connection is the place in the server table counted from 1, so entry 1 gives 2. In the
    // row with brackets, each of "[", "]" and "@" differs from its partner by the same bit as a
    // capital from its small letter, so folding by that bit alone would wrongly match them.
    struct Case {
        const char* name;
        std::vector<std::string> table;
        std::string server;
        int connection;  // 0: no entry matches
    };
    const Case cases[] = {
        {"small letters find capitals", {"FS1", "ACCT"}, "acct", 2},
        {"mixed case", {"FS1", "Eng-Lab"}, "eNG-lAB", 2},
        {"bytes above 127 not folded", {"FS1", "\x8E" "RA"}, "\x84" "ra", 0},
        {"equal bytes above 127", {"FS1", "\x8E" "RA"}, "\x8E" "ra", 2},
        {"no folding beyond letters", {"FS1", "FS[1]@"}, "fs{1}`", 0},
        {"a prefix is not equal", {"FS1", "FS10"}, "FS", 0},
        {"a longer name is not equal", {"FS1", "FS"}, "FS10", 0},
        {"first of two equal entries", {"FS1", "FS2", "fs2"}, "Fs2", 2},
        {"entry 7 is connection 8", {"A", "B", "C", "D", "E", "F", "G", "H"}, "h", 8},
        {"a 47-character name", {"FS1", std::string(47, 'N')}, std::string(47, 'n'), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell().set_servers(c.table);
        // The default is the first server and no row expects connection 1, so each match needs a
        // switch and shows up in preferred_calls.
        shell().default_connection = 1;
        shell().preferred_connection = 0;
        shell().log.clear();
        choose(c.server, 1);
        // Cleared for each row, since a capture left on by the row before would hide one that
        // failed to start.
        shell().capture_on = false;
        spool_to_printer();
        // A match sets the connection found and then 0, as no connection was preferred before.
        // Without a match the preferred connection is not set at all.
        if (c.connection == 0) EXPECT_EQ(preferred_calls(), std::vector<uint8_t>{});
        else EXPECT_EQ(preferred_calls(), (std::vector<uint8_t>{static_cast<uint8_t>(c.connection), 0}));
        // A server the workstation is not attached to gets no capture.
        EXPECT_EQ(shell().capture_on, c.connection != 0);
    }
}

TEST_F(SpoolTest, EntriesZeroAndSevenAreConnectionsOneAndEight) {
    shell().set_servers({"FIRST", "B", "C", "D", "E", "F", "G", "LAST"});
    // The default is neither end of the table, so both printers need a switch. An index used
    // without adding 1 would give 0 and 7 in place of 1 and 8.
    shell().default_connection = 4;
    choose("FIRST", 0);
    spool_to_printer();
    EXPECT_EQ(preferred_calls(), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(shell().capture_server, "FIRST");
    shell().log.clear();
    choose("last", 0);
    spool_to_printer();
    EXPECT_EQ(preferred_calls(), (std::vector<uint8_t>{8, 0}));
    EXPECT_EQ(shell().capture_server, "LAST");
}

// The shell answers the connection it sends requests to: the preferred one
// when set, else the default.
TEST_F(SpoolTest, DefaultServerNeedsNoPreferredConnection) {
    shell().set_servers({"FS1", "FS2"});
    // With 0 requests go to the default, connection 2, and with 2 they go there by preference. FS2
    // is connection 2 in both cases, so no switch is needed and the preferred connection must stay
    // untouched.
    for (uint8_t preferred : {0, 2}) {
        SCOPED_TRACE(preferred);
        shell().default_connection = 2;
        shell().preferred_connection = preferred;
        shell().log.clear();
        choose("fs2", 6);
        spool_to_printer();
        EXPECT_EQ(preferred_calls(), std::vector<uint8_t>{});
        EXPECT_EQ(shell().preferred_connection, preferred);
        EXPECT_TRUE(shell().capture_on);
        EXPECT_EQ(shell().capture_printer, 6);
    }
}

// The preferred connection goes back exactly as it was: none stays none,
// and one set (attached or not) stays that one.
TEST_F(SpoolTest, ThePreferredConnectionGoesBackAsItWas) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    // Of the four values 0 means none, 2 and 3 are attached servers and 6 has no server behind it.
    // FS1 is connection 1 and thus never the current one, so each round needs both the switch and
    // the return.
    for (uint8_t preferred_before : {0, 2, 3, 6}) {
        SCOPED_TRACE(preferred_before);
        shell().default_connection = 2;
        shell().preferred_connection = preferred_before;
        shell().log.clear();
        choose("FS1", 0);
        spool_to_printer();
        EXPECT_EQ(shell().capture_server, "FS1");
        EXPECT_EQ(preferred_calls(), (std::vector<uint8_t>{1, preferred_before}));
        EXPECT_EQ(shell().preferred_connection, preferred_before);
    }
}

TEST_F(SpoolTest, OnlyTheTargetPrinterByteChanges) {
    // Apart from byte 3, which holds the printer number, the values are arbitrary to the test.
    // They are mostly nonzero, so a byte that gets cleared or moved on the way shows up.
    const uint8_t given[25] = {0x01, 0xE8, 0x05, 0x09, 0x03, 0x07, 0xA5, 'R', 'E', 'P', 'O', 'R', 'T',
                               0x00, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0xC3, 0x02, 0x34, 0x12, 0x01};
    struct Case {
        uint16_t number;
        uint8_t byte;
    };
    for (const Case& c : {Case{0, 0}, Case{7, 7}, Case{255, 255}}) {
        SCOPED_TRACE(c.number);
        shell().set_servers({"FS1"});
        shell().default_connection = 1;
        std::memcpy(shell().flags, given, sizeof given);
        // Fills the program's own copy of the flags with a pattern, so that writing it back
        // without first reading the shell's flags would be noticed.
        std::memset(&capture_flags, 0xEE, sizeof capture_flags);
        shell().log.clear();
        choose("FS1", c.number);
        spool_to_printer();
        std::vector<uint8_t> want(given, given + 25);
        want[3] = c.byte;
        EXPECT_EQ(std::vector<uint8_t>(shell().flags, shell().flags + 25), want);
        EXPECT_EQ(shell().capture_printer, c.byte);
        // Guards the access to the fourth entry below. The server is already the current one, so
        // three calls come before the write, where the switching sequence has five.
        ASSERT_GE(shell().log.size(), 5u);
        EXPECT_EQ(shell().log[3].regs.ax, 0xB801);
        // Compares the flags passed with the write itself, while the check above looks at what the
        // shell holds once spooling is over.
        EXPECT_EQ(shell().log[3].flags, want);
    }
}

// A number the capture's byte cannot hold must not send the job to the
// printer of its low byte: nothing about the capture changes, and the box
// gives the number.
TEST_F(SpoolTest, NumbersBeyondAByteAreRefused) {
    const uint8_t flags[25] = {0x01, 0x08, 0x04, 0x06};
    // The low bytes of these numbers are 0, 2 and 255, all valid printers. 256 is the first number
    // refused, and a cut to one byte would quietly send it to printer 0.
    for (uint16_t number : {256, 258, 65535}) {
        SCOPED_TRACE(number);
        shell().set_servers({"FS1", "FS2"});
        shell().default_connection = 2;
        shell().preferred_connection = 0;
        // A capture to printer 5 on FS2 is already running, so the checks at the end can show that
        // a refusal leaves it alone.
        shell().capture_on = true;
        shell().capture_server = "FS2";
        shell().capture_printer = 5;
        std::memcpy(shell().flags, flags, sizeof flags);
        shell().log.clear();
        choose("FS1", number);

        EXPECT_EQ(-1, check_chosen_printer());
        ASSERT_NE(nullptr, error_window);
        std::string box = row_text(23);
        EXPECT_NE(std::string::npos,
                  box.find("Printers are numbered 0 to 255, not " + std::to_string(number)))
            << box;
        // The box is closed in each round, so the next round's check for an error window cannot be
        // met by an old one.
        error_box_close();

        // Spooling is tried in spite of the failed check, because it has to refuse the number by
        // itself.
        spool_to_printer();
        for (const sim::ShellCall& call : shell().log) {
            EXPECT_NE(call.regs.ax, 0xB801) << "flags written";
            EXPECT_NE(call.regs.ax, 0xDF00) << "capture started";
            EXPECT_NE(call.regs.ax, 0xF000) << "preferred connection set";
        }
        EXPECT_TRUE(shell().capture_on);
        EXPECT_EQ(shell().capture_server, "FS2");
        EXPECT_EQ(shell().capture_printer, 5);
        EXPECT_EQ(std::vector<uint8_t>(shell().flags, shell().flags + 25), std::vector<uint8_t>(flags, flags + 25));
    }
}

// A printer whose server the workstation is not attached to must not get
// its job on another server: nothing about the capture changes, and the
// error box names the server.
TEST_F(SpoolTest, UnattachedServerLeavesTheCaptureAsItIs) {
    // The rows vary whether a capture runs and whether a connection is preferred, because both
    // must survive the refusal. The name with the byte-order mark contains an attached server's
    // name but is not equal to it.
    struct Case {
        const char* name;
        bool capturing;
        uint8_t preferred;
        std::string server;
    } cases[] = {
        {"no capture running", false, 0, "NOWHERE"},
        {"capture running, preferred set", true, 2, "NOWHERE"},
        {"a byte-order mark in front of a name", true, 0, "\xEF\xBB\xBF" "FS1"},
        {"a 47-character name", false, 2, std::string(47, 'Z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell().set_servers({"FS1", "FS2"});
        shell().default_connection = 1;
        shell().preferred_connection = c.preferred;
        shell().capture_on = c.capturing;
        shell().capture_server = c.capturing ? "FS2" : "";
        shell().capture_printer = c.capturing ? 5 : 0;
        const uint8_t flags[25] = {0x01, 0x08, 0x04, 0x06};
        std::memcpy(shell().flags, flags, sizeof flags);
        shell().log.clear();
        choose(c.server, 3);

        EXPECT_EQ(-1, check_chosen_printer());
        ASSERT_NE(nullptr, error_window);
        std::string box;
        // The box is looked for in the bottom five rows. A newline joins them, so the message is
        // found only if it stands whole on one row.
        for (int row = 20; row < 25; ++row) box += row_text(row) + "\n";
        std::string shown = c.server.size() > 47 ? c.server.substr(0, 47) : c.server;
        EXPECT_NE(std::string::npos, box.find("Not attached to file server " + shown)) << box;
        error_box_close();
        EXPECT_EQ(nullptr, newest_window);

        spool_to_printer();
        // The log was cleared before the check, so the first EF04, which reads the server table,
        // comes from check_chosen_printer and the other two calls from spool_to_printer. It reads
        // the flags, looks for the server and stops before it writes or switches anything.
        EXPECT_EQ(calls(), (std::vector<std::string>{"EF04/00", "B800/00", "EF04/00"}));
        EXPECT_EQ(shell().capture_on, c.capturing);
        EXPECT_EQ(shell().capture_server, c.capturing ? "FS2" : "");
        EXPECT_EQ(shell().capture_printer, c.capturing ? 5 : 0);
        EXPECT_EQ(shell().preferred_connection, c.preferred);
        EXPECT_EQ(std::vector<uint8_t>(shell().flags, shell().flags + 25), std::vector<uint8_t>(flags, flags + 25));
    }
}

TEST_F(SpoolTest, AttachedServerNeedsNoBox) {
    // The table has the name in small letters and the printer in capitals, so the check must
    // compare names in the same way as spooling does.
    shell().set_servers({"FS1", "acct"});
    choose("ACCT", 1);
    EXPECT_EQ(0, check_chosen_printer());
    EXPECT_EQ(nullptr, error_window);
}

TEST_F(SpoolTest, ReadsThePrinterThroughTheListTables) {
    shell().set_servers({"FS1", "FS2", "ACCT"});
    write_file("PUBLIC/PRINTERS.LST", "FS1 Laser\r\n0\r\nacct Cheques\r\n1\r\nFS2 Wide\r\n3\r\n");
    uint16_t count = load_printer_list(chooser_heap_need());
    ASSERT_EQ(count, 3u);
    // The second record of the loaded file, not a slot of the test's own table. The capture's
    // server reads ACCT although the file says acct, because the name comes from the shell's
    // table.
    chosen_index = 1;
    spool_to_printer();
    EXPECT_EQ(shell().capture_server, "ACCT");
    EXPECT_EQ(shell().capture_printer, 1);
    free_printer_list();
}

TEST_F(SpoolTest, NoChosenItemDoesNothing) {
    // Indexes below the list and 100, the first one past the most records a list can hold. They
    // must be turned away before any slot is read.
    for (int16_t index : {-27, -1, 100}) {
        chosen_index = index;
        spool_to_printer();
    }
    chosen_index = 0;  // an empty slot
    spool_to_printer();
    // Even calls that only read are ruled out: with no printer chosen the shell is not asked for
    // anything.
    EXPECT_TRUE(shell().log.empty());
    EXPECT_FALSE(shell().capture_on);
}

// The sample SYS: volume against the shell as the workstation starts it:
// every sample printer can be spooled to without setting up servers.
TEST_F(SpoolTest, EverySamplePrinterIsReachable) {
    // The list comes from the sample directory of the source tree, so editing the samples can make
    // this test fail. It needs at least 8 printers and one description longer than 35 characters.
    pc.volume_dir = QUAYLINE_SOURCE_DIR "/samples/sys";
    uint16_t count = load_printer_list(chooser_heap_need());
    ASSERT_GE(count, 8u);
    bool long_description = false;
    for (uint16_t i = 0; i < count; ++i) {
        const PrinterEntry* e = printer_entry(i);
        SCOPED_TRACE(printer_text(e));
        long_description = long_description || std::strlen(printer_text(e)) > 35;
        chosen_index = static_cast<int16_t>(i);
        shell().log.clear();
        shell().preferred_connection = 0;
        spool_to_printer();
        std::string server = printer_server(e);
        // The capture's server is expected in capitals, however the sample file spells it. The
        // cast to unsigned char is needed because toupper is undefined for negative values.
        for (char& c : server) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(shell().capture_on);
        EXPECT_EQ(shell().capture_server, server);
        EXPECT_EQ(shell().capture_printer, printer_number(e) & 0xFF);
        EXPECT_EQ(shell().preferred_connection, 0);  // none before: none after
    }
    EXPECT_TRUE(long_description);
    free_printer_list();
}

// The pop-up's 4096-byte heap holds the help file's stream, the sample
// list and then the chooser's window (45 x 15 cells saved beneath it).
}  // namespace
