#include "rt/stream.h"

#include "machine/machine.h"
#include "rt/doserr.h"
#include "rt/heap.h"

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
    for (Stream& candidate : streams)
        if (!candidate.in_use) {
            s = &candidate;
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
    *s = Stream{buffer, 0, handle, 0, 0, STREAM_END, 1, 0, 0};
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

bool is_white(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether a run that `until` ends stops at c, a character below 21h.
bool ends_run(uint8_t c, uint8_t until) { return until == RUN_TO_NEWLINE ? c == '\n' : is_white(c); }

// Whether the buffer has a character at index, refilling it when empty;
// false at the end or on an error.
bool have_char(Stream* s) {
    if (s->at_end || s->failed) return false;
    return s->index < s->length || refill(s);
}

}  // namespace

// The loops below take the buffer's bytes in place; every byte below 21h
// is looked at once more for CR (dropped), Ctrl+Z (the end) and the
// characters that end a run.
int16_t stream_skip_space(Stream* s) {
    if (s->pushed != STREAM_END) {
        if (!is_white(static_cast<uint8_t>(s->pushed))) return s->pushed;
        s->pushed = STREAM_END;
    }
    while (have_char(s)) {
        const uint8_t* b = s->buffer;
        uint16_t i = s->index;
        uint16_t n = s->length;
        while (i < n) {
            uint8_t c = b[i];
            if (!is_white(c)) {
                s->index = i;
                if (c != 0x1A) return c;
                s->at_end = 1;
                return STREAM_END;
            }
            ++i;
        }
        s->index = i;
    }
    return STREAM_END;
}

uint16_t stream_read_run(Stream* s, char* out, uint16_t width, uint8_t until) {
    uint16_t count = 0;
    uint16_t length = 0;
    if (s->pushed != STREAM_END) {
        uint8_t c = static_cast<uint8_t>(s->pushed);
        if (c <= ' ' && ends_run(c, until)) return 0;
        if (width > 0) out[length++] = static_cast<char>(c);
        ++count;
        s->pushed = STREAM_END;
    }
    while (have_char(s)) {
        const uint8_t* b = s->buffer;
        uint16_t i = s->index;
        uint16_t n = s->length;
        for (; i < n; ++i) {
            uint8_t c = b[i];
            if (c <= ' ') {
                if (c == '\r') continue;
                if (c == 0x1A) s->at_end = 1;
                if (c == 0x1A || ends_run(c, until)) {
                    s->index = i;
                    if (count != 0) out[length] = '\0';
                    return count;
                }
            }
            if (length < width) out[length++] = static_cast<char>(c);
            ++count;
        }
        s->index = i;
    }
    if (count != 0) out[length] = '\0';
    return count;
}

char* stream_gets(char* buffer, uint16_t n, Stream* s) {
    if (n == 0) return nullptr;
    uint16_t count = 0;
    if (s->pushed != STREAM_END && n > 1) {
        buffer[count++] = static_cast<char>(s->pushed);
        s->pushed = STREAM_END;
        if (buffer[0] == '\n') n = 0;
    }
    while (count + 1 < n && have_char(s)) {
        const uint8_t* b = s->buffer;
        uint16_t i = s->index;
        uint16_t end = s->length;
        while (i < end && count + 1 < n) {
            uint8_t c = b[i++];
            if (c <= 0x1A) {
                if (c == '\r') continue;
                if (c == 0x1A) {
                    --i;
                    s->at_end = 1;
                    break;
                }
            }
            buffer[count++] = static_cast<char>(c);
            if (c == '\n') n = 0;  // the line is whole
        }
        s->index = i;
    }
    buffer[count] = '\0';
    return count == 0 ? nullptr : buffer;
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
    for (Stream& s : streams) s = Stream{nullptr, 0, 0, 0, 0, STREAM_END, 0, 0, 0};
}
