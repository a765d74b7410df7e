// The routine the hotkey runs, and the application's top-level loop.
#pragma once
#include <stdint.h>

extern uint8_t saved_mode;
extern uint16_t saved_cursor;
extern uint16_t saved_shape;
// The saved screen state back to its values at load.
void popup_reset();

void save_video_state();
void restore_cursor();
void selection_loop();
