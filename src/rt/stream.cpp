#include "rt/stream.h"

#include "machine/machine.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/text.h"

struct Stream {
    uint8_t* buffer;
    int32_t buffer_start;  // file position of buffer[0]
    uint16_t handle;
    uint16_t length;       // bytes in the buffer
    uint16_t index;        // next byte to hand out
    int16_t pushed;        // pushed-back character, or STREAM_END
    uint8_t in_use;
    uint8_t at_end;
    uint8_t failed;
};

namespace {

Stream streams[STREAM_MAX];

bool refill(Stream* s) {
    s->buffer_start += s->length;
    s->index = 0;
    s->length = 0;
    uint16_t got = 0;
    int16_t error = dos_read(s->handle, s->buffer, STREAM_BUFFER_SIZE, &got);
    if (error != 0) {
        dos_errno = error;
        s->failed = 1;
        return false;
    }
    s->length = got;
    if (got == 0) s->at_end = 1;
    return got != 0;
}

}  // namespace

Stream* stream_open(const char* path) {
    Stream* s = nullptr;
    for (Stream* candidate = streams; candidate != streams + STREAM_MAX; ++candidate)
        if (!candidate->in_use) {
            s = candidate;
            break;
        }
    if (s == nullptr) {
        dos_errno = DOS_TOO_MANY_FILES;
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(heap_alloc(STREAM_BUFFER_SIZE));
    if (buffer == nullptr) {
        dos_errno = DOS_INSUFFICIENT_MEMORY;
        return nullptr;
    }
    uint16_t handle = 0;
    int16_t error = dos_open_read(path, &handle);
    if (error != 0) {
        heap_free(buffer);
        dos_errno = error;
        return nullptr;
    }
    // A new stream: every field set.
    s->buffer = buffer;
    s->buffer_start = 0;
    s->handle = handle;
    s->length = s->index = 0;
    s->pushed = STREAM_END;
    s->in_use = 1;
    s->at_end = s->failed = 0;
    return s;
}

int16_t stream_close(Stream* s) {
    if (s == nullptr || !s->in_use) return -1;
    int16_t error = dos_close(s->handle);
    heap_free(s->buffer);
    s->in_use = 0;
    s->buffer = nullptr;
    if (error != 0) {
        dos_errno = error;
        return -1;
    }
    return 0;
}

int16_t stream_getc(Stream* s) {
    if (s->pushed != STREAM_END) {
        int16_t c = s->pushed;
        s->pushed = STREAM_END;
        return c;
    }
    for (;;) {
        if (s->at_end || s->failed) return STREAM_END;
        if (s->index >= s->length && !refill(s)) return STREAM_END;
        uint8_t c = s->buffer[s->index++];
        if (c == '\r') continue;
        if (c == 0x1A) {
            --s->index;  // stay on the Ctrl+Z: the file ends here for good
            s->at_end = 1;
            return STREAM_END;
        }
        return c;
    }
}

int16_t stream_ungetc(int16_t c, Stream* s) {
    if (c == STREAM_END || s->pushed != STREAM_END) return STREAM_END;
    s->pushed = static_cast<int16_t>(c & 0xFF);
    return s->pushed;
}

namespace {

// Skips white space in the buffer in place; true when it stopped at a
// byte there, left unread. False with a pushed-back character or at the
// buffer's end, for stream_skip_space to go on.
bool skip_white_here(Stream* s) {
    if (s->pushed != STREAM_END) return false;
    const uint8_t* const b = s->buffer;
    uint16_t i = s->index;
    const uint16_t n = s->length;
    while (i < n && is_space(b[i])) ++i;
    s->index = i;
    return i < n;
}

}  // namespace

// The readers below take the buffer's bytes in place and leave the rest
// (a pushed-back character, the buffer's end, Ctrl+Z) to stream_getc.
int16_t stream_skip_space(Stream* s) {
    for (;;) {
        if (skip_white_here(s)) {
            uint8_t c = s->buffer[s->index];
            if (c != 0x1A) return c;
            s->at_end = 1;
            return STREAM_END;
        }
        // A pushed-back character, or the buffer's end.
        int16_t c = stream_getc(s);
        if (c == STREAM_END || !is_space(static_cast<uint8_t>(c))) return stream_ungetc(c, s);
    }
}

namespace {

// Where the bytes above plain from p on end, stop at the latest. A zero
// stands in for the byte at stop while they are looked at, or for the
// buffer's last byte when stop is its end.
const uint8_t* plain_end(uint8_t* buffer, const uint8_t* p, const uint8_t* stop, uint8_t plain) {
    if (p == stop) return p;
    uint8_t* mark = buffer + (stop - buffer);
    if (mark == buffer + STREAM_BUFFER_SIZE) --mark;
    const uint8_t kept = *mark;
    *mark = 0;
    while (*p > plain) ++p;
    *mark = kept;
    if (p == mark && kept > plain && mark != stop) ++p;
    return p;
}

// Whether c ends a run to the newline or to white space.
bool ends_run(int16_t c, bool to_newline) { return to_newline ? c == '\n' : is_space(static_cast<uint8_t>(c)); }

}  // namespace

// Runs of plain bytes are taken from the buffer in place, with white
// space before them, the CRs and the byte that ends the run; any other
// character (a pushed-back one, a control character, a zero byte, Ctrl+Z,
// the first of a new buffer) comes through stream_getc.
uint16_t stream_read_run(Stream* s, char* out, uint16_t width, uint8_t until, uint16_t* length) {
    const bool to_newline = (until & RUN_TO_NEWLINE) != 0;
    // Bytes above `plain` are stored as they come: a blank is one of them
    // in a run to the newline.
    const uint8_t plain = to_newline ? ' ' - 1 : ' ';
    bool skipping = (until & RUN_AFTER_SPACE) != 0;
    uint16_t count = 0;
    uint16_t stored = 0;
    uint16_t zero = 0xFFFF;  // where the first zero byte was stored
    for (;;) {
        uint16_t room = static_cast<uint16_t>(width - stored);
        if ((until & RUN_TO_FULL) && room == 0) break;
        if (s->pushed == STREAM_END && s->index < s->length) {
            uint8_t* const b = s->buffer;
            const uint8_t* p = b + s->index;
            const uint8_t* stop = b + s->length;
            if (skipping) {
                while (p != stop && is_space(*p)) ++p;
                s->index = static_cast<uint16_t>(p - b);
                if (p == stop) continue;
                skipping = false;
            }
            if ((until & RUN_TO_FULL) && room < stop - p) stop = p + room;
            const uint8_t* const q = plain_end(b, p, stop, plain);
            uint16_t n = static_cast<uint16_t>(q - p);
            count = static_cast<uint16_t>(count + n);
            if (n > room) n = room;
            if (n != 0) __builtin_memcpy(out + stored, p, n);
            stored = static_cast<uint16_t>(stored + n);
            s->index = static_cast<uint16_t>(q - b);
            if (q == stop) continue;
            if (*q == '\r') {
                ++s->index;
                continue;
            }
            if (ends_run(*q, to_newline)) break;
        }
        int16_t c = stream_getc(s);
        if (c == STREAM_END) break;
        if (skipping) {
            if (is_space(static_cast<uint8_t>(c))) continue;
            skipping = false;
        }
        if (c <= plain && ends_run(c, to_newline)) {
            stream_ungetc(c, s);
            break;
        }
        if (stored < width) {
            if (c == 0 && zero == 0xFFFF) zero = stored;
            out[stored++] = static_cast<char>(c);
        }
        ++count;
    }
    if (count != 0) out[stored] = '\0';
    *length = zero < stored ? zero : stored;
    return count;
}

namespace {

// A number as %u reads it, so far.
struct NumberScan {
    uint8_t phase;  // 0 before it (white space and a sign may come), 1 after a sign, 2 after a digit
    bool negative;
    uint32_t value;  // modulo 2^32
    // Every value so far ORed: above 65535 once one was, which happens
    // before the value can wrap (leading zeros leave it 0).
    uint32_t seen;
};

// Takes c into the number; false when c ends it.
inline bool number_step(NumberScan* n, uint8_t c) {
    uint8_t digit = static_cast<uint8_t>(c - '0');
    if (digit <= 9) {
        n->value = n->value * 10u + digit;
        n->seen |= n->value;
        n->phase = 2;
        return true;
    }
    if (n->phase != 0) return false;
    if (c == '+' || c == '-') {
        n->negative = c == '-';
        n->phase = 1;
        return true;
    }
    return is_space(c);
}

}  // namespace

uint16_t stream_read_number(Stream* s, uint16_t* value, bool saturate) {
    NumberScan number = {0, false, 0, 0};
    for (;;) {
        if (s->pushed == STREAM_END) {
            const uint8_t* const b = s->buffer;
            uint16_t i = s->index;
            const uint16_t n = s->length;
            while (i < n && (b[i] == '\r' || number_step(&number, b[i]))) ++i;
            s->index = i;
            // The number ends at a character left in the buffer; Ctrl+Z
            // and the buffer's end are stream_getc's.
            if (i < n && b[i] != 0x1A) break;
        }
        int16_t c = stream_getc(s);
        if (c == STREAM_END) break;
        if (!number_step(&number, static_cast<uint8_t>(c))) {
            stream_ungetc(c, s);
            break;
        }
    }
    uint16_t low = static_cast<uint16_t>(number.value);
    *value = number.negative ? static_cast<uint16_t>(0u - low) : low;
    if (saturate && number.seen > 0xFFFFu) *value = 0xFFFF;
    return number.phase == 2;
}

uint16_t stream_read_line(char* buffer, uint16_t n, Stream* s) {
    if (n == 0) return STREAM_NO_LINE;
    uint16_t length = 0;
    uint16_t count = stream_read_run(s, buffer, static_cast<uint16_t>(n - 1), RUN_TO_NEWLINE | RUN_TO_FULL, &length);
    // Short of full, the run ended at a newline or at the end.
    if (count + 1 < n && stream_getc(s) == '\n') {
        if (length == count) ++length;
        buffer[count++] = '\n';
    }
    buffer[count] = '\0';
    if (count == 0) return STREAM_NO_LINE;
    return length;
}

char* stream_gets(char* buffer, uint16_t n, Stream* s) {
    return stream_read_line(buffer, n, s) == STREAM_NO_LINE ? nullptr : buffer;
}

int16_t stream_skip_bom(Stream* s) {
    if (s->buffer_start != 0 || s->index != 0 || s->pushed != STREAM_END) return 0;
    // The first character fills the buffer with the file's first bytes.
    int16_t c = stream_getc(s);
    static const uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
    if (c == kMark[0] && s->index == 1 && s->length >= 3 && s->buffer[1] == kMark[1] && s->buffer[2] == kMark[2]) {
        s->index = 3;
        return 1;
    }
    stream_ungetc(c, s);
    return 0;
}

int32_t stream_tell(Stream* s) {
    int32_t position = s->buffer_start + s->index;
    // A pushed-back character was read just before the current position;
    // a CR dropped in front of it does not matter, the reader drops it again.
    if (s->pushed != STREAM_END && position > 0) --position;
    return position;
}

int16_t stream_seek(Stream* s, int32_t position) {
    int32_t reached = 0;
    int16_t error = dos_seek(s->handle, position, 0, &reached);
    if (error != 0) {
        dos_errno = error;
        return -1;
    }
    s->buffer_start = reached;
    s->length = 0;
    s->index = 0;
    s->pushed = STREAM_END;
    s->at_end = 0;
    s->failed = 0;
    return 0;
}

int16_t stream_eof(const Stream* s) { return s->at_end ? 1 : 0; }
int16_t stream_error(const Stream* s) { return s->failed ? 1 : 0; }

void stream_reset() {
    const Stream closed = {nullptr, 0, 0, 0, 0, STREAM_END, 0, 0, 0};
    for (Stream* s = streams; s != streams + STREAM_MAX; ++s) *s = closed;
}
