#include "resident/startup.h"

#include "machine/machine.h"
#include "platform/netshell.h"
#include "platform/screen.h"
#include "rt/format.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "rt/text.h"
#include "resident/tsr.h"
#include "spool/chooser.h"
#include "spool/flags_dialog.h"

uint16_t resident_id = 0;

namespace {

const char kIdentification[9] = "ORTOLANS";
constexpr uint16_t kHotkeyScan = 0x1F;
constexpr uint16_t kHotkeyShift = 0x0A;
constexpr uint16_t kKitFlags = TSR_TEXT_ONLY | TSR_POPUP;
// What the pop-up needs (DOS: 3396 bytes, for the flags dialog with help
// on a field; the chooser over a full list with help on it takes 3292).
constexpr uint16_t kHeapReserve = popup_heap_size();

void console_text(const char* text) { dos_console(text, text_length(text)); }

// Printed before anything is asked of the kit (bench/dos-size says where
// the start-up part ends).
const char kUsage[] =
    "Quayline: a network printer chooser that pops up over text-mode programs.\n"
    "ORTOLANS         load it; then Alt+Left Shift+S pops it up\n"
    "ORTOLANS UNLOAD  remove it from memory\n"
    "ORTOLANS /?      this text\n";

}  // namespace

const uint16_t program_heap_reserve = kHeapReserve;

// With heap_base 140Ch and 1000h bytes each of reserve and stack, kind 3 ends at 340Ch; adding 16
// and shifting gives 341h paragraphs. The added 16 rounds up, and costs one spare paragraph when
// the end is already a multiple of 16. The segment difference then counts what lies between the
// PSP and the data segment.
uint16_t resident_paragraphs(uint16_t kind) {
    uint16_t end = heap_base;
    if (kind == 2) end = static_cast<uint16_t>(end + heap_reserve);
    if (kind == 3) end = static_cast<uint16_t>(end + heap_reserve + stack_length);
    end = static_cast<uint16_t>(end + 16);
    uint16_t paragraphs = static_cast<uint16_t>(end >> 4);
    return static_cast<uint16_t>(paragraphs + machine_data_segment() - psp_segment);
}

void cleanup_routine(uint16_t flag) {
    if (flag == 0) {
        show_banner();
        return;
    }
    rt_restore_vectors();
}

int program_main(int argc, char** argv) {
    // The usage and a bad argument, before anything is asked of the kit:
    // nothing is loaded.
    bool unload = false;
    if (argc > 1) {
        if (text_compare(argv[1], "/?") == 0) {
            out_text(kUsage);
            return STARTUP_OK;
        }
        text_upper(argv[1]);
        unload = text_compare(argv[1], "UNLOAD") == 0;
        if (!unload) {
            out_text("Unknown argument ");
            out_line(argv[1]);
            out_text(kUsage);
            return STARTUP_BAD_ARGUMENT;
        }
    }
    heap_reserve = kHeapReserve;
#if defined(__i386__) && !defined(__x86_64__)
    // The sizes the resident block keeps, and the stack crt0.S gives the
    // program at load (__startup_stack), for the link (com.ld, crt0.S)
    // and its map (bench/dos-size).
    asm volatile(".globl __resident_heap, __resident_stacks, __startup_stack\n\t"
                 ".set __resident_heap, %c0\n\t.set __resident_stacks, %c1\n\t.set __startup_stack, %c2"
                 :
                 : "i"(kHeapReserve), "i"(STACK_AREA_BYTES), "i"(STARTUP_STACK_BYTES));
#endif
    stack_length = STACK_AREA_BYTES;
    uint16_t ds = machine_data_segment();
    tsr_set_stacks(far_ptr(popup_stack_top(), ds), far_ptr(background_stack_top(), ds));

    bool resident = tsr_check_resident(kIdentification, &resident_id) == TSR_YES;
    if (unload) {
        if (!resident) {
            out_line("Quayline is not loaded");
            return STARTUP_NOT_LOADED;
        }
        // The number alone: a copy already released carries FFh in the
        // high byte and is asked again, for its answer now.
        bool removed = tsr_release(lo_byte(resident_id)) == 0;
        console_text(removed ? "Quayline removed from memory\n"
                             : "Quayline switched off; it stays in memory until the programs\n"
                               "loaded after it are removed, the last first.\n");
        return removed ? STARTUP_REFUSED : STARTUP_WAITING;
    }
    if (resident) {
        out_line("Quayline has already been loaded");
        if (hi_byte(resident_id) != 0) {
            out_line("  But it is currently waiting to be released from memory");
            out_line("  Restarting Quayline Now...");
            tsr_restart(static_cast<uint16_t>(resident_id & 0x00FF));
        } else {
            out_line("  Use ALT-LeftShift-S to PopUp");
        }
        return STARTUP_REFUSED;
    }

    if (tsr_check_hotkey(kHotkeyScan) == TSR_YES) {
        out_line("The Quayline TSR cannot be loaded because");
        out_line("  another TSR currently resident on this system is using");
        out_line("  the same hotkey!");
        return STARTUP_REFUSED;
    }

    FarPtr table;
    banner_no_shell = !shell_answers(&table);
    tsr_go_resident(kHotkeyScan, kHotkeyShift, kKitFlags, resident_paragraphs(3));
    out_line("Bad DoInit\n");
    return STARTUP_REFUSED;
}
