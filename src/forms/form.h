// Forms: data-entry fields laid on a window and the form editor.
#pragma once
#include <stdint.h>

#include "twindow/window.h"

typedef void (*FieldHelp)(char* buffer);
typedef int16_t (*FieldCheck)(char* buffer);

struct FormField {
    const char* template_text;  // '_' an input position, else a literal
    int16_t skip;
    char* buffer;               // one character per input position, then 0
    int16_t type;               // 'A', 'a', 'C', 'D', 'Z' or a plain number
    int16_t row;
    int16_t column;
    FieldHelp help_routine;
    const char* help_topic;
    int16_t help_left;
    int16_t help_top;
    FieldCheck validate;
    FormField* next;
    FormField* prev;
};
// The record's size in the DOS program, for figures worked out elsewhere.
enum { DOS_FORM_FIELD_RECORD = 44 };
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
