// DOS error codes, their texts, and the error report.
#pragma once
#include <stdint.h>

// The last DOS error the runtime met (0 when cleared).
extern int16_t dos_errno;

enum {
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INSUFFICIENT_MEMORY = 8,
    DOS_SEEK_ERROR = 25,
    DOS_READ_FAULT = 30,
    DOS_GENERAL_FAILURE = 31,
};

// "File not found" and the like; "Unknown error" for a code without text.
const char* dos_error_text(int16_t code);

// The report: the text, ": ", the text of dos_errno (cut to REPORT_MAX
// characters in all). On standard error with a line end, or, while
// report_hook is set, handed to it without one.
enum { REPORT_MAX = 64 };
typedef void (*ReportHook)(const char* report);
extern ReportHook report_hook;
// dos_errno and report_hook back to their values at load.
void doserr_reset();
void report_error(const char* text);
