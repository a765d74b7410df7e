/* The frame ENTRY_FRAME (entry_frame.inc) leaves on the stack, as the
   assembler and C++ both see it: the offset of each field from the stack
   pointer after it, and struct EntryFrame, which is asserted to keep them.
   The interrupted SS:ESP lies above the registers. */
#pragma once

#define FRAME_EDI 0
#define FRAME_ESI 4
#define FRAME_EBP 8
#define FRAME_ESP 12
#define FRAME_EBX 16
#define FRAME_EDX 20
#define FRAME_ECX 24
#define FRAME_EAX 28
#define FRAME_GS 32
#define FRAME_FS 34
#define FRAME_ES 36
#define FRAME_DS 38
#define FRAME_USER_ESP 40
#define FRAME_USER_SS 44
#define FRAME_SIZE 46

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

// A 32-bit register of the frame: the 16 bits real-mode callers pass and
// take, and the high half, which goes back as it came.
struct FrameReg {
    uint16_t low, high;
};

struct EntryFrame {
    FrameReg edi, esi, ebp, esp, ebx, edx, ecx, eax;  // PUSHAL's order
    uint16_t gs, fs, es, ds;
    FrameReg user_esp;
    uint16_t user_ss;
};

static_assert(offsetof(EntryFrame, edi) == FRAME_EDI && offsetof(EntryFrame, esi) == FRAME_ESI &&
                  offsetof(EntryFrame, ebp) == FRAME_EBP && offsetof(EntryFrame, esp) == FRAME_ESP &&
                  offsetof(EntryFrame, ebx) == FRAME_EBX && offsetof(EntryFrame, edx) == FRAME_EDX &&
                  offsetof(EntryFrame, ecx) == FRAME_ECX && offsetof(EntryFrame, eax) == FRAME_EAX,
              "the FRAME_* offsets of the general registers");
static_assert(offsetof(EntryFrame, gs) == FRAME_GS && offsetof(EntryFrame, fs) == FRAME_FS &&
                  offsetof(EntryFrame, es) == FRAME_ES && offsetof(EntryFrame, ds) == FRAME_DS &&
                  offsetof(EntryFrame, user_esp) == FRAME_USER_ESP && offsetof(EntryFrame, user_ss) == FRAME_USER_SS,
              "the FRAME_* offsets of the segment registers and the interrupted stack");
static_assert(sizeof(EntryFrame) == FRAME_SIZE, "FRAME_SIZE");
#endif
