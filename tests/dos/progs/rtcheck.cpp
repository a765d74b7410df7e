// RTCHECK RESULT: the runtime (heap, streams, scanner, format, error texts)
// and the machine seam checked on real DOS, the same behaviour the host
// tests show on the simulated PC. RESULT first gets "failure"; only when
// every check passed is it rewritten as "success N" (N checks). A failed
// check is named on standard output and in RESULT below "failure".
//
// The harness puts RTTEXT.TXT in the current folder: the lines of
// expected_text() with CR LF line ends, then Ctrl+Z and text that must
// never be read. RTSCAN.TXT and RTERR.TXT are scratch files of this
// program.
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/doserr.h"
#include "rt/format.h"
#include "rt/heap.h"
#include "rt/scan.h"
#include "rt/stream.h"
#include "rt/text.h"

#include "../../rt/scan_cases.h"

namespace {

const char kText[] = "RTTEXT.TXT";
const char kScan[] = "RTSCAN.TXT";
const char kErr[] = "RTERR.TXT";

// Holds only the pointer, so the text given to expect() must outlive the check that failed: string
// literals do, and scan_printer_records() keeps its label static for this. program_main() resets
// it to null before each check.
const char* failed_detail = nullptr;

// Records the first failed expectation of the running check.
bool expect(bool ok, const char* what) {
    // Later failures in the same check don't replace the first one, which is usually the cause of
    // the rest.
    if (!ok && failed_detail == nullptr) failed_detail = what;
    return ok;
}

// Serves both for DS:DX arguments of DOS calls and for comparing heap addresses with stack
// addresses, which works as long as both lie in the same segment.
uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Creates (or truncates) path and writes the bytes as they are.
bool write_file(const char* path, const char* data, uint16_t length) {
    Regs r = regs_new();
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = near_offset(path);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return false;
    uint16_t handle = r.ax;
    bool ok = true;
    // A zero length skips the write, since the create call has already left an empty file.
    // report_error_line() makes its file that way.
    if (length > 0) {
        r = regs_new();
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = length;
        r.dx = near_offset(data);
        intr(0x21, &r);
        // DOS reports a full disk with carry clear and a smaller count in AX, so the count has to
        // be compared as well.
        ok = !(r.flags & FLAG_CARRY) && r.ax == length;
    }
    // The handle is closed even after a failed write, so that it isn't lost, and a failing close
    // makes the whole call fail.
    r = regs_new();
    r.ax = 0x3E00;
    r.bx = handle;
    intr(0x21, &r);
    return ok && !(r.flags & FLAG_CARRY);
}

// The whole file as it is on disk, or -1.
int16_t read_file(const char* path, char* buffer, uint16_t capacity) {
    // Asks for at most capacity - 1 bytes, because the last place is kept for the terminating 0.
    // With an 80-byte buffer that is 79 bytes, so the buffer must be larger than the file. The
    // count comes back as a signed 16-bit value and must stay below 32768 to be distinct from -1.
    uint16_t handle = 0;
    if (dos_open_read(path, &handle) != 0) return -1;
    uint16_t got = 0;
    int16_t error = dos_read(handle, buffer, static_cast<uint16_t>(capacity - 1), &got);
    dos_close(handle);
    if (error != 0) return -1;
    buffer[got] = 0;
    return static_cast<int16_t>(got);
}

bool same(const char* a, const char* b) { return text_compare(a, b) == 0; }

// ------------------------------------------------------------------ heap

uint32_t random_state = 7;
uint16_t random_next() {
    // A linear congruential step that wraps at 32 bits. The high half is returned because the low
    // bits of such a generator repeat after short periods. From the seed 7 the first result is
    // 52332, which heap_random_back_to_empty() turns into a size of 1 + 52332 % 200 = 133.
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<uint16_t>(random_state >> 16);
}

bool heap_first_fit() {
    void* a = heap_alloc(100);
    void* b = heap_alloc(100);
    void* c = heap_alloc(100);
    // Block b stays in use between the two holes, so they can't merge. Both holes are large enough
    // for 50 bytes, and only a search from the low end returns the address of a.
    heap_free(a);
    heap_free(c);
    void* d = heap_alloc(50);
    bool ok = expect(a && b && c, "three blocks") && expect(d == a, "the lowest free block reused");
    heap_free(d);
    heap_free(b);
    // Zero is expected rather than an earlier level, so nothing else may hold heap memory when
    // this check runs.
    return ok && expect(heap_used() == 0, "heap empty afterwards");
}

// Fills the arena with 1000-byte blocks: it must refuse before it reaches
// the stack, and two freed neighbours must serve one request larger than
// either.
bool heap_full_and_merging() {
    // Its address stands for the current stack position, which the end of the last block is
    // compared with.
    char stack_probe = 0;
    // 80 blocks of 1000 bytes are 80000 bytes, more than a 64 KiB segment holds, so a working heap
    // has to answer null before the array is full.
    void* blocks[80];
    uint16_t n = 0;
    while (n < 80 && (blocks[n] = heap_alloc(1000)) != nullptr) ++n;
    bool ok = expect(n >= 3 && n < 80, "arena filled with a null at the end");
    uint16_t last_end = n > 0 ? static_cast<uint16_t>(near_offset(blocks[n - 1]) + 1000u) : 0;
    ok = ok && expect(last_end + 256u <= near_offset(&stack_probe), "blocks stay below the stack");
    ok = ok && expect(heap_alloc(1000) == nullptr, "still null when full");
    ok = ok && expect(heap_alloc(65000) == nullptr, "null for more than the arena");
    // Neither freed block can hold 1900 bytes alone and the rest of the arena has just refused
    // 1000, so only the two joined together can serve this, at the address of the first.
    if (n >= 2) {
        heap_free(blocks[0]);
        heap_free(blocks[1]);
        void* merged = heap_alloc(1900);
        ok = ok && expect(merged == blocks[0], "merged neighbours serve 1900 bytes");
        heap_free(merged);
    }
    // Starts at 2 because the first two blocks have been freed already, as has the merged one that
    // took their place.
    for (uint16_t i = 2; i < n; ++i) heap_free(blocks[i]);
    return ok && expect(heap_used() == 0, "heap empty afterwards");
}

// 1 KiB deeper in the stack at load, the arena still reaches up to 256
// bytes below the stack pointer (less the few bytes the calls take), and
// hands that room out.
bool heap_room_from_deep_stack() {
    // The array pushes the stack pointer down by 1 KiB; volatile and the store below keep it from
    // being optimized away.
    volatile uint8_t depth[1024];
    depth[0] = 0;
    uint16_t below = near_offset(const_cast<uint8_t*>(depth));
    uint32_t arena_end = static_cast<uint32_t>(heap_base) + heap_top_room();
    // The two comparisons allow a window of 128 bytes for what lies between the array and the
    // stack pointer. With the array at offset 61440, the arena must end between 61057 and 61184.
    bool ok = expect(arena_end + 256u <= below && arena_end + 256u + 128u > below, "arena up to the stack");
    void* block = heap_alloc(1000);
    ok = ok && expect(block != nullptr && near_offset(block) + 1000u + 256u <= below, "1000 bytes below the stack");
    heap_free(block);
    return ok && expect(heap_used() == 0, "heap empty afterwards");
}

// Random sizes, each block filled with its own byte, freed in shuffled
// order: contents intact (no overlap) and nothing left in use.
bool heap_random_back_to_empty() {
    // Seeding again here gives the same sizes and the same order of frees in every run, so a
    // failure can be repeated.
    random_state = 7;
    for (uint16_t round = 0; round < 200; ++round) {
        uint8_t* blocks[20];
        uint16_t sizes[20];
        uint16_t n = 0;
        for (uint16_t i = 0; i < 20; ++i) {
            uint16_t size = static_cast<uint16_t>(1 + random_next() % 200);
            uint8_t* p = static_cast<uint8_t*>(heap_alloc(size));
            // A refused request leaves no gap in the arrays, because n counts only served blocks.
            // The test of n == 20 after the frees then reports it.
            if (p == nullptr) continue;
            // The fill values run from 1 to 20, so no two blocks of a round share one and an
            // overlap shows up as a foreign byte.
            mem_fill(p, static_cast<uint8_t>(n + 1), size);
            blocks[n] = p;
            sizes[n++] = size;
        }
        // Swaps each place, from the last down, with a random one at or below it. Sizes move
        // together with their blocks, or the content test would run over the wrong length.
        for (uint16_t i = n; i > 1; --i) {
            uint16_t j = static_cast<uint16_t>(random_next() % i);
            uint8_t* tp = blocks[i - 1];
            blocks[i - 1] = blocks[j];
            blocks[j] = tp;
            uint16_t ts = sizes[i - 1];
            sizes[i - 1] = sizes[j];
            sizes[j] = ts;
        }
        for (uint16_t i = 0; i < n; ++i) {
            // After the shuffle the index no longer tells the fill value, so it is taken from the
            // block itself. Each block is tested just before its own free, so damage done by
            // freeing the earlier ones is noticed too.
            uint8_t fill = blocks[i][0];
            for (uint16_t k = 0; k < sizes[i]; ++k)
                if (!expect(blocks[i][k] == fill, "block contents kept")) return false;
            heap_free(blocks[i]);
        }
        if (!expect(n == 20, "every allocation served") || !expect(heap_used() == 0, "heap empty after the round"))
            return false;
    }
    return true;
}

// --------------------------------------------------------------- streams

// RTTEXT.TXT without its CRs, up to the Ctrl+Z.
char expected[4096];
// Stays 0 until expected_text() has run; the stream checks compare against it. The full text has
// 3515 characters: 21 in the first four lines, 3490 in the 400 numbered ones and 4 in "last".
uint16_t expected_length = 0;

void expected_text() {
    // format() returns the number of characters stored without the 0, so n is where the next piece
    // starts, over the previous terminator.
    uint16_t n = format(expected, sizeof expected, "abc\n%s\nab\ncd\n", "xxxxxxxxxx");
    for (int i = 0; i < 400; ++i)
        n = static_cast<uint16_t>(n + format(expected + n, static_cast<uint16_t>(sizeof expected - n), "line %d\n", i));
    n = static_cast<uint16_t>(n + format(expected + n, static_cast<uint16_t>(sizeof expected - n), "last"));
    expected_length = n;
}

bool stream_text_mode() {
    uint16_t before = heap_used();
    Stream* s = stream_open(kText);
    if (!expect(s != nullptr, "fixture opened")) return false;
    bool ok = expect(heap_used() >= before + STREAM_BUFFER_SIZE, "buffer from the heap");
    uint16_t i = 0;
    // The result is kept in 16 bits so that STREAM_END stays distinct from every byte value. The
    // expected character goes through uint8_t for the same reason: a signed char above 127 would
    // compare as negative.
    for (int16_t c; (c = stream_getc(s)) != STREAM_END; ++i) {
        if (!expect(c != '\r', "no CR handed out") || !expect(i < expected_length, "nothing after Ctrl+Z") ||
            !expect(c == static_cast<uint8_t>(expected[i]), "characters as in the file")) {
            ok = false;
            break;
        }
    }
    ok = ok && expect(i == expected_length, "every character up to Ctrl+Z");
    // A further read must still report the end, and the two flags must show it as an end of file,
    // not a read error.
    ok = ok && expect(stream_getc(s) == STREAM_END && stream_eof(s) && !stream_error(s), "end stays");
    stream_close(s);
    return ok && expect(heap_used() == before, "buffer given back");
}

bool stream_line_splitting() {
    Stream* s = stream_open(kText);
    if (!expect(s != nullptr, "fixture opened")) return false;
    char line[6];
    static const char* const kLines[] = {"abc\n", "xxxxx", "xxxxx", "\n", "ab\n", "cd\n", "line ", "0\n"};
    bool ok = true;
    for (uint16_t k = 0; k < sizeof kLines / sizeof kLines[0]; ++k) {
        const char* want = kLines[k];
        char* got = stream_gets(line, sizeof line, s);
        ok = ok && expect(got == line && same(line, want), "lines split at n - 1 characters");
    }
    char wide[16];
    char* got;
    uint16_t lines = 0;
    while ((got = stream_gets(wide, sizeof wide, s)) != nullptr && !same(wide, "last")) ++lines;
    ok = ok && expect(got != nullptr && same(wide, "last"), "last line ends at Ctrl+Z");
    ok = ok && expect(lines == 399, "399 further lines");
    ok = ok && expect(stream_gets(wide, sizeof wide, s) == nullptr, "null at the end");
    stream_close(s);
    return ok;
}

// The position before every 37th character and before each character
// around the first buffer boundary (raw offset 512 is near character 460),
// then seeks back to each, last first: ten characters from there as in
// the file.
bool stream_tell_and_seek() {
    struct Mark {
        int32_t at;
        uint16_t index;
    };
    // 135 marks are taken: 96 at multiples of 37, the last of them the end at 3515, and 39 more
    // from 440 to 479. Raw offset 512 falls at character 453, as 59 CRs come before it.
    static Mark marks[200];
    uint16_t count = 0;
    Stream* s = stream_open(kText);
    if (!expect(s != nullptr, "fixture opened")) return false;
    for (uint16_t index = 0;; ++index) {
        // The position is noted before the character is read, so index names the next character to
        // come. The end is marked as well, before the read that returns STREAM_END.
        if ((index % 37 == 0 || (index >= 440 && index < 480) || index == expected_length) && count < 200) {
            marks[count].at = stream_tell(s);
            marks[count++].index = index;
        }
        if (stream_getc(s) == STREAM_END) break;
    }
    bool ok = expect(count < 200 && marks[count - 1].index == expected_length, "marks up to the end");
    // The first seek goes to the end, where all ten reads give STREAM_END. Each later one must
    // make the stream readable again after that and go backwards, also across the buffer boundary.
    for (uint16_t m = count; ok && m-- > 0;) {
        ok = expect(stream_seek(s, marks[m].at) == 0, "seek accepted");
        for (uint16_t k = 0; ok && k < 10; ++k) {
            uint16_t index = static_cast<uint16_t>(marks[m].index + k);
            int16_t want = STREAM_END;
            if (index < expected_length) want = static_cast<uint8_t>(expected[index]);
            ok = expect(stream_getc(s) == want, "same characters after the seek");
        }
    }
    stream_close(s);
    return ok;
}

bool stream_push_back() {
    Stream* s = stream_open(kText);
    if (!expect(s != nullptr, "fixture opened")) return false;
    stream_getc(s);
    stream_getc(s);
    stream_getc(s);
    int16_t newline = stream_getc(s);
    bool ok = expect(newline == '\n', "line end read");
    ok = ok && expect(stream_ungetc(newline, s) == newline, "pushed back");
    // The position must be the one before the pushed-back line end. If it ignored the pushed
    // character, the seek to it below would deliver 'x' instead of the line end.
    int32_t at = stream_tell(s);
    ok = ok && expect(stream_getc(s) == '\n' && stream_getc(s) == 'x', "pushed character first");
    ok = ok && expect(stream_seek(s, at) == 0 && stream_getc(s) == '\n', "tell counts the pushed character");
    stream_close(s);
    return ok;
}

bool open_missing_file() {
    uint16_t before = heap_used();
    // Cleared first, so that an error code left by an earlier call can't pass for this one's.
    dos_errno = 0;
    bool ok = expect(stream_open("\\NOSUCH.TXT") == nullptr, "open refused");
    ok = ok && expect(dos_errno == DOS_FILE_NOT_FOUND, "dos_errno 2");
    ok = ok && expect(same(dos_error_text(dos_errno), "File not found"), "its text");
    return ok && expect(heap_used() == before, "buffer given back");
}

bool open_missing_directory() {
    dos_errno = 0;
    // DOS answers 3 when a folder on the way is missing and 2 when only the last name is, hence
    // the different code from open_missing_file().
    bool ok = expect(stream_open("\\NODIR\\X.TXT") == nullptr, "open refused");
    ok = ok && expect(dos_errno == DOS_PATH_NOT_FOUND, "dos_errno 3");
    return ok && expect(same(dos_error_text(dos_errno), "Path not found"), "its text");
}

// --------------------------------------------------------------- scanner

// The input with each LF written as CR LF, as DOS text files have them.
const char* with_crlf(const char* text) {
    // One shared buffer: the result is valid until the next call, and longer text is cut. The loop
    // runs while n is at most 157, so a CR LF pair may fill places 157 and 158 and the 0 still
    // fits at 159.
    static char out[160];
    uint16_t n = 0;
    for (; *text != 0 && n + 2u < sizeof out; ++text) {
        if (*text == '\n') out[n++] = '\r';
        out[n++] = *text;
    }
    out[n] = 0;
    return out;
}

bool scan_printer_records() {
    // Static because failed_detail may still point to it after this function has returned.
    static char label[24];
    for (uint16_t k = 0; k < sizeof kScanCases / sizeof kScanCases[0]; ++k) {
        const ScanCase& c = kScanCases[k];
        for (int crlf = 0; crlf < 2; ++crlf) {
            format(label, sizeof label, "case %u%s", static_cast<unsigned>(k), crlf ? " CR LF" : "");
            const char* input = crlf ? with_crlf(c.input) : c.input;
            if (!expect(write_file(kScan, input, text_length(input)), "case file written")) return false;
            Stream* s = stream_open(kScan);
            if (!expect(s != nullptr, "case file opened")) return false;
            // Cleared for each pass, so a field the scan doesn't reach compares as empty or 0, not
            // as the previous case's value.
            char server[48] = "";
            char description[48] = "";
            uint16_t number = 0;
            int16_t got = stream_scan(s, "%47s %47[^\n] %u", server, description, &number);
            // Closed before the comparison, so that the early return leaves no stream open.
            stream_close(s);
            if (!expect(got == c.result && same(server, c.server) && same(description, c.description) &&
                            number == c.number,
                        label))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- format

bool format_widths_and_flags() {
    char text[64];
    format(text, sizeof text, "%c|%s|%d|%u|%x|%X", 'A', "bc", -42, 65535u, 0xbeefu, 0xbeefu);
    bool ok = expect(same(text, "A|bc|-42|65535|beef|BEEF"), "conversions");
    // For %05d the sign counts towards the width and the zeros go after it: -42 becomes -0042.
    format(text, sizeof text, "[%5d][%-5d][%05d][%-6s][%6s][%02X]", 42, 42, -42, "ab", "ab", 7u);
    ok = ok && expect(same(text, "[   42][42   ][-0042][ab    ][    ab][07]"), "widths and flags");
    format(text, sizeof text, "%lu %ld 100%%", 4000000000ul, -70000l);
    ok = ok && expect(same(text, "4000000000 -70000 100%"), "32-bit values");
    char small[8];
    // The result is what was stored, 7, not the 10 characters asked for as snprintf would give.
    // expected_text() and program_main() rely on this when they append at the returned length.
    ok = ok && expect(format(small, sizeof small, "%s", "0123456789") == 7 && same(small, "0123456"), "bounded");
    char tiny[1] = {'x'};
    format(tiny, sizeof tiny, "%d", 12345);
    return ok && expect(tiny[0] == 0, "one-byte buffer");
}

// ------------------------------------------------------------------ seam

bool far_memory_round_trip() {
    // Volatile, since the far accesses change these words where the compiler can't see it. The
    // checks need them to start at 0, so this function can pass only once in a run.
    static volatile uint16_t words[4];
    FarPtr at = far_from_near(const_cast<uint16_t*>(&words[0]));
    bool ok = expect(at.seg == machine_data_segment(), "our own segment");
    pokew(at.seg, static_cast<uint16_t>(at.off + 2), 0xBEEF);
    ok = ok && expect(words[1] == 0xBEEF && words[0] == 0 && words[2] == 0, "pokew lands on the word");
    ok = ok && expect(peekw(at.seg, static_cast<uint16_t>(at.off + 2)) == 0xBEEF, "peekw reads it back");
    ok = ok && expect(peekb(at.seg, static_cast<uint16_t>(at.off + 2)) == 0xEF &&
                          peekb(at.seg, static_cast<uint16_t>(at.off + 3)) == 0xBE, "low byte first");
    words[2] = 0x1234;
    ok = ok && expect(peekw(at.seg, static_cast<uint16_t>(at.off + 4)) == 0x1234, "peekw sees a plain store");
    pokeb(at.seg, static_cast<uint16_t>(at.off + 5), 0x56);
    // 0x1234 is stored as 34h, 12h; the byte at offset 5 is the high one, so 56h there gives
    // 0x5634.
    return ok && expect(words[2] == 0x5634, "pokeb changes one byte");
}

bool retrace_toggles() {
    // Mode 7 is monochrome text, whose adapter has its status port at 3BAh instead of 3DAh.
    if (!expect(peekb(0x40, 0x49) != 7, "a colour adapter")) return false;
    uint16_t toggles = 0, ones = 0;
    uint8_t last = inportb(0x3DA) & 1;
    for (uint16_t i = 0; i < 50000; ++i) {
        uint8_t bit = inportb(0x3DA) & 1;
        if (bit != last) ++toggles;
        ones = static_cast<uint16_t>(ones + bit);
        last = bit;
    }
    // A stuck bit would give no toggles and a count of ones of 0 or 50000. Both counters can't
    // exceed 50000 and so fit in 16 bits.
    return expect(toggles >= 20 && ones > 0 && ones < 50000, "bit 0 of 3DAh toggles");
}

bool bios_cursor() {
    Regs r = regs_new();
    r.ax = 0x0300;
    intr(0x10, &r);
    uint16_t saved = r.dx;
    r = regs_new();
    r.ax = 0x0200;
    r.dx = 0x0511;  // row 5, column 17
    intr(0x10, &r);
    r = regs_new();
    r.ax = 0x0300;
    intr(0x10, &r);
    bool ok = expect(r.dx == 0x0511, "AH=03h gives what AH=02h set");
    // The word at 40:50 holds the cursor of page 0, column in the low byte and row in the high
    // byte, the same layout as DX.
    ok = ok && expect(peekw(0x40, 0x50) == 0x0511, "the BIOS data area agrees");
    // Put back whether or not the comparison succeeded, so that later output goes on where it was.
    r = regs_new();
    r.ax = 0x0200;
    r.dx = saved;
    intr(0x10, &r);
    return ok;
}

// Standard error moved onto a file for the call (INT 21h AH=45h/46h):
// the report is one line, and dos_write turns its line end into CR LF.
bool report_error_line() {
    // AH=3Dh opens only existing files, so an empty one has to be there first.
    if (!expect(write_file(kErr, "", 0), "file created")) return false;
    uint16_t file = 0;
    Regs r = regs_new();
    r.ax = 0x3D01;  // write only
    r.dx = near_offset(kErr);
    intr(0x21, &r);
    if (!expect(!(r.flags & FLAG_CARRY), "file opened")) return false;
    file = r.ax;
    r = regs_new();
    r.ax = 0x4500;
    r.bx = STDERR_HANDLE;
    intr(0x21, &r);
    uint16_t saved = r.ax;
    bool ok = expect(!(r.flags & FLAG_CARRY), "standard error saved");
    if (ok) {
        r = regs_new();
        r.ax = 0x4600;
        r.bx = file;
        r.cx = STDERR_HANDLE;
        intr(0x21, &r);
        ok = expect(!(r.flags & FLAG_CARRY), "standard error moved");
        // Fails on purpose: it leaves the error code that report_error() then puts into words.
        stream_open("\\NOSUCH.TXT");
        report_error("Error opening file");
        r = regs_new();
        r.ax = 0x4600;
        r.bx = saved;
        r.cx = STDERR_HANDLE;
        intr(0x21, &r);
        // expect() stands first so that it is evaluated, and can record a failure, even when ok is
        // already false.
        ok = expect(!(r.flags & FLAG_CARRY), "standard error back") && ok;
        dos_close(saved);
    }
    // Closed before reading back, because DOS brings the file's size in the directory up to date
    // at the close.
    dos_close(file);
    char text[80];
    ok = ok && expect(read_file(kErr, text, sizeof text) >= 0, "file read back");
    return ok && expect(same(text, "Error opening file: File not found\r\n"), "text: File not found, CR LF");
}

struct Check {
    const char* name;
    bool (*run)();
};

// Run in this order. The heap checks need a completely empty heap, so a check put before them must
// give back everything it allocates.
const Check kChecks[] = {
    {"heap first fit", heap_first_fit},
    {"heap full and merging", heap_full_and_merging},
    {"heap room from a deep stack", heap_room_from_deep_stack},
    {"heap random back to empty", heap_random_back_to_empty},
    {"stream text mode", stream_text_mode},
    {"stream line splitting", stream_line_splitting},
    {"stream tell and seek", stream_tell_and_seek},
    {"stream push-back", stream_push_back},
    {"open missing file", open_missing_file},
    {"open missing directory", open_missing_directory},
    {"scan printer records", scan_printer_records},
    {"format widths and flags", format_widths_and_flags},
    {"far memory round trip", far_memory_round_trip},
    {"retrace bit toggles", retrace_toggles},
    {"BIOS cursor", bios_cursor},
    {"report_error line", report_error_line},
};

char result[1024];

}  // namespace

// Returns 0 when all checks passed, 1 when at least one failed and 2 when they could not be run.
int program_main(int argc, char** argv) {
    if (argc < 2) {
        out_line("usage: RTCHECK RESULT");
        return 2;
    }
    const char* path = argv[1];
    static const char kFailure[] = "failure\r\n";
    // Written before any check, so a hang or crash in one of them still leaves "failure" on disk.
    // The size leaves out the terminating 0.
    if (!write_file(path, kFailure, sizeof kFailure - 1)) {
        out_line("RTCHECK: cannot write the result file");
        return 2;
    }
    // Must come before the checks, as the stream ones compare with the text it builds.
    expected_text();
    uint16_t failed = 0;
    uint16_t n = format(result, sizeof result, "%s", kFailure);
    for (uint16_t k = 0; k < sizeof kChecks / sizeof kChecks[0]; ++k) {
        const Check& check = kChecks[k];
        failed_detail = nullptr;
        bool ok = check.run();
        // A check that returns true after a failed expectation still counts as failed.
        if (ok && failed_detail == nullptr) continue;
        ++failed;
        const char* detail = failed_detail != nullptr ? failed_detail : "";
        out_printf("FAIL %s: %s\n", check.name, detail);
        n = static_cast<uint16_t>(n + format(result + n, static_cast<uint16_t>(sizeof result - n), "%s: %s\r\n",
                                             check.name, detail));
    }
    uint16_t total = sizeof kChecks / sizeof kChecks[0];
    // Replaces the collected text in memory; writing it creates the file afresh, so nothing of the
    // first "failure" remains. With the 16 entries above the line is "success 16".
    if (failed == 0) n = format(result, sizeof result, "success %u\r\n", static_cast<unsigned>(total));
    write_file(path, result, n);
    out_printf("%u checks, %u failed\n", static_cast<unsigned>(total), static_cast<unsigned>(failed));
    return failed == 0 ? 0 : 1;
}
