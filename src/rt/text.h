// Small string and memory helpers for the portable core.
#pragma once
#include <stdint.h>

uint16_t text_length(const char* s);
// Copies at most capacity - 1 characters of src and a zero byte.
void text_copy(char* dst, const char* src, uint16_t capacity);
int16_t text_compare(const char* a, const char* b);
// ASCII digits 0..9; letters A..Z and a..z.
inline bool is_digit(int16_t c) { return c >= '0' && c <= '9'; }
inline bool is_letter(int16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// White space as C's isspace takes it: blank, tab, LF, VT, FF, CR.
inline bool is_space(int16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// a..z turned to capitals; every other byte unchanged.
char ascii_upper(char c);
int16_t text_equal_nocase(const char* a, const char* b);
void text_upper(char* s);
void mem_fill(void* dst, uint8_t value, uint16_t length);
void mem_copy(void* dst, const void* src, uint16_t length);
// Decimal value: leading blanks and tabs skipped, an optional sign, digits
// up to the first non-digit; no digit gives 0. Wraps in 32 bits.
int32_t text_to_long(const char* s);
