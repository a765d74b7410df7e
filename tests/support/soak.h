// Random bounded key walks over whole pop-ups, checking after each that
// screen, cursor and heap are as before.
#pragma once
#include <cstdint>
#include <string>

#include "popup_driver.h"

namespace test {

struct SoakResult {
    int popups = 0;
    int failures = 0;
    std::string first_failure;
    uint16_t heap_high_water = 0;
};

SoakResult soak(sim::SimPC& pc, PopupDriver& driver, int popups, uint32_t seed);

}  // namespace test
