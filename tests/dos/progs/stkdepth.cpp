// STKDEPTH: how deep the stacks of a resident copy of ORTOLANS have gone.
// The copy painted its stack area before going resident and left a record
// at the area's lowest bytes (rt/startup.h); this finds the record in the
// memory blocks DOS lists, and prints for each stack its size and the
// deepest it reached (the bytes from its top down to the lowest that is no
// longer paint), and how deep the copy's stack at load went:
//   pop-up SIZE DEEPEST
//   entry SIZE DEEPEST
//   start-up DEEPEST
// Exit code 1 when no resident copy has the record.
#include "machine/machine.h"
#include "resident/startup.h"
#include "rt/format.h"
#include "rt/startup.h"

namespace {

// The bytes from top down to the lowest word of [bottom, top) that is not
// paint.
uint16_t deepest(uint16_t seg, uint16_t bottom, uint16_t top) {
    uint16_t at = bottom;
    while (at < top && peekw(seg, at) == STACK_PAINT) at = static_cast<uint16_t>(at + 2);
    return static_cast<uint16_t>(top - at);
}

bool report(uint16_t seg, uint16_t bytes) {
    for (uint16_t at = 0; at + STACK_RECORD_BYTES <= bytes; at = static_cast<uint16_t>(at + 2)) {
        if (peekw(seg, at) != STACK_MARK_LO || peekw(seg, static_cast<uint16_t>(at + 2)) != STACK_MARK_HI) continue;
        uint16_t popup_top = peekw(seg, static_cast<uint16_t>(at + 4));
        uint16_t entry_top = peekw(seg, static_cast<uint16_t>(at + 6));
        uint16_t startup = peekw(seg, static_cast<uint16_t>(at + 8));
        uint16_t bottom = static_cast<uint16_t>(at + STACK_RECORD_BYTES);
        if (!(bottom <= popup_top && popup_top <= entry_top && entry_top <= bytes)) continue;
        out_printf("pop-up %u %u\n", popup_top - at, deepest(seg, bottom, popup_top));
        out_printf("entry %u %u\n", entry_top - popup_top, deepest(seg, popup_top, entry_top));
        out_printf("start-up %u\n", startup);
        return true;
    }
    return false;
}

}  // namespace

int program_main(int, char**) {
    Regs r = regs_new();
    r.ax = 0x5200;
    intr(0x21, &r);
    uint16_t mcb = peekw(r.es, static_cast<uint16_t>(r.bx - 2));
    for (uint16_t n = 0; n < 1000; ++n) {
        uint8_t kind = peekb(mcb, 0);
        if (kind != 'M' && kind != 'Z') break;
        uint16_t owner = peekw(mcb, 1);
        uint16_t paragraphs = peekw(mcb, 3);
        uint16_t block = static_cast<uint16_t>(mcb + 1);
        // A program's own block (it owns it), not this program's.
        if (owner == block && block != psp_segment && paragraphs < 0x1000 &&
            report(block, static_cast<uint16_t>(paragraphs * 16)))
            return 0;
        if (kind == 'Z') break;
        mcb = static_cast<uint16_t>(block + paragraphs);
    }
    out_line("no resident copy with a stack record");
    return 1;
}
