// The record scanner: formatted input from a text stream.
//
// Directives: white space in the format skips any white space (line ends
// included); %s reads a run of non-blank characters; %[...] and %[^...]
// read a run of the listed (or unlisted) characters; %u reads an unsigned
// decimal number, with an optional sign, into a uint16_t, wrapping modulo
// 65536 ("-1" is 65535). A width on %s or %[ bounds what is stored (width
// characters and a zero byte): the rest of the field is still read and
// dropped, so a long field never spills into the next one. Other
// characters must match the input.
//
// Returns the number of fields stored; STREAM_END when the input ended
// before the first field; 0 when a field failed to convert or reading
// failed before the first field.
#pragma once
#include <stdint.h>

#include "rt/stream.h"

int16_t stream_scan(Stream* s, const char* format, ...);
