// The harness's serial link on COM1, for a platform whose files the harness
// cannot see while DOS runs (QEMU with a floppy): programs send files and
// step names over it, the harness sends "go NAME" lines back. Where the
// BIOS reports no COM1 (DOSBox with its serial ports disabled) the link is
// off: nothing is sent and no line arrives.
#pragma once
#include <stdint.h>

// The COM1 base port, 0 when there is none.
uint16_t link_port();

// Sends n bytes; gives up on a port that stays busy for about a second.
void link_send(const void* data, uint16_t n);
void link_send_text(const char* text);

// Whether bytes of the harness's wait to be read.
bool link_pending();

// The name of the "go NAME" line completed by the bytes received so far,
// or nullptr while none is.
const char* link_go();

// Whether the harness let the program waiting for NAME go: the file NAME
// exists (it is deleted), or `go` names it.
bool go_given(const char* name, const char* go);

// Writes text to the file name and, over the link, sends it as that file.
void write_and_send(const char* name, const char* text);

// "file NAME SIZE" and its line end, then the SIZE bytes follow.
void link_file_header(const char* name, uint32_t size);
