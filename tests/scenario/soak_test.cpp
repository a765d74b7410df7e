/*
 * Runs pop-ups over the sample volume and checks that they leave the PC as they found it, first
 * with random key walks, then with one fixed walk under memory failure. The second test runs its
 * walk once undisturbed to count the allocations, then repeats it with a different one failing
 * each time.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit.h"
#include "netshell.h"
#include "popup_driver.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "soak.h"

namespace {

class SoakTest : public test::SimTest {
protected:
    SoakTest() : driver(pc) {
        pc.volume_dir = std::string(QUAYLINE_SOURCE_DIR) + "/samples/sys";
        EXPECT_TRUE(driver.load());
    }
    test::PopupDriver driver;
};

TEST_F(SoakTest, RandomKeyWalksAlwaysPutEverythingBack) {
    test::SoakResult result = test::soak(pc, driver, 1500, 20261222);
    EXPECT_EQ(result.failures, 0) << result.first_failure;
    EXPECT_EQ(result.popups, 1500);
}

// Every allocation one pop-up makes, failed in turn.
TEST_F(SoakTest, EachAllocationOfAPopupMayFail) {
    const std::vector<std::string> walk = {"f1", "f1", "down", "f3", "f1", "f1", "x", "tab",
                                           "n", "tab", "9", "esc", "down", "enter"};
    test::paint_pattern(pc, 5);
    // Read after the constructor's load, so what loading holds is part of the baseline, and a
    // block leaked in one round fails the later rounds too.
    uint16_t heap = heap_used();
    uint16_t first = heap_alloc_count();
    driver.popup(walk);
    int allocations = heap_alloc_count() - first;
    // A walk that ended early would leave the loop too few failures to try.
    ASSERT_GT(allocations, 8);
    for (int n = 1; n <= allocations; ++n) {
        // The seed changes each round (101, 102, ...), so cells left over from the previous round
        // do not pass for restored ones.
        test::paint_pattern(pc, static_cast<uint32_t>(100 + n));
        test::ScreenState before = test::screen_state(pc);
        heap_fail_nth(static_cast<uint16_t>(n));
        driver.popup(walk);
        heap_fail_nth(0);
        test::ScreenState after = test::screen_state(pc);
        EXPECT_TRUE(before == after) << "allocation " << n << "\n" << test::describe_difference(before, after);
        EXPECT_EQ(heap_used(), heap) << "allocation " << n;
        EXPECT_EQ(pc.open_file_count(), 0u) << "allocation " << n;
    }
}

}  // namespace
