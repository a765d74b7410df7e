/*
 * Returns the program's globals to their load values through each part's own reset, and carries
 * the start-up values a resident copy must keep out to a LoadState and back.
 */
#include "resident/reset.h"

#include "forms/field.h"
#include "help/help.h"
#include "platform/keyboard.h"
#include "platform/netshell.h"
#include "platform/screen.h"
#include "resident/popup.h"
#include "resident/startup.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "rt/stream.h"
#include "spool/chooser.h"
#include "spool/printers.h"
#include "spool/spool.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

void program_reset() {
    rt_reset();
    heap_reset();
    heap_reserve_reset();
    stream_reset();
    doserr_reset();
    keyboard_reset();
    screen_reset();
    window_reset();
    msgbox_reset();
    field_reset();
    help_reset();
    printers_reset();
    spool_reset();
    chooser_reset();
    netshell_reset();
    popup_reset();
    // Cleared directly here, not through a part's reset call.
    resident_id = 0;
}

LoadState load_state() {
    LoadState s;
    s.saved_divide = rt_saved_divide;
    s.divide_taken = rt_divide_taken;
    s.heap_reserve = heap_reserve;
    s.psp_segment = psp_segment;
    s.resident_id = resident_id;
    return s;
}

// Mirrors load_state field by field: a value added to LoadState needs a line in both.
void restore_load_state(const LoadState& s) {
    rt_saved_divide = s.saved_divide;
    rt_divide_taken = s.divide_taken;
    heap_reserve = s.heap_reserve;
    psp_segment = s.psp_segment;
    resident_id = s.resident_id;
}
