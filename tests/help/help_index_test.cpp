/*
 * Checks how a help file in DOS text form becomes the topic index, and how lookups, closing and
 * the help key behave around it. A test writes a file, opens it and then looks at the shared
 * globals: help_topics and help_topic_count for the index, help_file for the stream, help_selected
 * for the last lookup. A help_selected equal to help_topic_count means that no topic is selected.
 * Expected heights are the body pieces read plus 3; expected widths are the longest piece, its
 * newline included, plus 2, but at least 18. The fixture closes the help file after the test, so a
 * test may end with it open.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "help_fixture.h"
#include "platform/keyboard.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/stream.h"

namespace {

using help_test::dos_lines;
using help_test::kHelpPath;

class HelpIndexTest : public help_test::HelpTest {
protected:
    // The first body line of a topic, read from its stored offset.
    std::string first_line(uint16_t topic) {
        // Needs an open help file and moves its read position. The stored offset is a position in
        // the file, so topics can be read in any order.
        EXPECT_EQ(stream_seek(help_file, help_topics[topic].offset), 0);
        char line[HELP_LINE_SIZE];
        // The line end comes back as a single newline and stays in the text, so expected lines end
        // in "\n".
        help_read_line(line);
        return line;
    }
};

TEST_F(HelpIndexTest, TopicSizesFollowTheBodyLines) {
    open_help(dos_lines({"<short   ", "abc", "de", "", "<twenty  ", std::string(20, 'x'), "<empty   ",
                         "<end>"}));
    ASSERT_EQ(help_topic_count, 3);
    struct Want {
        const char* key;
        int16_t height;
        uint16_t width;
        const char* first;
    };
    // Three body lines, the blank one included, give height 3 + 3 = 6. Twenty characters and the
    // newline give width 21 + 2 = 23, while "abc" stays at the minimum of 18. The empty topic's
    // offset points straight at the line after its header, here the end line.
    const Want want[] = {
        {"short   ", 6, 18, "abc\n"},
        {"twenty  ", 4, 23, "xxxxxxxxxxxxxxxxxxxx\n"},
        {"empty   ", 3, 18, "<end>\n"},
    };
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(key(i), want[i].key);
        EXPECT_EQ(help_topics[i].height, want[i].height) << want[i].key;
        EXPECT_EQ(help_topics[i].width, want[i].width) << want[i].key;
        EXPECT_EQ(first_line(i), want[i].first) << want[i].key;
    }
    EXPECT_EQ(help_selected, help_topic_count);
}

TEST_F(HelpIndexTest, HeaderKeyIsTheEightCharactersAfterTheBracket) {
    // The remark after the eighth character is dropped. A header shorter than eight characters
    // takes its newline into the key, and zero bytes fill the rest.
    open_help(dos_lines({"<tabsize  and a remark", "body", "<ab", "body", "<", "body", "<end>"}));
    ASSERT_EQ(help_topic_count, 3);
    EXPECT_EQ(key(0), "tabsize ");
    EXPECT_EQ(key(1), std::string("ab\n\0\0\0\0\0", 8));
    EXPECT_EQ(key(2), std::string("\n\0\0\0\0\0\0\0", 8));
    // The ninth byte keeps a full eight-character key a terminated string; key() compares only the
    // first eight.
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(help_topics[i].key[8], '\0');
}

TEST_F(HelpIndexTest, OverlongHeaderLineAddsNoBodyLine) {
    // The header is 9 + 100 = 109 characters, more than one read of 79 takes. The remaining 30
    // must be skipped as header: counted as body they would make the height 5 and move the offset
    // off "body".
    open_help(dos_lines({"<getuser " + std::string(100, '-'), "body", "<end>"}));
    ASSERT_EQ(help_topic_count, 1);
    EXPECT_EQ(help_topics[0].height, 4);
    EXPECT_EQ(first_line(0), "body\n");
}

// A zero byte on the header line, before its end or in an overlong one:
// the line is still the header alone, and the topic's first body line is
// its first.
TEST_F(HelpIndexTest, ZeroByteOnTheHeaderLineKeepsTheFirstBodyLine) {
    const std::string z(1, '\0');
    struct Case {
        std::string header;
        std::string key;
    };
    // A zero byte ends the key as well: of "<getus", zero, "er " only "getus" is kept, and the
    // rest of the key is zero bytes.
    const Case cases[] = {
        {"<getuser " + z + " chooser", "getuser "},
        {"<getuser " + z, "getuser "},
        {"<getus" + z + "er ", std::string("getus\0\0\0", 8)},
        {"<" + z, std::string(8, '\0')},
        {"<getuser " + std::string(40, '-') + z + std::string(60, '-'), "getuser "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.size());
        // Nothing closes the file between cases; help_open itself lets go of the one opened
        // before.
        open_help(dos_lines({c.header, "body", "second", "<end>"}));
        ASSERT_EQ(help_topic_count, 1);
        EXPECT_EQ(key(0), c.key);
        EXPECT_EQ(help_topics[0].height, 5);
        EXPECT_EQ(first_line(0), "body\n");
    }
}

TEST_F(HelpIndexTest, LookupComparesEightBytesCaseSensitively) {
    open_help(dos_lines({"<getuser", "unpadded", "<tabsize ", "first", "<tabsize ", "second", "<ab",
                         "short", "<end>"}));
    ASSERT_EQ(help_topic_count, 4);
    struct Case {
        const char* key;
        uint16_t selected;
    };
    const Case cases[] = {
        {"getuser ", 4},  // the header without its blank keeps its line end instead
        {"getuser\n", 0},
        {"tabsize ", 1},  // the first of two equal keys wins
        {"TABSIZE ", 4},
        {"tabsize", 4},
        {"ab\n", 3},  // a zero byte on both sides ends the comparison
        {"ab", 4},
        {"", 4},
    };
    for (const Case& c : cases) {
        help_select_topic(c.key, 7, 9);
        EXPECT_EQ(help_selected, c.selected) << c.key;
    }
    EXPECT_EQ(help_left, 7);
    EXPECT_EQ(help_top, 9);
}

TEST_F(HelpIndexTest, AtMostTwentyFiveTopics) {
    std::string file;
    // The keys run from topic10 to topic35, so topic34 is the 25th, at index 24, and topic35 is
    // the one left out.
    for (int i = 0; i < 26; ++i) file += dos_lines({"<topic" + std::to_string(10 + i) + " ", "text"});
    open_help(file + dos_lines({"<end>"}));
    EXPECT_EQ(help_topic_count, HELP_TOPICS_MAX);
    help_select_topic("topic34 ", 0, 0);
    EXPECT_EQ(help_selected, 24);
    help_select_topic("topic35 ", 0, 0);
    EXPECT_EQ(help_selected, help_topic_count);
}

TEST_F(HelpIndexTest, EndLineEndsTheIndex) {
    // The end line is known by how it starts, so text after "<end>" does not turn it into a body
    // line.
    open_help(dos_lines({"<first   ", "one", "<end> and the rest", "<second  ", "two"}));
    ASSERT_EQ(help_topic_count, 1);
    EXPECT_EQ(help_topics[0].height, 4);
    help_select_topic("second  ", 0, 0);
    EXPECT_EQ(help_selected, help_topic_count);
}

TEST_F(HelpIndexTest, FileEndEndsTheLastTopic) {
    // Written out by hand because dos_lines would end the last line. That unended line still
    // counts: 2 + 3 = 5.
    open_help("<first   \r\none\r\n<last    \r\ntwo\r\nno line end");
    ASSERT_EQ(help_topic_count, 2);
    EXPECT_EQ(help_topics[1].height, 5);
    EXPECT_EQ(help_topics[1].width, 18);
}

TEST_F(HelpIndexTest, LongLinesAreReadInPiecesOf79) {
    // 78 characters and the newline fit one read; 79 do not.
    open_help(dos_lines({"<t78     ", std::string(78, 'a'), "<t79     ", std::string(79, 'b'), "<t200    ",
                         std::string(200, 'c'), "<end>"}));
    ASSERT_EQ(help_topic_count, 3);
    EXPECT_EQ(help_topics[0].height, 4);
    EXPECT_EQ(help_topics[0].width, 81);
    EXPECT_EQ(help_topics[1].height, 5);
    EXPECT_EQ(help_topics[1].width, 81);
    EXPECT_EQ(help_topics[2].height, 6);
    EXPECT_EQ(help_topics[2].width, 81);

    ASSERT_EQ(stream_seek(help_file, help_topics[2].offset), 0);
    char line[HELP_LINE_SIZE];
    const std::string pieces[] = {std::string(79, 'c'), std::string(79, 'c'), std::string(42, 'c') + "\n",
                                  "<end>\n", "<end>"};
    // The first "<end>" is the file's own line and has its newline; the second, without one, is
    // what help_read_line gives once the file is used up.
    for (const std::string& piece : pieces) {
        help_read_line(line);
        EXPECT_EQ(line, piece);
    }
}

// A 16-bit height must not wrap to a negative size on a huge topic.
TEST_F(HelpIndexTest, HeightStopsAtItsLargestValue) {
    std::string file = "<huge    \r\n";
    for (int i = 0; i < 40000; ++i) file += "\r\n";
    // 40000 blank lines plus 3 would be -25533 in 16 bits. The topic after it shows that reading
    // goes on past the limit.
    open_help(file + dos_lines({"<next    ", "x", "<end>"}));
    ASSERT_EQ(help_topic_count, 2);
    EXPECT_EQ(help_topics[0].height, 32767);
    EXPECT_EQ(help_topics[1].height, 4);
}

// A file saved with a UTF-8 byte-order mark: the mark is not part of the
// first header, and the topics read as without it.
TEST_F(HelpIndexTest, ByteOrderMarkAtTheStartIsSkipped) {
    open_help("\xEF\xBB\xBF" + dos_lines({"<getuser ", "Choose a printer.", "<tabsize ", "Blanks", "<end>"}));
    ASSERT_EQ(help_topic_count, 2);
    EXPECT_EQ(key(0), "getuser ");
    // The offset must count the three bytes of the mark. Without them the read would start three
    // bytes early, on the header's last blank.
    EXPECT_EQ(first_line(0), "Choose a printer.\n");
    EXPECT_EQ(first_line(1), "Blanks\n");
}

TEST_F(HelpIndexTest, LeadingLinesBeforeTheFirstHeaderAreSkipped) {
    open_help(dos_lines({"a help file", "", "<getuser ", "body", "<end>"}));
    ASSERT_EQ(help_topic_count, 1);
    EXPECT_EQ(key(0), "getuser ");
    EXPECT_EQ(help_topics[0].height, 4);
}

TEST_F(HelpIndexTest, IndexingEndsOnFilesWithoutTopics) {
    const std::string files[] = {
        "",
        "no header\r\nat all\r\n",
        "no line end",
        std::string(300, '\n'),
        std::string("\0\0\0<x\0", 6),
        "text\x1A<getuser \r\nafter Ctrl+Z\r\n",
        "<end>",
    };
    for (const std::string& file : files) {
        help_close();
        open_help(file);
        EXPECT_EQ(help_topic_count, 0) << file;
        // A file without topics still counts as opened and stays open until help_close.
        EXPECT_NE(help_file, nullptr);
    }
}

TEST_F(HelpIndexTest, ReadErrorEndsTheIndex) {
    std::string file;
    for (int i = 0; i < 40; ++i)
        file += dos_lines({"<topic" + std::to_string(10 + i) + " ", "some body text"});
    // A topic takes 11 + 16 = 27 bytes here, so the fault lies just after the eleventh, which ends
    // at 297.
    pc.fail_read_at = 300;
    open_help(file);
    EXPECT_GT(help_topic_count, 0);
    // The file holds 40 topics, so a count below 25 shows that the fault ended the index and not
    // the limit on topics.
    EXPECT_LT(help_topic_count, 25);
    char line[HELP_LINE_SIZE];
    help_read_line(line);
    EXPECT_STREQ(line, "<end>");
    help_close();

    pc.fail_read_at = 0;
    open_help(file);
    EXPECT_EQ(help_topic_count, 0);
}

TEST_F(HelpIndexTest, ReopeningIndexesAfreshAndClearsTheSelection) {
    open_help(dos_lines({"<getuser ", "body", "<end>"}));
    help_select_topic("getuser ", 50, 10);
    EXPECT_EQ(help_selected, 0);
    help_close();
    // The key moves from index 0 to index 1, so a selection or an entry kept from the first file
    // would show.
    open_help(dos_lines({"<tabsize ", "x", "<getuser ", "one", "two", "<end>"}));
    EXPECT_EQ(help_topic_count, 2);
    EXPECT_EQ(help_selected, help_topic_count);
    help_select_topic("getuser ", 50, 10);
    EXPECT_EQ(help_selected, 1);
    EXPECT_EQ(help_topics[1].height, 5);
}

TEST_F(HelpIndexTest, OpeningAgainDoesNotLeakTheOpenFile) {
    open_help(dos_lines({"<getuser ", "body", "<end>"}));
    uint16_t used = heap_used();
    // Opened on purpose without help_close before it: the heap use and the single open file must
    // stay as they were.
    help_open(kHelpPath);
    EXPECT_EQ(heap_used(), used);
    EXPECT_EQ(pc.open_file_count(), 1u);
}

TEST_F(HelpIndexTest, MissingFileStillInstallsTheHelpKey) {
    volume();
    help_open(kHelpPath);
    EXPECT_EQ(help_hook, &help_popup);
    EXPECT_EQ(help_key, KEY_F1);
    EXPECT_EQ(help_topic_count, 0);
    EXPECT_EQ(help_file, nullptr);
    EXPECT_EQ(heap_used(), 0);
    EXPECT_EQ(pc.open_file_count(), 0u);
    EXPECT_TRUE(pc.output.empty());  // nothing is reported
}

TEST_F(HelpIndexTest, NoHeapForTheBufferLeavesTheIndexEmpty) {
    write_file("PUBLIC/ORTOLANS.HLP", dos_lines({"<getuser ", "body", "<end>"}));
    // Makes the first heap request fail. The file must not stay open when there is no buffer to
    // read it through.
    heap_fail_nth(1);
    help_open(kHelpPath);
    EXPECT_EQ(help_file, nullptr);
    EXPECT_EQ(help_topic_count, 0);
    EXPECT_EQ(help_key, KEY_F1);
    EXPECT_EQ(pc.open_file_count(), 0u);
}

TEST_F(HelpIndexTest, FileStaysOpenUntilClosed) {
    open_help(dos_lines({"<getuser ", "body", "<end>"}));
    EXPECT_NE(help_file, nullptr);
    EXPECT_EQ(pc.open_file_count(), 1u);
    EXPECT_GT(heap_used(), STREAM_BUFFER_SIZE - 1);
    help_close();
    EXPECT_EQ(help_file, nullptr);
    EXPECT_EQ(pc.open_file_count(), 0u);
    EXPECT_EQ(heap_used(), 0);
}

// help_close must touch only the stream that help_open opened: neither a
// failed open nor a second close may close a stream someone else holds.
TEST_F(HelpIndexTest, CloseNeverClosesWhatItDidNotOpen) {
    write_file("PUBLIC/OTHER.TXT", "other\r\n");
    help_open(kHelpPath);  // no help file
    Stream* other = stream_open("SYS:PUBLIC\\OTHER.TXT");
    ASSERT_NE(other, nullptr);
    help_close();
    EXPECT_EQ(pc.open_file_count(), 1u);
    stream_close(other);

    open_help(dos_lines({"<getuser ", "body", "<end>"}));
    help_close();
    other = stream_open("SYS:PUBLIC\\OTHER.TXT");  // may take the freed slot
    ASSERT_NE(other, nullptr);
    help_close();
    EXPECT_EQ(pc.open_file_count(), 1u);
    // Reading the first byte proves that the stream itself still works, beyond the count of open
    // files.
    EXPECT_EQ(stream_getc(other), 'o');
    stream_close(other);
}

TEST_F(HelpIndexTest, ReadLineGivesEndWithoutAFile) {
    // Filled beforehand so that a call which left the buffer alone would fail the test.
    char line[HELP_LINE_SIZE] = "something";
    help_read_line(line);
    EXPECT_STREQ(line, "<end>");
}

TEST_F(HelpIndexTest, F1ReachesTheCallerWhileHelpIsOff) {
    press({"f1"});
    EXPECT_EQ(read_key(), KEY_F1);  // start state: no key, no hook

    open_help(dos_lines({"<getuser ", "body", "<end>"}));
    // The popup needs both the key and the hook. Here the hook is set without a key, and below the
    // key without a hook; either way read_key hands F1 to its caller.
    help_key = 0;
    press({"f1"});
    EXPECT_EQ(read_key(), KEY_F1);

    help_key = KEY_F1;
    help_hook = nullptr;
    press({"f1"});
    EXPECT_EQ(read_key(), KEY_F1);
}

// The shipped help file has a topic for every key the program looks up.
// The chooser's help may move to fit the screen; field help fits where it
// opens (column 40, row 3), beside the capture flags form.
TEST_F(HelpIndexTest, SampleFileCoversEveryKey) {
    std::ifstream in(std::string(QUAYLINE_SOURCE_DIR) + "/samples/sys/PUBLIC/ORTOLANS.HLP", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Stops here if the sample could not be read, which leaves the content empty, or if its DOS
    // line ends were lost.
    ASSERT_NE(content.str().find("\r\n<end>\r\n"), std::string::npos);
    open_help(content.str());
    const char* const field_keys[] = {"formfeed", "delspool", "tabexpan", "prtbannr", "tabsize ", "trgetptr",
                                      "copies  ", "form    ", "banner  ", "localptr", "timeout ", "endspool"};
    // The twelve field keys and the chooser's getuser.
    EXPECT_EQ(help_topic_count, 13);

    help_select_topic("getuser ", 50, 10);
    ASSERT_LT(help_selected, help_topic_count);
    EXPECT_LE(help_topics[help_selected].height, 25);
    EXPECT_GE(help_topics[help_selected].width, 19);  // the whole prompt shows
    EXPECT_LE(help_topics[help_selected].width, 80);

    for (const char* key : field_keys) {
        help_select_topic(key, 40, 3);
        ASSERT_LT(help_selected, help_topic_count) << key;
        const HelpTopic& t = help_topics[help_selected];
        // More than 3 means at least one body line, so a header without text does not pass as
        // help.
        EXPECT_GT(t.height, 3) << key;
        EXPECT_LE(t.height, 25 - 3) << key;
        EXPECT_GE(t.width, 19) << key;
        EXPECT_LE(t.width, 80 - 40) << key;
    }
}

}  // namespace
