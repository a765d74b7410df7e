#include "check/check.h"
#include "help/help.h"
#include "platform/screen.h"
#include "rt/doserr.h"
#include "rt/format.h"
#include "rt/stream.h"
#include "rt/text.h"
#include "spool/chooser.h"
#include "spool/flags_dialog.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

enum {
    kWanted = 1 + FLAG_FIELD_COUNT,
    kNone = 0xFFFF,
    kShownRows = SCREEN_ROWS - HELP_FRAME_ROWS,
};

uint16_t prompt_length() { return text_length(help_prompt); }

// The keys the program asks help for: the chooser's, then the form's fields.
const char* wanted_key(uint16_t w) { return w == 0 ? chooser_help_topic : flag_field_topic(static_cast<uint16_t>(w - 1)); }

// Where the program shows the topic of wanted key w.
void wanted_place(uint16_t w, char* text, uint16_t size) {
    if (w == 0) {
        format(text, size, "%s", "the printer chooser");
        return;
    }
    uint16_t n = format(text, size, "the field %s", flag_field_label(static_cast<uint16_t>(w - 1)));
    if (n > 0 && text[n - 1] == ':') text[n - 1] = '\0';
}

// A topic key quoted, up to the line end or zero byte it may hold; true
// when the line ended inside the key.
bool key_text(const char* key, char* text) {
    uint16_t n = 0;
    text[n++] = '"';
    uint16_t i = 0;
    for (; i < 8 && key[i] != '\0' && key[i] != '\n'; ++i) text[n++] = key[i];
    text[n++] = '"';
    text[n] = '\0';
    return i < 8 && key[i] == '\n';
}

// The key is a wanted key with its blanks wrong: after any leading blanks
// it starts with the wanted key's word, in any letter case, and that word
// ends there, yet the two keys differ.
bool looks_like(const char* key, const char* wanted) {
    uint16_t start = 0;
    while (start < 8 && key[start] == ' ') ++start;
    uint16_t word = 0;
    while (word < 8 && wanted[word] != ' ' && wanted[word] != '\0') ++word;
    if (word == 0 || start + word > 8) return false;
    for (uint16_t i = 0; i < word; ++i)
        if (ascii_upper(key[start + i]) != ascii_upper(wanted[i])) return false;
    if (start + word < 8 && (is_digit(key[start + word]) || is_letter(key[start + word]))) return false;
    for (uint16_t i = 0; i < 8; ++i)
        if (key[i] != wanted[i]) return true;
    return false;
}

// The key's first word is the wanted key's, letter case included.
bool same_letters(const char* key, const char* wanted) {
    uint16_t start = 0;
    while (start < 8 && key[start] == ' ') ++start;
    for (uint16_t i = 0; i < 8 && wanted[i] != ' ' && start + i < 8; ++i)
        if (key[start + i] != wanted[i]) return false;
    return true;
}


// The line of the file that holds the character before position: the
// line ends before it, plus one. Each header's topic starts after it.
uint16_t line_before(int32_t position) {
    stream_seek(help_file, 0);
    uint16_t line = 0;
    while (stream_tell(help_file) < position) {
        int16_t c = stream_getc(help_file);
        if (c == STREAM_END) return static_cast<uint16_t>(line + 1);
        if (c == '\n') ++line;
    }
    return line;
}

enum { kCutsKept = 8 };

struct Body {
    uint16_t widest;     // columns of the widest line, tabs expanded
    uint16_t inside;     // columns inside the window
    uint16_t cuts;       // lines whose text passes the window's right edge
    uint16_t cut_line[kCutsKept];
    uint16_t cut_columns[kCutsKept];
    uint16_t next_line;  // the line that ends the topic
    char next[HELP_LINE_SIZE];
    uint16_t utf8_line;  // the first line with a UTF-8 sequence; 0: none
    char sequence[5];    // its first sequence's bytes
};

// The bytes of the UTF-8 sequence at text, or 0.
uint16_t utf8_at(const char* text) {
    uint8_t c = static_cast<uint8_t>(text[0]);
    uint16_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    for (uint16_t i = 1; i < n; ++i)
        if (static_cast<uint8_t>(text[i]) < 0x80 || static_cast<uint8_t>(text[i]) > 0xBF) return 0;
    return n;
}

void end_line(Body* body, uint16_t line, uint16_t extent) {
    if (extent > body->widest) body->widest = extent;
    if (extent <= body->inside) return;
    if (body->cuts < kCutsKept) {
        body->cut_line[body->cuts] = line;
        body->cut_columns[body->cuts] = extent;
    }
    ++body->cuts;
}

