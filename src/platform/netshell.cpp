#include "platform/netshell.h"

#include "platform/interrupt.h"
#include "rt/text.h"

CaptureFlags capture_flags;

namespace {

// The shell's calls share the platform layer's register record
// (platform/interrupt.h).
uint8_t flags_call(uint16_t function, CaptureFlags* record) {
    FarPtr p = far_from_near(record);
    int_regs = regs_new();
    int_regs.ax = function;
    int_regs.bx = p.off;
    int_regs.cx = sizeof(CaptureFlags);
    int_regs.es = p.seg;
    intr(0x21, &int_regs);
    return lo_byte(int_regs.ax);
}

uint8_t shell_call(uint16_t ax, uint16_t dx = 0) {
    int_issue(0x21, ax, 0, 0, dx);
    return lo_byte(int_regs.ax);
}

}  // namespace

uint8_t get_default_capture_flags(CaptureFlags* record) { return flags_call(0xB800, record); }

uint8_t set_default_capture_flags(CaptureFlags* record) { return flags_call(0xB801, record); }

uint8_t start_lpt_capture() { return shell_call(0xDF00, 0x00); }

uint8_t end_lpt_capture() { return shell_call(0xDF00, 0x01); }

FarPtr get_server_name_table() {
    shell_call(0xEF04);
    return FarPtr{int_regs.si, int_regs.es};
}

uint8_t get_default_connection() { return shell_call(0xF002); }

uint8_t set_preferred_connection(uint8_t id) { return shell_call(0xF000, id); }

void netshell_reset() { mem_fill(&capture_flags, 0, sizeof capture_flags); }
