// The workstation's DOS prompt: "C:\>" on the simulated screen, a line
// editor fed with BIOS key words, and the few commands a user needs to try
// the program (start it, switch video modes, look at the network shell).
// Everything runs on the thread that owns the simulated PC: in the
// terminal that is the machine thread, from Workstation::prompt_key.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {
class SimPC;
}

namespace workstation {

class Prompt {
public:
    explicit Prompt(sim::SimPC& pc);

    // A greeting and the first prompt.
    void start();
    // One key from INT 16h: the ASCII byte low, the scan code high.
    void key(uint16_t bios_word);
    // Runs a command line as if typed and entered; writes the next prompt.
    void enter(const std::string& line);

    // The line typed so far.
    const std::string& line() const { return line_; }
    // EXIT was entered. Read from another thread.
    bool exit_requested() const { return exit_requested_.load(); }

    static constexpr size_t kMaxLine = 126;  // DOS's buffer less the CR

private:
    void write(const std::string& text);
    void show_prompt();
    // Runs one entered line, then writes the next prompt.
    void run(const std::string& line);
    void run_program(const std::vector<std::string>& args);
    void set_mode(const std::string& what);
    void servers(const std::vector<std::string>& names);
    void help();

    sim::SimPC& pc_;
    std::string line_;
    std::atomic<bool> exit_requested_{false};
};

// The words of a command line, split at blanks and tabs.
std::vector<std::string> prompt_words(const std::string& line);
// The video mode a MODE argument names (CO80, MONO, GRAPHICS or a
// hexadecimal number 3, 7, 12), or -1.
int prompt_mode_number(const std::string& argument);

}  // namespace workstation
