#include "kit.h"

#include <cstring>

#include "resident/tsr.h"
#include "rt/startup.h"

namespace sim {

constexpr uint8_t Kit::kHookedVectors[5];

namespace {

FarPtr read_vector(SimPC& pc, uint8_t n) {
    return FarPtr{pc.read16(0, static_cast<uint16_t>(n * 4)), pc.read16(0, static_cast<uint16_t>(n * 4 + 2))};
}

void write_vector(SimPC& pc, uint8_t n, FarPtr v) {
    pc.write16(0, static_cast<uint16_t>(n * 4), v.off);
    pc.write16(0, static_cast<uint16_t>(n * 4 + 2), v.seg);
}

bool same(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }

// Where the kit's own Ctrl+Break, Ctrl+C and critical-error handlers sit.
constexpr FarPtr kIgnoreBreak{0x0010, 0xF700};
constexpr FarPtr kIgnoreCtrlC{0x0020, 0xF700};
constexpr FarPtr kFailCritical{0x0030, 0xF700};

}  // namespace

Kit::Kit(SimPC& pc) : popup_routine([] { popup_main(); }), pc_(pc) {}

void Kit::set_stacks(FarPtr popup_top, FarPtr background_top) {
    popup_stack = FarPtr{static_cast<uint16_t>(popup_top.off & ~1u), popup_top.seg};
    background_stack = FarPtr{static_cast<uint16_t>(background_top.off & ~1u), background_top.seg};
}

uint16_t Kit::check_resident(const char* id, uint16_t* resident_id) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_CHECK_RESIDENT;
    r.cx = 0;
    FarPtr p = pc_.aperture_for(id);
    r.ds = p.seg;
    r.si = p.off;
    int2f(r);
    *resident_id = r.cx;
    if (r.ax == 0xFFFF) return TSR_YES;
    loading_id_.assign(id, 8);
    loading_number_ = r.cx;
    return 0;
}

uint16_t Kit::check_hotkey(uint16_t scan_code) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_CHECK_HOTKEY;
    r.cx = scan_code & 0xFF;
    int2f(r);
    return r.ax == 0xFFFF ? static_cast<uint16_t>(TSR_YES) : r.ax;
}

uint16_t Kit::go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags, uint16_t paragraphs) {
    if (fail_init) return TSR_YES;
    Program p{};
    p.id = loading_id_;
    p.number = loading_number_;
    p.scan = static_cast<uint8_t>(scan_code);
    p.shift = static_cast<uint8_t>(shift_mask);
    p.flags = flags;
    p.paragraphs = paragraphs;
    p.segment = pc_.psp_segment();
    p.ours = true;
    hook_vectors(p);
    chain_.push_back(p);
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_ENABLE;
    r.cx = p.number;
    int2f(r);
    cleanup_routine(0);
    Regs tsr{};
    tsr.ax = 0x3100;
    tsr.dx = paragraphs;
    pc_.interrupt(0x21, tsr);
    return TSR_YES;  // not reached
}

uint16_t Kit::release(uint16_t resident_id) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_RELEASE;
    r.cx = resident_id;
    int2f(r);
    return r.ax;
}

uint16_t Kit::restart(uint16_t resident_id) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_RESTART;
    r.cx = resident_id;
    int2f(r);
    return r.ax;
}

void Kit::install_other(uint8_t scan_code, uint8_t shift_mask) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_CHECK_RESIDENT;
    char id[9];
    std::snprintf(id, sizeof id, "OTHER%03X", static_cast<unsigned>(chain_.size()) & 0xFFF);
    FarPtr p = pc_.aperture_for(id);
    r.ds = p.seg;
    r.si = p.off;
    int2f(r);
    Program other{};
    other.id.assign(id, 8);
    other.number = r.cx;
    other.scan = scan_code;
    other.shift = shift_mask;
    other.flags = TSR_POPUP;
    other.segment = static_cast<uint16_t>(0x2000 + 0x100 * chain_.size());
    other.enabled = true;
    hook_vectors(other);
    chain_.push_back(other);
}

