// Pop-ups with random key walks on the simulated PC: prints pop-ups per
// second and the heap's high-water mark.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "popup_driver.h"
#include "sim_pc.h"
#include "sim_test.h"
#include "soak.h"

// Loads the program once on one simulated PC and hands both to a single soak run, whose result
// supplies the figures printed and the exit status.
int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    // Without a second argument the seed is 1, not a varying value; text that is no number gives
    // 0.
    uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
    test::reset_program_state();
    sim::SimPC pc;
    pc.volume_dir = QUAYLINE_SAMPLES;
    test::PopupDriver driver(pc);
    if (!driver.load()) {
        std::fprintf(stderr, "the program did not go resident\n");
        return 1;
    }
    // Started after the load, so going resident does not count in the rate.
    auto start = std::chrono::steady_clock::now();
    test::SoakResult r = test::soak(pc, driver, count, seed);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pop-ups: %d\nfailures: %d\npop-ups per second: %.0f\nheap high-water: %u bytes (the reserve is 4096; the pop-up stack area lends the rest)\n",
                r.popups, r.failures, r.popups / seconds, r.heap_high_water);
    if (r.failures) std::printf("first failure: %s\n", r.first_failure.c_str());
    // Exit statuses keep only eight bits on POSIX hosts, so returning the count itself would turn
    // 256 failures into 0.
    return r.failures ? 1 : 0;
}
