/*
 * Turns BIOS key words into an edited command line and runs that line on the simulated PC. key()
 * collects characters in line_ and echoes them; Enter hands the line to run(), which splits it,
 * picks a command and writes the next prompt, except after EXIT. enter() reaches run() with a
 * ready line and skips the editing. start() comes first, since it writes the greeting and the
 * first prompt. Commands act through the PC's interrupts, its network shell or its program loader,
 * and EXIT sets an atomic flag for the owner to poll.
 */
#include "prompt.h"

#include <cctype>
#include <cstdio>
#include <exception>

#include "kit.h"
#include "netshell.h"
#include "sim_pc.h"

namespace workstation {

namespace {

std::string upper(std::string text) {
    // The cast to unsigned char matters: std::toupper is undefined for negative values, which
    // characters above 7Fh would be where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ORTOLANS, ORTOLANS.COM, C:\ORTOLANS...: the program's names.
bool names_program(const std::string& word) {
    // Drops drive and folders, then the extension: "c:\ortolans.com" becomes "ORTOLANS.COM" and
    // then "ORTOLANS". A name that is nothing but ".COM" is left alone by the length test.
    std::string name = upper(word);
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".COM") == 0) name.resize(name.size() - 4);
    return name == "ORTOLANS" || name == "QUAYLINE";
}

const char* const kHelp[] = {
    "ORTOLANS [UNLOAD | /?]    load the program, ask the resident copy to go,",
    "                          or print the usage",
    "QUAYLINE [UNLOAD | /?]    the same",
    "MODE CO80|MONO|GRAPHICS   colour text, monochrome text or graphics mode",
    "                          (or MODE 3, MODE 7, MODE 12)",
    "SHELL                     the network shell's state, and its calls since",
    "                          the last SHELL",
    "SERVERS [NAME...]         the file servers attached; with names, attach",
    "                          these instead (up to 8)",
    "CLS                       clear the screen",
    "HELP                      this list",
    "EXIT                      leave the workstation",
    "Once the program is loaded, Alt+Shift+S pops it up (or F12, or Ctrl+T).",
};

}  // namespace

std::vector<std::string> prompt_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks bring the loop here with i equal to start, which must not add an empty
        // word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

int prompt_mode_number(const std::string& argument) {
    std::string a = upper(argument);
    if (a == "CO80") return 0x03;
    if (a == "MONO") return 0x07;
    if (a == "GRAPHICS") return 0x12;
    // A trailing H is allowed after a number, so "12h" becomes "12" and gives 12h. The named modes
    // are compared before this, and a lone "H" becomes empty and gives -1.
    if (!a.empty() && a.back() == 'H') a.pop_back();
    if (a == "3" || a == "03") return 0x03;
    if (a == "7" || a == "07") return 0x07;
    if (a == "12") return 0x12;
    return -1;
}

Prompt::Prompt(sim::SimPC& pc) : pc_(pc) {}

void Prompt::write(const std::string& text) {
    for (char c : text) {
        // Teletype output treats a line feed as a move down in the same column, so each newline is
        // preceded by a carriage return.
        if (c == '\n') pc_.teletype('\r');
        pc_.teletype(c);
    }
}

void Prompt::show_prompt() { write("C:\\>"); }

void Prompt::start() {
    write("Quayline workstation: a simulated PC with DOS and the network shell.\n"
          "Type ORTOLANS to load the program, HELP for the commands.\n\n");
    show_prompt();
}

void Prompt::key(uint16_t bios_word) {
    uint8_t ascii = static_cast<uint8_t>(bios_word & 0xFF);
    uint8_t scan = static_cast<uint8_t>(bios_word >> 8);
    // E0h is also a printable character of the code page. With scan code 0 it was entered as a
    // character and is let through; with a scan code it marks an extended key.
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) return;  // function and cursor keys
    switch (ascii) {
    case '\r': {
        write("\n");
        std::string entered;
        // line_ is emptied before the command runs, so the next prompt starts with a clean line
        // whatever the command does.
        entered.swap(line_);
        run(entered);
        return;
    }
    case '\b':
        if (!line_.empty()) {
            line_.pop_back();
            // Steps back, overwrites the character with a blank and steps back again, since a
            // backspace alone moves the cursor without erasing.
            write("\b \b");
        }
        return;
    case 0x1B:
        for (size_t i = 0; i < line_.size(); ++i) write("\b \b");
        line_.clear();
        return;
    case 0x03:
        write("^C\n");
        line_.clear();
        show_prompt();
        return;
    default:
        break;
    }
    if (ascii < 0x20) return;
    // At 126 characters further ones are refused with a bell. Backspace, Esc, Ctrl+C and Enter
    // were handled above and still work on a full line.
    if (line_.size() >= kMaxLine) {
        pc_.teletype('\a');
        return;
    }
    line_ += static_cast<char>(ascii);
    pc_.teletype(static_cast<char>(ascii));
}

