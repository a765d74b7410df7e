// The field editor and the field types.
#pragma once
#include <stdint.h>

#include "forms/form.h"

extern int16_t insert_mode;
extern uint8_t month_lengths[12];
// insert_mode and February back to their values at load.
void field_reset();

// Field types: 'A' any character, upper-cased; 'a' any character; digits
// only in the others. Left with any key but ESC, 'C' fills the hundredths
// and is right-justified, 'D' is checked as a date and zero-filled, 'Z'
// zero-filled, 'L' left-aligned without leading zeros (the value as it
// reads), any other type right-justified.
//
// A program whose forms use only some types names them
// (-DFORM_FIELD_TYPES=AL), and the editor's code for the others is left
// out; 'R' stands for the right-justified ones. Every type otherwise.
#if defined(FORM_FIELD_TYPES) && defined(NO_CONSTEXPR_CALLS)
// A compiler that folds no loop over a string (the 8086 build's) is also
// given each type as FORM_FIELD_TYPE_<type> (targets/dos86/com86.cmake),
// so that the test of a constant type is a constant.
inline constexpr bool field_type_kept(char type) {
    return
#ifdef FORM_FIELD_TYPE_A
           type == 'A' ||
#endif
#ifdef FORM_FIELD_TYPE_a
           type == 'a' ||
#endif
#ifdef FORM_FIELD_TYPE_C
           type == 'C' ||
#endif
#ifdef FORM_FIELD_TYPE_D
           type == 'D' ||
#endif
#ifdef FORM_FIELD_TYPE_Z
           type == 'Z' ||
#endif
#ifdef FORM_FIELD_TYPE_L
           type == 'L' ||
#endif
#ifdef FORM_FIELD_TYPE_R
           type == 'R' ||
#endif
           false;
}
#elif defined(FORM_FIELD_TYPES)
#define FORM_FIELD_TEXT_(types) #types
#define FORM_FIELD_TEXT(types) FORM_FIELD_TEXT_(types)
inline constexpr bool field_type_kept(char type) {
    for (const char* p = FORM_FIELD_TEXT(FORM_FIELD_TYPES); *p != '\0'; ++p)
        if (*p == type) return true;
    return false;
}
#else
inline constexpr bool field_type_kept(char) { return true; }
#endif
int16_t field_edit(Window* w, FormField* f);
int16_t is_exit_key(int16_t key);
void template_draw(Window* w, int16_t buffer_pos, int16_t template_pos, const char* buffer,
                   const char* template_text);
void right_justify(char* buffer);
void zero_fill(char* buffer);
int16_t is_blank(const char* text);
int16_t check_date(char* buffer);
void set_insert_cursor();