FarPtr Kit::handler_address(const Program& p, int vector_index) const {
    return FarPtr{static_cast<uint16_t>(0x0200 + vector_index * 0x10), p.segment};
}

bool Kit::hooks_intact(const Program& p) const {
    for (int v = 0; v < 5; ++v)
        if (!same(read_vector(pc_, kHookedVectors[v]), handler_address(p, v))) return false;
    return true;
}

void Kit::hook_vectors(Program& p) {
    for (int i = 0; i < 5; ++i) {
        p.previous[i] = read_vector(pc_, kHookedVectors[i]);
        write_vector(pc_, kHookedVectors[i], handler_address(p, i));
    }
}

Kit::Program* Kit::ours() {
    for (Program& p : chain_)
        if (p.ours) return &p;
    return nullptr;
}

bool Kit::our_copy_resident() const {
    for (const Program& p : chain_)
        if (p.ours) return true;
    return false;
}

bool Kit::our_copy_released() const {
    for (const Program& p : chain_)
        if (p.ours) return p.released;
    return false;
}

void Kit::int2f(Regs& r) {
    if (r.ax != TSR_MULTIPLEX_AX) return;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        Program& p = *it;
        switch (r.bx) {
        case TSR_FN_CHECK_RESIDENT: {
            bool match = true;
            for (int i = 0; i < 8; ++i)
                if (pc_.read8(r.ds, static_cast<uint16_t>(r.si + i)) != static_cast<uint8_t>(p.id[i])) match = false;
            if (match) {
                r.ax = 0xFFFF;
                r.cx = static_cast<uint16_t>(p.number | (p.released ? 0xFF00 : 0));
                return;
            }
            r.cx = static_cast<uint16_t>(r.cx + 1);
            break;
        }
        case TSR_FN_CHECK_HOTKEY:
            if (p.scan == lo_byte(r.cx)) {
                r.ax = 0xFFFF;
                return;
            }
            break;
        case TSR_FN_ENABLE:
        case TSR_FN_RELEASE:
        case TSR_FN_RESTART:
            if (r.cx != p.number) break;
            r.ax = 0;
            if (r.bx == TSR_FN_RELEASE) {
                p.enabled = false;
                p.released = true;
                if (p.ours) pending_ = false;
                // As on DOS: the divide-error vector is the caller's now.
                if (!hooks_intact(p)) r.ax = TSR_RELEASE_WAITS;
            } else {
                p.enabled = true;
                p.released = false;
            }
            return;
        default: break;
        }
    }
}

bool Kit::keyboard_hook(uint8_t scan, bool release) {
    if (release) return false;
    uint8_t shift = pc_.shift_flags() & 0x0F;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        Program& p = *it;
        if (!p.enabled || p.scan != scan || p.shift != shift) continue;
        if (!p.ours) return true;
        if (active_) return false;  // not recognised while the pop-up runs
        pending_ = true;
        busy_attempts = 0;
        return true;
    }
    return false;
}

bool Kit::discard_keystroke(uint16_t bios_word) {
    if (!active_) return false;
    return (bios_word & 0xFF) == 0x03 || bios_word == 0x0300;  // Ctrl+C, Ctrl+2
}

void Kit::ctrl_break() {
    if (active_) return;  // ignored while popped up
    ++ctrl_breaks;
}

bool Kit::dos_safe() const { return pc_.in_dos == 0 && pc_.critical_error == 0; }

// The pop-up draws 80 columns: the text modes 2, 3 and 7; the 40-column
// modes 0 and 1 are refused like graphics.
bool Kit::popup_screen() const {
    uint8_t mode = pc_.mode();
    return (mode == 2 || mode == 3 || mode == 7) && pc_.read16(BDA_SEG, BDA_COLUMNS) == 80;
}

