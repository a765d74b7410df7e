#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kit.h"
#include "netshell.h"
#include "resident/startup.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "sim_test.h"
#include "spool/chooser.h"
#include "spool/flags_dialog.h"

namespace {

using Lines = std::vector<std::string>;

const Lines kBanner = {
    "stdout: Quayline -- Version 1.00",
    "stdout: Copyright 2026 the Quayline developers; free software under the MIT licence",
    "stdout: ",
    "stdout: Press LeftShift-Alt-S to PopUp",
};
const Lines kAlreadyLoaded = {"stdout: Quayline has already been loaded", "stdout:   Use ALT-LeftShift-S to PopUp"};
const Lines kRestarting = {"stdout: Quayline has already been loaded",
                           "stdout:   But it is currently waiting to be released from memory",
                           "stdout:   Restarting Quayline Now..."};
const Lines kRemoved = {"console: Quayline removed from memory"};
const Lines kWaiting = {"console: Quayline switched off; it stays in memory until the programs",
                        "console: loaded after it are removed, the last first."};
const Lines kNotLoaded = {"stdout: Quayline is not loaded"};

class StartupTest : public test::SimTest {
protected:
    StartupTest() { pc.idle_hook = nullptr; }
    sim::RunResult run(const std::vector<std::string>& args = {}) { return pc.run_program(args); }
    void idle() { pc.dos_idle(); }
};

TEST_F(StartupTest, FirstStartShowsTheBannerOnACleanScreenAndStaysResident) {
    for (int row = 0; row < 25; ++row) pc.set_cell(5, row, 0x1758);
    sim::RunResult r = run();
    EXPECT_TRUE(r.resident);
    EXPECT_EQ(r.lines(), kBanner);
    EXPECT_TRUE(pc.kit().our_copy_resident());
    EXPECT_EQ(pc.cell(5, 10) & 0xFF, ' ');  // cleared before the banner
    EXPECT_EQ(pc.cell(0, 0) & 0xFF, 'Q');
}

// Without a network shell the pop-up cannot work: the banner says so,
// and the copy goes resident all the same (a shell loaded later answers
// the pop-up once Quayline is loaded again after it).
TEST_F(StartupTest, NoNetworkShellIsSaidUnderTheBannerAndTheCopyStaysResident) {
    pc.shell().loaded = false;
    sim::RunResult r = run();
    EXPECT_TRUE(r.resident);
    Lines expected = kBanner;
    expected.push_back("stdout: ");
    expected.push_back("stdout: No network shell answers: load it before Quayline.");
    EXPECT_EQ(r.lines(), expected);
    EXPECT_TRUE(pc.kit().our_copy_resident());

    run({"UNLOAD"});
    idle();
    pc.shell().loaded = true;
    EXPECT_EQ(run().lines(), kBanner);
}

TEST_F(StartupTest, SecondStartLeavesTheCopyAlone) {
    run();
    sim::RunResult r = run();
    EXPECT_FALSE(r.resident);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.lines(), kAlreadyLoaded);
    EXPECT_TRUE(pc.kit().our_copy_resident());
    EXPECT_FALSE(pc.kit().our_copy_released());
}

TEST_F(StartupTest, UnloadInAnyCaseAndWithExtraWordsRemovesTheCopy) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"UNLOAD"}, {"unload"}, {"Unload"}, {"uNlOaD", "now", "please"}}) {
        run();
        sim::RunResult r = run(args);
        EXPECT_EQ(r.exit_code, STARTUP_REFUSED) << args[0];
        EXPECT_EQ(r.lines(), kRemoved) << args[0];
        EXPECT_TRUE(pc.kit().our_copy_released()) << args[0];
        idle();
        EXPECT_FALSE(pc.kit().our_copy_resident()) << args[0];
    }
    EXPECT_EQ(pc.kit().removals, 4);
}

