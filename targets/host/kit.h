// The resident kit as modelled in the simulated PC: the multiplex chain of
// kit-based resident programs, each with the state the DOS kit keeps, and
// what the DOS kit's entries do with it: the decisions are the DOS kit's
// own (resident/kit_rules.h), this model gathers the facts and carries
// them out. The host's tsr_* operations are this model's program side.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resident/kit_rules.h"
#include "sim_pc.h"

namespace sim {

class Kit {
public:
    explicit Kit(SimPC& pc);

    // The program side.
    void set_stacks(FarPtr popup_top, FarPtr background_top);
    uint16_t check_resident(const char* id, uint16_t* resident_id);
    uint16_t check_hotkey(uint16_t scan_code);
    uint16_t go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags, uint16_t paragraphs);
    uint16_t release(uint16_t resident_id);
    uint16_t restart(uint16_t resident_id);

    // The machine side.
    bool keyboard_hook(uint8_t scan, bool release);  // true: the key is consumed
    void ctrl_break();                               // INT 1Bh
    void idle();                                     // INT 28h
    void timer_tick();                               // INT 08h
    void int2f(Regs& r);

    // Another kit-based resident program with its own hotkey; it hooks
    // the same vectors as this program.
    void install_other(uint8_t scan_code, uint8_t shift_mask = 0x08);

    bool our_copy_resident() const;
    bool our_copy_released() const;
    bool popup_active() const;
    bool popup_pending() const;
    int busy_attempts() const;
    // What the hotkey runs; popup_main unless a test sets its own.
    std::function<void()> popup_routine;
    // The kit fails to set itself up (no DOS internal state found).
    bool fail_init = false;

    FarPtr popup_stack{0, 0};
    FarPtr background_stack{0, 0};
    int popups = 0;
    int ctrl_breaks = 0;
    int removals = 0;
    // What the pop-up saw of DOS while it ran.
    struct PopupContext {
        uint16_t psp;
        FarPtr dta;
        bool break_checking;
        FarPtr int1b, int23, int24;
    } last_context{};

private:
    struct Program {
        KitState state;
        uint16_t paragraphs;
        uint16_t segment;
        bool ours;
        FarPtr previous[KIT_HOOK_COUNT];
    };

    // A timer tick or an idle call.
    void service(bool idle);
    void run_popup(Program& p);
    void remove(Program& p);
    FarPtr handler_address(const Program& p, int vector_index) const;
    void hook_vectors(Program& p);
    // Every vector p hooked still points to it.
    bool hooks_intact(const Program& p) const;
    Program* ours();

    const Program* ours() const;

    SimPC& pc_;
    std::vector<Program> chain_;  // oldest first
    char loading_id_[KIT_ID_SIZE] = {};
    uint16_t loading_number_ = 0;
};

}  // namespace sim
