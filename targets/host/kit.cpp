#include "kit.h"

#include <cstring>

#include "resident/tsr.h"
#include "rt/startup.h"

namespace sim {

namespace {

// A vector takes four bytes at segment 0, offset word first: INT 2Fh has its offset at 0xBC and
// its segment at 0xBE.
FarPtr read_vector(SimPC& pc, uint8_t n) {
    return FarPtr{pc.read16(0, static_cast<uint16_t>(n * 4)), pc.read16(0, static_cast<uint16_t>(n * 4 + 2))};
}

void write_vector(SimPC& pc, uint8_t n, FarPtr v) {
    pc.write16(0, static_cast<uint16_t>(n * 4), v.off);
    pc.write16(0, static_cast<uint16_t>(n * 4 + 2), v.seg);
}

// Compares the pairs, not the address they name: 1000:0010 and 1001:0000 count as different.
bool same(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }

// Where the kit's own Ctrl+Break, Ctrl+C and critical-error handlers sit.
constexpr FarPtr kIgnoreBreak{0x0010, 0xF700};
constexpr FarPtr kIgnoreCtrlC{0x0020, 0xF700};
constexpr FarPtr kFailCritical{0x0030, 0xF700};

}  // namespace

// The PC is kept by reference and must outlive the kit.
Kit::Kit(SimPC& pc) : popup_routine([] { popup_main(); }), pc_(pc) {}

// Clears bit 0 of each offset so that the stacks start on a word boundary: 0x1235 becomes 0x1234.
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
    if (r.ax == TSR_YES) return TSR_YES;
    std::memcpy(loading_id_, id, KIT_ID_SIZE);
    loading_number_ = r.cx;
    return 0;
}

uint16_t Kit::check_hotkey(uint16_t scan_code) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_CHECK_HOTKEY;
    r.cx = scan_code & 0xFF;
    int2f(r);
    return r.ax;
}

uint16_t Kit::go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags, uint16_t paragraphs) {
    if (fail_init) return TSR_YES;
    Program p{};
    std::memcpy(p.state.id, loading_id_, KIT_ID_SIZE);
    p.state.number = loading_number_;
    p.state.scan = static_cast<uint8_t>(scan_code);
    p.state.shift = static_cast<uint8_t>(shift_mask);
    p.state.flags = flags;
    p.state.resident = 1;
    p.paragraphs = paragraphs;
    p.segment = pc_.psp_segment();
    p.ours = true;
    hook_vectors(p);
    chain_.push_back(p);
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_ENABLE;
    r.cx = p.state.number;
    int2f(r);
    cleanup_routine(0);
    Regs tsr{};
    tsr.ax = 0x3100;
    tsr.dx = paragraphs;
    pc_.interrupt(0x21, tsr);
    return TSR_YES;  // not reached
}

// Returns 0 if a program with this number was found. The copy stays in the chain until
// try_removal() can take it out.
uint16_t Kit::release(uint16_t resident_id) {
    Regs r{};
    r.ax = TSR_MULTIPLEX_AX;
    r.bx = TSR_FN_RELEASE;
    r.cx = resident_id;
    int2f(r);
    return r.ax;
}

// Takes the plain number: the 0xFF that check_resident() reports in the high byte for a released
// copy must be gone, or no entry matches.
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
    std::memcpy(other.state.id, id, KIT_ID_SIZE);
    other.state.number = r.cx;
    other.state.scan = scan_code;
    other.state.shift = shift_mask;
    other.state.flags = TSR_POPUP;
    other.state.resident = 1;
    other.state.enabled = 1;
    other.segment = static_cast<uint16_t>(0x2000 + 0x100 * chain_.size());
    hook_vectors(other);
    chain_.push_back(other);
}

// Gives each hook its own address 16 bytes apart, so vector index 4 is at offset 0x0240 of the
// program's segment.
FarPtr Kit::handler_address(const Program& p, int vector_index) const {
    return FarPtr{static_cast<uint16_t>(0x0200 + vector_index * 0x10), p.segment};
}

bool Kit::hooks_intact(const Program& p) const {
    for (int v = 0; v < KIT_HOOK_COUNT; ++v)
        if (!same(read_vector(pc_, kit_hooked_vectors[v]), handler_address(p, v))) return false;
    return true;
}

void Kit::hook_vectors(Program& p) {
    for (int i = 0; i < KIT_HOOK_COUNT; ++i) {
        p.previous[i] = read_vector(pc_, kit_hooked_vectors[i]);
        write_vector(pc_, kit_hooked_vectors[i], handler_address(p, i));
    }
}

