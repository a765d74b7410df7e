// Context help: an index of the topics of the help file, and the help
// window the help key raises from inside any key read.
#pragma once
#include <stdint.h>

#include "rt/heap.h"
#include "rt/stream.h"
#include "twindow/window.h"

enum { HELP_TOPICS_MAX = 25, HELP_LINE_SIZE = 80 };
// A help window has a row for each body line, and these: its two frame
// rows and the prompt's row. It is at least HELP_MIN_WIDTH wide.
enum { HELP_FRAME_ROWS = 3, HELP_MIN_WIDTH = 18 };
// The last row of every help window.
extern const char help_prompt[];

// 16 bytes: the key and its zero, then the width, which a line of at most
// HELP_LINE_SIZE characters keeps within a byte.
struct HelpTopic {
    char key[9];
    uint8_t width;
    int16_t height;
    int32_t offset;
};
static_assert(HELP_LINE_SIZE + 2 <= 0xFF, "a topic's width fits its byte");

// The help file the pop-up opens.
extern const char help_file_path[];

extern HelpTopic help_topics[HELP_TOPICS_MAX];
extern uint16_t help_topic_count;
extern uint16_t help_selected;  // == help_topic_count when none
extern uint16_t help_left;
extern uint16_t help_top;
extern Stream* help_file;

void help_open(const char* name);
// Heap bytes help holds from help_open until help_close when its file
// opened: the file's buffer. By default on this target.
uint16_t help_open_need(HeapCosts c = HEAP_COSTS);
void help_select_topic(const char* key, uint16_t column, uint16_t row);
// Heap bytes the help window of the topic with this key takes when it is
// shown, at most rows by columns when these are given; 0 when help has no
// such topic. By default on this target, else with another target's block
// costs and window record (window_heap_need).
uint16_t help_window_need(const char* key, int16_t rows = SCREEN_ROWS, int16_t columns = SCREEN_COLUMNS,
                          HeapCosts c = HEAP_COSTS, uint16_t record = WINDOW_RECORD);
// Reads the next line of the help file, "<end>" past its end or when it
// cannot be read; returns the line's length up to its first zero byte.
uint16_t help_read_line(char* buffer);
// The line that ends the help file, and the test for it: a line that
// begins with this text.
extern const char help_end_line[6];
bool help_is_end_line(const char* line);
void help_popup();
// Closes help_file when it is open.
void help_close();
void help_reset();
