// The capture flags dialog.
#pragma once
#include <stdint.h>

void edit_capture_flags();
int16_t check_yes_no(char* text);
