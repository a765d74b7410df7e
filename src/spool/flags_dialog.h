// The capture flags dialog.
#pragma once
#include <stdint.h>

enum { FLAG_FIELD_COUNT = 12 };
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
