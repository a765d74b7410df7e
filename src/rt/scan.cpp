/*
 * Reads fields from a stream as a format string directs and stores them through the caller's
 * pointers. stream_scan takes the format piece by piece and stops at the first one that the input
 * does not meet. A character read only to find the end of a field or a mismatch is pushed back, so
 * the next read starts with it. The result depends on two things kept along the way: how many
 * fields were stored, and whether a field was reached before the input ended.
 */
#include "rt/scan.h"

#include <stdarg.h>

#include "rt/text.h"

namespace {

// The scanset of %[...]: p points after '['; returns the character after ']'.
const char* scanset_end(const char* p) {
    if (*p == '^') ++p;
    // A bracket in first place, or right after '^', belongs to the set instead of closing it.
    if (*p == ']') ++p;
    while (*p != '\0' && *p != ']') ++p;
    return p;
}

bool in_scanset(const char* set, const char* end, int16_t c) {
    bool negate = *set == '^';
    if (negate) ++set;
    bool found = false;
    // Each character of the set stands for itself, '-' included: there are no ranges.
    for (const char* p = set; p < end; ++p)
        if (static_cast<uint8_t>(*p) == c) found = true;
    return found != negate;
}

// One %u field: 1 when a number was stored; else STREAM_END when the
// input ended before it, 0 when it failed to convert or reading failed.
int16_t scan_number(Stream* s, uint16_t* out) {
    uint16_t value = 0;
    // Only a clean end of input counts as the end; a read error gives 0.
    if (stream_read_number(s, &value) == 0) return stream_eof(s) && !stream_error(s) ? STREAM_END : 0;
    *out = value;
    return 1;
}

}  // namespace

int16_t stream_scan(Stream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int16_t stored = 0;
    bool any_input = false;  // a field was reached before the input ended
    const char* p = format;
    while (*p != '\0') {
        if (is_space(*p)) {
            stream_skip_space(s);
            ++p;
            continue;
        }
        if (*p != '%') {
            int16_t c = stream_getc(s);
            if (c != static_cast<uint8_t>(*p)) {
                if (c != STREAM_END) stream_ungetc(c, s);
                break;
            }
            ++p;
            continue;
        }
        ++p;
        uint16_t width = 0;
        while (*p >= '0' && *p <= '9') width = static_cast<uint16_t>(width * 10 + (*p++ - '0'));
        if (*p == 's' || *p == '[') {
            const char* set = nullptr;
            const char* set_end = nullptr;
            char* out = va_arg(args, char*);
            uint16_t count = 0;
            bool ended = false;  // the field ran to the end of the input
            // These two forms can be read as whole runs; other sets go character by character
            // below.
            if (*p == 's' || (p[1] == '^' && p[2] == '\n' && p[3] == ']')) {
                // Runs to white space or to the newline, read in place.
                uint8_t until = RUN_TO_NEWLINE;
                if (*p == 's') {
                    until = RUN_AFTER_SPACE | RUN_TO_SPACE;
                    ++p;
                } else {
                    p += 4;
                }
                uint16_t length = 0;
                // No width means no bound, passed on as the largest 16-bit count.
                count = stream_read_run(s, out, width != 0 ? width : 0xFFFF, until, &length);
                ended = stream_eof(s) || stream_error(s);
            } else {
                set = p + 1;
                set_end = scanset_end(set);
                p = *set_end == ']' ? set_end + 1 : set_end;
                int16_t c = stream_getc(s);
                uint16_t length = 0;
                while (c != STREAM_END && in_scanset(set, set_end, c)) {
                    // Past the width, characters are still read and counted but not stored: width
                    // 3 on "abcdef" stores "abc" and consumes all six.
                    if (width == 0 || length < width) out[length++] = static_cast<char>(c);
                    ++count;
                    c = stream_getc(s);
                }
                if (c != STREAM_END) stream_ungetc(c, s);
                // An empty field leaves the caller's buffer as it was.
                if (count != 0) out[length] = '\0';
                ended = c == STREAM_END;
            }
            if (count == 0) {
                // An empty field fails the scan. Unless the input simply ended, it makes the
                // result 0 instead of STREAM_END when nothing was stored.
                if (!ended || stream_error(s)) any_input = true;
                break;
            }
            any_input = true;
            ++stored;
        } else if (*p == 'u') {
            ++p;
            int16_t got = scan_number(s, va_arg(args, uint16_t*));
            if (got != 1) {
                if (got == 0) any_input = true;
                break;
            }
            any_input = true;
            ++stored;
        } else {
            break;
        }
    }
    va_end(args);
    if (stored == 0 && !any_input) return STREAM_END;
    return stored;
}
