// The kit's decisions as both kits make them: the DOS kit's entries and
// the simulated PC's model call these same functions.
#include <gtest/gtest.h>

#include <cstring>

#include "resident/kit_rules.h"
#include "sim_test.h"

namespace {

// Make code of the S key; its break code is the same value with KIT_KEY_RELEASE set, which the
// release case below relies on.
constexpr uint8_t kScanS = 0x1F;
// Bits of the BIOS shift-state byte: 0x08 is Alt and 0x02 the left shift key, 0x0A together. The
// right shift key is 0x01, so Alt with that key gives 0x09 and must not match.
constexpr uint8_t kAltLeftShift = 0x0A;

// The baseline that the tests alter: a kit that is loaded, switched on and idle, with nothing
// pending. It is returned by value, so each case starts from a fresh state and an earlier case
// cannot leak into it. The multiplex tests depend on the number 3 and the id set here.
KitState resident_kit() {
    KitState s{};
    // Copies KIT_ID_SIZE raw bytes; the literal holds nine including its terminator, so the size
    // must not grow past that without a longer literal.
    std::memcpy(s.id, "QUAYLINE", KIT_ID_SIZE);
    s.number = 3;
    s.scan = kScanS;
    s.shift = kAltLeftShift;
    s.flags = TSR_POPUP | TSR_TEXT_ONLY;
    s.resident = 1;
    s.enabled = 1;
    return s;
}

TEST(KitKeyTest, TheHotkeyWithExactlyItsShiftKeysSetsThePopupPending) {
    struct Case {
        const char* what;
        uint8_t scan, shift;
        KitKey key;
    };
    // The upper four bits of the shift byte are the lock and Insert toggles. 0x0A | 0xF0 is 0xFA,
    // which must still match, so only the low four bits may count. Within those the match is
    // exact: an added Ctrl bit or the other shift key makes the chord pass.
    const Case cases[] = {
        {"the hotkey", kScanS, kAltLeftShift, KIT_KEY_HOTKEY},
        {"Caps Lock, Num Lock, Scroll Lock and Insert on", kScanS, kAltLeftShift | 0xF0, KIT_KEY_HOTKEY},
        {"its release", kScanS | KIT_KEY_RELEASE, kAltLeftShift, KIT_KEY_PASS},
        {"Ctrl as well", kScanS, kAltLeftShift | KIT_SHIFT_CTRL, KIT_KEY_PASS},
        {"the right shift key", kScanS, 0x09, KIT_KEY_PASS},
        {"another key", 0x20, kAltLeftShift, KIT_KEY_PASS},
        {"Ctrl+C", KIT_SCAN_C, KIT_SHIFT_CTRL, KIT_KEY_PASS},
    };
    for (const Case& c : cases) {
        KitState s = resident_kit();
        // Starts from a count that is not zero, to show that a new hotkey request begins with a
        // full allowance of busy ticks, while a key that passes leaves the count alone.
        s.busy_attempts = 5;
        EXPECT_EQ(kit_key(s, c.scan, c.shift), c.key) << c.what;
        EXPECT_EQ(s.pending, c.key == KIT_KEY_HOTKEY) << c.what;
        EXPECT_EQ(s.busy_attempts, c.key == KIT_KEY_HOTKEY ? 0 : 5) << c.what;
    }
}

TEST(KitKeyTest, AKitSwitchedOffNotServingOrGoneLetsTheHotkeyPass) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each changes one
        // field of the baseline, so a failure points to that field.
        void (*change)(KitState&);
    };
    const Case cases[] = {
        {"not resident yet", [](KitState& s) { s.resident = 0; }},
        {"switched off", [](KitState& s) { s.enabled = 0; }},
        {"no hotkey served", [](KitState& s) { s.flags = TSR_TEXT_ONLY; }},
        {"removed", [](KitState& s) { s.removed = 1; }},
    };
    for (const Case& c : cases) {
        KitState s = resident_kit();
        c.change(s);
        EXPECT_EQ(kit_key(s, kScanS, kAltLeftShift), KIT_KEY_PASS) << c.what;
        EXPECT_FALSE(s.pending) << c.what;
    }
}

