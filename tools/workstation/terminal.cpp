/*
 * Shows the simulated PC in a curses terminal and turns terminal keys into PC scan codes.
 * run_terminal sets the locale, opens the Display and then loops: it waits for a key until the
 * next timer tick is due, types the key on the workstation, runs the due ticks and redraws if
 * anything changed. Display remembers the cells it drew last and writes only those that differ, so
 * whatever wipes the curses screen must also invalidate that copy. Beside or below the PC's screen
 * goes a panel with the lines from panel_lines. Once the display is open, each way out restores
 * the terminal before a message is written.
 */
#include "terminal.h"

#include "cp437.h"
#include "kit.h"
#include "netshell.h"
#include "prompt.h"
#include "sim_pc.h"
#include "workstation.h"

// After the simulated PC's headers, and without the function-like macros
// (scroll, clear, timeout...) that would rename their members.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>

namespace workstation {

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr std::chrono::microseconds kTick{54925};  // the PC timer's 18.2 ticks a second
constexpr int kQuitKey = 0x1D;  // Ctrl+]
constexpr int kHotkeyControl = 0x14;  // Ctrl+T

// Scan codes of the PC's keyboard, a different set from the terminal's characters above, although
// kCtrl and kQuitKey have the same value.
constexpr uint8_t kAlt = 0x38;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kLeftShift = 0x2A;

// Down the modifiers, the key, then up again in reverse.
void chord(std::vector<uint8_t> held, uint8_t scan, std::vector<sim::ScanEvent>* events) {
    for (uint8_t m : held) events->push_back({m, false, false});
    events->push_back({scan, false, false});
    events->push_back({scan, true, false});
    for (auto it = held.rbegin(); it != held.rend(); ++it) events->push_back({*it, true, false});
}

// Passes on the result of key_events, so a name it does not know makes the terminal key count as
// unmapped. Callers whose name already holds a modifier pass false for alt.
bool named(const std::string& name, bool alt, std::vector<sim::ScanEvent>* events) {
    return sim::key_events(alt ? "alt+" + name : name, events);
}

}  // namespace

std::vector<sim::ScanEvent> hotkey_events() {
    std::vector<sim::ScanEvent> events;
    sim::key_events("alt+lshift+s", &events);
    return events;
}

// run_terminal asks this before it translates a key, so the quit key works whatever the simulated
// program is doing with its keyboard and does not reach the PC.
bool terminal_quit_key(int key) { return key == kQuitKey; }

