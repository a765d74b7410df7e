// The INT 09h path and the BIOS keyboard service INT 16h.
#include <cstring>

#include "kit.h"
#include "netshell.h"
#include "sim_pc.h"

namespace sim {

namespace {

// BIOS words for a make code: plain, with Shift, with Ctrl, with Alt
// (ASCII in the low byte, scan code in the high byte; 0 for no key).
struct KeyWords {
    uint16_t plain, shift, ctrl, alt;
};

// Handles the irregular keys first, then the main block by table, the function keys and the
// keypad. A 0 in any column means that key combination types nothing, and bios_key drops it.
KeyWords key_words(uint8_t scan) {
    static const char kPlain[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
    static const char kShifted[] = "\0\033!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
    auto word = [scan](int ascii) { return static_cast<uint16_t>((scan << 8) | (ascii & 0xFF)); };
    if (scan == 0x01) return {word(27), word(27), word(27), 0x0100};
    if (scan == 0x0E) return {word(8), word(8), word(127), 0x0E00};
    if (scan == 0x0F) return {word(9), 0x0F00, 0x9400, 0xA500};
    if (scan == 0x1C) return {word(13), word(13), word(10), 0xA600};
    if (scan == 0x39) return {word(' '), word(' '), word(' '), word(' ')};
    if (scan < sizeof kPlain - 1 && kPlain[scan] != '\0') {
        char c = kPlain[scan];
        uint16_t ctrl = 0;
        // Ctrl with a letter gives its place in the alphabet: C, scan 2Eh, becomes 2E03h.
        if (c >= 'a' && c <= 'z') ctrl = word(c - 'a' + 1);
        uint16_t alt = 0;
        if ((c >= 'a' && c <= 'z')) alt = static_cast<uint16_t>(scan << 8);
        // The top row gets its own Alt codes: the 1 key, scan 02h, becomes 7800h.
        if (scan >= 0x02 && scan <= 0x0D) alt = static_cast<uint16_t>((scan + 0x76) << 8);
        if (scan == 0x03) ctrl = 0x0300;  // Ctrl+2: NUL
        return {word(c), word(kShifted[scan]), ctrl, alt};
    }
    if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
        // F1, scan 3Bh, gives 3B00h, 5400h with Shift, 5E00h with Ctrl and 6800h with Alt.
        return {static_cast<uint16_t>(scan << 8), static_cast<uint16_t>((scan + 0x19) << 8),
                static_cast<uint16_t>((scan + 0x23) << 8), static_cast<uint16_t>((scan + 0x2D) << 8)};
    }
    if (scan == 0x37) return {word('*'), word('*'), 0, 0};
    if (scan == 0x4A) return {word('-'), word('-'), 0, 0};
    if (scan == 0x4E) return {word('+'), word('+'), 0, 0};
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) {
        static const char kPadDigits[] = "789-456+1230.";
        char digit = kPadDigits[scan - 0x47];
        uint16_t ctrl = 0;
        switch (scan) {
        case 0x47: ctrl = 0x7700; break;
        case 0x49: ctrl = 0x8400; break;
        case 0x4B: ctrl = 0x7300; break;
        case 0x4D: ctrl = 0x7400; break;
        case 0x4F: ctrl = 0x7500; break;
        case 0x51: ctrl = 0x7600; break;
        default: break;
        }
        // "shift" holds the digit the key types with Num Lock on.
        return {static_cast<uint16_t>(scan << 8), word(digit), ctrl, 0};
    }
    return {0, 0, 0, 0};
}

bool is_letter(uint16_t word) {
    char c = static_cast<char>(word & 0xFF);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int keypad_digit(uint8_t scan) {
    static const int kDigits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
    if (scan < 0x47 || scan > 0x52) return -1;
    return kDigits[scan - 0x47];
}

}  // namespace

uint8_t SimPC::shift_flags() const { return memory_.bytes[0x400 + BDA_SHIFT]; }

// Only the low bytes are compared, which is enough while the buffer is shorter than 256 bytes.
bool SimPC::key_buffer_empty() const {
    return memory_.bytes[0x400 + BDA_KBD_HEAD] == memory_.bytes[0x400 + BDA_KBD_TAIL];
}

// Equal head and tail mean an empty buffer, so one slot has to stay unused: a key that would make
// them equal is dropped.
void SimPC::put_key(uint16_t key) {
    uint16_t tail = read16(BDA_SEG, BDA_KBD_TAIL);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= BDA_KBD_END) next = BDA_KBD_START;
    if (next == read16(BDA_SEG, BDA_KBD_HEAD)) return;  // full: the key is lost
    write16(BDA_SEG, tail, key);
    write16(BDA_SEG, BDA_KBD_TAIL, next);
}