// While the pop-up runs the hotkey is a key like any other, and Ctrl+C,
// Ctrl+2 and Ctrl+Break never reach the BIOS, make or break code.
TEST(KitKeyTest, WhileThePopupRunsTheKitTakesOnlyCtrlCCtrl2AndCtrlBreak) {
    struct Case {
        uint8_t scan, shift;
        KitKey key;
    };
    // Unlike the hotkey, these chords need only Ctrl among the keys held: Ctrl+2 is taken with the
    // left shift bit 0x02 set as well. Without Ctrl the same scan codes pass.
    const Case cases[] = {
        {KIT_SCAN_C, KIT_SHIFT_CTRL, KIT_KEY_TAKEN},
        {KIT_SCAN_C | KIT_KEY_RELEASE, KIT_SHIFT_CTRL, KIT_KEY_TAKEN},
        {KIT_SCAN_2, KIT_SHIFT_CTRL | 0x02, KIT_KEY_TAKEN},
        {KIT_SCAN_BREAK | KIT_KEY_RELEASE, KIT_SHIFT_CTRL, KIT_KEY_TAKEN},
        {KIT_SCAN_C, 0, KIT_KEY_PASS},
        {KIT_SCAN_BREAK, 0, KIT_KEY_PASS},  // Scroll Lock
        {kScanS, kAltLeftShift, KIT_KEY_PASS},
        {0x1C, KIT_SHIFT_CTRL, KIT_KEY_PASS},
    };
    for (const Case& c : cases) {
        KitState s = resident_kit();
        // The active flag alone switches kit_key to the pop-up's rules. The hotkey then passes and
        // sets nothing pending, so a pop-up cannot queue another of itself.
        s.active = 1;
        EXPECT_EQ(kit_key(s, c.scan, c.shift), c.key) << std::hex << int(c.scan) << " shift " << int(c.shift);
        EXPECT_FALSE(s.pending);
    }
}

TEST(KitScheduleTest, OnlyAPendingPopupOrARemovalIsServed) {
    KitState s = resident_kit();
    EXPECT_FALSE(kit_wants_service(s));
    s.pending = 1;
    EXPECT_TRUE(kit_wants_service(s));
    // Pending is still 1 here, so this shows that a running pop-up outweighs a waiting request.
    s.active = 1;
    EXPECT_FALSE(kit_wants_service(s));
    s = resident_kit();
    s.released = 1;
    EXPECT_TRUE(kit_wants_service(s));
    // Released stays set, which shows that a kit already removed is not asked to remove itself
    // again.
    s.removed = 1;
    EXPECT_FALSE(kit_wants_service(s));
    s = resident_kit();
    s.pending = 1;
    s.resident = 0;
    EXPECT_FALSE(kit_wants_service(s));
}

// Where DOS may be entered: at a timer tick InDOS 0 and no other
// hardware interrupt in service; inside DOS's idle call InDOS 1 is DOS's
// own call; never during a BIOS disk or video call or a critical error.
class KitScheduleSafety : public test::SimTest {};

