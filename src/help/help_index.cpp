#include "help/help.h"

#include "platform/keyboard.h"
#include "rt/stream.h"
#include "rt/text.h"

namespace {

enum { HEIGHT_MAX = 0x7FFF };

// A line read whole has its newline among the buffer's bytes, also when a
// zero byte stands before it. A line cut at the buffer's size fills every
// byte but the last with its own characters, none of them a newline; after
// a shorter one the bytes of an earlier line may follow, but such a line
// ended at its newline or at the end of the file.
bool read_whole(const char* line) {
    for (uint16_t i = 0; i < HELP_LINE_SIZE - 1; ++i)
        if (line[i] == '\n') return true;
    return false;
}

// Takes the header in line as topic help_topic_count; leaves the line that
// ends the topic (a header, an end line or "<end>") in line.
void index_topic(char* line) {
    HelpTopic& t = help_topics[help_topic_count];
    t.height = HELP_FRAME_ROWS;
    t.width = HELP_MIN_WIDTH;
    uint16_t i = 0;
    for (; i < 8 && line[1 + i] != '\0'; ++i) t.key[i] = line[1 + i];
    for (; i < 9; ++i) t.key[i] = '\0';
    // The rest of an overlong header line is not part of the body.
    while (!read_whole(line)) {
        if (stream_read_line(line, HELP_LINE_SIZE, help_file) == STREAM_NO_LINE) break;
    }
    t.offset = stream_tell(help_file);
    for (uint16_t length = help_read_line(line); line[0] != '<'; length = help_read_line(line)) {
        if (t.height < HEIGHT_MAX) ++t.height;
        uint16_t width = static_cast<uint16_t>(length + 2);
        if (width >= t.width) t.width = static_cast<uint8_t>(width);
    }
    ++help_topic_count;
}

}  // namespace

void help_open(const char* name) {
    help_hook = help_popup;
    help_key = KEY_F1;
    help_topic_count = 0;
    help_selected = 0;
    help_close();
    help_file = stream_open(name);
    if (help_file == nullptr) return;
    // Topic offsets count from after the mark: the stream's positions
    // stay those of the file.
    stream_skip_bom(help_file);
    char line[HELP_LINE_SIZE];
    // Lines before the first header belong to no topic.
    do help_read_line(line);
    while (line[0] != '<');
    while (help_topic_count < HELP_TOPICS_MAX && !help_is_end_line(line)) index_topic(line);
    help_selected = help_topic_count;
}

bool help_is_end_line(const char* line) {
    for (uint16_t i = 0; i < sizeof help_end_line - 1; ++i)
        if (line[i] != help_end_line[i]) return false;
    return true;
}