// UNLOAD with no copy resident loads nothing, also when other kit-based
// programs are resident, and the next start loads as usual.
TEST_F(StartupTest, UnloadWithNothingResidentSaysSoAndLoadsNothing) {
    for (std::vector<std::string> args : {std::vector<std::string>{"UNLOAD"}, {"unload", "now"}}) {
        sim::RunResult r = run(args);
        EXPECT_FALSE(r.resident) << args[0];
        EXPECT_EQ(r.exit_code, STARTUP_NOT_LOADED) << args[0];
        EXPECT_EQ(r.lines(), kNotLoaded) << args[0];
        EXPECT_FALSE(pc.kit().our_copy_resident()) << args[0];
        pc.kit().install_other(0x20);
    }
    EXPECT_EQ(run().lines(), kBanner);
}

// An argument the program does not know: its name and the usage, exit
// code 4, and nothing loaded, released or restarted, whether or not a
// copy is resident.
TEST_F(StartupTest, AnArgumentItDoesNotKnowPrintsTheUsageAndLoadsNothing) {
    const char* const unknown[] = {"/U", "UNLOADX", "UNLOA", "/h", "/", "/?x", "?", "-?"};
    auto refused = [&](const char* arg) {
        sim::RunResult r = run({arg, "UNLOAD"});
        EXPECT_FALSE(r.resident) << arg;
        EXPECT_EQ(r.exit_code, STARTUP_BAD_ARGUMENT) << arg;
        Lines lines = r.lines();
        ASSERT_GE(lines.size(), 2u) << arg;
        std::string upper = arg;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(lines[0], "stdout: Unknown argument " + upper);
        EXPECT_EQ(lines[1].rfind("stdout: Quayline: a network printer chooser", 0), 0u) << lines[1];
    };
    for (const char* arg : unknown) refused(arg);
    EXPECT_FALSE(pc.kit().our_copy_resident());

    run();
    for (const char* arg : unknown) refused(arg);
    EXPECT_FALSE(pc.kit().our_copy_released());
    EXPECT_EQ(run().lines(), kAlreadyLoaded);
}

FarPtr vector(sim::SimPC& pc, uint8_t n) {
    return FarPtr{pc.read16(0, static_cast<uint16_t>(n * 4)), pc.read16(0, static_cast<uint16_t>(n * 4 + 2))};
}

void set_vector(sim::SimPC& pc, uint8_t n, FarPtr v) {
    pc.write16(0, static_cast<uint16_t>(n * 4), v.off);
    pc.write16(0, static_cast<uint16_t>(n * 4 + 2), v.seg);
}

bool same(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }

// A program loaded later holds the copy's vectors: UNLOAD says the copy
// is switched off and stays, every time it is asked while that holds;
// a start restarts it. Once the vectors are the copy's again, UNLOAD
// reaches the copy already released and it goes.
TEST_F(StartupTest, UnloadWhileALaterProgramHoldsTheVectorsSaysTheCopyStays) {
    run();
    FarPtr ours[KIT_HOOK_COUNT];
    for (int v = 0; v < KIT_HOOK_COUNT; ++v) ours[v] = vector(pc, kit_hooked_vectors[v]);
    pc.kit().install_other(0x2E);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sim::RunResult r = run({"UNLOAD"});
        EXPECT_EQ(r.lines(), kWaiting) << attempt;
        EXPECT_EQ(r.exit_code, STARTUP_WAITING) << attempt;
        idle();
        pc.timer_tick();
        EXPECT_TRUE(pc.kit().our_copy_resident()) << attempt;
        EXPECT_TRUE(pc.kit().our_copy_released()) << attempt;
    }

    sim::RunResult r = run();
    EXPECT_EQ(r.lines(), kRestarting);
    EXPECT_EQ(r.exit_code, STARTUP_REFUSED);
    EXPECT_FALSE(pc.kit().our_copy_released());
    EXPECT_EQ(run().lines(), kAlreadyLoaded);

    EXPECT_EQ(run({"UNLOAD"}).lines(), kWaiting);
    for (int v = 0; v < KIT_HOOK_COUNT; ++v) set_vector(pc, kit_hooked_vectors[v], ours[v]);
    r = run({"UNLOAD"});
    EXPECT_EQ(r.lines(), kRemoved);
    EXPECT_EQ(r.exit_code, STARTUP_REFUSED);
    idle();
    EXPECT_FALSE(pc.kit().our_copy_resident());
    EXPECT_EQ(pc.kit().removals, 1);
}