// The kit from resident_kit accepts text modes only, so the cases that pop up also rely on the
// fixture starting in an 80-column text mode.
TEST_F(KitScheduleSafety, APendingPopupRunsOnlyWhereDosMayBeEntered) {
    struct Case {
        const char* what;
        uint8_t in_dos, facts;
        bool pops;
    };
    // The idle fact shifts the InDOS limit from 0 to 1, since DOS's own call accounts for one; 2
    // means a further call is under way. It also lifts the bar on an interrupt in service, but not
    // the bars on a BIOS call or a critical error.
    const Case cases[] = {
        {"a tick, DOS free", 0, 0, true},
        {"a tick, InDOS 1", 1, 0, false},
        {"a tick, a device's interrupt in service", 0, KIT_FACT_IN_SERVICE, false},
        {"a tick, a BIOS call in progress", 0, KIT_FACT_BIOS_BUSY, false},
        {"a tick, a critical error", 0, KIT_FACT_CRITICAL_ERROR, false},
        {"idle, InDOS 1", 1, KIT_FACT_IDLE, true},
        {"idle, InDOS 0", 0, KIT_FACT_IDLE, true},
        {"idle, InDOS 2", 2, KIT_FACT_IDLE, false},
        {"idle, an interrupt in service", 1, KIT_FACT_IDLE | KIT_FACT_IN_SERVICE, true},
        {"idle, a BIOS call in progress", 1, KIT_FACT_IDLE | KIT_FACT_BIOS_BUSY, false},
        {"idle, a critical error", 1, KIT_FACT_IDLE | KIT_FACT_CRITICAL_ERROR, false},
    };
    for (const Case& c : cases) {
        KitState s = resident_kit();
        s.pending = 1;
        KitAction a = kit_schedule(s, c.in_dos, c.facts);
        EXPECT_EQ(a, c.pops ? KIT_POPUP : KIT_WAIT) << c.what;
        // Starting the pop-up moves the request from pending to active in the same call. A wait
        // keeps it pending and counts one busy attempt, at an idle call as well as at a tick.
        EXPECT_EQ(s.active, c.pops) << c.what;
        EXPECT_EQ(s.pending, !c.pops) << c.what;
        EXPECT_EQ(s.busy_attempts, c.pops ? 0 : 1) << c.what;
    }
}

TEST_F(KitScheduleSafety, TheEighthBusyTickDropsTheRequestWithTheTone) {
    KitState s = resident_kit();
    s.pending = 1;
    // With a limit of 8, i runs from 1 to 7: seven calls wait, and the call after the loop is the
    // eighth, which gives up.
    for (int i = 1; i < KIT_MAX_BUSY_ATTEMPTS; ++i) ASSERT_EQ(kit_schedule(s, 1, 0), KIT_WAIT) << i;
    EXPECT_EQ(kit_schedule(s, 1, 0), KIT_TONE);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.busy_attempts, 0);
    // Once dropped, the request must leave nothing to serve, or the tone would be followed by a
    // late pop-up.
    EXPECT_FALSE(kit_wants_service(s));
}

TEST_F(KitScheduleSafety, ARequestOfAKitSwitchedOffIsDropped) {
    KitState s = resident_kit();
    s.pending = 1;
    // Switched off after the hotkey was accepted. The request goes without the tone, even though
    // DOS is free and the screen would allow it.
    s.enabled = 0;
    EXPECT_EQ(kit_schedule(s, 0, 0), KIT_NOTHING);
    EXPECT_FALSE(s.pending);
    EXPECT_FALSE(s.active);
}

// The screen as the BIOS data area tells it.
TEST_F(KitScheduleSafety, OnlyThe80ColumnTextModesPopUpOthersGetTheTone) {
    struct Case {
        uint8_t mode;
        uint16_t columns;
        uint8_t mode_register;
        bool pops;
    };
    // Three things must agree: the mode number, 80 columns and a clear graphics bit, 0x02, in the
    // mode register. 0x29 has that bit clear and 0x0A has it set, so mode 7 passes with the first
    // and fails with the second. Mode 3 with 40 columns fails on the width alone.
    const Case cases[] = {
        {0x03, 80, 0x29, true},  {0x02, 80, 0x2D, true},  {0x07, 80, 0x29, true},
        {0x83, 80, 0x29, true},  // bit 7: the mode set without clearing the screen
        {0x07, 80, 0x0A, false},  // a monochrome card in graphics mode
        {0x01, 40, 0x28, false}, {0x03, 40, 0x29, false}, {0x12, 80, 0x00, false}, {0x04, 40, 0x2A, false},
    };
    for (const Case& c : cases) {
        // Written straight to the BIOS data area, so the three fields can be combined freely,
        // including pairs that a mode set would not leave.
        pc.write8(0x40, 0x49, c.mode);
        pc.write16(0x40, 0x4A, c.columns);
        pc.write8(0x40, 0x65, c.mode_register);
        EXPECT_EQ(kit_text_mode(), c.pops) << std::hex << int(c.mode);
        KitState s = resident_kit();
        s.pending = 1;
        EXPECT_EQ(kit_schedule(s, 0, 0), c.pops ? KIT_POPUP : KIT_TONE) << std::hex << int(c.mode);
        // The request is used up either way: the pop-up consumes it and the tone drops it.
        EXPECT_FALSE(s.pending);
        s = resident_kit();
        s.flags = TSR_POPUP;
        s.pending = 1;
        EXPECT_EQ(kit_schedule(s, 0, 0), KIT_POPUP) << "any mode without TSR_TEXT_ONLY";
    }
}

