#include "rt/format.h"

#include "machine/machine.h"
#include "rt/text.h"

namespace {

// Where format_v writes: a static record, which real-mode code reaches
// with short absolute addresses (format_v never runs inside itself).
struct Sink {
    char* buffer;
    uint16_t size;
    uint16_t length;

    void put(char c) {
        // Keeps one byte back for the closing zero; further characters are dropped, so length
        // counts only what was stored.
        if (length + 1 < size) buffer[length++] = c;
    }
};

Sink sink;

// The width is a minimum: a longer text is written whole. The fill is worked out before the sign
// is taken off, so "-5" in width 4 with zero padding has a fill of 2 and gives "-005".
void put_padded(const char* text, uint16_t n, uint16_t width, bool left, char pad) {
    uint16_t fill = width > n ? static_cast<uint16_t>(width - n) : 0;
    // Zero padding goes after a sign.
    if (!left && pad == '0' && n > 0 && text[0] == '-') {
        sink.put('-');
        ++text;
        --n;
    }
    if (!left)
        for (uint16_t i = 0; i < fill; ++i) sink.put(pad);
    for (uint16_t i = 0; i < n; ++i) sink.put(text[i]);
    // Left-aligned fields are filled with blanks even when the zero flag is set, as zeros after a
    // number would change its value.
    if (left)
        for (uint16_t i = 0; i < fill; ++i) sink.put(' ');
}

uint16_t number_text(char* out, uint32_t value, uint8_t base, bool upper, bool negative) {
    char digits[12];
    uint16_t n = 0;
    const char letters = upper ? 'A' - 10 : 'a' - 10;
    // Digits come out lowest first and are reversed below. The test stands at the end so that zero
    // still yields one digit.
    do {
        uint8_t digit = static_cast<uint8_t>(value % base);
        digits[n++] = static_cast<char>(digit + (digit < 10 ? '0' : letters));
        value /= base;
    } while (value != 0);
    uint16_t length = 0;
    if (negative) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    out[length] = '\0';
    return length;
}

}  // namespace

uint16_t format_v(char* buffer, uint16_t size, const char* fmt, va_list args) {
    const Sink fresh = {buffer, size, 0};
    sink = fresh;
    if (size == 0) return 0;
    for (const char* p = fmt; *p != '\0'; ++p) {
        if (*p != '%') {
            sink.put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') pad = '0';
            else break;
        }
        uint16_t width = 0;
        while (*p >= '0' && *p <= '9') width = static_cast<uint16_t>(width * 10 + (*p++ - '0'));
        bool is_long = false;
        if (*p == 'l') {
            is_long = true;
            ++p;
        }
        char text[14];
        switch (*p) {
        case 'c': {
            text[0] = static_cast<char>(va_arg(args, int));
            put_padded(text, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "(null)";
            put_padded(s, text_length(s), width, left, ' ');
            break;
        }
        case 'd': {
            int32_t v = is_long ? va_arg(args, long) : va_arg(args, int);
            bool negative = v < 0;
            uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            uint16_t n = number_text(text, magnitude, 10, false, negative);
            put_padded(text, n, width, left, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v = is_long ? static_cast<uint32_t>(va_arg(args, unsigned long))
                                 : static_cast<uint32_t>(va_arg(args, unsigned int));
            uint16_t n = number_text(text, v, *p == 'u' ? 10 : 16, *p == 'X', false);
            put_padded(text, n, width, left, pad);
            break;
        }
        case '%':
            sink.put('%');
            break;
        case '\0':
            --p;
            break;
        default:
            sink.put('%');
            sink.put(*p);
            break;
        }
    }
    buffer[sink.length] = '\0';
    return sink.length;
}

uint16_t format(char* buffer, uint16_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    uint16_t n = format_v(buffer, size, fmt, args);
    va_end(args);
    return n;
}

void out_printf(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    uint16_t n = format_v(text, sizeof text, fmt, args);
    va_end(args);
    dos_write(STDOUT_HANDLE, text, n);
}

void err_printf(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    uint16_t n = format_v(text, sizeof text, fmt, args);
    va_end(args);
    dos_write(STDERR_HANDLE, text, n);
}

void out_text(const char* text) { dos_write(STDOUT_HANDLE, text, text_length(text)); }

void out_line(const char* text) {
    out_text(text);
    dos_write(STDOUT_HANDLE, "\n", 1);
}