// Reads the topic as the help window writes it: one row a line read,
// tabs to the window's tab stops, pieces of an overlong line on one row.
void read_body(const HelpTopic& t, uint16_t header_line, Body* body) {
    uint16_t width = t.width > SCREEN_COLUMNS ? static_cast<uint16_t>(SCREEN_COLUMNS) : t.width;
    body->inside = static_cast<uint16_t>(width - WINDOW_FRAME_CELLS);
    body->widest = 0;
    body->cuts = 0;
    body->utf8_line = 0;
    stream_seek(help_file, t.offset);
    uint16_t line = static_cast<uint16_t>(header_line + 1);
    uint16_t column = 0;
    uint16_t extent = 0;  // columns up to the last character that shows
    bool open = false;
    char text[HELP_LINE_SIZE];
    for (int16_t row = 3; row < t.height; ++row) {
        help_read_line(text);
        for (const char* p = text; body->utf8_line == 0 && *p != '\0'; ++p) {
            uint16_t n = utf8_at(p);
            if (n == 0) continue;
            body->utf8_line = line;
            mem_copy(body->sequence, p, n);
            body->sequence[n] = '\0';
        }
        for (const char* p = text; *p != '\0'; ++p) {
            open = true;
            if (*p == '\n') {
                end_line(body, line, extent);
                ++line;
                column = extent = 0;
                open = false;
            } else if (*p == '\t') {
                column = static_cast<uint16_t>((column / WINDOW_TAB_STOP + 1) * WINDOW_TAB_STOP);
            } else {
                ++column;
                if (*p != ' ') extent = column;
            }
        }
    }
    if (open) {
        end_line(body, line, extent);
        ++line;
    }
    body->next_line = line;
    help_read_line(body->next);
}

// Where the program's topics are that the pop-up never reads: line 0 for
// none, and why.
enum { kNotLost = 0, kPastLast = 1, kAfterEnd = 2 };
struct Lost {
    uint16_t line[kWanted];
    uint8_t why[kWanted];
};

// A header on this line that names a topic the program asks for and the
// index lacks, read where the pop-up no longer reads.
void note_lost(const char* text, uint16_t line, uint8_t why, Lost* lost) {
    if (text[0] != '<') return;
    char key[9];
    uint16_t i = 0;
    for (; i < 8 && text[1 + i] != '\0' && text[1 + i] != '\n'; ++i) key[i] = text[1 + i];
    for (; i < 9; ++i) key[i] = '\0';
    for (uint16_t w = 0; w < kWanted; ++w) {
        if (lost->why[w] != kNotLost) continue;
        help_select_topic(wanted_key(w), 0, 0);
        if (help_selected < help_topic_count) continue;
        bool same = true;
        for (uint16_t k = 0; k < 8 && same; ++k) same = key[k] == wanted_key(w)[k];
        if (!same) continue;
        lost->line[w] = line;
        lost->why[w] = why;
    }
}

// Reads on with the help file's stream from the line after the index's
// last, to its end as the pop-up sees it, for the topics past the last.
void read_past_last(const char* first, uint16_t line, Lost* lost) {
    char text[HELP_LINE_SIZE];
    text_copy(text, first, sizeof text);
    bool line_start = true;
    for (;;) {
        if (line_start && help_is_end_line(text)) return;
        if (line_start) note_lost(text, line, kPastLast, lost);
        uint16_t n = text_length(text);
        line_start = n > 0 && text[n - 1] == '\n';
        if (line_start) ++line;
        if (stream_gets(text, sizeof text, help_file) == nullptr) return;
    }
}

// A Ctrl+Z before the end line hides what follows it. Returns the line
// that holds it (0: none, or only blanks after it) and its byte, and
// notes the program's topics behind it.
uint16_t find_ctrl_z(const char* path, int32_t* at, int32_t* bytes, Lost* lost) {
    Stream* s = stream_open(path);
    if (s == nullptr) return 0;
    stream_skip_bom(s);
    char text[HELP_LINE_SIZE];
    uint16_t line = 1;
    bool line_start = true;
    uint16_t found = 0;
    for (;;) {
        if (stream_gets(text, sizeof text, s) == nullptr) {
            if (stream_error(s)) break;
            int32_t end = stream_tell(s);
            int32_t after = check_text_after_end(path, end);
            if (after == 0) break;
            // Read on past it as if it were not there, for the topics.
            if (found == 0) {
                found = line;
                *at = end;
                *bytes = after;
            }
            if (stream_seek(s, end + 1) != 0) break;
            continue;
        }
        if (line_start && help_is_end_line(text)) break;
        if (line_start && found != 0) note_lost(text, line, kAfterEnd, lost);
        uint16_t n = text_length(text);
        line_start = n > 0 && text[n - 1] == '\n';
        if (line_start) ++line;
    }
    stream_close(s);
    return found;
}