TEST_F(KitScheduleSafety, RemovalWaitsForASafeMomentAndEveryVectorBack) {
    // The facts that let a removal go ahead at a tick: the hooked vectors and the divide-error
    // vector both still point to the kit.
    constexpr uint8_t kOurs = KIT_FACT_VECTORS_OURS | KIT_FACT_DIVIDE_OURS;
    struct Case {
        const char* what;
        uint8_t in_dos, facts;
        KitAction action;
    };
    // An abandoned divide-error vector stands in for an owned one only at an idle call; at a tick
    // the same facts wait. Abandonment does not excuse the other hooked vectors, which must be the
    // kit's in both situations.
    const Case cases[] = {
        {"a tick, DOS free, the vectors the kit's", 0, kOurs, KIT_REMOVE},
        {"idle, InDOS 1", 1, KIT_FACT_IDLE | kOurs, KIT_REMOVE},
        {"a hooked vector another program's", 0, KIT_FACT_DIVIDE_OURS, KIT_WAIT},
        {"the divide-error vector another program's", 0, KIT_FACT_VECTORS_OURS, KIT_WAIT},
        {"idle, the divide-error vector abandoned", 1,
         KIT_FACT_IDLE | KIT_FACT_VECTORS_OURS | KIT_FACT_DIVIDE_ABANDONED, KIT_REMOVE},
        {"a tick, the divide-error vector abandoned", 0, KIT_FACT_VECTORS_OURS | KIT_FACT_DIVIDE_ABANDONED, KIT_WAIT},
        {"idle, abandoned but a hooked vector another program's", 1, KIT_FACT_IDLE | KIT_FACT_DIVIDE_ABANDONED,
         KIT_WAIT},
        {"a tick, InDOS 1", 1, kOurs, KIT_WAIT},
        {"a tick, a device's interrupt in service", 0, kOurs | KIT_FACT_IN_SERVICE, KIT_WAIT},
        {"a BIOS call in progress", 1, KIT_FACT_IDLE | kOurs | KIT_FACT_BIOS_BUSY, KIT_WAIT},
        {"a critical error", 1, KIT_FACT_IDLE | kOurs | KIT_FACT_CRITICAL_ERROR, KIT_WAIT},
    };
    for (const Case& c : cases) {
        KitState s = resident_kit();
        // The state a release call leaves: switched off and released. Being switched off must not
        // stop the removal, though it does drop a pop-up request.
        s.enabled = 0;
        s.released = 1;
        EXPECT_EQ(kit_schedule(s, c.in_dos, c.facts), c.action) << c.what;
        EXPECT_EQ(s.active, c.action == KIT_REMOVE) << c.what;
        EXPECT_EQ(s.busy_attempts, 0) << c.what;  // removal waits as long as it takes
    }
}

