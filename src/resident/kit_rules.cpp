#include "resident/kit_rules.h"

#include "machine/pc.h"

const uint8_t kit_hooked_vectors[KIT_HOOK_COUNT] = {KIT_HOOKED_VECTORS};

namespace {

bool break_key(uint8_t scan_code) {
    uint8_t make = static_cast<uint8_t>(scan_code & ~KIT_KEY_RELEASE);
    return make == KIT_SCAN_C || make == KIT_SCAN_2 || make == KIT_SCAN_BREAK;
}

// DOS may be re-entered: no BIOS disk or video call and no absolute disk
// read or write in progress, no critical error being handled, DOS not busy
// (inside its idle call InDOS is 1) and, at a timer tick, no other
// hardware interrupt in service (a pop-up inside a device's handler would
// leave the device dead until it ends).
bool dos_safe(uint8_t in_dos, uint8_t facts) {
    if (facts & (KIT_FACT_BIOS_BUSY | KIT_FACT_CRITICAL_ERROR)) return false;
    if (facts & KIT_FACT_IDLE) return in_dos <= 1;
    return in_dos == 0 && !(facts & KIT_FACT_IN_SERVICE);
}

// Removal gives the divide-error vector back: it must still be the
// run-time's, or abandoned by a program that has gone (KEYB leaves it at
// its freed transient code) and then taken only in DOS's idle call: it is
// abandoned from the moment DOS frees that program's memory, while DOS is
// still ending it (on FreeDOS a removal at the next timer tick left the
// shell unable to find programs).
bool divide_back(uint8_t facts) {
    if (facts & KIT_FACT_DIVIDE_OURS) return true;
    return (facts & KIT_FACT_DIVIDE_ABANDONED) && (facts & KIT_FACT_IDLE);
}

}  // namespace

KitKey kit_key(KitState& s, uint8_t scan_code, uint8_t shift_flags) {
    if (!s.resident || s.removed) return KIT_KEY_PASS;
    if (s.active) return (shift_flags & KIT_SHIFT_CTRL) && break_key(scan_code) ? KIT_KEY_TAKEN : KIT_KEY_PASS;
    if ((scan_code & KIT_KEY_RELEASE) || !s.enabled || !(s.flags & TSR_POPUP)) return KIT_KEY_PASS;
    if (scan_code != s.scan || (shift_flags & KIT_SHIFT_KEYS) != s.shift) return KIT_KEY_PASS;
    s.pending = 1;
    s.busy_attempts = 0;
    return KIT_KEY_HOTKEY;
}

bool kit_wants_service(const KitState& s) {
    return s.resident && !s.removed && !s.active && (s.released || s.pending);
}

KitAction kit_schedule(KitState& s, uint8_t in_dos, uint8_t facts) {
    bool safe = dos_safe(in_dos, facts);
    if (s.released) {
        if (!safe || !(facts & KIT_FACT_VECTORS_OURS) || !divide_back(facts)) return KIT_WAIT;
        s.active = 1;
        return KIT_REMOVE;
    }
    if (!s.enabled) {
        s.pending = 0;
        return KIT_NOTHING;
    }
    if (!safe) {
        if (++s.busy_attempts < KIT_MAX_BUSY_ATTEMPTS) return KIT_WAIT;
        s.pending = 0;
        s.busy_attempts = 0;
        return KIT_TONE;
    }
    s.pending = 0;
    s.busy_attempts = 0;
    if ((s.flags & TSR_TEXT_ONLY) && !kit_text_mode()) return KIT_TONE;
    s.active = 1;
    return KIT_POPUP;
}

bool kit_text_mode() {
    uint8_t mode = peekb(BDA_SEG, BDA_VIDEO_MODE) & 0x7F;
    if (peekw(BDA_SEG, BDA_COLUMNS) != 80) return false;
    if (mode == 2 || mode == 3) return true;
    if (mode == 7) return (peekb(BDA_SEG, BDA_MODE_REGISTER) & 0x02) == 0;
    return false;
}

bool kit_id_matches(const KitState& s, FarPtr id) {
    for (uint16_t i = 0; i < KIT_ID_SIZE; ++i)
        if (peekb(id.seg, static_cast<uint16_t>(id.off + i)) != static_cast<uint8_t>(s.id[i])) return false;
    return true;
}