// Appends the presses and releases for one curses key, or returns false when the PC has no such
// key. The order of the tests matters: the hotkey's Ctrl+T, Backspace, Tab and Enter all lie
// within the Ctrl+letter range tested last, so they have to be picked out first.
bool terminal_key_events(int key, bool alt, std::vector<sim::ScanEvent>* events) {
    if (key == KEY_F(12) || key == kHotkeyControl) {
        std::vector<sim::ScanEvent> hot = hotkey_events();
        events->insert(events->end(), hot.begin(), hot.end());
        return true;
    }
    switch (key) {
    case KEY_UP: return named("up", alt, events);
    case KEY_DOWN: return named("down", alt, events);
    case KEY_LEFT: return named("left", alt, events);
    case KEY_RIGHT: return named("right", alt, events);
    case KEY_HOME: return named("home", alt, events);
    case KEY_END: return named("end", alt, events);
    case KEY_PPAGE: return named("pgup", alt, events);
    case KEY_NPAGE: return named("pgdn", alt, events);
    case KEY_IC: return named("ins", alt, events);
    case KEY_DC: return named("del", alt, events);
    // Curses reports Shift+Up and Shift+Down as its scroll keys, SR and SF.
    case KEY_SR: return named("shift+up", false, events);
    case KEY_SF: return named("shift+down", false, events);
    case KEY_SLEFT: return named("shift+left", false, events);
    case KEY_SRIGHT: return named("shift+right", false, events);
    case KEY_SHOME: return named("shift+home", false, events);
    case KEY_SEND: return named("shift+end", false, events);
    case KEY_SPREVIOUS: return named("shift+pgup", false, events);
    case KEY_SNEXT: return named("shift+pgdn", false, events);
    case KEY_SIC: return named("shift+ins", false, events);
    case KEY_SDC: return named("shift+del", false, events);
    case KEY_BTAB: return named("shift+tab", false, events);
    // Terminals differ in what their Backspace key sends, so all three codes are taken. Ctrl+H is
    // 08h as well and therefore types Backspace.
    case KEY_BACKSPACE:
    case 0x7F:
    case 0x08: return named("bs", alt, events);
    case '\t': return named("tab", alt, events);
    case '\r':
    case '\n':
    case KEY_ENTER: return named("enter", alt, events);
    // Alt is not passed on here: run_terminal treats a second ESC as a key of its own and not as
    // Alt+Esc.
    case 0x1B: return named("esc", false, events);
    case ' ': return named("space", alt, events);
    default: break;
    }
    // F1-F10, and with Shift (F13-F22) and Ctrl (F25-F34) as xterm sends them.
    for (int n = 1; n <= 10; ++n) {
        std::string f = "f" + std::to_string(n);
        // KEY_F(3) is F3, KEY_F(15) is Shift+F3 and KEY_F(27) is Ctrl+F3. F11 matches none of the
        // three and ends up unmapped.
        if (key == KEY_F(n)) return named(f, alt, events);
        if (key == KEY_F(n + 12)) return named("shift+" + f, false, events);
        if (key == KEY_F(n + 24)) return named("ctrl+" + f, false, events);
    }
    if (key >= 0x21 && key <= 0x7E) {
        uint8_t scan;
        bool shifted;
        if (!sim::scan_for_char(static_cast<char>(key), &scan, &shifted)) return false;
        std::vector<uint8_t> held;
        if (alt) held.push_back(kAlt);
        if (shifted) held.push_back(kLeftShift);
        chord(held, scan, events);
        return true;
    }
    // Ctrl+letter, less the ones that are keys of their own (Backspace,
    // Tab, Enter) or the hotkey's stand-in.
    if (key >= 0x01 && key <= 0x1A) {
        uint8_t scan;
        bool shifted;
        // Codes 1 to 1Ah map to a to z: 3 becomes 'c', which is then typed with Ctrl held. The
        // shift state is not used, since the terminal sends the same code with or without Shift.
        sim::scan_for_char(static_cast<char>('a' + key - 1), &scan, &shifted);
        std::vector<uint8_t> held;
        if (alt) held.push_back(kAlt);
        held.push_back(kCtrl);
        chord(held, scan, events);
        return true;
    }
    return false;
}