struct Notes {
    uint16_t unasked_prompts;  // topics never shown whose prompt is cut
    uint16_t unasked_first;    // the first one's header line
    CheckRepeat utf8;
};

void topic_notes(uint16_t i, const uint16_t* header_lines, const uint16_t* wanted_of, const Body& body, Notes* notes,
                 CheckTally* tally) {
    const HelpTopic& t = help_topics[i];
    help_select_topic(t.key, 0, 0);
    if (help_selected != i)
        check_warning(tally, "the same key as the topic on line %u: this one is never shown",
                      static_cast<unsigned>(header_lines[help_selected]));
    if (wanted_of[i] == kNone) {
        for (uint16_t w = 0; w < kWanted; ++w) {
            if (!looks_like(t.key, wanted_key(w))) continue;
            char have[12];
            char want[12];
            bool line_end = key_text(t.key, have);
            key_text(wanted_key(w), want);
            check_warning(tally, "looks like the key %s, but its key is %s%s: never found; %s", want, have,
                          line_end ? " and the line end" : "",
                          same_letters(t.key, wanted_key(w)) ? "pad the key with blanks to 8 characters"
                                                             : "keys are compared with their letter case");
            break;
        }
    }
    if (body.utf8_line != 0 && check_repeat(&notes->utf8, body.utf8_line))
        check_warning(tally, "line %u holds UTF-8 byte sequences (accented letters saved by a Linux or Windows "
                      "editor): the PC shows each as its bytes, \"%s\"; save the file in code page 437",
                      static_cast<unsigned>(body.utf8_line), body.sequence);
    uint16_t width = t.width > SCREEN_COLUMNS ? static_cast<uint16_t>(SCREEN_COLUMNS) : t.width;
    uint16_t inside = static_cast<uint16_t>(width - WINDOW_FRAME_CELLS);
    uint16_t prompt = prompt_length();
    if (t.height > SCREEN_ROWS) {
        check_warning(tally, "%u lines: taller than the screen, the window shows only the last %u",
                      static_cast<unsigned>(t.height - HELP_FRAME_ROWS), static_cast<unsigned>(kShownRows));
    } else if (inside < prompt) {
        if (wanted_of[i] == kNone) {
            if (notes->unasked_prompts++ == 0) notes->unasked_first = header_lines[i];
            return;
        }
        // The index counts a line's newline in its width.
        check_warning(tally, "the prompt \"%s\" loses its last %u character%s: make a line at least %u characters long",
                      help_prompt, static_cast<unsigned>(prompt - inside), prompt - inside == 1 ? "" : "s",
                      static_cast<unsigned>(prompt - 1));
    }
}

}  // namespace

