// Shared fixture of the help tests: a help file on the SYS: volume.
#pragma once
#include <initializer_list>
#include <string>

#include "help/help.h"
#include "sim_test.h"

namespace help_test {

constexpr const char* kHelpPath = "SYS:PUBLIC\\ORTOLANS.HLP";

// Each line with a DOS line end.
inline std::string dos_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class HelpTest : public test::SimTest {
protected:
    void TearDown() override { help_close(); }

    void open_help(const std::string& content) {
        write_file("PUBLIC/ORTOLANS.HLP", content);
        help_open(kHelpPath);
    }
    std::string key(uint16_t topic) const { return std::string(help_topics[topic].key, 8); }
    std::string stderr_text() const {
        std::string text;
        for (const sim::OutputChunk& chunk : pc.output)
            if (chunk.stream == sim::Output::Stderr) text += chunk.text;
        return text;
    }
};

}  // namespace help_test