// Builds the panel's text from the shell, the kit and the video state without touching curses. The
// add helper cuts each line to kPanelWidth, which the layout in draw_panel relies on.
std::vector<std::string> panel_lines(sim::SimPC& pc) {
    sim::NetShell& shell = pc.shell();
    std::vector<std::string> lines;
    char text[128];
    auto add = [&](const std::string& line) { lines.push_back(line.substr(0, kPanelWidth)); };
    // Connection numbers start at 1 and the shell's table at 0. Zero or a number beyond the table
    // gives an empty name.
    auto server_of = [&](int id) { return id >= 1 && id <= sim::NetShell::kEntries ? shell.server(id - 1) : std::string(); };

    add("Network shell");
    if (shell.capture_on) {
        std::snprintf(text, sizeof text, "capture on %s printer %u", shell.capture_server.c_str(), shell.capture_printer);
        // Keep the printer in view when the server's name is long.
        std::string line = text;
        if (line.size() > static_cast<size_t>(kPanelWidth)) {
            std::snprintf(text, sizeof text, " printer %u", shell.capture_printer);
            std::string tail = text;
            // The server's name gives up the room: the line is cut to the width less the tail, and
            // then the printer number is put back.
            line = line.substr(0, kPanelWidth - tail.size()) + tail;
        }
        add(line);
    } else {
        add("capture off");
    }
    std::snprintf(text, sizeof text, "default   %u %s", shell.default_connection,
                  server_of(shell.default_connection).c_str());
    add(text);
    if (shell.preferred_connection == 0) std::snprintf(text, sizeof text, "preferred 0 none");
    else std::snprintf(text, sizeof text, "preferred %u %s", shell.preferred_connection,
                       server_of(shell.preferred_connection).c_str());
    add(text);
    add("");
    add("Capture flags");
    const uint8_t* f = shell.flags;
    // The 25 bytes make three rows of eight and a last row of one.
    for (int i = 0; i < 25; i += 8) {
        std::string row;
        for (int k = i; k < i + 8 && k < 25; ++k) {
            std::snprintf(text, sizeof text, "%s%02X", k == i ? "" : " ", f[k]);
            row += text;
        }
        add(row);
    }
    std::snprintf(text, sizeof text, "status  %02X  print %02X", f[0], f[1]);
    add(text);
    std::string print;
    // Names the bits that are set: C0h reads "banner tabs". When none of these four is set, the
    // line is left out.
    if (f[1] & 0x80) print += " banner";
    if (f[1] & 0x40) print += " tabs";
    if (f[1] & 0x20) print += " delete";
    if (f[1] & 0x08) print += " no-FF";
    if (!print.empty()) add("       " + print);
    std::snprintf(text, sizeof text, "tabs    %-3u copies %u", f[2], f[4]);
    add(text);
    std::snprintf(text, sizeof text, "printer %-3u form   %u", f[3], f[5]);
    add(text);
    std::string banner;
    // The banner takes at most the 13 bytes from 7 to 19 and ends early at a zero. Bytes outside
    // printable ASCII show as dots, so they cannot upset the terminal.
    for (int i = 7; i < 20 && f[i] != 0; ++i) banner += f[i] >= 0x20 && f[i] < 0x7F ? static_cast<char>(f[i]) : '.';
    add("banner  \"" + banner + "\"");
    // Byte 21: 0 for LPT1; the timeout in timer ticks, high byte first;
    // device close nonzero: closing the port ends the job.
    std::snprintf(text, sizeof text, "local   %-3u timeout %u", f[21], f[22] << 8 | f[23]);
    add(text);
    std::snprintf(text, sizeof text, "close   %02X %s", f[24], f[24] != 0 ? "ends the job" : "job goes on");
    add(text);
    add("");
    sim::Kit& kit = pc.kit();
    // The first state that holds is named, so an open pop-up hides whether the program is
    // resident, and released wins over resident.
    const char* state = kit.popup_active()         ? "pop-up open"
                        : kit.our_copy_released()  ? "released"
                        : kit.our_copy_resident()  ? "resident"
                                                   : "not loaded";
    add(std::string("program ") + state);
    add("pop-ups " + std::to_string(kit.popups));
    std::snprintf(text, sizeof text, "video   mode %02Xh%s", pc.mode(), pc.text_mode() ? "" : " graphics");
    add(text);
    return lines;
}

namespace {

// How a screen attribute looks on this terminal.
struct Look {
    attr_t attrs;
    short pair;
    bool blank;  // foreground and background alike: nothing shows
};

// Owns the curses screen from open to close. COLS and LINES mean nothing before open has
// succeeded, so sizes are tested and drawing is done only after it.
class Display {
public:
    bool open();
    void close();
    bool big_enough() const { return COLS >= kCols && LINES >= kRows; }
    // Makes the next draw write every cell; needed when the curses screen was cleared without the
    // shadow copy knowing.
    void invalidate() { shadow_valid_ = false; }
    void draw(sim::SimPC& pc);
    void too_small();
    // Only records the name and the count for the panel; run_terminal makes the audible beep.
    void sound(const std::string& what) {
        last_sound_ = what;
        ++sounds_;
    }

private:
    void setup_glyphs();
    void setup_colours();
    Look look(uint8_t attr, bool mono) const;
    void put(int row, int col, uint16_t cell, bool mono);
    void draw_panel(sim::SimPC& pc);
    void put_rule(int row, int col, wchar_t line);