TEST_F(StartupTest, AnotherKitProgramWithTheScanCodeBlocksLoading) {
    pc.kit().install_other(0x1F, 0x04);  // Ctrl+S: other shift keys, same scan code
    sim::RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.lines(), (Lines{"stdout: The Quayline TSR cannot be loaded because",
                                "stdout:   another TSR currently resident on this system is using",
                                "stdout:   the same hotkey!"}));
    EXPECT_FALSE(pc.kit().our_copy_resident());
}

TEST_F(StartupTest, AnotherKitProgramWithAnotherScanCodeDoesNotBlock) {
    pc.kit().install_other(0x20);
    EXPECT_TRUE(run().resident);
}

// The usage goes to standard output in lines a DOS screen shows whole, and
// loads nothing whether or not a copy is resident.
TEST_F(StartupTest, SlashQuestionMarkPrintsTheUsageAndLoadsNothing) {
    auto expect_usage = [&](const std::vector<std::string>& args) {
        sim::RunResult r = run(args);
        EXPECT_FALSE(r.resident) << args.size();
        EXPECT_EQ(r.exit_code, 0) << args.size();
        Lines lines = r.lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("stdout: Quayline: a network printer chooser", 0), 0u) << lines[0];
        bool unload = false, hotkey = false;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind("stdout: ", 0), 0u) << line;
            EXPECT_LE(line.size() - 8, 79u) << line;
            if (line.find("ORTOLANS UNLOAD") != std::string::npos) unload = true;
            if (line.find("Alt+Left Shift+S") != std::string::npos) hotkey = true;
        }
        EXPECT_TRUE(unload);
        EXPECT_TRUE(hotkey);
    };
    expect_usage({"/?"});
    expect_usage({"/?", "UNLOAD"});
    EXPECT_FALSE(pc.kit().our_copy_resident());
    EXPECT_EQ(run().lines(), kBanner);

    expect_usage({"/?"});
    EXPECT_TRUE(pc.kit().our_copy_resident());
    EXPECT_FALSE(pc.kit().our_copy_released());
    EXPECT_EQ(run().lines(), kAlreadyLoaded);
}

