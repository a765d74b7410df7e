#include "rt/doserr.h"

#include "machine/machine.h"
#include "rt/text.h"

int16_t dos_errno = 0;

namespace {

struct ErrorText {
    int16_t code;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {0, "No error"},
    {1, "Invalid function"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {15, "Invalid drive"},
    {16, "Attempt to remove the current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Data error (CRC)"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {36, "Sharing buffer overflow"},
    {50, "Network request not supported"},
    {53, "Network name not found"},
    {65, "Network access denied"},
    {80, "File exists"},
};

}  // namespace

const char* dos_error_text(int16_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    return "Unknown error";
}

void report_error(const char* text) {
    const char* system = dos_error_text(dos_errno);
    dos_write(STDERR_HANDLE, text, text_length(text));
    dos_write(STDERR_HANDLE, ": ", 2);
    dos_write(STDERR_HANDLE, system, text_length(system));
    dos_write(STDERR_HANDLE, "\n", 1);
}