// Anything typed but not yet entered is discarded. The line does not pass through key(), so
// neither kMaxLine nor the control characters apply to it.
void Prompt::enter(const std::string& line) {
    write(line);
    write("\n");
    line_.clear();
    run(line);
}

void Prompt::run(const std::string& line) {
    std::vector<std::string> words = prompt_words(line);
    if (words.empty()) {
        show_prompt();
        return;
    }
    std::string command = upper(words[0]);
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Says whether a blank line separates the output from the next prompt. A valid MODE and CLS
    // turn it off, because they leave a fresh screen.
    bool blank_line = true;
    if (names_program(words[0])) {
        run_program(args);
    } else if (command == "MODE") {
        if (args.size() == 1 && prompt_mode_number(args[0]) >= 0) blank_line = false;
        // set_mode() reports the errors: an empty text stands for a missing argument, and "?" for
        // too many, since it matches no mode and so gives "Invalid parameter".
        set_mode(args.empty() ? std::string() : args.size() == 1 ? args[0] : std::string("?"));
    } else if (command == "SHELL" && args.empty()) {
        for (const std::string& l : pc_.shell().report()) write(l + "\n");
    } else if (command == "SERVERS") {
        servers(args);
    } else if (command == "CLS" && args.empty()) {
        Regs r{};
        // INT 10h function 06h with a line count of 0 clears the window from CX to DX. 184Fh is
        // row 24, column 79, the last cell of an 80x25 screen, and 07h in BH is the attribute of
        // the cleared cells.
        r.ax = 0x0600;
        r.bx = 0x0700;
        r.cx = 0x0000;
        r.dx = 0x184F;
        pc_.interrupt(0x10, r);
        r = Regs{};
        // Clearing the window does not move the cursor, so function 02h puts it at row 0, column
        // 0.
        r.ax = 0x0200;
        r.dx = 0x0000;
        pc_.interrupt(0x10, r);
        blank_line = false;
    } else if (command == "HELP" && args.empty()) {
        help();
    } else if (command == "EXIT" && args.empty()) {
        exit_requested_ = true;
        // Leaves without a prompt, as no further line is expected.
        return;
    } else {
        write("Bad command or file name\n");
    }
    if (blank_line) {
        int col, row;
        pc_.cursor(&col, &row);
        // A program may end its output in mid-line. The first newline then finishes that line and
        // the second makes the blank one.
        if (col != 0) write("\n");
        write("\n");
    }
    show_prompt();
}

void Prompt::run_program(const std::vector<std::string>& args) {
    try {
        pc_.run_program(args);
    } catch (const std::exception& e) {
        // The simulation refused (a program already running...): the
        // machine stays usable, the user sees why.
        write(std::string("quayline: ") + e.what() + "\n");
    }
}

void Prompt::set_mode(const std::string& what) {
    if (what.empty()) {
        write("Required parameter missing\n");
        return;
    }
    int mode = prompt_mode_number(what);
    if (mode < 0) {
        write("Invalid parameter\n");
        return;
    }
    Regs r{};
    // AH stays 0, the function that sets a video mode, because the modes accepted above fit in AL.
    r.ax = static_cast<uint16_t>(mode);
    pc_.interrupt(0x10, r);
}

void Prompt::servers(const std::vector<std::string>& names) {
    sim::NetShell& shell = pc_.shell();
    if (!names.empty()) {
        if (names.size() > static_cast<size_t>(sim::NetShell::kEntries)) {
            write("Too many parameters\n");
            return;
        }
        // The new table is built aside and handed over once every name has passed, so a rejected
        // name leaves the attached servers as they were.
        std::vector<std::string> table;
        for (const std::string& n : names) {
            if (n.size() > static_cast<size_t>(sim::NetShell::kEntrySize - 1)) {
                write("Invalid parameter - " + n + "\n");
                return;
            }
            table.push_back(upper(n));
        }
        shell.set_servers(table);
    }
    bool any = false;
    for (int k = 0; k < sim::NetShell::kEntries; ++k) {
        std::string name = shell.server(k);
        if (name.empty()) continue;
        any = true;
        char line[96];
        // Connections are numbered from 1 while slots count from 0. Empty slots are skipped
        // without renumbering: servers in slots 0 and 2 are listed as 1 and 3.
        std::snprintf(line, sizeof line, "%d  %s", k + 1, name.c_str());
        std::string text = line;
        if (k + 1 == shell.default_connection) text += "  (default)";
        if (k + 1 == shell.preferred_connection) text += "  (preferred)";
        write(text + "\n");
    }
    if (!any) write("No file servers attached\n");
}

void Prompt::help() {
    for (const char* line : kHelp) write(std::string(line) + "\n");
}

}  // namespace workstation
