/*
 * Runs a text script against one simulated PC. run_script reads a line, cuts off its comment,
 * splits the rest into words and hands them to Interpreter::command, which changes the machine,
 * feeds it keys or timer ticks, or prints part of its state. The machine lives as long as the
 * interpreter, so each command starts from what the earlier ones left. Errors travel as exceptions
 * and end the run at the first bad line with code 2. Typed keys must have been taken before the
 * screen is printed and before the script ends.
 */
#include "script.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cp437.h"
#include "kit.h"
#include "netshell.h"
#include "workstation.h"

namespace workstation {

namespace {

// Kept apart from other exceptions so that run_script can report a failure found after the last
// line as being at the end of the script.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Quotes only keep blanks from ending a word, and they stay in it. A word that starts with a quote
// ends right behind the closing one, so "a b"c gives two words, while x"a b"c is one.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) throw ScriptError("unterminated quote");
            i = close + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') {
                    size_t close = line.find('"', i + 1);
                    if (close == std::string::npos) throw ScriptError("unterminated quote");
                    // Stops on the closing quote; the increment below then steps past it.
                    i = close;
                }
                ++i;
            }
        }
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number: strtol has to stop at the terminating zero. A value too large
// for long comes back clamped, and the range check then rejects it.
long number(const std::string& word, int base, long low, long high) {
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, base);
    if (word.empty() || *end != '\0' || value < low || value > high)
        throw ScriptError("bad number '" + word + "'");
    return value;
}

// The limits count arguments without the command's name. The list must hold at least that name, or
// the subtraction would wrap; run_script skips lines without words.
void need(const std::vector<std::string>& words, size_t low, size_t high) {
    size_t n = words.size() - 1;
    if (n < low || n > high) throw ScriptError("wrong number of arguments to '" + words[0] + "'");
}

std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

class Interpreter {
public:
    Interpreter(std::ostream& out, const std::string& volume) : out_(out) { ws_.pc().volume_dir = volume; }

    void command(const std::vector<std::string>& w);
    void finish() { check_keys_taken(); }

private:
    // Keys still waiting mean that the program is not yet where the script expects it, so a screen
    // printed now would show the wrong moment.
    void check_keys_taken() {
        if (ws_.keys_untaken()) throw ScriptError("keys typed earlier have not been taken");
    }
    void screen(bool attributes);

    std::ostream& out_;
    sim::Workstation ws_;
};

void Interpreter::screen(bool attributes) {
    check_keys_taken();
    // Between commands the machine is parked waiting for a key, so its
    // memory holds still while it is read.
    std::vector<uint16_t> cells = ws_.pc().screen_cells();
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) {
            // The character is the low byte and the attribute the high one: 1F41h prints as "A"
            // for screen and as "1F" for attrs.
            uint16_t c = cells[row * 80 + col];
            if (attributes) line += hex2(c >> 8);
            else line += cp437_glyph(static_cast<uint8_t>(c));
        }
        out_ << line << "\n";
    }
}

