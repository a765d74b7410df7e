/*
 * Holds the state that help shares: the topic index, the selected topic with its window position,
 * and the open file. help_open fills the index, help_select_topic picks an entry by key, and
 * help_popup shows it, reading its lines through help_read_line.
 */
#include "help/help.h"

#include "rt/stream.h"
#include "twindow/window.h"

const char help_file_path[] = "SYS:PUBLIC\\ORTOLANS.HLP";
const char help_prompt[] = " [Help] to return";
const char help_end_line[6] = "<end>";

HelpTopic help_topics[HELP_TOPICS_MAX];
uint16_t help_topic_count = 0;
uint16_t help_selected = 0;
uint16_t help_left = 0;
uint16_t help_top = 0;
Stream* help_file = nullptr;

namespace {

// Keys are fixed 8-character fields; a zero byte on both sides ends the
// comparison early as equal.
bool key_equal(const char* a, const char* b) {
    // Eight characters decide: a caller's key "PRINTERSETUP" finds the topic "PRINTERS".
    for (uint16_t i = 0; i < 8; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

// The first topic with this key, or help_topic_count.
uint16_t find_topic(const char* key) {
    uint16_t i = 0;
    while (i < help_topic_count && !key_equal(help_topics[i].key, key)) ++i;
    return i;
}

}  // namespace

uint16_t help_open_need(HeapCosts c) { return heap_block_cost(STREAM_BUFFER_SIZE, c); }

void help_select_topic(const char* key, uint16_t column, uint16_t row) {
    help_selected = find_topic(key);
    help_left = column;
    help_top = row;
}

uint16_t help_window_need(const char* key, int16_t rows, int16_t columns, HeapCosts c, uint16_t record) {
    uint16_t i = find_topic(key);
    if (i == help_topic_count || help_file == nullptr) return 0;
    uint16_t need = window_heap_need(help_topics[i].height, static_cast<int16_t>(help_topics[i].width), c, record);
    uint16_t most = window_heap_need(rows, columns, c, record);
    // The smaller of two costs: the topic's window at full size, and one of rows by columns.
    return need < most ? need : most;
}

uint16_t help_read_line(char* buffer) {
    if (help_file != nullptr) {
        uint16_t length = stream_read_line(buffer, HELP_LINE_SIZE, help_file);
        if (length != STREAM_NO_LINE) return length;
    }
    // The copy takes all six bytes, the zero included, and the length returned is 5. Its '<' also
    // ends the indexing loops when a read fails.
    for (uint16_t i = 0; i < sizeof help_end_line; ++i) buffer[i] = help_end_line[i];
    return sizeof help_end_line - 1;
}

void help_close() {
    if (help_file == nullptr) return;
    stream_close(help_file);
    help_file = nullptr;
}

// The file is forgotten here, not closed, so an open one needs help_close first.
void help_reset() {
    const HelpTopic none = {"", 0, 0, 0};
    for (uint16_t i = 0; i < HELP_TOPICS_MAX; ++i) help_topics[i] = none;
    help_topic_count = 0;
    help_selected = 0;
    help_left = 0;
    help_top = 0;
    help_file = nullptr;
}
