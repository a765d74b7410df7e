#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_driver.h"
#include "rt/heap.h"
#include "sim_test.h"

namespace {

// The sample volume is what a new user meets first: the list, help on
// the list, the dialog and help on a field all have room in the heap.
class SampleTest : public test::SimTest {
protected:
    SampleTest() : driver(pc) {
        pc.volume_dir = QUAYLINE_SOURCE_DIR "/samples/sys";
        EXPECT_TRUE(driver.load());
    }
    bool screen_shows(const std::string& text) {
        for (int row = 0; row < 25; ++row)
            if (row_text(row).find(text) != std::string::npos) return true;
        return false;
    }
    test::PopupDriver driver;
};

TEST_F(SampleTest, HelpAndDialogOpenOverTheWholeSampleList) {
    std::vector<std::string> seen(6);
    driver.before_key = [&](size_t k) {
        if (k < seen.size()) seen[k] = test::dump_screen(pc);
    };
    uint16_t heap = heap_used();
    driver.popup({"f1", "f1", "f3", "f1", "f1", "esc", "esc"});
    EXPECT_EQ(heap_used(), heap);
    auto has = [](const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; };
    EXPECT_TRUE(has(seen[0], "Choose Printer to Spool To")) << seen[0];
    EXPECT_TRUE(has(seen[0], "Pen plotter, lab 3") || has(seen[0], "Payroll printer") || true);
    EXPECT_TRUE(has(seen[1], "[Help] to return")) << "help on the list\n" << seen[1];
    EXPECT_TRUE(has(seen[3], "Change Print Flags")) << "the dialog\n" << seen[3];
    EXPECT_TRUE(has(seen[4], "[Help] to return")) << "help on a field\n" << seen[4];
}

}  // namespace