void check_help_file(const char* path, const char* name, CheckTally* tally) {
    check_line("Help file %s", name);
    Stream* probe = stream_open(path);
    if (probe == nullptr) {
        tally->unreadable = 1;
        check_line("    cannot be read: %s", dos_error_text(dos_errno));
        return;
    }
    bool mark = stream_skip_bom(probe) != 0;
    stream_close(probe);
    help_open(path);
    if (help_file == nullptr) {
        tally->unreadable = 1;
        check_line("    cannot be read: %s", dos_error_text(dos_errno));
        return;
    }
    if (mark) check_byte_order_mark(tally);

    uint16_t header_lines[HELP_TOPICS_MAX];
    uint16_t wanted_of[HELP_TOPICS_MAX];
    for (uint16_t i = 0; i < help_topic_count; ++i) {
        header_lines[i] = line_before(help_topics[i].offset);
        wanted_of[i] = kNone;
    }
    for (uint16_t w = 0; w < kWanted; ++w) {
        help_select_topic(wanted_key(w), 0, 0);
        if (help_selected < help_topic_count) wanted_of[help_selected] = w;
    }

    check_line("    %u topic%s", static_cast<unsigned>(help_topic_count), help_topic_count == 1 ? "" : "s");
    if (help_topic_count > 0 && header_lines[0] > 1)
        check_note("lines 1 to %u come before the first header: the pop-up ignores them",
                   static_cast<unsigned>(header_lines[0] - 1));
    check_line("%s", "  key          line  lines  columns  shown for");
    Body body;
    Notes notes;
    mem_fill(&notes, 0, sizeof notes);
    for (uint16_t i = 0; i < help_topic_count; ++i) {
        const HelpTopic& t = help_topics[i];
        char key[12];
        key_text(t.key, key);
        char place[48];
        if (wanted_of[i] == kNone)
            format(place, sizeof place, "%s", "(not asked for by the program)");
        else
            wanted_place(wanted_of[i], place, sizeof place);
        read_body(t, header_lines[i], &body);
        check_line("  %-10s  %5u  %5u  %7u  %s", key, static_cast<unsigned>(header_lines[i]),
                   static_cast<unsigned>(t.height - HELP_FRAME_ROWS), static_cast<unsigned>(body.widest), place);
        for (uint16_t k = 0; k < body.cuts && k < kCutsKept; ++k)
            check_warning(tally, "line %u: %u columns, the window shows %u: the rest is cut",
                          static_cast<unsigned>(body.cut_line[k]), static_cast<unsigned>(body.cut_columns[k]),
                          static_cast<unsigned>(body.inside));
        if (body.cuts > kCutsKept)
            check_warning(tally, "and %u more lines of this topic are cut", static_cast<unsigned>(body.cuts - kCutsKept));
        topic_notes(i, header_lines, wanted_of, body, &notes, tally);
    }
    check_repeat_end(&notes.utf8, "topics with UTF-8 byte sequences, from line", tally);
    if (notes.unasked_prompts > 0)
        check_note("the prompt \"%s\" is cut short in %u topic%s the program never asks for (the first on line %u): "
                   "no one sees %s",
                   help_prompt, static_cast<unsigned>(notes.unasked_prompts), notes.unasked_prompts == 1 ? "" : "s",
                   static_cast<unsigned>(notes.unasked_first), notes.unasked_prompts == 1 ? "it" : "them");

    Lost lost;
    mem_fill(&lost, 0, sizeof lost);
    if (help_topic_count == HELP_TOPICS_MAX && body.next[0] == '<' && !help_is_end_line(body.next)) {
        char key[12];
        key_text(body.next + 1, key);
        check_warning(tally, "more than %u topics: the one on line %u (%s) and all after it are never shown",
                      static_cast<unsigned>(HELP_TOPICS_MAX), static_cast<unsigned>(body.next_line), key);
        read_past_last(body.next, body.next_line, &lost);
    }
    int32_t ctrl_z_at = 0;
    int32_t ctrl_z_bytes = 0;
    uint16_t ctrl_z_line = find_ctrl_z(path, &ctrl_z_at, &ctrl_z_bytes, &lost);
    if (ctrl_z_line != 0)
        check_warning(tally, "a Ctrl+Z on line %u (byte %ld) ends the file for the pop-up: the %ld bytes after it "
                      "are never read", static_cast<unsigned>(ctrl_z_line), static_cast<long>(ctrl_z_at),
                      static_cast<long>(ctrl_z_bytes));

    uint16_t missing = 0;
    for (uint16_t w = 0; w < kWanted; ++w) {
        help_select_topic(wanted_key(w), 0, 0);
        if (help_selected < help_topic_count) continue;
        ++missing;
        char key[12];
        char place[48];
        key_text(wanted_key(w), key);
        wanted_place(w, place, sizeof place);
        if (lost.why[w] == kPastLast)
            check_warning(tally, "no topic %s: F1 on %s shows nothing; its topic on line %u is past the %uth", key,
                          place, static_cast<unsigned>(lost.line[w]), static_cast<unsigned>(HELP_TOPICS_MAX));
        else if (lost.why[w] == kAfterEnd)
            check_warning(tally, "no topic %s: F1 on %s shows nothing; its topic on line %u is after the Ctrl+Z", key,
                          place, static_cast<unsigned>(lost.line[w]));
        else
            check_warning(tally, "no topic %s: F1 on %s shows nothing", key, place);
    }
    if (missing == 0)
        check_line("    every topic the program asks for is there: the chooser's and the %u of the capture flags form",
                   static_cast<unsigned>(FLAG_FIELD_COUNT));
    help_close();
}
