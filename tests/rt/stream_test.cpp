/*
 * Drives the text stream reader over small files written to a simulated volume and checks the
 * characters, lines, positions and scanned fields that come back. A test writes its file first,
 * then opens it by its DOS path, reads, and usually closes the stream again. The streams draw on
 * shared program state: a limited number of slots, the heap that holds their buffers, and
 * dos_errno, which records why an open or a read failed. Some tests shrink the heap or plant a
 * read fault before opening, to reach those failures.
 */
#include <gtest/gtest.h>

#include <string>

#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/scan.h"
#include "rt/stream.h"
#include "scan_cases.h"
#include "sim_test.h"

namespace {

class StreamTest : public test::SimTest {
protected:
    // The result stays an int16_t until it has been compared with STREAM_END; only then is it
    // narrowed to a char.
    std::string read_all(Stream* s) {
        std::string text;
        for (int16_t c; (c = stream_getc(s)) != STREAM_END;) text += static_cast<char>(c);
        return text;
    }
};

TEST_F(StreamTest, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
    // The literal is split after \x1A because the a and f of "after" are hex digits and would be
    // taken into the escape.
    write_file("A.TXT", "one\r\ntwo\r\n\x1A" "after");
    Stream* s = stream_open("SYS:A.TXT");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s), "one\ntwo\n");
    EXPECT_EQ(stream_getc(s), STREAM_END);
    EXPECT_TRUE(stream_eof(s));
    stream_close(s);
}

TEST_F(StreamTest, BufferComesFromTheHeapAndGoesBack) {
    write_file("A.TXT", "x");
    uint16_t before = heap_used();
    Stream* s = stream_open("SYS:A.TXT");
    ASSERT_NE(s, nullptr);
    EXPECT_GE(heap_used(), before + STREAM_BUFFER_SIZE);
    stream_close(s);
    EXPECT_EQ(heap_used(), before);
    EXPECT_EQ(pc.open_file_count(), 0u);
}

TEST_F(StreamTest, OpenFailsWithoutHeapForTheBuffer) {
    write_file("A.TXT", "x");
    // One byte short of a buffer, so the open must fail and leave no DOS file open behind it.
    heap_reserve = STREAM_BUFFER_SIZE - 1;
    EXPECT_EQ(stream_open("SYS:A.TXT"), nullptr);
    EXPECT_EQ(dos_errno, DOS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(pc.open_file_count(), 0u);
}

TEST_F(StreamTest, OpenFailureSetsTheDosError) {
    // At first the volume has no PUBLIC directory, which gives path not found. Writing X.TXT
    // creates it, so the same open then fails only for the file.
    volume();
    EXPECT_EQ(stream_open("SYS:PUBLIC\\NONE.TXT"), nullptr);
    EXPECT_EQ(dos_errno, DOS_PATH_NOT_FOUND);
    write_file("PUBLIC/X.TXT", "");
    EXPECT_EQ(stream_open("SYS:PUBLIC\\NONE.TXT"), nullptr);
    EXPECT_EQ(dos_errno, DOS_FILE_NOT_FOUND);
    EXPECT_EQ(heap_used(), 0u);
}

// A test that stops while streams are open (keys run out inside the pop-up)
// must not leave the next one without free stream slots.
TEST_F(StreamTest, ResetFreesSlotsThatWereNeverClosed) {
    write_file("A.TXT", "x");
    for (uint16_t i = 0; i < STREAM_MAX; ++i) ASSERT_NE(stream_open("SYS:A.TXT"), nullptr) << i;
    EXPECT_EQ(stream_open("SYS:A.TXT"), nullptr);
    EXPECT_EQ(dos_errno, DOS_TOO_MANY_FILES);
    test::reset_program_state();
    Stream* s = stream_open("SYS:A.TXT");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_getc(s), 'x');
    stream_close(s);
}

TEST_F(StreamTest, LineReaderKeepsTheNewlineAndSplitsLongLines) {
    write_file("A.TXT", "abc\r\n" + std::string(10, 'x') + "\r\nlast");
    Stream* s = stream_open("SYS:A.TXT");
    // Room for five characters and the closing zero. The ten x's fill two reads exactly, which
    // leaves the newline to come back alone in a third.
    char line[6];
    EXPECT_STREQ(stream_gets(line, sizeof line, s), "abc\n");
    EXPECT_STREQ(stream_gets(line, sizeof line, s), "xxxxx");
    EXPECT_STREQ(stream_gets(line, sizeof line, s), "xxxxx");
    EXPECT_STREQ(stream_gets(line, sizeof line, s), "\n");
    EXPECT_STREQ(stream_gets(line, sizeof line, s), "last");
    EXPECT_EQ(stream_gets(line, sizeof line, s), nullptr);
    stream_close(s);
}

