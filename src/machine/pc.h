/* Numbers of the PC and of DOS that C++ and the assembler both read: the
   BIOS data area, the program segment prefix, the DOS functions the kit
   calls and the network shell's functions (INT 21h AH). */
#pragma once

/* The BIOS data area, segment 0040h. */
#define BDA_SEG 0x0040
#define BDA_SHIFT 0x17         /* the shift state: both shifts, Ctrl, Alt, then the locks */
#define BDA_KBD_HEAD 0x1A      /* the type-ahead buffer's head and tail */
#define BDA_KBD_TAIL 0x1C
#define BDA_KBD_START 0x1E     /* the standard type-ahead buffer, up to 003Eh */
#define BDA_KBD_END 0x3E
#define BDA_VIDEO_MODE 0x49
#define BDA_COLUMNS 0x4A
#define BDA_CURSOR_POS 0x50    /* page 0: column low, row high */
#define BDA_CURSOR_SHAPE 0x60  /* end line low, start line high */
#define BDA_MODE_REGISTER 0x65 /* the adapter's mode register copy; bit 1 graphics */
#define BDA_TICKS 0x6C         /* the BIOS's timer tick count, 32 bits */
#define BDA_KBD_BUFFER 0x80    /* where set: the type-ahead buffer's start and end */
#define BDA_KBD_BUFFER_END 0x82
#define BDA_KBD_STATUS 0x96    /* bit 1: the last byte from the keyboard was E0h */

/* The program segment prefix. */
#define PSP_HANDLES 0x18       /* the 20 handles before DOS 3 */
#define PSP_ENVIRONMENT 0x2C   /* the environment's segment */
#define PSP_HANDLE_COUNT 0x32  /* from DOS 3: the handle table's size and address */
#define PSP_HANDLE_TABLE 0x34
#define PSP_DTA 0x80           /* the default DTA: the command line */

/* DOS functions (INT 21h AH). */
#define DOS_SET_DTA 0x1A
#define DOS_SET_VECTOR 0x25
#define DOS_SET_VERIFY 0x2E
#define DOS_GET_DTA 0x2F
#define DOS_VERSION 0x30
#define DOS_KEEP 0x31
#define DOS_BREAK 0x33         /* AL 00h get, 01h set break checking */
#define DOS_INDOS 0x34
#define DOS_GET_VECTOR 0x35
#define DOS_CLOSE 0x3E
#define DOS_IOCTL 0x44
#define DOS_FREE 0x49
#define DOS_RESIZE 0x4A
#define DOS_LIST_OF_LISTS 0x52  /* ES:BX; the first memory control block in the word before */
#define DOS_SET_PSP 0x50
#define DOS_GET_PSP 0x51
#define DOS_GET_VERIFY 0x54
#define DOS_EXTENDED_ERROR 0x59
#define DOS_SERVER 0x5D        /* AL 06h the swappable data area, 0Ah set the extended error */

/* The network shell's functions. */
#define SHELL_CAPTURE_FLAGS 0xB8  /* AL 00h get, 01h set the default capture flags */
#define SHELL_CAPTURE 0xDF        /* DL 00h start, 01h end LPT capture */
#define SHELL_TABLES 0xEF         /* AL 04h the server name table */
#define SHELL_CONNECTION 0xF0     /* AL 00h set, 01h get the preferred, 02h get the default connection */
