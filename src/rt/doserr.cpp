#include "rt/doserr.h"

#include "machine/machine.h"
#include "rt/format.h"
#include "rt/text.h"

int16_t dos_errno = 0;

namespace {

// Each entry: the error code in one byte, its text, a zero byte (a third
// of the size of a table of codes and text pointers in real mode).
const char kErrorTexts[] =
    "\x00" "No error\0"
    "\x01" "Invalid function\0"
    "\x02" "File not found\0"
    "\x03" "Path not found\0"
    "\x04" "Too many open files\0"
    "\x05" "Access denied\0"
    "\x06" "Invalid handle\0"
    "\x07" "Memory control blocks destroyed\0"
    "\x08" "Insufficient memory\0"
    "\x09" "Invalid memory block address\0"
    "\x0A" "Invalid environment\0"
    "\x0B" "Invalid format\0"
    "\x0C" "Invalid access code\0"
    "\x0D" "Invalid data\0"
    "\x0F" "Invalid drive\0"
    "\x10" "Attempt to remove the current directory\0"
    "\x11" "Not same device\0"
    "\x12" "No more files\0"
    "\x13" "Disk write-protected\0"
    "\x14" "Unknown unit\0"
    "\x15" "Drive not ready\0"
    "\x16" "Unknown command\0"
    "\x17" "Data error (CRC)\0"
    "\x18" "Bad request structure length\0"
    "\x19" "Seek error\0"
    "\x1A" "Unknown media type\0"
    "\x1B" "Sector not found\0"
    "\x1C" "Printer out of paper\0"
    "\x1D" "Write fault\0"
    "\x1E" "Read fault\0"
    "\x1F" "General failure\0"
    "\x20" "Sharing violation\0"
    "\x21" "Lock violation\0"
    "\x22" "Invalid disk change\0"
    "\x24" "Sharing buffer overflow\0"
    "\x32" "Network request not supported\0"
    "\x35" "Network name not found\0"
    "\x41" "Network access denied\0"
    "\x50" "File exists\0";

}  // namespace

// Each step passes the code byte, the text and its zero: "No error" has 8 characters, so the next
// entry starts at 10. The end leaves out the zero the compiler adds after the last entry's own.
const char* dos_error_text(int16_t code) {
    const char* end = kErrorTexts + sizeof kErrorTexts - 1;
    for (const char* p = kErrorTexts; p < end; p += text_length(p + 1) + 2)
        if (static_cast<uint8_t>(*p) == code) return p + 1;
    return "Unknown error";
}

ReportHook report_hook = nullptr;

void report_error(const char* text) {
    char line[REPORT_MAX + 2];
    uint16_t n = format(line, REPORT_MAX + 1, "%s: %s", text, dos_error_text(dos_errno));
    if (report_hook != nullptr) {
        report_hook(line);
        return;
    }
    // n is at most REPORT_MAX, so the newline fits. It replaces the zero byte, which dos_write
    // does not need because it gets a length.
    line[n] = '\n';
    dos_write(STDERR_HANDLE, line, static_cast<uint16_t>(n + 1));
}

void doserr_reset() {
    dos_errno = 0;
    report_hook = nullptr;
}
