/*
 * Answers the network calls a program makes through INT 21h and keeps the state they change. int21
 * picks a branch from AX, works on the public fields and on the server name table, and logs the
 * call; report turns fields and log into text lines. The table's only copy lies in the PC's
 * memory, so whatever is written there changes what server and current_connection return.
 * Connection numbers count from 1, table indexes from 0.
 */
#include "netshell.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

const uint8_t kDefaultFlags[25] = {
    0x00, 0xC0, 0x08, 0x00, 0x01, 0x00, 0x00, 'L', 'P', 'T', '1', 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

std::string hex_bytes(const uint8_t* bytes, size_t n) {
    std::string out;
    char text[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        if (i > 0) out += ' ';
        out += text;
    }
    return out;
}

}  // namespace

NetShell::NetShell(SimPC& pc) : pc_(pc) {
    std::memcpy(flags, kDefaultFlags, sizeof flags);
    // The servers of the sample printer list, attached from the start.
    set_servers({"FS1", "FS2", "ACCT", "ENG"});
}

// Entries are zeroed before a name goes in and a name is cut at 47 characters, so a zero byte
// always ends it. Names after the eighth are ignored, and an entry without a name reads back as
// empty.
void NetShell::set_servers(const std::vector<std::string>& names) {
    for (int k = 0; k < kEntries; ++k) {
        for (int i = 0; i < kEntrySize; ++i)
            pc_.write8(kTableSeg, static_cast<uint16_t>(kTableOff + k * kEntrySize + i), 0);
        if (k < static_cast<int>(names.size())) {
            const std::string& name = names[k];
            for (size_t i = 0; i < name.size() && i < kEntrySize - 1; ++i)
                pc_.write8(kTableSeg, static_cast<uint16_t>(kTableOff + k * kEntrySize + i),
                           static_cast<uint8_t>(name[i]));
        }
    }
}

std::string NetShell::server(int index) {
    std::string name;
    if (index < 0 || index >= kEntries) return name;
    for (int i = 0; i < kEntrySize; ++i) {
        uint8_t c = pc_.read8(kTableSeg, static_cast<uint16_t>(kTableOff + index * kEntrySize + i));
        if (c == 0) break;
        name += static_cast<char>(c);
    }
    return name;
}

uint8_t NetShell::current_connection() {
    // The range test comes first so that 0, no preference, never turns into index -1. The stored
    // preference survives an emptied entry and counts again once the entry has a name.
    if (preferred_connection >= 1 && preferred_connection <= kEntries && !server(preferred_connection - 1).empty())
        return preferred_connection;
    return default_connection;
}

void NetShell::end_of_job() { preferred_connection = 0; }

void NetShell::int21(Regs& r) {
    ShellCall call{r, {}};
    uint8_t ah = hi_byte(r.ax);
    uint8_t al = lo_byte(r.ax);
    if (r.ax == 0xB800 || r.ax == 0xB801) {
        // CX limits the copy to the leading bytes, at most 25; a CX of 4 touches flags[0] to
        // flags[3] and leaves the rest.
        uint16_t n = r.cx < 25 ? r.cx : 25;
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t off = static_cast<uint16_t>(r.bx + i);
            if (r.ax == 0xB800) pc_.write8(r.es, off, flags[i]);
            else flags[i] = pc_.read8(r.es, off);
        }
        call.flags.assign(flags, flags + 25);
        r.ax &= 0xFF00;
    } else if (ah == 0xDF) {
        if (lo_byte(r.dx) == 0x00) {
            uint8_t id = current_connection();
            capture_on = true;
            // The name is copied when capture starts, so later changes to the table or the
            // preference don't move a running capture.
            capture_server = server(id - 1);
            capture_printer = flags[3];
        } else if (lo_byte(r.dx) == 0x01) {
            capture_on = false;
        }
        r.ax &= 0xFF00;
    } else if (r.ax == 0xEF04) {
        r.es = kTableSeg;
        r.si = kTableOff;
    } else if (ah == 0xF0 && al == 0x00) {
        // DL of 0 clears the preference; a DL above 8 leaves the old one in place.
        if (lo_byte(r.dx) <= kEntries) preferred_connection = lo_byte(r.dx);
    } else if (ah == 0xF0 && al == 0x01) {
        r.ax = make_word(ah, preferred_connection);
    } else if (ah == 0xF0 && al == 0x02) {
        r.ax = make_word(ah, current_connection());
    }
    log.push_back(call);
}

std::vector<std::string> NetShell::report() {
    std::vector<std::string> out;
    char line[160];
    if (capture_on) {
        std::snprintf(line, sizeof line, "capture on %s %u", capture_server.c_str(), capture_printer);
        out.push_back(line);
    } else {
        out.push_back("capture off");
    }
    std::snprintf(line, sizeof line, "default %u", default_connection);
    out.push_back(line);
    std::snprintf(line, sizeof line, "preferred %u", preferred_connection);
    out.push_back(line);
    out.push_back("flags " + hex_bytes(flags, 25));
    for (const ShellCall& call : log) {
        std::snprintf(line, sizeof line, "call AH=%02X AL=%02X DL=%02X", hi_byte(call.regs.ax), lo_byte(call.regs.ax),
                      lo_byte(call.regs.dx));
        std::string text = line;
        if (!call.flags.empty()) text += " " + hex_bytes(call.flags.data(), call.flags.size());
        out.push_back(text);
    }
    log.clear();
    return out;
}

}  // namespace sim