void Kit::try_popup() {
    if (!pending_ || active_) return;
    Program* p = ours();
    if (p == nullptr || !p->enabled) {
        pending_ = false;
        return;
    }
    if (!dos_safe()) {
        if (++busy_attempts >= kMaxBusyAttempts) {
            pending_ = false;
            busy_attempts = 0;
            pc_.beeps.push_back("tone");
        }
        return;
    }
    if ((p->flags & TSR_TEXT_ONLY) && !popup_screen()) {
        pending_ = false;
        pc_.beeps.push_back("tone");
        return;
    }
    run_popup();
}

void Kit::run_popup() {
    Program* p = ours();
    pending_ = false;
    busy_attempts = 0;
    active_ = true;
    ++popups;
    uint16_t psp = pc_.current_psp;
    FarPtr dta = pc_.dta;
    bool break_checking = pc_.break_checking;
    uint16_t extended_error = pc_.extended_error;
    bool verify = pc_.verify;
    FarPtr int1b = read_vector(pc_, 0x1B);
    FarPtr int23 = read_vector(pc_, 0x23);
    FarPtr int24 = read_vector(pc_, 0x24);

    pc_.current_psp = p->segment;
    pc_.dta = FarPtr{0x80, p->segment};
    pc_.break_checking = false;
    write_vector(pc_, 0x1B, kIgnoreBreak);
    write_vector(pc_, 0x23, kIgnoreCtrlC);
    write_vector(pc_, 0x24, kFailCritical);
    last_context = PopupContext{pc_.current_psp, pc_.dta, pc_.break_checking, kIgnoreBreak, kIgnoreCtrlC,
                                kFailCritical};
    struct Restore {
        Kit* kit;
        SimPC& pc;
        uint16_t psp;
        FarPtr dta;
        bool break_checking;
        uint16_t extended_error;
        bool verify;
        FarPtr int1b, int23, int24;
        ~Restore() {
            write_vector(pc, 0x1B, int1b);
            write_vector(pc, 0x23, int23);
            write_vector(pc, 0x24, int24);
            pc.current_psp = psp;
            pc.dta = dta;
            pc.break_checking = break_checking;
            pc.extended_error = extended_error;
            pc.verify = verify;
            kit->active_ = false;
        }
    } restore{this, pc_, psp, dta, break_checking, extended_error, verify, int1b, int23, int24};
    popup_routine();
}

void Kit::try_removal() {
    if (active_) return;
    for (size_t i = 0; i < chain_.size(); ++i) {
        Program& p = chain_[i];
        if (!p.ours || !p.released || !dos_safe()) continue;
        if (!hooks_intact(p) || !rt_vectors_ours()) return;
        // The vectors go back first, the memory last.
        for (int v = 0; v < 5; ++v) write_vector(pc_, kHookedVectors[v], p.previous[v]);
        cleanup_routine(1);
        chain_.erase(chain_.begin() + static_cast<long>(i));
        ++removals;
        return;
    }
}

void Kit::idle() {
    try_removal();
    try_popup();
}

void Kit::timer_tick() {
    try_removal();
    try_popup();
}

}  // namespace sim

// The program's view of the kit.
uint16_t tsr_check_resident(const char* id, uint16_t* resident_id) {
    return sim::SimPC::current().kit().check_resident(id, resident_id);
}
uint16_t tsr_check_hotkey(uint16_t scan_code) { return sim::SimPC::current().kit().check_hotkey(scan_code); }
void tsr_set_stacks(FarPtr popup_top, FarPtr background_top) {
    sim::SimPC::current().kit().set_stacks(popup_top, background_top);
}
uint16_t tsr_go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags, uint16_t paragraphs) {
    return sim::SimPC::current().kit().go_resident(scan_code, shift_mask, flags, paragraphs);
}
uint16_t tsr_release(uint16_t resident_id) { return sim::SimPC::current().kit().release(resident_id); }
uint16_t tsr_restart(uint16_t resident_id) { return sim::SimPC::current().kit().restart(resident_id); }
void tsr_refusal_tone() { sim::SimPC::current().beeps.push_back("tone"); }
