// Buffered text streams, read only, with DOS text-mode rules: every CR is
// dropped and a Ctrl+Z ends the file. The buffer comes from the heap; at
// most STREAM_MAX streams are open at a time. 256 bytes: the pop-up keeps
// two open (help and the printer list) in a heap sized for them, and reads
// a list of 100 records of the longest fields (about 10 KiB) in 40 reads.
#pragma once
#include <stdint.h>

struct Stream;

enum { STREAM_END = -1 };
enum { STREAM_BUFFER_SIZE = 256, STREAM_MAX = 4 };

// Null when the file cannot be opened (dos_errno tells why) or when the
// heap has no room for the buffer (dos_errno = insufficient memory).
Stream* stream_open(const char* path);
int16_t stream_close(Stream* s);

// The next character (0..255), or STREAM_END at the end or on an error.
int16_t stream_getc(Stream* s);
// Pushes one character back; the next stream_getc returns it.
int16_t stream_ungetc(int16_t c, Stream* s);
// Up to n - 1 characters, stopping after a newline (kept); null when the
// stream ends before any character.
char* stream_gets(char* buffer, uint16_t n, Stream* s);
// The same; returns the length of the line read up to its first zero
// byte, or STREAM_NO_LINE where stream_gets gives null.
enum { STREAM_NO_LINE = 0xFFFF };
uint16_t stream_read_line(char* buffer, uint16_t n, Stream* s);

// Scanning straight from the buffer, for the record scanner and the line
// reader: the characters are those stream_getc would hand out.
//
// Skips white space (blank, tab, newline, VT, FF); returns the character
// after it, left unread, or STREAM_END.
int16_t stream_skip_space(Stream* s);
enum { RUN_TO_SPACE = 0, RUN_TO_NEWLINE = 1, RUN_AFTER_SPACE = 2, RUN_TO_FULL = 4 };
// Reads a run of characters up to the first white space (RUN_TO_SPACE) or
// newline (RUN_TO_NEWLINE), which is left unread, or to the end; with
// RUN_AFTER_SPACE added, white space before it is skipped first; with
// RUN_TO_FULL, the run also stops once width characters are stored. Stores
// at most width of them and, when the run had any, a zero byte. Returns
// how many the run had (modulo 65536), stored or not; *length is that of
// the text stored, up to its first zero byte.
uint16_t stream_read_run(Stream* s, char* out, uint16_t width, uint8_t until, uint16_t* length);
// Reads a number as %u takes it: white space, an optional sign, then
// decimal digits up to the first other character, which is left unread.
// *value is theirs modulo 65536, negated after a '-'; with saturate,
// 65535 when their value passes 65535 (leading zeros do not count:
// 0000000005 is 5). Returns 1 when there was a digit, else 0.
uint16_t stream_read_number(Stream* s, uint16_t* value, bool saturate = false);

// At the very start of the stream, skips a UTF-8 byte-order mark (EF BB
// BF); returns 1 when one was skipped, else 0 with nothing read.
int16_t stream_skip_bom(Stream* s);

// A position that stream_seek takes back to the same next character.
int32_t stream_tell(Stream* s);
// 0, or -1 with dos_errno set.
int16_t stream_seek(Stream* s, int32_t position);

int16_t stream_eof(const Stream* s);
int16_t stream_error(const Stream* s);

// Forgets every open stream without closing it: all slots are free again.
// The buffers are the heap's, which is reset along with it.
void stream_reset();