TEST_F(StartupTest, KitThatCannotSetItselfUpPrintsBadDoInit) {
    pc.kit().fail_init = true;
    sim::RunResult r = run();
    EXPECT_FALSE(r.resident);
    EXPECT_EQ(r.lines(), (Lines{"stdout: Bad DoInit", "stdout: "}));
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(StartupTest, ResidentParagraphsFollowTheLayout) {
    heap_base = 0x140C;
    heap_reserve = 4096;
    stack_length = 4096;
    psp_segment = pc.psp_segment();
    uint16_t psp_to_data = static_cast<uint16_t>(pc.data_segment() - pc.psp_segment());
    EXPECT_EQ(resident_paragraphs(3), 0x341 + psp_to_data);
    EXPECT_EQ(resident_paragraphs(2), ((0x140C + 4096 + 16) >> 4) + psp_to_data);
    EXPECT_EQ(resident_paragraphs(1), ((0x140C + 16) >> 4) + psp_to_data);
    // The entry stack is the area's top ENTRY_STACK_BYTES.
    EXPECT_EQ(popup_stack_top(), 0x340C - ENTRY_STACK_BYTES);
    EXPECT_EQ(background_stack_top(), 0x340C);
}

// The program keeps the heap its pop-up needs and the stacks it measured.
TEST_F(StartupTest, GoingResidentKeepsTheStacksAndParagraphs) {
    run();
    const uint16_t area = static_cast<uint16_t>(heap_base + program_heap_reserve);
    EXPECT_EQ(heap_reserve, program_heap_reserve);
    EXPECT_GE(program_heap_reserve, popup_heap_reserve());
    EXPECT_GE(program_heap_reserve, flags_dialog_heap_need());
    EXPECT_EQ(stack_length, STACK_AREA_BYTES);
    EXPECT_EQ(pc.kit().popup_stack.off, area + POPUP_STACK_BYTES);
    EXPECT_EQ(pc.kit().background_stack.off, area + STACK_AREA_BYTES);
    EXPECT_EQ(pc.kit().popup_stack.seg, pc.data_segment());
}

TEST_F(StartupTest, DivideErrorVectorComesBackAtRemoval) {
    FarPtr before = vector(pc, 0x00);
    run();
    EXPECT_FALSE(same(vector(pc, 0x00), before));  // divide error now points at the runtime
    run();                                         // a second copy must not disturb that
    run({"UNLOAD"});
    idle();
    EXPECT_EQ(pc.kit().removals, 1);
    EXPECT_TRUE(same(vector(pc, 0x00), before));
}

// The runtime never takes vectors 04h to 06h: what a program loaded later
// put there stays after removal.
TEST_F(StartupTest, RemovalLeavesVectors04To06Alone) {
    const FarPtr later{0x0040, 0x3000};
    run();
    for (uint8_t n = 0x04; n <= 0x06; ++n) set_vector(pc, n, FarPtr{static_cast<uint16_t>(later.off + n), later.seg});
    run({"UNLOAD"});
    idle();
    EXPECT_EQ(pc.kit().removals, 1);
    for (uint8_t n = 0x04; n <= 0x06; ++n)
        EXPECT_TRUE(same(vector(pc, n), FarPtr{static_cast<uint16_t>(later.off + n), later.seg})) << int(n);
}

// A program loaded later that took the divide-error vector keeps the
// removal waiting, as a hooked kit vector does; once it gives the vector
// back, the removal goes ahead and restores it.
TEST_F(StartupTest, RemovalWaitsWhileTheDivideErrorVectorIsAnotherProgramsOwn) {
    FarPtr before = vector(pc, 0x00);
    run();
    FarPtr ours = vector(pc, 0x00);
    const FarPtr later{0x0100, 0x3000};
    set_vector(pc, 0x00, later);
    run({"UNLOAD"});
    for (int i = 0; i < 3; ++i) {
        idle();
        pc.timer_tick();
    }
    EXPECT_EQ(pc.kit().removals, 0);
    EXPECT_TRUE(pc.kit().our_copy_released());
    EXPECT_TRUE(same(vector(pc, 0x00), later));

    set_vector(pc, 0x00, ours);
    idle();
    EXPECT_EQ(pc.kit().removals, 1);
    EXPECT_TRUE(same(vector(pc, 0x00), before));
}

// The runtime's own calls, outside any program run: rt_restore_vectors
// gives vector 00h back only while it is the runtime's, rt_exit_vectors
// whoever holds it, and neither touches it once it has been given back.
TEST_F(StartupTest, DivideErrorVectorIsGivenBackOnce) {
    const FarPtr original{0x1234, 0x0F00}, other{0x0100, 0x3000};
    set_vector(pc, 0x00, original);
    rt_take_vectors();
    set_vector(pc, 0x00, other);
    rt_restore_vectors();
    EXPECT_TRUE(same(vector(pc, 0x00), other));  // another program's hook stays
    rt_exit_vectors();
    EXPECT_TRUE(same(vector(pc, 0x00), original));  // at exit nothing may point here

    set_vector(pc, 0x00, original);
    rt_take_vectors();
    rt_restore_vectors();
    EXPECT_TRUE(same(vector(pc, 0x00), original));
    set_vector(pc, 0x00, other);
    rt_exit_vectors();
    EXPECT_TRUE(same(vector(pc, 0x00), other));  // given back already: left alone
}

}  // namespace
