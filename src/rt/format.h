// Bounded formatted output: %c %s %d %u %x %X and %%, an optional width,
// the '-' (left) and '0' (zero pad) flags, and 'l' for 32-bit values.
#pragma once
#include <stdarg.h>
#include <stdint.h>

// Writes at most size - 1 characters and a zero byte; returns the number
// of characters written.
uint16_t format_v(char* buffer, uint16_t size, const char* format, va_list args);
uint16_t format(char* buffer, uint16_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Formatted text on standard output or standard error (at most 255
// characters per call).
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text and a line end on standard output.
void out_line(const char* text);
void out_text(const char* text);