    enum class Depth { None, Eight, Sixteen, Palette } depth_ = Depth::None;
    // Indexed by the PC's character code and filled once in open, so the locale must be final by
    // then.
    wchar_t glyph_[256];
    std::vector<uint16_t> shadow_;
    bool shadow_valid_ = false;
    // No video mode is -1, so the first draw takes the mode as changed.
    int shadow_mode_ = -1;
    bool utf8_ = false;
    std::string last_sound_;  // the PC's last beep: "bel" or the kit's "tone"
    int sounds_ = 0;
};

// The colours of the PC's palette, in the terminal's numbering.
const short kPalette256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The PC has blue in bit 0 and red in bit 2, ANSI terminals the reverse: PC colour 1, blue,
// becomes 4, and PC colour 4, red, becomes 1.
const short kAnsi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Decodes the first character of the string, up to three bytes long: E2 94 82 becomes 2502h, the
// vertical line. Longer sequences and stray continuation bytes give a question mark.
wchar_t decode_utf8(const char* s) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    if (u[0] < 0x80) return u[0];
    if ((u[0] & 0xE0) == 0xC0) return static_cast<wchar_t>(((u[0] & 0x1F) << 6) | (u[1] & 0x3F));
    if ((u[0] & 0xF0) == 0xE0)
        return static_cast<wchar_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
    return L'?';
}

// What a terminal without UTF-8 shows for a code page character.
wchar_t ascii_for(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return c;
    // The straight lines are tested first because BAh, C4h and CDh lie inside the range that
    // becomes a plus below.
    if (c == 0xB3 || c == 0xBA) return L'|';
    if (c == 0xC4 || c == 0xCD) return L'-';
    if (c >= 0xB4 && c <= 0xDA) return L'+';
    if ((c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF)) return L'#';
    if (c == 0 || c == 0xFF) return L' ';
    return L'?';
}

bool utf8_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void Display::setup_glyphs() {
    bool utf8 = utf8_ = utf8_locale();
    for (int c = 0; c < 256; ++c) {
        wchar_t w = utf8 ? decode_utf8(cp437_glyph(static_cast<uint8_t>(c))) : ascii_for(static_cast<uint8_t>(c));
        // A glyph that does not fill exactly one column would shift the rest of its row, so it
        // falls back to ASCII. wcwidth gives -1 for a character the locale cannot print, which is
        // caught here too.
        if (utf8 && wcwidth(w) != 1) w = ascii_for(static_cast<uint8_t>(c));
        glyph_[c] = w;
    }
}

void Display::setup_colours() {
    depth_ = Depth::None;
    // Without colours the depth stays None, and look makes do with reverse and bold.
    if (!has_colors() || start_color() == ERR) return;
    // Eight backgrounds by sixteen foregrounds need 128 pairs, numbered from 1 because pair 0 is
    // reserved; hence more than 128. The eight-colour case needs 64 and makes use of pair 0.
    if (COLORS >= 256 && COLOR_PAIRS > 128) depth_ = Depth::Palette;
    else if (COLORS >= 16 && COLOR_PAIRS > 128) depth_ = Depth::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) depth_ = Depth::Eight;
    else return;
    if (depth_ == Depth::Eight) {
        // Pair 0 cannot be set: make it light grey on black, the commonest.
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                // The exclusive or swaps numbers without making two alike: light grey on black, 7,
                // becomes 0, and black on black, 0, becomes 7. look has to use the same formula.
                short pair = static_cast<short>((bg * 8 + fg) ^ 7);
                if (pair != 0) init_pair(pair, kAnsi16[fg], kAnsi16[bg]);
            }
        return;
    }
    const short* table = depth_ == Depth::Palette ? kPalette256 : kAnsi16;
    // White on blue, foreground 15 and background 1, is pair 32. look computes the same number, so
    // the two must change together.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), table[fg], table[bg]);
}

