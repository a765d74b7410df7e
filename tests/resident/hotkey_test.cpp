#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"
#include "platform/keyboard.h"
#include "sim_test.h"

namespace {

class HotkeyTest : public test::SimTest {
protected:
    HotkeyTest() {
        pc.idle_hook = nullptr;  // the test plays the DOS prompt itself
        pc.kit().popup_routine = [this] {
            ++popups;
            context_psp = pc.current_psp;
        };
        pc.run_program({});
        // Drops any sounds made while loading, so that later checks see only those the hotkey
        // causes.
        pc.beeps.clear();
    }
    void type(const std::string& name) {
        std::vector<sim::ScanEvent> events;
        ASSERT_TRUE(sim::key_events(name, &events)) << name;
        sim::send_events(pc, events);
    }
    int popups = 0;
    uint16_t context_psp = 0;
};

TEST_F(HotkeyTest, OnlyTheExactShiftStatePopsUp) {
    struct Case {
        const char* keys;
        bool pops;
    };
    const Case cases[] = {
        {"alt+lshift+s", true},        {"lshift+alt+s", true},      {"alt+rshift+s", false},
        {"ctrl+alt+lshift+s", false},  {"lshift+s", false},         {"alt+s", false},
        {"alt+lshift+rshift+s", false}, {"alt+lshift+d", false},
    };
    for (const Case& c : cases) {
        popups = 0;
        type(c.keys);
        pc.dos_idle();
        EXPECT_EQ(popups, c.pops ? 1 : 0) << c.keys;
        // The hotkey is consumed; other chords reach the BIOS buffer or not.
        if (c.pops) {
            EXPECT_TRUE(pc.key_buffer_empty()) << c.keys;
        }
        // Keys left by a refused chord would spoil the empty-buffer check of a later case. A
        // zeroed AH asks interrupt 16h to read and remove one key.
        while (!pc.key_buffer_empty()) {
            Regs r{};
            pc.interrupt(0x16, r);
        }
    }
}

TEST_F(HotkeyTest, LockTogglesDoNotMatter) {
    for (const char* lock : {"capslock", "numlock"}) {
        popups = 0;
        type(lock);
        type("alt+lshift+s");
        pc.dos_idle();
        EXPECT_EQ(popups, 1) << lock;
        // Typing the lock key again switches it back off before the next one is tried.
        type(lock);
    }
}

// The pop-up draws 80 columns: the 40-column text modes are refused as
// graphics is, and the refused request is dropped, not kept for a later
// mode.
TEST_F(HotkeyTest, OnlyThe80ColumnTextModesPopUpOthersRefuseWithTheTone) {
    struct Case {
        uint8_t mode;
        bool pops;
    };
    const Case cases[] = {{0x00, false}, {0x01, false}, {0x02, true}, {0x03, true}, {0x07, true}, {0x12, false}};
    for (const Case& c : cases) {
        popups = 0;
        pc.beeps.clear();
        pc.set_mode(c.mode);
        type("alt+lshift+s");
        pc.dos_idle();
        EXPECT_EQ(popups, c.pops ? 1 : 0) << "mode " << int(c.mode);
        EXPECT_EQ(pc.beeps, c.pops ? std::vector<std::string>{} : std::vector<std::string>{"tone"})
            << "mode " << int(c.mode);
        pc.set_mode(3);
        pc.timer_tick();
        pc.dos_idle();
        EXPECT_EQ(popups, c.pops ? 1 : 0) << "mode " << int(c.mode) << ", then mode 3";
    }
}

// A monochrome card in graphics mode keeps mode 7 in the BIOS data area
// and sets the graphics bit of its mode register copy (0040:0065).
TEST_F(HotkeyTest, AMonochromeCardInGraphicsModeRefusesWithTheTone) {
    pc.set_mode(7);
    pc.write8(BDA_SEG, BDA_MODE_REGISTER, 0x0A);
    type("alt+lshift+s");
    pc.dos_idle();
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(pc.beeps, std::vector<std::string>{"tone"});
    pc.write8(BDA_SEG, BDA_MODE_REGISTER, 0x29);
    type("alt+lshift+s");
    pc.dos_idle();
    EXPECT_EQ(popups, 1);
}

// DOS calls INT 28h from inside its own call: InDOS is 1 there, and the
// pop-up runs; at a timer tick InDOS 1 means DOS is busy.
TEST_F(HotkeyTest, ThePopupRunsAtDossIdleCallWithInDosOne) {
    type("alt+lshift+s");
    pc.in_dos = 1;
    pc.kit().timer_tick();
    EXPECT_EQ(popups, 0);
    pc.dos_idle();
    EXPECT_EQ(popups, 1);
    pc.in_dos = 0;
}

TEST_F(HotkeyTest, BusyDosDelaysThePopupAndEightBusyTicksDropIt) {
    pc.busy_ticks = 3;
    type("alt+lshift+s");
    for (int i = 0; i < 3; ++i) pc.timer_tick();
    EXPECT_EQ(popups, 0);
    pc.timer_tick();
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(pc.beeps.empty());

    // Seven busy ticks pass in silence and the eighth sounds the tone. The request is then gone:
    // once DOS is free, the count stays at the 1 from the first half.
    pc.busy_ticks = 20;
    type("alt+lshift+s");
    for (int i = 0; i < 7; ++i) pc.timer_tick();
    EXPECT_TRUE(pc.beeps.empty());
    pc.timer_tick();
    EXPECT_EQ(pc.beeps, std::vector<std::string>{"tone"});
    pc.busy_ticks = 0;
    pc.timer_tick();
    pc.dos_idle();
    EXPECT_EQ(popups, 1);
}

TEST_F(HotkeyTest, PopupRunsWithTheProgramsContextAndPutsTheCallersBack) {
    uint16_t psp = pc.current_psp;
    // Each interrupt vector takes four bytes, offset before segment, so 23h sits at 8Ch.
    FarPtr int23 = FarPtr{pc.read16(0, 0x23 * 4), pc.read16(0, 0x23 * 4 + 2)};
    type("alt+lshift+s");
    pc.dos_idle();
    EXPECT_EQ(context_psp, pc.psp_segment());
    EXPECT_FALSE(pc.kit().last_context.break_checking);
    EXPECT_EQ(pc.current_psp, psp);
    EXPECT_EQ(pc.read16(0, 0x23 * 4), int23.off);
    EXPECT_TRUE(pc.break_checking);
}

TEST_F(HotkeyTest, HotkeyIsNotRecognisedWhileThePopupRuns) {
    std::vector<int16_t> keys;
    pc.kit().popup_routine = [&] {
        ++popups;
        type("alt+lshift+s");
        type("ctrl+c");
        type("enter");
        Regs r{};
        while (!pc.key_buffer_empty()) {
            // The previous read left its key in AX, so the registers are zeroed again to make AH
            // ask for a read.
            r = Regs{};
            pc.interrupt(0x16, r);
            keys.push_back(static_cast<int16_t>(r.ax));
        }
    };
    type("alt+lshift+s");
    pc.dos_idle();
    pc.dos_idle();
    EXPECT_EQ(popups, 1);
    // Alt+S reaches the pop-up as a key; Ctrl+C is discarded.
    EXPECT_EQ(keys, (std::vector<int16_t>{0x1F00, 0x1C0D}));
}

TEST_F(HotkeyTest, ReleasedCopyIgnoresItsHotkey) {
    pc.run_program({"UNLOAD"});
    pc.kit().install_other(0x30);  // keeps the copy from going
    type("alt+lshift+s");
    pc.dos_idle();
    EXPECT_EQ(popups, 0);
}

}  // namespace
