// Whole pop-up sessions: a printer list, a help file, the shell's state
// and the keys a user types, pop-up after pop-up, through the hotkey as
// the kit sees it. After every pop-up the screen, its attributes, the
// cursor and its shape are as before the hotkey, the heap is empty and no
// file is open; the shell's capture flags were written back only as the
// dialog or spooling writes them; the capture changed only on RET or F2.
//
// Input:
//   bytes 0-2    an open or read fault (see fuzz::decode_fault)
//   3, 4         the default and the preferred connection, modulo 9
//   5-29         the 25 bytes of the default capture flags
//   30, 31       the cursor's column (modulo 80) and row (modulo 27)
//   32, 33       the cursor shape
//   34           the screen's pattern; bit 0 of 35: a capture is running
//   36 on        the keys; then, each after the bytes FFh 00h, the server
//                names (one a line; none: the shell's own), the printer
//                list and the help file (none: no such file). The help
//                file is the rest of the input.
// The first 64 key bytes count. A key byte below E0h is a key of kKeys;
// the others end the pop-up's keys, make DOS busy at the next hotkey for
// as many ticks as the byte after says (modulo 12), or set the video mode
// for the next pop-ups.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kit.h"
#include "netshell.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "popup_driver.h"
#include "rt/heap.h"
#include "spool/printers.h"

