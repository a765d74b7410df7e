// The bell on the PC speaker.
#pragma once
#include <stdint.h>

enum { BELL_HZ = 900 };
// Timer ticks of the BIOS (18.2 a second) the bell sounds for.
enum { BELL_TICKS = 2 };
// Port reads the bell waits at most for a change of the tick count, should
// it stand still (the timer's interrupt masked): about a second on the
// bus. The bell then ends without a sound.
constexpr uint32_t BELL_POLL_LIMIT = 0x100000;

// A tone of BELL_HZ from one change of the BIOS tick count (0040:006C) to
// the BELL_TICKS-th after it, so that it is as long on any processor. PIT
// channel 2 is set for it unless its gate is on (the interrupted program's
// channel then, which the bell leaves as it is and sounds); the speaker
// port comes back as it was, and channel 0 and the tick count are only
// read. Never through DOS's console, which would write at the cursor.
void speaker_bell();
