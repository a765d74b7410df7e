// A running workstation: the simulated PC with DOS at its prompt on a
// machine thread of its own. Every operation runs on that thread and
// returns once the machine waits for a key again, at the prompt or inside
// the pop-up, so a front end can look at the screen between keys.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keys.h"
#include "sim_pc.h"

namespace sim {

class Workstation {
public:
    Workstation();
    ~Workstation();
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    SimPC& pc() { return pc_; }

    // Runs job on the machine thread, then lets the machine go on until it
    // waits for a key again.
    void on_machine(const std::function<void()>& job);

    void type(const std::vector<ScanEvent>& events);
    void ticks(int n);
    RunResult run(const std::vector<std::string>& args);

    // Keys typed at the DOS prompt go here (the BIOS word); by default
    // they are read and dropped.
    std::function<void(uint16_t)> prompt_key;
    // True when keys wait in the BIOS buffer that nobody has read.
    bool keys_untaken();

private:
    struct Quit {};
    void machine_main();
    void park();

    SimPC pc_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool job_ready_ = false;
    bool parked_ = false;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace sim
