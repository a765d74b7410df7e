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

}  // namespace

void speaker_bell() {
    const uint8_t speaker = inportb(kSpeakerPort);
    if ((speaker & kGate) == 0) {
        outportb(kTimerControl, kChannel2SquareWave);
        outportb(kChannel2, lo_byte(kDivisor));
        outportb(kChannel2, hi_byte(kDivisor));
    }
    // On at a change of the tick count, off BELL_TICKS changes later: every
    // bell as long. Each poll reads a port, a bus cycle whatever the
    // processor's speed.
    uint16_t last = peekw(kBiosData, kTickCount);
    uint16_t changes = 0;
    for (uint32_t polls = 0; polls < BELL_POLL_LIMIT; ++polls) {
        inportb(kSpeakerPort);
        uint16_t now = peekw(kBiosData, kTickCount);
        if (now == last) continue;
        last = now;
        polls = 0;
        if (changes++ == BELL_TICKS) break;
        if (changes == 1) outportb(kSpeakerPort, static_cast<uint8_t>(speaker | kGate | kSpeaker));
    }
    outportb(kSpeakerPort, speaker);
}
