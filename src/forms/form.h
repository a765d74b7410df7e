// Forms: data-entry fields laid on a window and the form editor.
#pragma once
#include <stdint.h>

#include "twindow/window.h"

typedef void (*FieldHelp)(char* buffer);
typedef int16_t (*FieldCheck)(char* buffer);

// Pointers first, then the small members: no padding between them (a
// dialog of 12 fields keeps 96 bytes less heap on DOS than in the order
// they are set).
struct FormField {
    const char* template_text;  // '_' an input position, else a literal
    char* buffer;               // one character per input position, then 0
    FieldHelp help_routine;
    const char* help_topic;
    FieldCheck validate;
    FormField* next;
    FormField* prev;
    int16_t type;               // 'A', 'a', 'C', 'D', 'Z' or a plain number
    // Cells of a text window, at most 80 by 50: a byte each.
    int8_t row;
    int8_t column;
    int8_t help_left;
    int8_t help_top;
    int8_t skip;
};
// The record's size in the DOS program, for figures worked out elsewhere.
enum { DOS_FORM_FIELD_RECORD = 36 };
static_assert(sizeof(void*) != 4 || sizeof(FormField) == DOS_FORM_FIELD_RECORD,
              "DOS_FORM_FIELD_RECORD is the DOS record's size");

FormField* field_new(Window* w, int16_t column, int16_t row, const char* template_text, char* buffer,
                     int16_t type);
void field_set_help(FormField* f, const char* key, int16_t column, int16_t row);
void window_label(Window* w, int16_t column, int16_t row, const char* text);
void field_draw(Window* w, FormField* f);
void form_draw(Window* w);
void form_blank(Window* w);
void form_free_fields(Window* w);
int16_t form_edit(Window* w);
