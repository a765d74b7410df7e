/*
 * These tests write printer list files to a simulated volume, load them and compare what the list
 * gives back with hand-written records. Loading leaves small slots on the heap and the file open,
 * and the record texts are read from the file each time they are asked for. Hence a test has to
 * collect its records before it frees the list. The simulated machine in pc also gathers output,
 * counts open files and injects read faults, so many tests end by checking that no heap is in use.
 * Loops over several cases clear or reset this shared state before each load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/heap.h"
#include "rt/stream.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/printers.h"

namespace {

// One printer as a test expects it. The strings are copies, so a Record stays valid after the list
// it came from is freed or its file is replaced.
struct Record {
    std::string server;
    std::string description;
    uint16_t number;
};

bool operator==(const Record& a, const Record& b) {
    return a.server == b.server && a.description == b.description && a.number == b.number;
}

// GoogleTest prints a failed comparison through this operator. Without it a mismatch between two
// vectors of records would show up as raw bytes.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{\"" << r.server << "\", \"" << r.description << "\", " << r.number << "}";
}

class PrinterListTest : public test::SimTest {
protected:
    void list_file(const std::string& content) { write_file("PUBLIC/PRINTERS.LST", content); }

    // The list as records, each read again from the file.
    std::vector<Record> tables(uint16_t count) {
        // The caller passes the count that load_printer_list returned. An entry that cannot be
        // read fails the test and ends the loop early, so the later comparison fails on a shorter
        // vector and no null pointer is used.
        std::vector<Record> out;
        for (uint16_t i = 0; i < count; ++i) {
            const PrinterEntry* e = printer_entry(i);
            EXPECT_NE(e, nullptr);
            if (e == nullptr) break;
            out.push_back({printer_server(e), printer_text(e), printer_number(e)});
        }
        return out;
    }

    // What the list gives of a record read from the file: all of it.
    static std::vector<Record> stored(std::vector<Record> records) { return records; }

    // Joins the Stderr chunks only, and text on other streams is left out. The output piles up
    // across loads, so a test that loads more than once clears pc.output before it relies on this
    // text.
    std::string stderr_text() {
        std::string text;
        for (const sim::OutputChunk& chunk : pc.output)
            if (chunk.stream == sim::Output::Stderr) text += chunk.text;
        return text;
    }

};

// One file content and the records it must load as. The name goes into the trace, which tells a
// failing row apart in the shared loop.
struct ListCase {
    const char* name;
    std::string file;
    std::vector<Record> want;
};

// A description of exactly the longest length kept whole. It stands above kListCases because
// globals of one source file are initialized in order, and the table's rows are built from it.
const std::string k47(47, 'd');

// Several literals are split, as in "\x1A" "FS2", because a hex escape takes in every hex digit
// that follows and F is one. The number rows tell clamping from wrapping: 65537 would wrap to 1
// and 4294967296 to 0 in 16 bits, yet both must read as 65535, while -1 reads as 65535 too.
// Leading zeros add nothing, so forty zeros and a 7 give 7.
const ListCase kListCases[] = {
    {"empty file", "", {}},
    {"blank lines only", "\n\n   \r\n\t\n\r\n", {}},
    {"two records", "FS1 Laser printer, second floor\n0\nFS2 Wide carriage printer\n3\n",
     {{"FS1", "Laser printer, second floor", 0}, {"FS2", "Wide carriage printer", 3}}},
    {"blank lines and leading blanks between records",
     "\n\n   FS1 Laser\n  0\n\n\n \t FS2  \t Wide\n\n   3\n\n",
     {{"FS1", "Laser", 0}, {"FS2", "Wide", 3}}},
    {"trailing blanks kept", "FS1 Laser  \t \n4\n", {{"FS1", "Laser  \t ", 4}}},
    {"description ending in digits", "FS1 Room 101\n7\nFS2 Bay 12\n8\n",
     {{"FS1", "Room 101", 7}, {"FS2", "Bay 12", 8}}},
    {"server name alone on its line", "FS1\n\nLaser printer\n2\nFS2 Wide\n3\n",
     {{"FS1", "Laser printer", 2}, {"FS2", "Wide", 3}}},
    {"CR LF line ends", "FS1 Laser printer, second floor\r\n0\r\nFS2 Wide carriage printer\r\n3\r\n",
     {{"FS1", "Laser printer, second floor", 0}, {"FS2", "Wide carriage printer", 3}}},
    {"text after Ctrl+Z ignored", "FS1 Laser\r\n0\r\n\x1A" "FS2 Wide\r\n3\r\n", {{"FS1", "Laser", 0}}},
    {"file order kept", "B b\n2\nA a\n1\nC c\n3\nA a2\n4\n",
     {{"B", "b", 2}, {"A", "a", 1}, {"C", "c", 3}, {"A", "a2", 4}}},
    {"last record without number", "FS1 Laser\n0\nFS2 Wide", {{"FS1", "Laser", 0}, {"FS2", "Wide", 0}}},
    {"last record only a server name", "FS1 Laser\n1\nFS2\n", {{"FS1", "Laser", 1}, {"FS2", "", 0}}},
    {"number ends the file without a line end", "FS1 Laser\n65535", {{"FS1", "Laser", 65535}}},
    {"fields of 47 characters kept whole", std::string(47, 's') + " " + k47 + "\n9\n",
     {{std::string(47, 's'), k47, 9}}},
    {"longer fields cut to 47, the rest dropped",
     std::string(60, 's') + "X " + k47 + "tail beyond the field\n9\nFS2 Next\n1\n",
     {{std::string(47, 's'), k47, 9}, {"FS2", "Next", 1}}},
    {"a signed number is one number, not the next record",
     "FS1 Laser\n+3\nFS2 Wide\n-1\nFS3 Plotter\n2\n",
     {{"FS1", "Laser", 3}, {"FS2", "Wide", 65535}, {"FS3", "Plotter", 2}}},
    {"a number past 65535 reads as 65535, not as what it wraps to",
     "FS1 Laser\n65537\nFS2 Wide\n99999999999\nFS3 Plotter\n65536\n",
     {{"FS1", "Laser", 65535}, {"FS2", "Wide", 65535}, {"FS3", "Plotter", 65535}}},
    {"leading zeros do not count toward 65535",
     "FS1 Laser\n0000000005\nFS2 Wide\n" + std::string(40, '0') + "7\nFS3 Plotter\n000000000065536\n"
     "FS4 Wraps to 0\n4294967296\nFS5 Zero\n0000000000\n",
     {{"FS1", "Laser", 5}, {"FS2", "Wide", 7}, {"FS3", "Plotter", 65535}, {"FS4", "Wraps to 0", 65535},
      {"FS5", "Zero", 0}}},
    {"a line longer than 79 characters", "FS1 " + std::string(120, 'x') + "\n5\n",
     {{"FS1", std::string(47, 'x'), 5}}},
    {"a byte-order mark at the start is skipped", "\xEF\xBB\xBF" "FS1 Laser\r\n0\r\n", {{"FS1", "Laser", 0}}},
    {"only a byte-order mark", "\xEF\xBB\xBF", {}},
    {"a byte-order mark later is text", "FS1 Laser\n0\n\xEF\xBB\xBF" "FS2 Wide\n1\n",
     {{"FS1", "Laser", 0}, {"\xEF\xBB\xBF" "FS2", "Wide", 1}}},
    {"half a byte-order mark is text", "\xEF\xBB" "FS1 Laser\n0\n", {{"\xEF\xBB" "FS1", "Laser", 0}}},
};

// What the scan tells of each record: the fields converted and whether a
// field was cut to its limit.
TEST_F(PrinterListTest, ScanReportsFieldsAndCuts) {
    // The fields count runs from 1 for a server alone to 3 for a whole record. The cut flags
    // separate a field of exactly 47 characters, which is whole, from one of 48, which is stored
    // as 47 and flagged. The zero byte row passes its length of 13 because a std::string built
    // from the bare literal would stop at the zero.
    struct Case {
        const char* name;
        std::string file;
        int16_t fields;
        bool server_cut;
        bool description_cut;
        uint16_t description_length;
    } cases[] = {
        {"whole record", "FS1 Laser\n3\n", 3, false, false, 5},
        {"no number", "FS1 Laser", 2, false, false, 5},
        {"only a server", "FS1\n", 1, false, false, 0},
        {"47 characters are whole", std::string(47, 's') + " " + k47 + "\n1\n", 3, false, false, 47},
        {"48 characters are cut", std::string(48, 's') + " " + k47 + "x\n1\n", 3, true, true, 47},
        {"a zero byte ends the text kept", std::string("FS1 La\0ser\n3\n", 13), 3, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_file(c.file);
        // The scan is driven directly on a stream here, without loading a list, so the test opens
        // and closes the file itself.
        Stream* file = stream_open(printer_list_path);
        ASSERT_NE(file, nullptr);
        PrinterRecord record;
        EXPECT_EQ(printer_scan(file, &record), RECORD_READ);
        EXPECT_EQ(record.fields, c.fields);
        EXPECT_EQ(record.server_cut != 0, c.server_cut);
        EXPECT_EQ(record.description_cut != 0, c.description_cut);
        // The length is checked twice: by the terminating zero in the buffer and by the length the
        // scan reports. For the zero byte row both must be 2, for "La", although more characters
        // follow in the file.
        EXPECT_EQ(std::string(record.description).size(), c.description_length);
        EXPECT_EQ(record.description_length, c.description_length);
        EXPECT_EQ(record.server_length, std::string(record.server).size());
        // The second scan must find the end. If the first one left the tail of a cut field or the
        // number's line unread, that rest would come back as another record.
        EXPECT_EQ(printer_scan(file, &record), RECORD_END);
        stream_close(file);
    }
}

TEST_F(PrinterListTest, ReadsRecordsOfTheFile) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        // Output from an earlier row would otherwise make the check for an empty stderr fail in
        // this one.
        pc.output.clear();
        list_file(c.file);
        uint16_t count = load_printer_list(chooser_heap_need());
        EXPECT_EQ(tables(count), stored(c.want));
        // No row reaches the limit on records or runs short of heap, so the records counted and
        // the records kept must agree.
        EXPECT_EQ(printer_list_total, count);
        EXPECT_EQ(stderr_text(), "");
        // The file stays open while the list holds records.
        EXPECT_EQ(pc.open_file_count(), count != 0 ? 1u : 0u);
        // Freeing must both close the file and return the heap. A leak in one row would otherwise
        // carry over into the next.
        free_printer_list();
        EXPECT_EQ(pc.open_file_count(), 0u);
        EXPECT_EQ(heap_used(), 0u);
    }
}

TEST_F(PrinterListTest, CrLfReadsAsLf) {
    const std::string lf = "FS1 Laser printer  \n0\n\nFS2\nWide carriage printer 2\n3\n";
    std::string crlf;
    // Doubles each line end and copies other characters as they are, so the two files differ in
    // nothing but their line ends.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    list_file(lf);
    uint16_t n = load_printer_list(chooser_heap_need());
    // The records are copied out before the list is freed, because reading an entry needs the
    // loaded list and its file.
    std::vector<Record> from_lf = tables(n);
    free_printer_list();
    list_file(crlf);
    n = load_printer_list(chooser_heap_need());
    EXPECT_EQ(tables(n), from_lf);
    // Without this check two loads that both gave nothing would count as equal.
    EXPECT_EQ(from_lf.size(), 2u);
}

// Loads one unchanged file twice with a free in between. The second load must not be affected by
// slots, counts or stream state left from the first.
TEST_F(PrinterListTest, TwoReadsGiveIdenticalTables) {
    list_file("FS1 Laser\r\n0\r\nFS2 Wide\r\n3\r\nACCT Cheques\r\n1\r\n");
    uint16_t first = load_printer_list(chooser_heap_need());
    std::vector<Record> once = tables(first);
    free_printer_list();
    uint16_t second = load_printer_list(chooser_heap_need());
    EXPECT_EQ(second, first);
    EXPECT_EQ(tables(second), once);
    free_printer_list();
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(PrinterListTest, FreeGivesTheHeapBack) {
    list_file("FS1 Laser\n0\nFS2 Wide\n3\n");
    uint16_t count = load_printer_list(chooser_heap_need());
    ASSERT_EQ(count, 2u);
    // The heap holds exactly two blocks: one with a slot for each of the two records and one with
    // the stream's buffer. The sum also shows that the slot block has no spare slots left once
    // loading is done, and that field texts take no heap of their own.
    EXPECT_EQ(heap_used(), heap_block_cost(2 * sizeof(PrinterSlot)) + heap_block_cost(STREAM_BUFFER_SIZE));
    free_printer_list();
    EXPECT_EQ(heap_used(), 0u);
}

TEST_F(PrinterListTest, UnopenableFileReportsTheDosError) {
    volume();  // a SYS: volume without PUBLIC
    EXPECT_EQ(load_printer_list(chooser_heap_need()), 0u);
    EXPECT_EQ(stderr_text(), "Error opening file: Path not found\n");
    pc.output.clear();
    // Writing another file creates the PUBLIC directory, so the same load now fails on the missing
    // file and no longer on the path, and the message must change with it.
    write_file("PUBLIC/OTHER.LST", "FS1 Laser\n0\n");
    EXPECT_EQ(load_printer_list(chooser_heap_need()), 0u);
    EXPECT_EQ(stderr_text(), "Error opening file: File not found\n");
    ASSERT_FALSE(pc.output.empty());
    // stderr_text skips other streams, so a message sent to standard output as well would go
    // unnoticed without this loop.
    for (const sim::OutputChunk& chunk : pc.output) EXPECT_EQ(chunk.stream, sim::Output::Stderr);
    EXPECT_EQ(heap_used(), 0u);
}

// The fault offsets count bytes from the start of the file. The first record takes 14 bytes and
// the second 13, so the faults fall at 0, 27, 16 (after "FS" of the second server name) and 20
// (after "Wi" of its description).
TEST_F(PrinterListTest, ReadFailureKeepsTheRecordsBeforeIt) {
    const std::string first = "FS1 Laser\r\n0\r\n";
    const std::string second = "FS2 Wide\r\n3\r\n";
    const std::string third = "ACCT Cheques\r\n1\r\n";
    list_file(first + second + third);
    struct Failure {
        const char* name;
        int64_t at;
        std::vector<Record> kept;
    };
    const Failure failures[] = {
        {"at the first byte", 0, {}},
        {"between records", static_cast<int64_t>(first.size() + second.size()),
         {{"FS1", "Laser", 0}, {"FS2", "Wide", 3}}},
        // A record cut by the fault is not taken.
        {"inside the server name", static_cast<int64_t>(first.size() + 2), {{"FS1", "Laser", 0}}},
        {"inside the description", static_cast<int64_t>(first.size() + 6), {{"FS1", "Laser", 0}}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        pc.output.clear();
        pc.fail_read_at = f.at;
        uint16_t count = load_printer_list(chooser_heap_need());
        // The fault is lifted before tables runs, because that reads the records from the file
        // again and could run into the same fault.
        pc.fail_read_at = -1;
        EXPECT_EQ(tables(count), f.kept);
        // The message is expected in each case, also when records were kept. A caller can thus get
        // a usable list and an error from the same load.
        EXPECT_EQ(stderr_text(), "Error reading file: Read fault\n");
        free_printer_list();
        EXPECT_EQ(pc.open_file_count(), 0u);
        EXPECT_EQ(heap_used(), 0u);
    }
}

TEST_F(PrinterListTest, StopsAfterOneHundredRecords) {
    // The heap must not be what stops the list here, or the test would not show the limit on the
    // number of records.
    heap_reserve = 40000;  // room for more than 100 records
    std::string file;
    for (int i = 0; i < 130; ++i) file += "FS" + std::to_string(i) + " Printer " + std::to_string(i) + "\r\n" +
                                          std::to_string(i) + "\r\n";
    list_file(file);
    uint16_t count = load_printer_list(chooser_heap_need());
    ASSERT_EQ(count, PRINTER_LIST_MAX);
    EXPECT_EQ(printer_list_total, 130u);  // the rest is counted, not kept
    std::vector<Record> got = tables(count);
    EXPECT_EQ(got.front(), (Record{"FS0", "Printer 0", 0}));
    // Record i carries i in its server name, description and number, so FS99 in last place shows
    // that the first 100 were kept in file order.
    EXPECT_EQ(got.back(), (Record{"FS99", "Printer 99", 99}));
    EXPECT_EQ(stderr_text(), "");
    free_printer_list();
    EXPECT_EQ(pc.open_file_count(), 0u);
    EXPECT_EQ(heap_used(), 0u);
}

// A slot keeps where its record starts in two bytes: a record that starts
// past the file's first 64 KiB (here the third, after a description of
// 70000 characters) is counted, not kept, and the list ends before it.
TEST_F(PrinterListTest, RecordsStartingPast64KiBAreCountedNotKept) {
    // The second record starts after the first one's number, past 64 KiB.
    list_file("FS1 Laser\r\n0\r\nFS2 " + std::string(70000, 'w') + "\r\n3\r\nACCT Cheques\r\n1\r\n");
    // The first record takes 14 bytes, so the second starts at byte 14 and can be kept although it
    // ends far beyond 65535. Its 4 + 70000 + 2 + 3 bytes put the third at 70023, which two bytes
    // cannot hold.
    uint16_t count = load_printer_list(chooser_heap_need());
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(printer_list_total, 3u);
    EXPECT_EQ(tables(count), (std::vector<Record>{{"FS1", "Laser", 0}, {"FS2", std::string(47, 'w'), 3}}));
    free_printer_list();
}

TEST_F(PrinterListTest, NoHeapForTheRecordsOrTheBuffer) {
    list_file("FS1 a\n0\nFS2 b\n1\nFS3 c\n2\nFS4 d\n3\n");
    // Allocations: the records' block, then the stream buffer.
    heap_fail_nth(1);
    // Losing the slot block is not reported as an error: the file is still read through and its
    // four records counted, but the list comes back empty.
    EXPECT_EQ(load_printer_list(chooser_heap_need()), 0u);
    EXPECT_EQ(printer_list_total, 4u);  // read and counted, none kept
    EXPECT_EQ(stderr_text(), "");
    EXPECT_EQ(heap_used(), 0u);

    // The second half starts from a fresh heap, so that the allocations are counted from the first
    // again and the second one is the stream buffer.
    heap_reset();
    heap_fail_nth(2);
    EXPECT_EQ(load_printer_list(chooser_heap_need()), 0u);
    // Without a buffer the file cannot be opened, so this failure is reported as one of opening,
    // unlike the missing slot block above.
    EXPECT_EQ(stderr_text(), "Error opening file: Insufficient memory\n");
    EXPECT_EQ(heap_used(), 0u);
}

// The list keeps where each record starts and a check of it: a record
// read again is the file's record now, and one the file no longer holds
// as it was reads as none.
TEST_F(PrinterListTest, RecordsReadAgainFromTheFileAsItIsNow) {
    // The flags in same follow from byte positions. "Wade" is as long as "Wide", so the third
    // record still starts where its slot says and only the second is lost. The 12 bytes inserted
    // at the front move each record, so none is found at its old place.
    struct Case {
        const char* name;
        std::string now;  // the file once the list was read from the original
        std::vector<bool> same;
    };
    const std::string original = "FS1 Laser\r\n0\r\nFS2 Wide\r\n3\r\nACCT Cheques\r\n1\r\n";
    const Case cases[] = {
        {"unchanged", original, {true, true, true}},
        {"a description edited in place", "FS1 Laser\r\n0\r\nFS2 Wade\r\n3\r\nACCT Cheques\r\n1\r\n",
         {true, false, true}},
        {"a printer number edited", "FS1 Laser\r\n0\r\nFS2 Wide\r\n4\r\nACCT Cheques\r\n1\r\n",
         {true, false, true}},
        {"a server renamed", "FS1 Laser\r\n0\r\nFS3 Wide\r\n3\r\nACCT Cheques\r\n1\r\n", {true, false, true}},
        {"a record inserted at the front", "FS9 New\r\n9\r\n" + original, {false, false, false}},
        {"cut short", "FS1 Laser\r\n0\r\n", {true, false, false}},
        {"emptied", "", {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_file(original);
        ASSERT_EQ(load_printer_list(chooser_heap_need()), 3u);
        std::vector<Record> before = tables(3);
        // The file is replaced while the list is loaded, so the slots still describe the original
        // content when the entries are read below.
        list_file(c.now);
        for (uint16_t k = 0; k < 3; ++k) {
            const PrinterEntry* e = printer_entry(k);
            EXPECT_EQ(e != nullptr, c.same[k]) << k;
            if (e != nullptr) {
                EXPECT_EQ((Record{printer_server(e), printer_text(e), printer_number(e)}), before[k]);
            }
            // Read once, the record is at hand without reading again.
            EXPECT_EQ(printer_entry_again(k), e) << k;
        }
        // Three records were loaded, so index 3 is just past the end and must give null.
        EXPECT_EQ(printer_entry(3), nullptr);
        free_printer_list();
        EXPECT_EQ(heap_used(), 0u);
    }
}

// Each record costs its slot whatever its fields hold: 100 records of
// 47-character fields fit beside the chooser and help over it in the
// default heap; a smaller heap keeps the first ones, and what is left is
// the room kept.
TEST_F(PrinterListTest, StopsWhileRoomIsLeftForTheChooser) {
    std::string file;
    std::vector<Record> all;
    for (int i = 0; i < 100; ++i) {
        std::string d = "Printer number " + std::to_string(i) + " on floor 3";
        // Pads each description with dots to exactly 47 characters. "Printer number 0 on floor 3"
        // has 27, so it gets 20 dots; the longest, for 10 to 99, has 28, so the subtraction cannot
        // go below zero.
        Record r{"FS" + std::to_string(i % 4), d + std::string(47 - d.size(), '.'), static_cast<uint16_t>(i)};
        file += r.server + " " + r.description + "\r\n" + std::to_string(i) + "\r\n";
        all.push_back(r);
    }
    list_file(file);
    // The room that loading sets aside plus one block header. The reserves below add 120 or 360
    // bytes to it, and that surplus is what the slots can take.
    const uint16_t around = static_cast<uint16_t>(printer_list_keep(chooser_heap_need()) + HEAP_COSTS.header);
    for (uint16_t reserve : {uint16_t(around + 120), uint16_t(around + 360), uint16_t(DEFAULT_HEAP_RESERVE)}) {
        SCOPED_TRACE(reserve);
        heap_reset();
        heap_reserve = reserve;
        uint16_t count = load_printer_list(chooser_heap_need());
        EXPECT_EQ(printer_list_total, 100u);
        // Whatever the count, the records kept must be the first ones of the file, without gaps.
        EXPECT_EQ(tables(count), std::vector<Record>(all.begin(), all.begin() + count));
        EXPECT_GE(heap_top_room(), chooser_heap_need());
        if (reserve == DEFAULT_HEAP_RESERVE) {
            EXPECT_EQ(count, 100u);
        } else {
            // One more slot would not have left the room (give or take the
            // block's rounding to the heap's alignment).
            ASSERT_LT(count, 100u);
            EXPECT_LT(heap_top_room(), chooser_heap_need() + sizeof(PrinterSlot) + HEAP_COSTS.align);
        }
        free_printer_list();
        EXPECT_EQ(heap_used(), 0u);
    }
}

// The room kept is the caller's, and the file's buffer beside it.
TEST_F(PrinterListTest, KeepsTheRoomTheCallerAsks) {
    std::string file;
    std::vector<Record> all;
    for (int i = 0; i < 100; ++i) {
        Record r{"FS" + std::to_string(i % 4), "Printer number " + std::to_string(i), static_cast<uint16_t>(i)};
        file += r.server + " " + r.description + "\r\n" + std::to_string(i) + "\r\n";
        all.push_back(r);
    }
    list_file(file);
    const uint16_t buffer = heap_block_cost(STREAM_BUFFER_SIZE);
    // Starts above any possible count so that the first round passes the comparison. After that
    // each larger keep has to give strictly fewer records.
    uint16_t before = 0xFFFF;
    for (uint16_t keep : {uint16_t(1900), uint16_t(2000), uint16_t(2100)}) {
        SCOPED_TRACE(keep);
        heap_reset();
        heap_reserve = 2500;
        // The stream's buffer is allocated after the slots, so its cost is added to what the
        // caller asks to be kept.
        EXPECT_EQ(printer_list_keep(keep), keep + buffer);
        uint16_t count = load_printer_list(keep);
        ASSERT_LT(count, 100u);
        EXPECT_LT(count, before);
        before = count;
        EXPECT_EQ(tables(count), std::vector<Record>(all.begin(), all.begin() + count));
        EXPECT_GE(heap_top_room(), keep);
        // The upper bound shows that the list does not stop too early: the room left beyond keep
        // is less than one more slot plus the alignment.
        EXPECT_LT(heap_top_room(), keep + sizeof(PrinterSlot) + HEAP_COSTS.align);
        free_printer_list();
        EXPECT_EQ(heap_used(), 0u);
    }
}

}  // namespace
