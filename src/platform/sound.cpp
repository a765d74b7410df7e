#include "platform/sound.h"

#include "machine/machine.h"

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kChannel2 = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kGate = 0x01;     // PIT channel 2 counts
constexpr uint8_t kSpeaker = 0x02;  // its output reaches the speaker
// Channel 2, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t kChannel2SquareWave = 0xB6;
constexpr uint16_t kDivisor = static_cast<uint16_t>(1193182u / BELL_HZ);

// Until the tick count has moved on by ticks. Each poll reads a port,
// which takes a bus cycle whatever the processor's speed.
void wait_ticks(uint16_t ticks) {
    const uint16_t start = peekw(kBiosData, kTickCount);
    for (uint32_t n = 0; n < BELL_POLL_LIMIT * ticks; ++n) {
        inportb(kSpeakerPort);
        if (static_cast<uint16_t>(peekw(kBiosData, kTickCount) - start) >= ticks) return;
    }
}

}  // namespace

void speaker_bell() {
    const uint8_t speaker = inportb(kSpeakerPort);
    if ((speaker & kGate) == 0) {
        outportb(kTimerControl, kChannel2SquareWave);
        outportb(kChannel2, lo_byte(kDivisor));
        outportb(kChannel2, hi_byte(kDivisor));
    }
    // From the start of a tick: every bell as long as the next.
    wait_ticks(1);
    outportb(kSpeakerPort, static_cast<uint8_t>(speaker | kGate | kSpeaker));
    wait_ticks(BELL_TICKS);
    outportb(kSpeakerPort, speaker);
}