TEST_F(StreamTest, LineReaderGivesTheLengthUpToTheFirstZeroByte) {
    // The length 10 is given because the text holds a zero byte, where a plain C string would end.
    write_file("A.TXT", std::string("abc\r\na\0b\r\n", 10) + "xxxxxxx");
    Stream* s = stream_open("SYS:A.TXT");
    char line[6];
    EXPECT_EQ(stream_read_line(line, sizeof line, s), 4u);  // "abc\n"
    EXPECT_EQ(stream_read_line(line, sizeof line, s), 1u);  // "a", a zero, "b\n"
    EXPECT_EQ(std::string(line, 4), std::string("a\0b\n", 4));
    EXPECT_EQ(stream_read_line(line, sizeof line, s), 5u);  // cut
    EXPECT_EQ(stream_read_line(line, sizeof line, s), 2u);  // the end without a newline
    EXPECT_EQ(stream_read_line(line, sizeof line, s), STREAM_NO_LINE);
    stream_close(s);
}

TEST_F(StreamTest, TellAndSeekResumeAtTheSameCharacterAcrossBuffers) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\r\n";
    write_file("A.TXT", text);
    Stream* s = stream_open("SYS:A.TXT");
    std::string expected;
    {
        std::string clean;
        for (char c : text)
            if (c != '\r') clean += c;
        expected = clean;
    }
    // Remember the position before every 37th character, then seek back.
    std::vector<std::pair<int32_t, size_t>> marks;
    size_t index = 0;
    for (int16_t c;; ++index) {
        if (index % 37 == 0) marks.push_back({stream_tell(s), index});
        c = stream_getc(s);
        if (c == STREAM_END) break;
    }
    // Going from the last mark to the first makes each seek move backwards from where the stream
    // stands.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        ASSERT_EQ(stream_seek(s, it->first), 0);
        int16_t c = stream_getc(s);
        if (it->second < expected.size()) {
            ASSERT_EQ(c, static_cast<uint8_t>(expected[it->second])) << it->second;
        }
    }
    stream_close(s);
}

TEST_F(StreamTest, PushBackAndTellAgree) {
    write_file("A.TXT", "ab\r\ncd");
    Stream* s = stream_open("SYS:A.TXT");
    stream_getc(s);
    stream_getc(s);
    int16_t newline = stream_getc(s);
    EXPECT_EQ(newline, '\n');
    stream_ungetc(newline, s);
    // Taken after the push-back, the position must lead back to the newline, not to the c behind
    // it.
    int32_t at = stream_tell(s);
    EXPECT_EQ(stream_getc(s), '\n');
    EXPECT_EQ(stream_getc(s), 'c');
    stream_seek(s, at);
    EXPECT_EQ(stream_getc(s), '\n');
    stream_close(s);
}

TEST_F(StreamTest, ReadFailureEndsTheStreamWithTheError) {
    write_file("A.TXT", std::string(2000, 'a'));
    pc.fail_read_at = 1024;
    Stream* s = stream_open("SYS:A.TXT");
    EXPECT_EQ(read_all(s).size(), 1024u);
    EXPECT_TRUE(stream_error(s));
    EXPECT_EQ(dos_errno, DOS_READ_FAULT);
    stream_close(s);
}

TEST_F(StreamTest, ScannerFieldsAndResults) {
    for (const ScanCase& c : kScanCases) {
        for (bool crlf : {false, true}) {
            std::string input = c.input;
            if (crlf) {
                // The search resumes two past the insertion: in "S d\n" the LF at 3 moves to 4, so
                // looking again from 5 avoids finding it forever.
                for (size_t at = input.find('\n'); at != std::string::npos; at = input.find('\n', at + 2))
                    input.insert(at, 1, '\r');
            }
            write_file("A.TXT", input);
            Stream* s = stream_open("SYS:A.TXT");
            // Fields the scan never reaches keep these empty values, which the table expects:
            // "FS1" alone gives 1, an empty description and 0.
            char server[48] = "";
            char description[48] = "";
            uint16_t number = 0;
            EXPECT_EQ(stream_scan(s, "%47s %47[^\n] %u", server, description, &number), c.result) << input;
            EXPECT_STREQ(server, c.server) << input;
            EXPECT_STREQ(description, c.description) << input;
            EXPECT_EQ(number, c.number) << input;
            stream_close(s);
        }
    }
}

TEST_F(StreamTest, ScannerWidthDropsTheRestOfTheField) {
    write_file("A.TXT", "ABCDEFGHIJ next\n");
    Stream* s = stream_open("SYS:A.TXT");
    char a[5], b[8];
    // If EFGHIJ were not dropped, the second field would read it instead of "next".
    EXPECT_EQ(stream_scan(s, "%4s %7s", a, b), 2);
    EXPECT_STREQ(a, "ABCD");
    EXPECT_STREQ(b, "next");
    stream_close(s);
}

TEST_F(StreamTest, ScannerReportsAReadFailureAsNoField) {
    write_file("A.TXT", "   " + std::string(600, 'a'));
    // The fault falls within the leading blanks, before any field starts. The result is 0, whereas
    // input that is merely blank gives STREAM_END.
    pc.fail_read_at = 2;
    Stream* s = stream_open("SYS:A.TXT");
    char a[5];
    EXPECT_EQ(stream_scan(s, "%4s", a), 0);
    stream_close(s);
}

}  // namespace
