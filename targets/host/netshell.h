// The network shell of the simulated PC: the INT 21h calls the program
// makes on it, the state they change, and a log of every call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/netshell.h"
#include "sim_pc.h"

namespace sim {

class NetShell {
public:
    explicit NetShell(SimPC& pc);

    // Segment:offset of the server name table in the PC's memory.
    static constexpr uint16_t kTableSeg = 0x9F00;
    static constexpr uint16_t kTableOff = 0x0100;
    static constexpr int kEntries = SERVER_ENTRIES;
    static constexpr int kEntrySize = 48;

    void set_servers(const std::vector<std::string>& names);
    std::string server(int index);  // entry 0..7

    // False: no shell is loaded, and DOS answers its calls as it answers
    // any function it does not know (AL = 0, the other registers kept).
    bool loaded = true;
    uint8_t default_connection = 1;
    uint8_t preferred_connection = 0;
    // The capture flags record (AX=B800h/B801h, CX = 25): bytes 21 (local
    // printer), 22-23 (timeout, high byte first) and 24 (device close) act
    // on the capture as the shell's do.
    uint8_t flags[25];
    // Bytes 19h-29h of the longer form (lines and characters per page, the
    // form's name): kept, not acted on.
    uint8_t page[17];
    bool capture_on = false;
    uint8_t capture_connection = 0;
    std::string capture_server;
    uint8_t capture_printer = 0;

    // One print job: the output captured between its first byte and the
    // end of the job (the capture's end or flush, the timeout, the device
    // closed with byte 24 nonzero).
    struct Job {
        int number;  // 1 to 999, as the shell numbers them
        std::string server;
        uint8_t printer;
        std::string data;
        bool open;
    };
    std::vector<Job> jobs;
    // What each port printed locally (LPT1 to LPT3).
    std::string local_output[3];
    // Timer ticks since the open job's last output.
    int idle_ticks = 0;

    // A program prints bytes on LPT(port + 1): the captured port's go to
    // the job, starting one when none is open; others print locally.
    void lpt_write(int port, const std::string& bytes);
    // A program closes its handle on LPT(port + 1).
    void lpt_close(int port);
    // One timer tick: the timeout runs while a job is open.
    void timer_tick();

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
    Job* open_job();
    void end_print_job();
    uint16_t timeout() const { return static_cast<uint16_t>(flags[22] << 8 | flags[23]); }
    SimPC& pc_;
    int next_job_ = 1;
};

}  // namespace sim
