#include "netshell.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Banner and tab expansion on, tab size 8, printer 0, one copy, banner
// text LPT1; local printer 00h (LPT1), no timeout, and device close 00h:
// closing the printer does not end the job.
const uint8_t kDefaultFlags[25] = {
    0x00, 0xC0, 0x08, 0x00, 0x01, 0x00, 0x00, 'L', 'P', 'T', '1', 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The longer form of the record: its size, where the shell's capture state
// starts (bytes from there on are the shell's own: a set leaves them), and
// the state's bytes.
constexpr uint16_t kTableSize = CAPTURE_TABLE_SIZE;
constexpr uint16_t kStateAt = CAPTURE_LPT_ON;
enum : uint16_t {
    T_LPT_CAPTURED = 0x2A,  // FFh while the default LPT is captured
    T_TIMING_OUT = 0x2C,    // FFh while the timeout counter runs
    T_CONNECTION = 0x35,    // the capture's connection ID
    T_IN_PROGRESS = 0x36,   // FFh while a job is open
    T_JOB_VALID = 0x38,
    T_JOB_NUMBER = 0x3D,    // big-endian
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
    // 66 lines of 132 characters, big-endian; no form name.
    std::memset(page, 0, sizeof page);
    page[1] = 66;
    page[3] = 132;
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

NetShell::Job* NetShell::open_job() {
    return !jobs.empty() && jobs.back().open ? &jobs.back() : nullptr;
}

void NetShell::end_print_job() {
    if (Job* job = open_job()) job->open = false;
}

void NetShell::lpt_write(int port, const std::string& bytes) {
    if (port < 0 || port > 2 || bytes.empty()) return;
    if (!capture_on || port != flags[21]) {
        local_output[port] += bytes;
        return;
    }
    Job* job = open_job();
    if (job == nullptr) {
        jobs.push_back(Job{next_job_, capture_server, capture_printer, "", true});
        next_job_ = next_job_ % 999 + 1;
        job = &jobs.back();
    }
    job->data += bytes;
    idle_ticks = 0;
}

void NetShell::lpt_close(int port) {
    if (capture_on && port == flags[21] && flags[24] != 0) end_print_job();
}

void NetShell::timer_tick() {
    if (open_job() == nullptr || timeout() == 0) return;
    if (++idle_ticks >= timeout()) end_print_job();
}

void NetShell::int21(Regs& r) {
    ShellCall call{r, {}};
    uint8_t ah = hi_byte(r.ax);
    uint8_t al = lo_byte(r.ax);
    if (ah == SHELL_CAPTURE_FLAGS && al <= 0x01) {
        uint8_t table[kTableSize] = {};
        std::memcpy(table, flags, sizeof flags);
        std::memcpy(table + sizeof flags, page, sizeof page);
        table[T_LPT_CAPTURED] = capture_on ? 0xFF : 0x00;
        table[T_CONNECTION] = capture_on ? capture_connection : 0;
        if (const Job* job = open_job()) {
            table[T_TIMING_OUT] = timeout() != 0 ? 0xFF : 0x00;
            table[T_IN_PROGRESS] = 0xFF;
            table[T_JOB_VALID] = 0xFF;
            table[T_JOB_NUMBER] = hi_byte(static_cast<uint16_t>(job->number));
            table[T_JOB_NUMBER + 1] = lo_byte(static_cast<uint16_t>(job->number));
        }
        uint16_t n = r.cx < kTableSize ? r.cx : kTableSize;
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t off = static_cast<uint16_t>(r.bx + i);
            if (al == 0x00) pc_.write8(r.es, off, table[i]);
            else if (i < kStateAt) table[i] = pc_.read8(r.es, off);
        }
        if (al == 0x01) {
            std::memcpy(flags, table, sizeof flags);
            std::memcpy(page, table + sizeof flags, sizeof page);
            // The record is the captured port's: its next job goes to the
            // printer it names now.
            if (capture_on) capture_printer = flags[3];
        }
        call.flags.assign(flags, flags + 25);
        r.ax &= 0xFF00;
    } else if (ah == SHELL_CAPTURE) {
        uint8_t dl = lo_byte(r.dx);
        if (dl == 0x00) {
            end_print_job();
            uint8_t id = current_connection();
            capture_on = true;
            capture_connection = id;
            capture_server = server(id - 1);
            capture_printer = flags[3];
        } else if (dl == 0x01) {
            end_print_job();
            capture_on = false;
        } else if (dl == 0x02) {
            // Cancel: the job is dropped, not printed.
            if (open_job() != nullptr) jobs.pop_back();
            capture_on = false;
        } else if (dl == 0x03) {
            end_print_job();
        }
        r.ax &= 0xFF00;
    } else if (ah == SHELL_TABLES && al == 0x04) {
        r.es = kTableSeg;
        r.si = kTableOff;
        r.ax = 0x0000;
    } else if (ah == SHELL_CONNECTION && al == 0x00) {
        if (lo_byte(r.dx) <= kEntries) preferred_connection = lo_byte(r.dx);
    } else if (ah == SHELL_CONNECTION && al == 0x01) {
        r.ax = make_word(ah, preferred_connection);
    } else if (ah == SHELL_CONNECTION && al == 0x02) {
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
    for (const Job& job : jobs) {
        std::snprintf(line, sizeof line, "job %d %s %u %s %zu bytes", job.number, job.server.c_str(), job.printer,
                      job.open ? "open" : "done", job.data.size());
        out.push_back(line);
    }
    for (int port = 0; port < 3; ++port) {
        if (local_output[port].empty()) continue;
        std::snprintf(line, sizeof line, "local LPT%d %zu bytes", port + 1, local_output[port].size());
        out.push_back(line);
    }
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
