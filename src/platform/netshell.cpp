#include "platform/netshell.h"

#include "rt/text.h"

CaptureFlags capture_flags;

namespace {

uint8_t flags_call(uint16_t function, CaptureFlags* record) {
    Regs r = regs_new();
    FarPtr p = far_from_near(record);
    r.ax = function;
    r.cx = sizeof(CaptureFlags);
    r.es = p.seg;
    r.bx = p.off;
    intr(0x21, &r);
    return lo_byte(r.ax);
}

uint8_t capture_call(uint8_t function) {
    Regs r = regs_new();
    r.ax = make_word(0xDF, 0);
    r.dx = function;
    intr(0x21, &r);
    return lo_byte(r.ax);
}

}  // namespace

uint8_t get_default_capture_flags(CaptureFlags* record) { return flags_call(0xB800, record); }

uint8_t set_default_capture_flags(CaptureFlags* record) { return flags_call(0xB801, record); }

uint8_t start_lpt_capture() { return capture_call(0x00); }

uint8_t end_lpt_capture() { return capture_call(0x01); }

FarPtr get_server_name_table() {
    Regs r = regs_new();
    r.ax = 0xEF04;
    intr(0x21, &r);
    return FarPtr{r.si, r.es};
}

uint8_t get_default_connection() {
    Regs r = regs_new();
    r.ax = 0xF002;
    intr(0x21, &r);
    return lo_byte(r.ax);
}

uint8_t set_preferred_connection(uint8_t id) {
    Regs r = regs_new();
    r.ax = 0xF000;
    r.dx = id;
    intr(0x21, &r);
    return lo_byte(r.ax);
}

void netshell_reset() { mem_fill(&capture_flags, 0, sizeof capture_flags); }
