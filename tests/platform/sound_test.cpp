// The bell on the simulated PC's speaker: its length in timer ticks on
// slow and fast processors, and the speaker and timer state it leaves.
#include <gtest/gtest.h>

#include "platform/sound.h"
#include "sim_test.h"

namespace {

class BellTest : public test::SimTest {
protected:
    uint32_t bios_ticks() {
        return static_cast<uint32_t>(pc.read16(BDA_SEG, BDA_TICKS) |
                                     (pc.read16(BDA_SEG, BDA_TICKS + 2) << 16));
    }
};

constexpr uint16_t kBellDivisor = 1193182 / BELL_HZ;

// From a few polls a tick to thousands, at any point of a tick: the tone
// starts at a tick's change and lasts BELL_TICKS ticks, give or take the
// time of one poll.
TEST_F(BellTest, LastsTheSameTicksOnAnyProcessor) {
    for (uint32_t io_clocks : {1u, 64u, 1000u, 5000u, 20000u}) {
        for (uint64_t phase : {0ull, 12345ull, 65535ull}) {
            SCOPED_TRACE(std::to_string(io_clocks) + " clocks a poll, phase " + std::to_string(phase));
            pc.reset();
            pc.io_clocks = io_clocks;
            pc.pit_clocks = 7 * sim::PIT_CLOCKS_PER_TICK + phase;
            const uint64_t called = pc.pit_clocks;
            speaker_bell();
            ASSERT_EQ(pc.tones.size(), 1u);
            const sim::SpeakerTone& t = pc.tones[0];
            EXPECT_EQ(t.divisor, kBellDivisor);
            const double poll = static_cast<double>(io_clocks) / sim::PIT_CLOCKS_PER_TICK;
            EXPECT_GE(t.ticks(), BELL_TICKS - poll);
            EXPECT_LE(t.ticks(), BELL_TICKS + poll);
            EXPECT_LE(t.start % sim::PIT_CLOCKS_PER_TICK, io_clocks) << "starts at a tick's change";
            EXPECT_LE(t.start - called, sim::PIT_CLOCKS_PER_TICK + io_clocks) << "within a tick of the call";
            EXPECT_EQ(pc.beeps, std::vector<std::string>{"bel"});
            EXPECT_TRUE(pc.output.empty()) << "nothing through DOS";
        }
    }
}

// The speaker port comes back bit for bit; a channel 2 whose gate was on
// belongs to the interrupted program and keeps its divisor; the tick count
// is the BIOS's alone.
TEST_F(BellTest, LeavesTheSpeakerAndTheTimerAsTheyWere) {
    struct Case {
        uint8_t port;
        bool sounds;        // the bell turns the speaker on
        bool own_channel;   // and sets channel 2 for itself
    };
    const Case cases[] = {
        {0x00, true, true},  {0x0C, true, true},  {0x30, true, true},  {0x02, true, true},
        {0x01, true, false}, {0x0D, true, false}, {0x03, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.port));
        pc.reset();
        pc.speaker_port = c.port;
        pc.channel2_divisor = 0x1234;
        pc.write16(BDA_SEG, BDA_TICKS, 0xFFF0);
        pc.write16(BDA_SEG, BDA_TICKS + 2, 0x0012);
        const uint64_t start = pc.pit_clocks;
        speaker_bell();
        EXPECT_EQ(pc.speaker_port, c.port);
        EXPECT_EQ(pc.channel2_divisor, c.own_channel ? kBellDivisor : 0x1234);
        ASSERT_EQ(pc.tones.size(), c.sounds ? 1u : 0u);
        if (c.sounds) {
            EXPECT_EQ(pc.tones[0].divisor, c.own_channel ? kBellDivisor : 0x1234);
        }
        const uint32_t passed = static_cast<uint32_t>(pc.pit_clocks / sim::PIT_CLOCKS_PER_TICK -
                                                      start / sim::PIT_CLOCKS_PER_TICK);
        EXPECT_EQ(bios_ticks(), 0x0012FFF0u + passed);
    }
}

// With the timer's interrupt off the tick count stands still: the bell
// waits for no change for ever, and ends without a sound, the speaker
// port as it was.
TEST_F(BellTest, EndsWhenTheTickCountStandsStill) {
    pc.timer_stopped = true;
    pc.io_clocks = 1;
    pc.speaker_port = 0x0C;
    speaker_bell();
    EXPECT_EQ(pc.speaker_port, 0x0C);
    EXPECT_TRUE(pc.tones.empty());
    EXPECT_EQ(bios_ticks(), 0u);
    EXPECT_GE(pc.pit_clocks, static_cast<uint64_t>(BELL_POLL_LIMIT)) << "a poll a clock";
}

}  // namespace
