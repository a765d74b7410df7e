// The network shell of the simulated PC: the INT 21h calls the program
// makes on it, the state they change, and a log of every call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim_pc.h"

namespace sim {

class NetShell {
public:
    explicit NetShell(SimPC& pc);

    // Segment:offset of the server name table in the PC's memory.
    static constexpr uint16_t kTableSeg = 0x9F00;
    static constexpr uint16_t kTableOff = 0x0100;
    static constexpr int kEntries = 8;
    static constexpr int kEntrySize = 48;

    void set_servers(const std::vector<std::string>& names);
    std::string server(int index);  // entry 0..7

    // False: no shell is loaded, and DOS answers its calls as it answers
    // any function it does not know (AL = 0, the other registers kept).
    bool loaded = true;
    uint8_t default_connection = 1;
    uint8_t preferred_connection = 0;
    uint8_t flags[25];
    bool capture_on = false;
    std::string capture_server;
    uint8_t capture_printer = 0;

    std::vector<ShellCall> log;

    // The connection requests go to now: the preferred one while it names
    // an attached server, else the default one. AX=F002h answers it.
    uint8_t current_connection();
    // A program ended: the preferred connection it may have set lapses.
    void end_of_job();

    void int21(Regs& r);
    // The state and the calls since the last report, as the workstation's
    // shell command prints them; clears the log.
    std::vector<std::string> report();

private:
    SimPC& pc_;
};

}  // namespace sim
