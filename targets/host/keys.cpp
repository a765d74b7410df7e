/*
 * Turns key names such as "ctrl+c" into the scan-code events of typing them. key_events() splits a
 * name at its plus signs, looks the parts up in the tables here, and appends presses followed by
 * releases to the caller's list; send_events() then feeds such a list to a simulated PC.
 * Characters go through scan_for_char(), whose two strings are indexed by scan code. key_names()
 * lists its names from the same tables, so an entry added there is both recognised and shown.
 */
#include "keys.h"

#include <cstring>

#include "sim_pc.h"

namespace sim {

namespace {

// The index of a character is its scan code: 'q' stands at 16, which is 0x10. The \0 entries hold
// the places of keys that type no character, and kShifted must keep the same positions.
const char kPlain[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
const char kShifted[] = "\0\033!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";

struct Named {
    const char* name;
    uint8_t scan;
    // Tells apart keys that share a scan code: "up" and "kp8" are both 0x48, and only "up" is
    // extended.
    bool extended;
};

// In the order key_names() lists them.
const Named kNamed[] = {
    {"enter", 0x1C, false}, {"esc", 0x01, false},  {"tab", 0x0F, false},  {"bs", 0x0E, false},
    {"space", 0x39, false}, {"up", 0x48, true},    {"down", 0x50, true},  {"left", 0x4B, true},
    {"right", 0x4D, true},  {"home", 0x47, true},  {"end", 0x4F, true},   {"pgup", 0x49, true},
    {"pgdn", 0x51, true},   {"ins", 0x52, true},   {"del", 0x53, true},   {"f1", 0x3B, false},
    {"f2", 0x3C, false},    {"f3", 0x3D, false},   {"f4", 0x3E, false},   {"f5", 0x3F, false},
    {"f6", 0x40, false},    {"f7", 0x41, false},   {"f8", 0x42, false},   {"f9", 0x43, false},
    {"f10", 0x44, false},   {"capslock", 0x3A, false}, {"numlock", 0x45, false}, {"scrolllock", 0x46, false},
    {"kp0", 0x52, false},   {"kp1", 0x4F, false},  {"kp2", 0x50, false},  {"kp3", 0x51, false},
    {"kp4", 0x4B, false},   {"kp5", 0x4C, false},  {"kp6", 0x4D, false},  {"kp7", 0x47, false},
    {"kp8", 0x48, false},   {"kp9", 0x49, false},
};

const Named* named_key(const std::string& name) {
    for (const Named& k : kNamed)
        if (name == k.name) return &k;
    return nullptr;
}

struct Modifier {
    const char* name;
    uint8_t scan;
};

const Modifier kModifiers[] = {
    {"alt", 0x38}, {"ctrl", 0x1D}, {"shift", 0x2A}, {"lshift", 0x2A}, {"rshift", 0x36},
};

const Modifier* modifier(const std::string& name) {
    for (const Modifier& m : kModifiers)
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace

// On failure neither output is written.
bool scan_for_char(char c, uint8_t* scan, bool* shifted) {
    if (c == ' ') {
        *scan = 0x39;
        *shifted = false;
        return true;
    }
    // Starts past the unused code 0 and stops before the string's terminator.
    for (size_t i = 1; i < sizeof kPlain - 1; ++i) {
        // The test against the space keeps NUL and control characters from matching the filler,
        // Esc, Tab or Enter entries.
        if (kPlain[i] == c && c > ' ') {
            *scan = static_cast<uint8_t>(i);
            *shifted = false;
            return true;
        }
        if (kShifted[i] == c && c > ' ') {
            *scan = static_cast<uint8_t>(i);
            *shifted = true;
            return true;
        }
    }
    return false;
}

// Events are appended, never cleared, and nothing is added when the name is refused, since each
// false return comes before the first push.
bool key_events(const std::string& name, std::vector<ScanEvent>* events) {
    std::vector<std::string> parts;
    // A name quoted as a whole is kept in one piece, so that "+" in quotes is not split.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        parts.push_back(name);
    } else {
        size_t start = 0;
        for (;;) {
            size_t plus = name.find('+', start);
            // A plus at the very start of a part belongs to that part instead of ending an empty
            // one.
            if (plus == start && plus != std::string::npos) plus = name.find('+', start + 1);
            parts.push_back(name.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
    }
    std::vector<uint8_t> held;
    // All parts but the last must be modifiers.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const Modifier* m = modifier(parts[i]);
        if (m == nullptr) return false;
        held.push_back(m->scan);
    }
    const std::string& last = parts.back();
    uint8_t scan = 0;
    bool extended = false;
    bool shifted = false;
    const Named* named = named_key(last);
    const Modifier* alone = modifier(last);
    if (named != nullptr) {
        scan = named->scan;
        extended = named->extended;
    } else if (last.size() == 3 && last.front() == '"' && last.back() == '"') {
        if (!scan_for_char(last[1], &scan, &shifted)) return false;
    } else if (last.size() == 1 && ((last[0] >= 'a' && last[0] <= 'z') || (last[0] >= '0' && last[0] <= '9'))) {
        // The result needs no check: kPlain holds every lower-case letter and digit.
        scan_for_char(last[0], &scan, &shifted);
    } else if (alone != nullptr && held.empty()) {
        // A modifier can be the key itself only when nothing is held, so "ctrl+shift" is refused.
        scan = alone->scan;
    } else {
        return false;
    }
    if (shifted) held.push_back(0x2A);
    // Modifiers go down in order and come up in reverse around the key: ctrl+"Y" gives 0x1D, 0x2A
    // and 0x15 down, then 0x15, 0x2A and 0x1D up.
    for (uint8_t m : held) events->push_back({m, false, false});
    events->push_back({scan, false, extended});
    events->push_back({scan, true, extended});
    for (auto it = held.rbegin(); it != held.rend(); ++it) events->push_back({*it, true, false});
    return true;
}

std::string key_names() {
    std::string out = "a to z, 0 to 9, a character in quotes (\"Y\", \"#\")";
    for (const Named& k : kNamed) out += std::string(", ") + k.name;
    out += "; a modifier alone or before a key with +:";
    for (const Modifier& m : kModifiers) out += std::string(" ") + m.name;
    out += " (ctrl+c, alt+lshift+s)";
    return out;
}

void send_events(SimPC& pc, const std::vector<ScanEvent>& events) {
    for (const ScanEvent& e : events) pc.key_event(e.scan, e.release, e.extended);
}

}  // namespace sim