// Arguments are checked before the machine is touched, so a bad line changes nothing; keys is the
// exception, since it types word by word. Numbers are hexadecimal for flags, mode, shape and tsr,
// and decimal for the other commands.
void Interpreter::command(const std::vector<std::string>& w) {
    sim::SimPC& pc = ws_.pc();
    const std::string& c = w[0];
    if (c == "volume") {
        need(w, 1, 1);
        pc.volume_dir = w[1];
    } else if (c == "servers") {
        need(w, 0, 8);
        std::vector<std::string> names(w.begin() + 1, w.end());
        for (const std::string& n : names)
            if (n.size() > 47) throw ScriptError("server name longer than 47 characters");
        ws_.on_machine([&] { pc.shell().set_servers(names); });
    } else if (c == "noshell") {
        need(w, 0, 0);
        ws_.on_machine([&] { pc.shell().loaded = false; });
    } else if (c == "default" || c == "preferred") {
        need(w, 1, 1);
        // Zero is accepted for preferred alone, where it stands for no preferred server.
        long id = number(w[1], 10, c == "default" ? 1 : 0, 8);
        ws_.on_machine([&] {
            if (c == "default") pc.shell().default_connection = static_cast<uint8_t>(id);
            else pc.shell().preferred_connection = static_cast<uint8_t>(id);
        });
    } else if (c == "flags") {
        need(w, 25, 25);
        uint8_t bytes[25];
        for (int i = 0; i < 25; ++i) bytes[i] = static_cast<uint8_t>(number(w[i + 1], 16, 0, 255));
        ws_.on_machine([&] {
            for (int i = 0; i < 25; ++i) pc.shell().flags[i] = bytes[i];
        });
    } else if (c == "mode") {
        need(w, 1, 1);
        long mode = number(w[1], 16, 0, 0x13);
        ws_.on_machine([&] {
            Regs r{};
            // The mode goes in AL. The limit of 13h keeps AH at zero, which is the BIOS function
            // that sets the video mode.
            r.ax = static_cast<uint16_t>(mode);
            pc.interrupt(0x10, r);
        });
    } else if (c == "shape") {
        need(w, 1, 1);
        long shape = number(w[1], 16, 0, 0xFFFF);
        ws_.on_machine([&] {
            Regs r{};
            r.ax = 0x0100;
            r.cx = static_cast<uint16_t>(shape);
            pc.interrupt(0x10, r);
        });
    } else if (c == "run") {
        sim::RunResult result = ws_.run(std::vector<std::string>(w.begin() + 1, w.end()));
        for (const std::string& line : result.lines()) out_ << line << "\n";
        if (result.resident) out_ << "resident\n";
        else out_ << "exit: " << result.exit_code << "\n";
    } else if (c == "tsr") {
        need(w, 1, 1);
        long scan = number(w[1], 16, 1, 0x7F);
        ws_.on_machine([&] { pc.kit().install_other(static_cast<uint8_t>(scan)); });
    } else if (c == "keys") {
        need(w, 1, 1000);
        for (size_t i = 1; i < w.size(); ++i) {
            std::vector<sim::ScanEvent> events;
            // The words before an unknown one have been typed by the time this throws.
            if (!sim::key_events(w[i], &events)) throw ScriptError("unknown key '" + w[i] + "'; the keys: " + sim::key_names());
            ws_.type(events);
        }
    } else if (c == "lpt") {
        need(w, 1, 1000);
        long port = number(w[1], 10, 1, 3);
        std::string text;
        // Words are joined by one blank whatever stood between them, and a line with the port
        // alone sends an empty line. Scripts count ports from 1, the shell from 0.
        for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
        text += "\r\n";
        ws_.on_machine([&] { pc.shell().lpt_write(static_cast<int>(port - 1), text); });
    } else if (c == "lptclose") {
        need(w, 1, 1);
        long port = number(w[1], 10, 1, 3);
        ws_.on_machine([&] { pc.shell().lpt_close(static_cast<int>(port - 1)); });
    } else if (c == "tick") {
        need(w, 0, 1);
        ws_.ticks(w.size() > 1 ? static_cast<int>(number(w[1], 10, 0, 1000000)) : 1);
    } else if (c == "busy") {
        need(w, 1, 1);
        long n = number(w[1], 10, 0, 1000000);
        ws_.on_machine([&] { pc.busy_ticks = static_cast<int>(n); });
    } else if (c == "screen" || c == "attrs") {
        need(w, 0, 0);
        screen(c == "attrs");
    } else if (c == "cursor") {
        need(w, 0, 0);
        int col, row;
        pc.cursor(&col, &row);
        uint16_t shape = pc.cursor_shape();
        char line[64];
        std::snprintf(line, sizeof line, "cursor %d %d shape %04X", col, row, shape);
        out_ << line << "\n";
    } else if (c == "shell") {
        need(w, 0, 0);
        std::vector<std::string> lines;
        // The lines are copied on the machine and printed afterwards; on_machine must have run the
        // function by the time it returns.
        ws_.on_machine([&] { lines = pc.shell().report(); });
        for (const std::string& line : lines) out_ << line << "\n";
    } else if (c == "beeps") {
        need(w, 0, 0);
        std::vector<std::string> beeps;
        std::vector<sim::SpeakerTone> tones;
        // Both lists are taken and emptied in one step, so that they stay matched and the next
        // beeps command reports only what is new.
        ws_.on_machine([&] {
            beeps = pc.beeps;
            tones = pc.tones;
            pc.beeps.clear();
            pc.tones.clear();
        });
        // The program's bell with its pitch and length from the speaker.
        size_t tone = 0;
        for (const std::string& b : beeps) {
            out_ << b;
            // Only a "bel" entry uses up a tone, in order; other entries print as their bare name,
            // and so does a "bel" once the tones run out.
            if (b == "bel" && tone < tones.size()) {
                const sim::SpeakerTone& t = tones[tone++];
                char line[64];
                // The pitch is the PC timer's clock divided by the divisor, so 1193 gives 1000 Hz.
                // A divisor of zero prints as 0 Hz instead of dividing by it.
                std::snprintf(line, sizeof line, " %u Hz, %.2f ticks", t.divisor ? 1193182u / t.divisor : 0u, t.ticks());
                out_ << line;
            }
            out_ << "\n";
        }
    } else {
        throw ScriptError("unknown command '" + c + "'");
    }
}

}  // namespace

int run_script(std::istream& in, std::ostream& out, std::ostream& err, const std::string& default_volume) {
    std::string line;
    int number_of_line = 0;
    try {
        // Building the machine can throw too. The outer handler catches that and names no line,
        // since none has been read.
        Interpreter interpreter(out, default_volume);
        try {
            while (std::getline(in, line)) {
                // Counted before blank and comment lines are skipped, so the number matches the
                // one an editor shows.
                ++number_of_line;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::string code = line;
                // A # inside a quoted key is a key, not a comment.
                bool quoted = false;
                // Each quote switches the state, so from keys "#" # go the part up to the second #
                // is kept.
                for (size_t i = 0; i < line.size(); ++i) {
                    if (line[i] == '"') quoted = !quoted;
                    if (line[i] == '#' && !quoted) {
                        code = line.substr(0, i);
                        break;
                    }
                }
                std::vector<std::string> words = split_words(code);
                if (words.empty()) continue;
                interpreter.command(words);
                // Flushed after each command, so the output so far is visible even if the next
                // command takes long.
                out.flush();
            }
            // The input has reached its end here, so untaken keys are reported as at the end and
            // not against the last line.
            interpreter.finish();
        } catch (const ScriptError& e) {
            out.flush();
            if (number_of_line == 0 || in.eof()) err << "script: at the end: " << e.what() << "\n";
            else err << "script: line " << number_of_line << ": " << e.what() << "\n";
            return 2;
        } catch (const std::exception& e) {
            out.flush();
            err << "script: line " << number_of_line << ": " << e.what() << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        err << "script: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace workstation