// The pointer goes into chain_ and is invalid once an entry is added or erased.
Kit::Program* Kit::ours() {
    for (Program& p : chain_)
        if (p.ours) return &p;
    return nullptr;
}

const Kit::Program* Kit::ours() const {
    for (const Program& p : chain_)
        if (p.ours) return &p;
    return nullptr;
}

bool Kit::our_copy_resident() const { return ours() != nullptr; }
bool Kit::our_copy_released() const { return ours() != nullptr && ours()->state.released; }
bool Kit::popup_active() const { return ours() != nullptr && ours()->state.active; }
bool Kit::popup_pending() const { return ours() != nullptr && ours()->state.pending; }
int Kit::busy_attempts() const { return ours() != nullptr ? ours()->state.busy_attempts : 0; }

// Each program's INT 2Fh, newest first, as the DOS kits chain.
void Kit::int2f(Regs& r) {
    if (r.ax != TSR_MULTIPLEX_AX) return;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        Program& p = *it;
        if (kit_multiplex(p.state, r.bx, FarPtr{r.si, r.ds}, r.ax, r.cx, [&] { return hooks_intact(p); })) return;
    }
}

// Each program's INT 09h, newest first: a key one takes reaches neither
// the older ones nor the BIOS.
bool Kit::keyboard_hook(uint8_t scan, bool release) {
    uint8_t code = static_cast<uint8_t>(release ? scan | KIT_KEY_RELEASE : scan);
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it)
        if (kit_key(it->state, code, pc_.shift_flags()) != KIT_KEY_PASS) return true;
    return false;
}

void Kit::ctrl_break() { ++ctrl_breaks; }

// The facts the DOS kit gathers: no BIOS call is in progress and no other
// hardware interrupt in service while the simulated PC runs the kit, and
// it keeps no memory control blocks (no vector is found abandoned).
void Kit::service(bool idle) {
    Program* p = ours();
    if (p == nullptr || !kit_wants_service(p->state)) return;
    uint8_t facts = idle ? KIT_FACT_IDLE : 0;
    if (pc_.critical_error) facts |= KIT_FACT_CRITICAL_ERROR;
    if (hooks_intact(*p)) facts |= KIT_FACT_VECTORS_OURS;
    if (rt_vectors_ours()) facts |= KIT_FACT_DIVIDE_OURS;
    switch (kit_schedule(p->state, pc_.in_dos, facts)) {
    case KIT_POPUP: run_popup(*p); break;
    case KIT_REMOVE: remove(*p); break;
    case KIT_TONE: pc_.beeps.push_back("tone"); break;
    default: break;
    }
}

void Kit::run_popup(Program& p) {
    ++popups;
    uint16_t psp = pc_.current_psp;
    FarPtr dta = pc_.dta;
    bool break_checking = pc_.break_checking;
    uint16_t extended_error = pc_.extended_error;
    bool verify = pc_.verify;
    FarPtr int1b = read_vector(pc_, 0x1B);
    FarPtr int23 = read_vector(pc_, 0x23);
    FarPtr int24 = read_vector(pc_, 0x24);

    pc_.current_psp = p.segment;
    pc_.dta = FarPtr{0x80, p.segment};
    pc_.break_checking = false;
    write_vector(pc_, 0x1B, kIgnoreBreak);
    write_vector(pc_, 0x23, kIgnoreCtrlC);
    write_vector(pc_, 0x24, kFailCritical);
    last_context = PopupContext{pc_.current_psp, pc_.dta, pc_.break_checking, kIgnoreBreak, kIgnoreCtrlC,
                                kFailCritical};
    struct Restore {
        KitState& state;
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
            state.active = 0;
        }
    } restore{p.state, pc_, psp, dta, break_checking, extended_error, verify, int1b, int23, int24};
    popup_routine();
}

// As the DOS kit's removal: the vectors go back first, the memory last.
void Kit::remove(Program& p) {
    for (int v = 0; v < KIT_HOOK_COUNT; ++v) write_vector(pc_, kit_hooked_vectors[v], p.previous[v]);
    p.state.removed = 1;
    cleanup_routine(1);
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (&chain_[i] != &p) continue;
        chain_.erase(chain_.begin() + static_cast<long>(i));
        break;
    }
    ++removals;
}

void Kit::idle() { service(true); }
void Kit::timer_tick() { service(false); }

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
// Leaves the same record in beeps as a pop-up refused by try_popup().
void tsr_refusal_tone() { sim::SimPC::current().beeps.push_back("tone"); }
