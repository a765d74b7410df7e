// Context help: an index of the topics of the help file, and the help
// window the help key raises from inside any key read.
#pragma once
#include <stdint.h>

#include "rt/stream.h"

enum : uint16_t { HELP_TOPICS_MAX = 25, HELP_LINE_SIZE = 80 };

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
void help_select_topic(const char* key, uint16_t column, uint16_t row);
// Heap bytes the help window of the topic with this key takes when it is
// shown; 0 when help has no such topic.
uint16_t help_window_need(const char* key);
// Reads the next line of the help file, "<end>" past its end or when it
// cannot be read; returns the line's length up to its first zero byte.
uint16_t help_read_line(char* buffer);
void help_popup();
// Closes help_file when it is open.
void help_close();
void help_reset();