// Turns a PC attribute into curses attributes and a colour pair for the depth found in
// setup_colours.
Look Display::look(uint8_t attr, bool mono) const {
    bool underline = false;
    if (mono) {
        // The monochrome adapter: normal, bright, reverse, underline, off.
        uint8_t bright = attr & 0x08;
        // Blink and intensity are masked off for the choice. 00h stays invisible and 70h reversed;
        // the rest become light grey on black, underlined when the low three bits are 1. So 09h
        // turns into 0Fh with an underline.
        switch (attr & 0x77) {
        case 0x00: attr = 0x00; break;
        case 0x70: attr = 0x70; break;
        default:
            underline = (attr & 0x07) == 0x01;
            attr = static_cast<uint8_t>(0x07 | bright);
            break;
        }
    }
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;  // the blink bit is not shown
    Look l{underline ? A_UNDERLINE : A_NORMAL, 0, fg == bg};
    switch (depth_) {
    case Depth::Palette:
    case Depth::Sixteen: l.pair = static_cast<short>(1 + bg * 16 + fg); break;
    case Depth::Eight:
        l.pair = static_cast<short>((bg * 8 + (fg & 7)) ^ 7);
        // Eight colours have no bright half, so bold stands in for it. Bright text on its own base
        // colour is therefore not blanked.
        if (fg & 8) l.attrs |= A_BOLD;
        l.blank = (fg & 7) == bg && !(fg & 8);
        break;
    case Depth::None:
        // Any background other than black shows as reverse, because no colour is there to tell
        // them apart.
        if (bg != 0) l.attrs |= A_REVERSE;
        if (fg & 8) l.attrs |= A_BOLD;
        break;
    }
    return l;
}

bool Display::open() {
    // How long, in milliseconds, curses waits after an ESC to see whether it begins a function
    // key's sequence.
    set_escdelay(50);
    if (initscr() == nullptr) return false;
    // Raw mode delivers Ctrl+C, Ctrl+Z and the like as keys for the simulated PC instead of
    // signals to this process.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    setup_glyphs();
    setup_colours();
    return true;
}

void Display::close() { endwin(); }

void Display::put(int row, int col, uint16_t cell, bool mono) {
    Look l = look(static_cast<uint8_t>(cell >> 8), mono);
    // Text in the colour of its background is written as a blank, since the terminal's own shades
    // for the two might differ enough to reveal it.
    wchar_t w[2] = {l.blank ? L' ' : glyph_[cell & 0xFF], 0};
    cchar_t cc;
    setcchar(&cc, w, l.attrs, l.pair, nullptr);
    mvadd_wch(row, col, &cc);
}

void Display::too_small() {
    erase();
    char text[96];
    std::snprintf(text, sizeof text, "quayline needs a terminal of at least %dx%d; this one is %dx%d", kCols, kRows,
                  COLS, LINES);
    mvaddnstr(0, 0, text, COLS);
    mvaddnstr(1, 0, "Make it larger, or press Ctrl+] to leave.", COLS);
    curs_set(0);
    refresh();
    // The notice has overwritten the cells, so the next draw must start afresh.
    shadow_valid_ = false;
}

void Display::put_rule(int row, int col, wchar_t line) {
    wchar_t w[2] = {utf8_ ? line : line == L'\u2502' ? L'|' : line == L'\u2500' ? L'-' : line, 0};
    cchar_t cc;
    setcchar(&cc, w, A_NORMAL, 0, nullptr);
    mvadd_wch(row, col, &cc);
}