// Keeps the registers between calls, so a test can pass CX from one call to the next as a chain of
// kits would.
class KitMultiplexTest : public test::SimTest {
protected:
    // The call as one kit answers it.
    bool call(KitState& s, uint16_t function, const char* id = "QUAYLINE", bool vectors_ours = true) {
        // Set afresh for each call, so AX still holding this value afterwards shows that the kit
        // did not answer. CX is left to the test, as it is both input and result.
        ax = TSR_MULTIPLEX_AX;
        // Cleared first, so that afterwards it tells whether this very call checked the vectors.
        asked_for_vectors = false;
        return kit_multiplex(s, function, pc.aperture_for(id), ax, cx, [&] {
            asked_for_vectors = true;
            return vectors_ours;
        });
    }
    uint16_t ax = 0, cx = 0;
    bool asked_for_vectors = false;
};

TEST_F(KitMultiplexTest, TheIdentificationCallCountsTheKitsPassedOrAnswersTheNumber) {
    KitState s = resident_kit();
    // CX goes from 1 to 2 when the id differs and the call passes on. When the id matches, CX
    // becomes 3, the kit's own number rather than another count: the next call starts with 3 and
    // again yields 3 in the low byte. The high byte 0xFF marks a released copy.
    cx = 1;
    EXPECT_FALSE(call(s, TSR_FN_CHECK_RESIDENT, "QUAYLINX"));
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(ax, TSR_MULTIPLEX_AX);
    EXPECT_TRUE(call(s, TSR_FN_CHECK_RESIDENT));
    EXPECT_EQ(ax, TSR_YES);
    EXPECT_EQ(cx, 3);
    s.released = 1;
    EXPECT_TRUE(call(s, TSR_FN_CHECK_RESIDENT));
    EXPECT_EQ(cx, 0xFF03);
    s.removed = 1;
    cx = 0;
    EXPECT_FALSE(call(s, TSR_FN_CHECK_RESIDENT));
    EXPECT_EQ(cx, 0);  // a kit gone passes the call on untouched
}

TEST_F(KitMultiplexTest, TheHotkeyCallAnswersForTheKitsScanCode) {
    KitState s = resident_kit();
    // CX is 0xAB1F: only the low byte is compared with the kit's scan code, so whatever the high
    // byte holds must not matter.
    cx = 0xAB00 | kScanS;
    EXPECT_TRUE(call(s, TSR_FN_CHECK_HOTKEY));
    EXPECT_EQ(ax, TSR_YES);
    cx = 0x20;
    EXPECT_FALSE(call(s, TSR_FN_CHECK_HOTKEY));
    EXPECT_FALSE(call(s, 0x01));
}

TEST_F(KitMultiplexTest, ReleaseSwitchesOffAndSaysWhetherTheCopyCanLeave) {
    for (bool vectors_ours : {true, false}) {
        KitState s = resident_kit();
        s.pending = 1;
        // The kit's number is 3, so this release is for another kit: it must change nothing and
        // not even look at the vectors.
        cx = 2;
        EXPECT_FALSE(call(s, TSR_FN_RELEASE, "", vectors_ours));  // another kit's number
        EXPECT_FALSE(s.released);
        EXPECT_FALSE(asked_for_vectors);
        cx = 3;
        EXPECT_TRUE(call(s, TSR_FN_RELEASE, "", vectors_ours));
        // The release is accepted in both runs; AX only says whether the copy can leave now or
        // must wait for its vectors.
        EXPECT_EQ(ax, vectors_ours ? 0 : TSR_RELEASE_WAITS);
        EXPECT_TRUE(asked_for_vectors);
        EXPECT_TRUE(s.released);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(s.pending);  // a pop-up asked for before is not run
        for (uint16_t function : {TSR_FN_RESTART, TSR_FN_ENABLE}) {
            // Put back to the released state each time, because the first function has already
            // cleared it; otherwise the second would be tested on a kit that is already switched
            // on.
            s.enabled = 0;
            s.released = 1;
            EXPECT_TRUE(call(s, function));
            EXPECT_EQ(ax, 0);
            EXPECT_TRUE(s.enabled);
            EXPECT_FALSE(s.released);
        }
    }
}

}  // namespace
