/*
 * Plain byte loops over zero-terminated strings and raw memory, with no state between calls; the
 * string routines count on the terminator to stop.
 */
#include "rt/text.h"

uint16_t text_length(const char* s) {
    uint16_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

void text_copy(char* dst, const char* src, uint16_t capacity) {
    if (capacity == 0) return;
    uint16_t i = 0;
    // With capacity 4, i ends at 3 at most, which leaves dst[3] for the zero byte.
    for (; i + 1 < capacity && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

int16_t text_compare(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // Subtracting unsigned bytes puts codes from 0x80 up after ASCII: 0xE9 against 'z' gives 233 -
    // 122 = 111.
    return static_cast<int16_t>(static_cast<uint8_t>(*a) - static_cast<uint8_t>(*b));
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int16_t text_equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (ascii_upper(*a) != ascii_upper(*b)) return 0;
        if (*a == '\0') return 1;
    }
}

void text_upper(char* s) {
    for (; *s != '\0'; ++s) *s = ascii_upper(*s);
}

void mem_fill(void* dst, uint8_t value, uint16_t length) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < length; ++i) d[i] = value;
}

void mem_copy(void* dst, const void* src, uint16_t length) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // Copies upward, so overlapping blocks come out right only when dst is not above src.
    for (uint16_t i = 0; i < length; ++i) d[i] = s[i];
}

int32_t text_to_long(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + static_cast<uint32_t>(*s - '0');
    // Negating unsigned lets "-2147483648" through without a signed overflow.
    return static_cast<int32_t>(negative ? 0u - value : value);
}