// The panel goes to the right with at least 30 spare columns, otherwise below with at least 8
// spare rows; with neither it is not drawn.
void Display::draw_panel(sim::SimPC& pc) {
    std::vector<std::string> lines = panel_lines(pc);
    if (!last_sound_.empty()) lines.push_back("sound   " + last_sound_ + " (" + std::to_string(sounds_) + ")");
    lines.push_back("");
    lines.push_back("Hotkey Alt+Shift+S,");
    lines.push_back("  or F12, or Ctrl+T");
    lines.push_back("Ctrl+] leaves at once");
    attrset(A_NORMAL);
    if (COLS >= kCols + 30) {
        int x = kCols + 2;
        int width = COLS - x;
        for (int row = 0; row < LINES; ++row) {
            // Below the PC's last row the rule is a blank. Each row is also cleared to its end, so
            // a shorter text leaves nothing of the old one behind.
            put_rule(row, kCols, row < kRows ? L'\u2502' : L' ');
            move(row, x);
            clrtoeol();
            if (row < static_cast<int>(lines.size())) addnstr(lines[row].c_str(), width);
        }
    } else if (LINES >= kRows + 8) {
        int top = kRows + 1;
        move(kRows, 0);
        clrtobot();
        for (int col = 0; col < kCols; ++col) put_rule(kRows, col, L'\u2500');
        int height = LINES - top;
        std::vector<std::string> full;
        for (const std::string& l : lines)
            if (!l.empty()) full.push_back(l);  // room is short below
        lines.swap(full);
        for (size_t i = 0; i < lines.size(); ++i) {
            int column = static_cast<int>(i) / height;
            int x = column * (kPanelWidth + 1);
            // Columns that do not fit whole are dropped, together with the lines that follow.
            if (x + kPanelWidth > COLS) break;
            mvaddnstr(top + static_cast<int>(i) % height, x, lines[i].c_str(), kPanelWidth);
        }
    }
}

void Display::draw(sim::SimPC& pc) {
    int mode = pc.mode();
    bool text = pc.text_mode();
    bool mono = mode == 7;
    // The same cell can look different in another mode, as mode 7 reads attributes its own way, so
    // equal cells must be drawn again.
    if (mode != shadow_mode_) shadow_valid_ = false;
    if (!text) {
        // The note is written once and stays until the mode changes or the copy is invalidated;
        // the panel is still refreshed on each call.
        if (!shadow_valid_) {
            attrset(A_NORMAL);
            for (int row = 0; row < kRows; ++row) mvhline(row, 0, ' ', kCols);
            char note[64];
            std::snprintf(note, sizeof note, "[video mode %02Xh: graphics, not drawn here]", mode);
            mvaddstr(kRows / 2, (kCols - static_cast<int>(std::strlen(note))) / 2, note);
            shadow_valid_ = true;
            shadow_mode_ = mode;
        }
    } else {
        std::vector<uint16_t> cells = pc.screen_cells();
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kCols; ++col) {
                int i = row * kCols + col;
                if (shadow_valid_ && shadow_[i] == cells[i]) continue;
                put(row, col, cells[i], mono);
            }
        shadow_ = cells;
        shadow_valid_ = true;
        shadow_mode_ = mode;
    }
    draw_panel(pc);
    int col, row;
    pc.cursor(&col, &row);
    // A program hides the cursor by setting 2000h in its shape or by moving it off the visible
    // screen; both count, as does a graphics mode.
    bool hidden = !text || row >= kRows || col >= kCols || (pc.cursor_shape() & 0x2000) != 0;
    if (hidden) {
        curs_set(0);
    } else {
        curs_set(1);
        // Has to come after the cells and the panel, since writing them moves the curses cursor.
        move(row, col);
    }
    refresh();
}

}  // namespace

