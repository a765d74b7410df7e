// The capture flags dialog.
#pragma once
#include <stdint.h>

#include "forms/form.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "spool/chooser.h"
#include "twindow/window.h"

enum { FLAG_FIELD_COUNT = 12 };
enum { DIALOG_HEIGHT = 20, DIALOG_WIDTH = 50 };
// Help on a field at most as large as the sample help file's largest
// field topic: a larger one is shown in a smaller window when the heap
// holds no more.
enum { FIELD_HELP_ROWS = 8, FIELD_HELP_COLUMNS = 33 };
// The heap the dialog needs at most: help's file buffer, its window, its
// fields, and help on a field over it. By default on this target, else with
// another target's block costs, window record and field record.
__attribute__((always_inline)) inline constexpr uint16_t flags_dialog_heap_need(HeapCosts c = HEAP_COSTS,
                                                                 uint16_t window_record = WINDOW_RECORD,
                                                                 uint16_t field_record = sizeof(FormField)) {
    return static_cast<uint16_t>(heap_block_cost(STREAM_BUFFER_SIZE, c) +
                                 window_heap_need(DIALOG_HEIGHT, DIALOG_WIDTH, c, window_record) +
                                 FLAG_FIELD_COUNT * heap_block_cost(field_record, c) +
                                 window_heap_need(FIELD_HELP_ROWS, FIELD_HELP_COLUMNS, c, window_record));
}
// The heap the pop-up is given: what the chooser over a full list with
// help on it (popup_heap_reserve) or the dialog with help on a field needs,
// whichever is more. By default on this target, else with another
// target's costs and records.
__attribute__((always_inline)) inline constexpr uint16_t popup_heap_size(HeapCosts c = HEAP_COSTS,
                                                          uint16_t window_record = WINDOW_RECORD,
                                                          uint16_t field_record = sizeof(FormField)) {
    return popup_heap_reserve(c, window_record) > flags_dialog_heap_need(c, window_record, field_record)
               ? popup_heap_reserve(c, window_record)
               : flags_dialog_heap_need(c, window_record, field_record);
}
// The help topic key and the label of field n of the form, in form order.
const char* flag_field_topic(uint16_t field);
const char* flag_field_label(uint16_t field);

void edit_capture_flags();
int16_t check_yes_no(char* text);
// The check of the number fields: 0 when the text's decimal value fits
// what the field stands for, the timeout's word for a text of more than
// three places, else a byte. Otherwise the error box gives the range and
// -1 keeps the user in the field.
int16_t check_number(char* text);