namespace {

const char kHelpPath[] = "SYS:PUBLIC\\ORTOLANS.HLP";
constexpr size_t kHeader = 36;
// Longer sequences cost a run several times over and, measured on a grown
// corpus, reach hardly an edge more of the program.
constexpr size_t kMaxKeyBytes = 64;

const char* const kKeys[] = {
    "alt+lshift+s", "up", "down", "left", "right", "pgup", "pgdn", "home", "end", "f1", "f2", "f3", "f4",
    "f10", "enter", "esc", "tab", "shift+tab", "ins", "del", "bs", "space", "\"y\"", "\"n\"", "\"Y\"",
    "\"N\"", "a", "z", "0", "1", "5", "9", "\"%\"", "\"-\"", "\".\"",
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
enum Special : uint8_t { NEXT_POPUP, BUSY, MODE_COLOUR, MODE_MONO, MODE_GRAPHICS, SPECIALS };
constexpr uint8_t kFirstSpecial = 0xE0;

struct Popup {
    std::vector<size_t> keys;  // into kKeys
    int busy_ticks = 0;
    uint8_t mode = 3;
};

struct Session {
    std::vector<Popup> popups;
    bool servers_given = false;
    std::vector<std::string> servers;
    bool printers_given = false, help_given = false;
    const uint8_t* printers = nullptr;
    size_t printers_size = 0;
    const uint8_t* help = nullptr;
    size_t help_size = 0;
};

// The parts of the rest, split at FFh 00h; the fourth is all that is left.
std::vector<std::pair<const uint8_t*, size_t>> split(const uint8_t* data, size_t size) {
    std::vector<std::pair<const uint8_t*, size_t>> parts;
    size_t start = 0;
    for (size_t i = 0; i + 1 < size && parts.size() < 3; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0x00) {
            parts.emplace_back(data + start, i - start);
            start = i + 2;
            ++i;
        }
    parts.emplace_back(data + start, size - start);
    return parts;
}

Session decode(const fuzz::Bytes& bytes) {
    Session s;
    auto parts = split(bytes.rest(kHeader), bytes.rest_size(kHeader));
    const uint8_t* keys = parts[0].first;
    size_t key_count = parts[0].second;
    Popup popup;
    uint8_t mode = 3;
    auto next_popup = [&] {
        s.popups.push_back(popup);
        popup = Popup{};
        popup.mode = mode;
    };
    if (key_count > kMaxKeyBytes) key_count = kMaxKeyBytes;
    for (size_t i = 0; i < key_count; ++i) {
        uint8_t b = keys[i];
        if (b < kFirstSpecial) {
            popup.keys.push_back(b % kKeyCount);
            continue;
        }
        switch ((b - kFirstSpecial) % SPECIALS) {
        case NEXT_POPUP: next_popup(); break;
        case BUSY: popup.busy_ticks = i + 1 < key_count ? keys[++i] % 12 : 1; break;
        case MODE_COLOUR: popup.mode = mode = 3; break;
        case MODE_MONO: popup.mode = mode = 7; break;
        case MODE_GRAPHICS: popup.mode = mode = 0x12; break;
        }
    }
    s.popups.push_back(popup);
    if (parts.size() > 1) {
        s.servers_given = true;
        std::string name;
        for (size_t i = 0; i <= parts[1].second; ++i) {
            if (i == parts[1].second || parts[1].first[i] == '\n') {
                if (s.servers.size() < 8) s.servers.push_back(name);
                name.clear();
            } else {
                name += static_cast<char>(parts[1].first[i]);
            }
        }
    }
    if (parts.size() > 2) {
        s.printers_given = true;
        s.printers = parts[2].first;
        s.printers_size = parts[2].second;
    }
    if (parts.size() > 3) {
        s.help_given = true;
        s.help = parts[3].first;
        s.help_size = parts[3].second;
    }
    return s;
}

const std::vector<std::vector<sim::ScanEvent>>& key_events() {
    static const std::vector<std::vector<sim::ScanEvent>> events = [] {
        std::vector<std::vector<sim::ScanEvent>> all;
        for (const char* name : kKeys) {
            std::vector<sim::ScanEvent> e;
            fuzz::check(sim::key_events(name, &e), "a key of the table has no scan codes");
            all.push_back(e);
        }
        return all;
    }();
    return events;
}

// Every character and attribute, in an order the byte picks.
void paint(sim::SimPC& pc, uint8_t seed) {
    uint8_t cells[80 * 25 * 2];
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : cells) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    pc.write_bytes(pc.screen_segment(), 0, cells, sizeof cells);
}

bool is_key(size_t key, const char* name) { return std::string(kKeys[key]) == name; }

// Every write of the capture flags in the pop-up's calls, against the
// record the shell held before it. Spooling writes back what it read with
// only the target printer changed, right before it starts the capture;
// the dialog sets the status byte to 00h and keeps the print flag bits it
// has no field for. Neither changes bytes 6 and 20, nor
// the banner's bytes after its zero byte.
void check_flag_writes(const std::vector<sim::ShellCall>& log, const uint8_t* flags_before) {
    std::vector<uint8_t> held(flags_before, flags_before + 25);
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].regs.ax != 0xB801) continue;
        const std::vector<uint8_t>& written = log[i].flags;
        fuzz::check(written.size() == 25, "a flags write without its 25 bytes");
        bool starts_capture = i + 1 < log.size() && (log[i + 1].regs.ax >> 8) == 0xDF &&
                              (log[i + 1].regs.dx & 0xFF) == 0x00;
        if (starts_capture) {
            for (size_t k = 0; k < 25; ++k)
                fuzz::check(k == 3 || written[k] == held[k], "spooling changed a flags byte other than the printer");
        } else {
            fuzz::check(written[0] == 0, "the flags were written without the status byte 00h");
            fuzz::check((written[1] & 0x17) == (held[1] & 0x17), "a print flag bit without a field changed");
            fuzz::check(written[6] == held[6], "flags byte 6 changed");
            fuzz::check(written[20] == held[20], "flags byte 20 changed");
            size_t k = 7;
            while (k < 20 && written[k] != 0) ++k;
            fuzz::check(k < 20, "the banner was written without its zero byte");
            for (++k; k < 20; ++k) fuzz::check(written[k] == held[k], "the banner's bytes after its end changed");
        }
        held = written;
    }
}

