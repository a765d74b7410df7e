#include "help/help.h"
#include "platform/keyboard.h"
#include "platform/netshell.h"
#include "platform/screen.h"
#include "resident/popup.h"
#include "resident/tsr.h"
#include "spool/chooser.h"
#include "spool/flags_dialog.h"
#include "spool/printers.h"
#include "spool/spool.h"
#include "twindow/msgbox.h"

namespace {

const char kChooserTitle[] = "Choose Printer to Spool To";
constexpr int16_t kChooserRow = 5;
constexpr int16_t kChooserColumn = 10;

}  // namespace

void selection_loop() {
    help_open(help_file_path);
    do {
        // The flags dialog leaves the cursor on its last field: off the
        // screen while the list is read and the chooser opens.
        hide_cursor();
        load_printer_list(chooser_heap_need());
        chosen_index = choose_printer(kChooserTitle, kChooserRow, kChooserColumn, printer_entries.count);
        switch (chosen_index) {
        case CHOOSER_F3:
            // The dialog needs none of the list, and its window and fields
            // need the heap the list holds: give it back first.
            free_printer_list();
            edit_capture_flags();
            break;
        case CHOOSER_F2: end_lpt_capture(); break;
        case CHOOSER_ESC: break;
        case CHOOSER_NO_ROOM:
            // Not even an empty chooser fits: the hotkey must not seem dead.
            tsr_refusal_tone();
            break;
        default:
            // RET on an empty list names no printer: nothing to spool to.
            if (chosen_index < 0 || static_cast<uint16_t>(chosen_index) >= printer_entries.count) break;
            if (check_chosen_printer() != 0) {
                // The running capture stays; the box stays up until a key.
                hide_cursor();
                read_key();
                error_box_close();
                break;
            }
            end_lpt_capture();
            spool_to_printer();
            break;
        }
        free_printer_list();
    } while (chosen_index == CHOOSER_F3);
    help_close();
}