// The hook sees the key first. When it returns true the BIOS part is skipped, including the update
// of the shift flags.
void SimPC::key_event(uint8_t scan, bool release, bool extended) {
    if (kit_->keyboard_hook(scan, release)) return;
    bios_key(scan, release, extended);
}

void SimPC::bios_key(uint8_t scan, bool release, bool extended) {
    uint8_t flags = shift_flags();
    auto set_flag = [&](uint8_t bit, bool on) {
        flags = static_cast<uint8_t>(on ? (flags | bit) : (flags & ~bit));
        write8(BDA_SEG, BDA_SHIFT, flags);
    };
    switch (scan) {
    case 0x36: set_flag(SHIFT_RIGHT, !release); return;
    case 0x2A: set_flag(SHIFT_LEFT, !release); return;
    case 0x1D: set_flag(SHIFT_CTRL, !release); return;
    case 0x38:
        set_flag(SHIFT_ALT, !release);
        if (release && alt_keypad_ >= 0) {
            put_key(static_cast<uint16_t>(alt_keypad_ & 0xFF));
        }
        alt_keypad_ = -1;
        return;
    case 0x3A: if (!release) set_flag(SHIFT_CAPS, !(flags & SHIFT_CAPS)); return;
    case 0x45: if (!release) set_flag(SHIFT_NUM, !(flags & SHIFT_NUM)); return;
    case 0x46:
        if (!release && !(flags & SHIFT_CTRL)) set_flag(SHIFT_SCROLL, !(flags & SHIFT_SCROLL));
        if (!release && (flags & SHIFT_CTRL)) {
            kit_->ctrl_break();  // INT 1Bh
            return;
        }
        return;
    default: break;
    }
    if (release) return;
    if ((flags & SHIFT_ALT) && !extended && keypad_digit(scan) >= 0) {
        alt_keypad_ = (alt_keypad_ < 0 ? 0 : alt_keypad_) * 10 + keypad_digit(scan);
        return;
    }
    if (scan == 0x52 && !(flags & (SHIFT_ALT | SHIFT_CTRL))) set_flag(SHIFT_INSERT, !(flags & SHIFT_INSERT));
    KeyWords words = key_words(scan);
    bool shifted = flags & (SHIFT_LEFT | SHIFT_RIGHT);
    uint16_t word;
    if (flags & SHIFT_ALT) word = words.alt;
    else if (flags & SHIFT_CTRL) word = words.ctrl;
    else if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) {
        bool digits = !extended && (((flags & SHIFT_NUM) != 0) != shifted);
        word = digits ? words.shift : words.plain;
    } else {
        bool upper = shifted;
        if (is_letter(words.plain) && (flags & SHIFT_CAPS)) upper = !upper;
        word = upper ? words.shift : words.plain;
    }
    if (word == 0) return;
    put_key(word);
}

void SimPC::int16(Regs& r) {
    uint8_t ah = hi_byte(r.ax);
    if (ah == 0x00) {
        while (key_buffer_empty()) dos_idle();
        uint16_t head = read16(BDA_SEG, BDA_KBD_HEAD);
        r.ax = read16(BDA_SEG, head);
        uint16_t next = static_cast<uint16_t>(head + 2);
        if (next >= BDA_KBD_END) next = BDA_KBD_START;
        write16(BDA_SEG, BDA_KBD_HEAD, next);
    } else if (ah == 0x01) {
        // Only looks: the head stays, so the same key is still there for AH=00h. With an empty
        // buffer the zero flag is set and AX is left alone.
        if (key_buffer_empty()) {
            r.flags |= FLAG_ZERO;
        } else {
            r.flags &= static_cast<uint16_t>(~FLAG_ZERO);
            r.ax = read16(BDA_SEG, read16(BDA_SEG, BDA_KBD_HEAD));
        }
    } else if (ah == 0x02) {
        r.ax = make_word(hi_byte(r.ax), shift_flags());
    }
}

// DOS calls INT 28h from inside its console input, with InDOS 1.
void SimPC::dos_idle() {
    ++idle_calls;
    uint8_t in_dos_before = in_dos;
    in_dos = 1;
    kit_->idle();
    in_dos = in_dos_before;
    if (idle_hook) idle_hook();
}

void SimPC::timer_tick() {
    elapse(PIT_CLOCKS_PER_TICK - pit_clocks % PIT_CLOCKS_PER_TICK);
    bool busy = busy_ticks > 0;
    in_dos = busy ? 1 : 0;
    kit_->timer_tick();
    shell_->timer_tick();
    if (busy) {
        --busy_ticks;
        in_dos = busy_ticks > 0 ? 1 : 0;
        return;
    }
    dos_idle();
}

}  // namespace sim
