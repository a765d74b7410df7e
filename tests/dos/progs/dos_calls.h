// DOS (INT 21h) calls the test programs share.
#pragma once
#include <stdint.h>

#include "machine/machine.h"

// Interrupt vector n (35h) and setting it (25h).
FarPtr dos_vector(uint8_t n);
void dos_set_vector(uint8_t n, FarPtr p);

// Creates (or truncates) the file name and writes the n bytes of data
// (3Ch, 40h, 3Eh); false when it cannot be created.
bool dos_write_file(const char* name, const void* data, uint16_t n);

// Asks the multiplex interface whether ORTOLANS is resident; its number
// goes to *number when it is.
bool ortolans_resident(uint16_t* number);

// Frees a memory block (49h).
void dos_free(uint16_t segment);

// Frees this program's environment block, if it has one.
void dos_free_environment();

// Ends, keeping the program's memory up to the heap resident (31h).
void dos_stay_resident();

// A byte in one or two hex digits, either case (a program's argument);
// false for anything else.
bool hex_byte(const char* s, uint8_t* out);
