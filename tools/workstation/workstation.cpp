/*
 * Hands jobs from a caller's thread to a single machine thread that runs the DOS prompt loop. A
 * caller blocks in on_machine until the machine has taken the job and parked again, so the two
 * sides take turns. The flags, the job and a stored failure change hands under mutex_, with wake_
 * signalling both ways.
 */
#include "workstation.h"

#include "kit.h"

namespace sim {

Workstation::Workstation() {
    // Installed before the thread starts, because the constructor then waits for the first park.
    pc_.idle_hook = [this] { park(); };
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this] { machine_main(); });
    wake_.wait(lock, [this] { return parked_; });
}

Workstation::~Workstation() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        job_ready_ = true;
        job_ = nullptr;
    }
    wake_.notify_all();
    thread_.join();
}

void Workstation::park() {
    std::function<void()> job;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        parked_ = true;
        wake_.notify_all();
        wake_.wait(lock, [this] { return job_ready_; });
        job_ready_ = false;
        parked_ = false;
        if (quit_) throw Quit{};
        job = std::move(job_);
    }
    // The lock is released by now: a job may idle and re-enter park, which locks mutex_ again.
    try {
        if (job) job();
    } catch (const Quit&) {
        // Quit can come out of a park nested in the job; it must unwind to machine_main, not be
        // stored as a failure.
        throw;
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
    }
}

void Workstation::machine_main() {
    try {
        for (;;) {
            // The DOS prompt: it reads what is typed, and idles while it
            // waits; a busy DOS neither reads keys nor idles.
            while (pc_.busy_ticks == 0 && !pc_.key_buffer_empty()) {
                Regs r{};
                r.ax = 0x0000;
                pc_.interrupt(0x16, r);
                if (prompt_key) prompt_key(r.ax);
            }
            if (pc_.busy_ticks == 0) {
                Regs r{};
                pc_.interrupt(0x28, r);
            } else {
                // With DOS busy, typed keys stay in the buffer, and parking here still lets jobs
                // such as ticks in.
                park();
            }
        }
    } catch (const Quit&) {
    }
}

void Workstation::on_machine(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return parked_; });
    job_ = job;
    job_ready_ = true;
    parked_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return parked_ && !job_ready_; });
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

void Workstation::type(const std::vector<ScanEvent>& events) {
    on_machine([this, events] { send_events(pc_, events); });
}

void Workstation::ticks(int n) {
    // One job per tick, so the machine runs on to its next park between ticks.
    for (int i = 0; i < n; ++i) on_machine([this] { pc_.timer_tick(); });
}

RunResult Workstation::run(const std::vector<std::string>& args) {
    RunResult result;
    on_machine([this, &args, &result] {
        if (pc_.kit().popup_active()) throw std::runtime_error("the pop-up is open: DOS cannot start a program");
        result = pc_.run_program(args);
    });
    return result;
}

bool Workstation::keys_untaken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !pc_.key_buffer_empty();
}

}  // namespace sim
