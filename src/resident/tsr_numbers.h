/* The resident kit's numbers: its multiplex call, the functions of that
   call, its answer and its flags. Plain constants, so that the DOS kit's
   assembly includes them as well. */
#pragma once

/* The answer of a kit call that says yes. */
#define TSR_YES 0xFFFF

/* The multiplex interrupt through which kit-based programs find each
   other. */
#define TSR_MULTIPLEX_INT 0x2F
#define TSR_MULTIPLEX_AX 0x5453
#define TSR_FN_CHECK_RESIDENT 0x00
#define TSR_FN_CHECK_HOTKEY 0x02
#define TSR_FN_ENABLE 0x10
#define TSR_FN_RELEASE 0x12
#define TSR_FN_RESTART 0x13

/* The answer of a release (AX): 0 when every vector the kit hooked still
   points to the copy, so that it leaves memory at the next safe moment;
   TSR_RELEASE_WAITS when a program loaded later holds one of them: the
   copy is switched off and stays until that program is gone. */
#define TSR_RELEASE_WAITS 0x0001

/* Kit flags: the hotkey is served; pop-ups only in text modes. */
#define TSR_POPUP 0x0010
#define TSR_TEXT_ONLY 0x1000
