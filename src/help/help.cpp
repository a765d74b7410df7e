#include "help/help.h"

#include "rt/stream.h"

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
    for (uint16_t i = 0; i < 8; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

}  // namespace

void help_select_topic(const char* key, uint16_t column, uint16_t row) {
    help_selected = help_topic_count;
    for (uint16_t i = 0; i < help_topic_count; ++i)
        if (key_equal(help_topics[i].key, key)) {
            help_selected = i;
            break;
        }
    help_left = column;
    help_top = row;
}

void help_read_line(char* buffer) {
    if (help_file == nullptr || stream_gets(buffer, HELP_LINE_SIZE, help_file) == nullptr) {
        const char end[] = "<end>";
        for (uint16_t i = 0; i < sizeof end; ++i) buffer[i] = end[i];
    }
}

void help_close() {
    if (help_file == nullptr) return;
    stream_close(help_file);
    help_file = nullptr;
}

void help_reset() {
    for (HelpTopic& t : help_topics) t = HelpTopic{};
    help_topic_count = 0;
    help_selected = 0;
    help_left = 0;
    help_top = 0;
    help_file = nullptr;
}