// Each capture call, start or end, came while the pop-up acted on RET or
// F2: calls_before[k] is the number of calls made before key k was typed.
void check_capture_calls(const std::vector<sim::ShellCall>& log, const std::vector<size_t>& calls_before,
                         const Popup& popup) {
    for (size_t i = 0; i < log.size(); ++i) {
        if ((log[i].regs.ax >> 8) != 0xDF) continue;
        size_t k = 0;
        while (k < calls_before.size() && calls_before[k] <= i) ++k;
        fuzz::check(k > 0, "the capture changed before any key");
        size_t key = popup.keys[k - 1];
        fuzz::check(is_key(key, "enter") || is_key(key, "f2"), "the capture changed on a key other than RET or F2");
    }
}

void run(const fuzz::Bytes& bytes) {
    Session session = decode(bytes);
    sim::SimPC& pc = fuzz::fresh_pc();
    sim::NetShell& shell = pc.shell();
    if (session.servers_given) shell.set_servers(session.servers);
    shell.default_connection = bytes.at(3) % 9;
    shell.preferred_connection = bytes.at(4) % 9;
    for (int i = 0; i < 25; ++i) shell.flags[i] = bytes.at(5 + i);
    if (bytes.at(35) & 1) {
        shell.capture_on = true;
        shell.capture_server = shell.server(0);
        shell.capture_printer = 1;
    }
    if (session.printers_given) pc.serve_file(printer_list_path, session.printers, session.printers_size);
    if (session.help_given) pc.serve_file(kHelpPath, session.help, session.help_size);

    test::PopupDriver driver(pc);
    fuzz::check(driver.load(), "the program does not go resident");
    fuzz::check(heap_used() == 0, "the heap is not empty once resident");
    fuzz::Fault fault = fuzz::decode_fault(bytes, 0, 8);
    fuzz::arm(pc, fault);

    const auto& events = key_events();
    uint8_t mode = 3;
    bool painted = false;
    for (const Popup& popup : session.popups) {
        if (popup.mode != mode || !painted) {
            if (popup.mode != mode) pc.set_mode(popup.mode);
            mode = popup.mode;
            paint(pc, bytes.at(34));
            set_cursor_pos(bytes.at(30) % 80, bytes.at(31) % 27);
            set_cursor_shape(bytes.word(32));
            painted = true;
        }
        test::ScreenState before = test::screen_state(pc);
        int popups_before = pc.kit().popups;
        uint8_t flags_before[25];
        for (int i = 0; i < 25; ++i) flags_before[i] = shell.flags[i];
        shell.log.clear();

        std::vector<std::vector<sim::ScanEvent>> keys;
        for (size_t key : popup.keys) keys.push_back(events[key]);
        std::vector<size_t> calls_before;
        driver.before_key = [&](size_t) { calls_before.push_back(shell.log.size()); };
        driver.busy_ticks = popup.busy_ticks;
        try {
            driver.popup_events(keys);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "session_fuzz: %s\n", e.what());
            fuzz::check(false, "the pop-up ended in an exception");
        }

        test::ScreenState after = test::screen_state(pc);
        bool ran = pc.kit().popups != popups_before;
        if (ran && mode == 7 && before.shape == 0x0607) before.shape = 0x0C0D;  // the monochrome underline
        if (!(before == after)) {
            std::fprintf(stderr, "%s", test::describe_difference(before, after).c_str());
            fuzz::check(false, "the screen or the cursor is not as before the hotkey");
        }
        fuzz::check(heap_used() == 0, "the heap is not empty after the pop-up");
        fuzz::check(pc.open_file_count() == 0, "a file is left open after the pop-up");
        fuzz::check(help_busy == 0, "help still busy after the pop-up");
        check_flag_writes(shell.log, flags_before);
        check_capture_calls(shell.log, calls_before, popup);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::set_name("session_fuzz");
    run(fuzz::Bytes(data, size));
    return 0;
}
