/*
 * Runs complete pop-ups on the simulated PC and compares the machine before and after. PopupDriver
 * replaces the PC's idle hook while a pop-up is open: whenever the program waits with an empty key
 * buffer, the hook types the next given key, then closing keys until the pop-up ends. The screen
 * functions capture cells and cursor, paint a repeatable background and describe differences, and
 * popup_restoring() joins both halves into one check. load() has to succeed before a pop-up can be
 * driven.
 */
#include "popup_driver.h"

#include <cstdio>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "keys.h"
#include "kit.h"
#include "platform/keyboard.h"
#include "rt/heap.h"

namespace test {

bool PopupDriver::load() {
    auto saved = pc_.idle_hook;
    // A hook left by a key script would throw when the program idles with no keys queued, so it is
    // taken out for the load and put back afterwards.
    pc_.idle_hook = nullptr;
    sim::RunResult r = pc_.run_program({});
    pc_.idle_hook = saved;
    return r.resident;
}

int PopupDriver::popup(const std::vector<std::string>& keys) {
    std::vector<std::vector<sim::ScanEvent>> events;
    // Names are resolved before the hotkey is sent, so a misspelt one throws without opening a
    // pop-up.
    for (const std::string& name : keys) {
        std::vector<sim::ScanEvent> e;
        if (!sim::key_events(name, &e)) throw std::invalid_argument("unknown key " + name);
        events.push_back(e);
    }
    return popup_events(events);
}

int PopupDriver::popup_events(const std::vector<std::vector<sim::ScanEvent>>& keys) {
    size_t next = 0;
    int closing = 0;
    std::vector<sim::ScanEvent> f1, esc, hotkey;
    sim::key_events("f1", &f1);
    sim::key_events("esc", &esc);
    sim::key_events("alt+lshift+s", &hotkey);
    auto saved = pc_.idle_hook;
    pc_.idle_hook = [&] {
        // One key per idle call, and only into an empty buffer, so the program has handled a key
        // before the next arrives. Keys left over when the pop-up closes early are never typed.
        if (!pc_.key_buffer_empty() || !pc_.kit().popup_active()) return;
        if (next < keys.size()) {
            if (before_key) before_key(next);
            sim::send_events(pc_, keys[next++]);
            return;
        }
        // With the limit at 60, sixty closing keys are sent and the next idle call throws, which
        // turns a pop-up that ignores them into an error instead of an endless loop.
        if (++closing > closing_key_limit) throw std::runtime_error("the pop-up does not close");
        sim::send_events(pc_, help_busy ? f1 : esc);
    };
    // Puts the old hook back on exceptions too. The temporary hook refers to locals of this
    // function and must not outlive it; this object is declared after them, so it is destroyed
    // first.
    struct Restore {
        sim::SimPC& pc;
        std::function<void()> hook;
        ~Restore() { pc.idle_hook = hook; }
    } restore{pc_, saved};
    sim::send_events(pc_, hotkey);
    if (busy_ticks > 0) {
        pc_.busy_ticks = busy_ticks;
        while (pc_.kit().popup_pending()) pc_.timer_tick();
        return closing;
    }
    Regs r{};
    // INT 28h is the DOS idle interrupt, the point at which a resident program may safely use DOS.
    pc_.interrupt(0x28, r);
    return closing;
}

ScreenState screen_state(sim::SimPC& pc) {
    ScreenState s;
    s.cells = pc.screen_cells();
    pc.cursor(&s.column, &s.row);
    s.shape = pc.cursor_shape();
    return s;
}

void paint_pattern(sim::SimPC& pc, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            // The sum wraps modulo 2^32, so a seed gives the same screen again. Bits 8 to 23 are
            // used because the lowest bits of such a generator repeat quickly. Seed 0 starts with
            // x = 41C67EA6, so the first cell is C67E: character 7E, attribute C6.
            x = x * 1103515245u + 12345u;
            pc.set_cell(col, row, static_cast<uint16_t>((x >> 8) & 0xFFFF));
        }
}

std::string describe_difference(const ScreenState& before, const ScreenState& after) {
    char line[160];
    std::string out;
    int shown = 0;
    // Lists at most ten cells; index 165 is reported as (5,2), column first.
    for (size_t i = 0; i < before.cells.size() && i < after.cells.size(); ++i)
        if (before.cells[i] != after.cells[i] && shown++ < 10) {
            std::snprintf(line, sizeof line, "cell (%zu,%zu): %04X -> %04X\n", i % 80, i / 80, before.cells[i],
                          after.cells[i]);
            out += line;
        }
    if (before.column != after.column || before.row != after.row) {
        std::snprintf(line, sizeof line, "cursor (%d,%d) -> (%d,%d)\n", before.column, before.row, after.column,
                      after.row);
        out += line;
    }
    if (before.shape != after.shape) {
        std::snprintf(line, sizeof line, "shape %04X -> %04X\n", before.shape, after.shape);
        out += line;
    }
    return out;
}

void popup_restoring(PopupDriver& driver, sim::SimPC& pc, const std::vector<std::string>& keys) {
    ScreenState before = screen_state(pc);
    uint16_t heap = heap_used();
    driver.popup(keys);
    ScreenState after = screen_state(pc);
    EXPECT_TRUE(before == after) << describe_difference(before, after);
    EXPECT_EQ(heap_used(), heap);
    // Compared with zero, not with an earlier count, so no file may be open before the call.
    EXPECT_EQ(pc.open_file_count(), 0u);
}

}  // namespace test