// Returns 0 after EXIT or the quit key, and 1 when the terminal cannot be used or the machine
// throws.
int run_terminal(const std::string& volume) {
    if (!isatty(0) || !isatty(1)) {
        std::cerr << "quayline: the workstation needs a terminal; use --script FILE without one\n";
        return 1;
    }
    std::setlocale(LC_ALL, "");
    // The PC's line and block characters need UTF-8, so a locale without it is replaced for
    // characters only. If that fails, setup_glyphs falls back to ASCII. This must precede open, as
    // curses reads the locale too.
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

    Display display;
    if (!display.open()) {
        std::cerr << "quayline: cannot use this terminal (TERM=" << (getenv("TERM") ? getenv("TERM") : "") << ")\n";
        return 1;
    }
    if (!display.big_enough()) {
        // The size is copied first and the message written after close, so that it lands on the
        // ordinary screen and stays readable.
        int cols = COLS, lines = LINES;
        display.close();
        std::cerr << "quayline needs a terminal of at least " << kCols << "x" << kRows << "; this one is " << cols
                  << "x" << lines << "\n";
        return 1;
    }
    // An uncaught failure, on whichever thread, must not leave the terminal in raw mode. The old
    // handler is static so that the lambda can reach it without a capture; abort covers a handler
    // that returns.
    static std::terminate_handler previous = std::set_terminate([] {
        endwin();
        if (previous) previous();
        std::abort();
    });

    try {
        sim::Workstation ws;
        sim::SimPC& pc = ws.pc();
        Prompt prompt(pc);
        // The prompt works on the simulated PC directly, so it has to start where that machine
        // runs.
        ws.on_machine([&] {
            pc.volume_dir = volume;
            prompt.start();
        });
        ws.prompt_key = [&prompt](uint16_t key) { prompt.key(key); };

        using Clock = std::chrono::steady_clock;
        Clock::time_point next_tick = Clock::now() + kTick;
        display.draw(pc);
        while (!prompt.exit_requested()) {
            // Rounds up to whole milliseconds: with 300 microseconds left it waits 1 ms, where
            // rounding down would spin with a zero wait.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now() +
                                                                              std::chrono::microseconds(999))
                            .count();
            // A negative value would make getch block until a key comes and stop the PC's clock,
            // so an overdue tick polls instead.
            timeout(wait > 0 ? static_cast<int>(wait) : 0);
            int key = getch();
            bool changed = false;
            if (key == KEY_RESIZE) {
                clear();
                display.invalidate();
                changed = true;
            } else if (terminal_quit_key(key)) {
                break;
            } else if (key != ERR && display.big_enough()) {
                bool alt = false;
                if (key == 0x1B) {
                    // ncurses has waited its escape delay already: a key
                    // that is there now came with the ESC.
                    timeout(0);
                    int next = getch();
                    // Put back, it is read by the next pass of the loop, while this pass sends a
                    // plain Esc.
                    if (next == 0x1B || next == KEY_RESIZE) ungetch(next);  // Esc twice: two keys
                    else if (next != ERR) {
                        alt = true;
                        key = next;
                    }
                }
                std::vector<sim::ScanEvent> events;
                if (terminal_key_events(key, alt, &events)) {
                    ws.type(events);
                    changed = true;
                }
            }
            Clock::time_point now = Clock::now();
            if (now >= next_tick) {
                int due = 0;
                // Runs at most three overdue ticks in one pass. Being 120 ms late makes three due
                // and is caught up; being 300 ms late also runs three, and the rest are dropped by
                // the restart below.
                while (now >= next_tick && due < 3) {
                    next_tick += kTick;
                    ++due;
                }
                if (now >= next_tick) next_tick = now + kTick;  // after a stall, do not race to catch up
                ws.ticks(due);
                changed = true;
            }
            // A pass that neither typed a key nor ran a tick left the picture as it was.
            if (!changed) continue;
            if (!pc.beeps.empty()) {
                for (const std::string& b : pc.beeps) display.sound(b);
                // One beep however many sounds have gathered; the panel still counts each of them.
                beep();
                pc.beeps.clear();
                pc.tones.clear();
            }
            if (display.big_enough()) display.draw(pc);
            else display.too_small();
        }
    } catch (const std::exception& e) {
        // The terminal is restored first, or the message would vanish with the curses screen.
        display.close();
        std::cerr << "quayline: the simulated PC stopped: " << e.what() << "\n";
        return 1;
    }
    display.close();
    return 0;
}

}  // namespace workstation
