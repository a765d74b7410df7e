#include "forms/field.h"

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "rt/text.h"
#include "twindow/msgbox.h"
#include "twindow/output.h"

int16_t insert_mode = 0;
// Not constant: check_date_n sets February's entry for the year at hand.
uint8_t month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

enum { SHAPE_INSERT = 0x0106, SHAPE_OVERWRITE = 0x0607 };

int16_t upper_key(int16_t key) { return (key >= 'a' && key <= 'z') ? static_cast<int16_t>(key - 'a' + 'A') : key; }

int16_t input_count(const char* template_text) {
    int16_t n = 0;
    for (const char* t = template_text; *t != '\0'; ++t)
        if (*t == '_') ++n;
    return n;
}

// Template index of input position k, or the template's length when there is none.
int16_t input_index(const char* template_text, int16_t k) {
    int16_t i = 0;
    // k is counted down only at a '_'. For "__/__" and k = 2, indexes 0 and 1 bring it to 0, the
    // slash is passed over, and index 3 is returned.
    for (; template_text[i] != '\0'; ++i)
        if (template_text[i] == '_' && k-- == 0) return i;
    return i;
}

// Input positions that have a buffer character: a buffer shorter than its
// template leaves the positions past its zero byte out of the field.
int16_t effective_length(const FormField* f) {
    int16_t inputs = input_count(f->template_text);
    int16_t length = static_cast<int16_t>(text_length(f->buffer));
    return length < inputs ? length : inputs;
}

void right_justify_n(char* b, int16_t n) {
    int16_t first = 0;
    while (first < n && (b[first] == ' ' || b[first] == '0')) b[first++] = ' ';
    // A field of only blanks and zeros ends up all blank. Returning here also keeps the loop below
    // from running without a character to stop it.
    if (first == n) return;
    // Moves the text right one place per trailing blank: "012 " has become " 12 " above and ends
    // as "  12".
    while (b[n - 1] == ' ') {
        for (int16_t i = n - 1; i > first; --i) b[i] = b[i - 1];
        b[first++] = ' ';
    }
}

// The number's digits from the first place without leading zeros, blanks
// after them: the field shows the value it reads as. A field without a
// digit holds 0, unless it holds something else than blanks (a value too
// wide for the field, shown as a mark): that stays as it is.
void left_align_n(char* b, int16_t n) {
    char* out = b;
    bool other = false;
    for (const char* p = b; p != b + n; ++p) {
        if (is_digit(*p)) {
            if (out != b || *p != '0') *out++ = *p;
        } else if (*p != ' ') {
            other = true;
        }
    }
    if (out == b) {
        if (other || n == 0) return;  // nothing written yet
        *out++ = '0';
    }
    while (out != b + n) *out++ = ' ';
}

bool is_blank_n(const char* b, int16_t n) {
    for (int16_t i = 0; i < n; ++i)
        if (b[i] != ' ') return false;
    return true;
}

void zero_fill_n(char* b, int16_t n) {
    // An empty field stays blank rather than turning into zeros, and a length of 0 also leaves
    // here, before b[n - 1] is read. "7 " becomes "07".
    if (is_blank_n(b, n)) return;
    while (b[n - 1] == ' ') {
        for (int16_t i = n - 1; i > 0; --i) b[i] = b[i - 1];
        b[0] = '0';
    }
}

// Decimal value of b[from..to): leading blanks skipped, digits up to the
// first other character. Only the last four digits are kept, which is
// all a day, a month or a leap-year test needs.
int16_t date_number(const char* b, int16_t from, int16_t to) {
    int16_t i = from;
    while (i < to && (b[i] == ' ' || b[i] == '\t')) ++i;
    int16_t value = 0;
    for (; i < to && b[i] >= '0' && b[i] <= '9'; ++i) value = static_cast<int16_t>((value * 10 + (b[i] - '0')) % 10000);
    return value;
}

int16_t check_date_n(const char* b, int16_t n) {
    if (is_blank_n(b, n)) return 0;
    // The order is two digits of day, two of month, then the year. A buffer too short for a part
    // gives 0 for it, which fails the range test below.
    int16_t day = date_number(b, 0, n < 2 ? n : 2);
    int16_t month = date_number(b, n < 2 ? n : 2, n < 4 ? n : 4);
    int16_t year = date_number(b, n < 4 ? n : 4, n);
    // Set on every call, since an earlier date may have left the other value. For "290224" the
    // year is 24, February gets 29 days and the date passes.
    month_lengths[1] = (year % 4 == 0) ? 29 : 28;
    if (month >= 1 && month <= 12 && day >= 1 && day <= month_lengths[month - 1]) return 0;
    error_box("Invalid date");
    return -1;
}

// The cursor: template position, buffer position and window column move
// together; the template position is the template's length once the
// cursor has passed the field's last input position.
struct Cursor {
    int16_t tpos;
    int16_t bpos;
};

void cursor_to(Cursor* c, const FormField* f, int16_t bpos, int16_t n) {
    // Position n maps to the template's end even if '_' characters remain there, which is what
    // at_end tests.
    c->bpos = bpos;
    c->tpos = bpos < n ? input_index(f->template_text, bpos) : static_cast<int16_t>(text_length(f->template_text));
}

bool at_end(const Cursor& c, const FormField* f) { return f->template_text[c.tpos] == '\0'; }

// Hundredths filled in at the cursor of a currency field.
void fill_hundredths(Cursor* c, const FormField* f, int16_t n) {
    // Past the last position there is nothing to fill.
    if (at_end(*c, f)) return;
    char* b = f->buffer;
    if (c->bpos < n && b[c->bpos] == ' ') {
        b[c->bpos] = '0';
        ++c->bpos;
    }
    // tpos has not moved with bpos, so this asks whether the template goes on after the cursor. If
    // the cursor stood on a digit, that digit is seen here again and nothing changes.
    if (f->template_text[c->tpos + 1] != '\0' && c->bpos < n && b[c->bpos] == ' ') b[c->bpos] = '0';
}

void redraw_whole(Window* w, const FormField* f) {
    window_goto(w, f->column, f->row);
    template_draw(w, 0, 0, f->buffer, f->template_text);
}

void redraw_from(Window* w, const FormField* f, const Cursor& c) {
    window_goto(w, static_cast<int16_t>(f->column + c.tpos), f->row);
    template_draw(w, c.bpos, c.tpos, f->buffer, f->template_text);
}

}  // namespace

int16_t is_exit_key(int16_t key) {
    switch (key) {
    case KEY_TAB:
    case KEY_LF:
    case KEY_RET:
    case KEY_ESC:
    case KEY_HOME:
    case KEY_UP:
    case KEY_PGUP:
    case KEY_END:
    case KEY_DOWN:
    case KEY_PGDN:
        return 1;
    default:
        return (key >= KEY_F1 && key <= KEY_F10) ? 1 : 0;
    }
}

void template_draw(Window* w, int16_t buffer_pos, int16_t template_pos, const char* buffer,
                   const char* template_text) {
    // buffer_pos and template_pos must describe the same place, since each '_' takes one buffer
    // character. "__/__" with "1204" draws 12/04; once the buffer runs out, blanks are drawn.
    if (template_text == nullptr || template_pos < 0 || buffer_pos < 0) return;
    int16_t tlen = static_cast<int16_t>(text_length(template_text));
    int16_t blen = buffer != nullptr ? static_cast<int16_t>(text_length(buffer)) : 0;
    for (int16_t t = template_pos; t < tlen; ++t) {
        if (template_text[t] != '_') {
            window_putc(w, static_cast<uint8_t>(template_text[t]));
        } else if (buffer_pos < blen) {
            window_putc(w, static_cast<uint8_t>(buffer[buffer_pos++]));
        } else {
            window_putc(w, ' ');
        }
    }
}

void right_justify(char* buffer) { right_justify_n(buffer, static_cast<int16_t>(text_length(buffer))); }

void zero_fill(char* buffer) { zero_fill_n(buffer, static_cast<int16_t>(text_length(buffer))); }

int16_t is_blank(const char* text) { return is_blank_n(text, static_cast<int16_t>(text_length(text))) ? 1 : 0; }

int16_t check_date(char* buffer) { return check_date_n(buffer, static_cast<int16_t>(text_length(buffer))); }

void set_insert_cursor() { set_cursor_shape(insert_mode ? SHAPE_INSERT : SHAPE_OVERWRITE); }

int16_t field_edit(Window* w, FormField* f) {
    if (f == nullptr || f->template_text == nullptr || f->buffer == nullptr) return KEY_ESC;
    char* b = f->buffer;
    const int16_t n = effective_length(f);
    const int16_t type_upper = upper_key(f->type);
    Cursor c;
    cursor_to(&c, f, 0, n);
    // Insert mode from an earlier field or pop-up shows from the start.
    if (insert_mode) set_insert_cursor();
    int16_t key = 0;
    for (;;) {
        window_goto(w, static_cast<int16_t>(f->column + c.tpos), f->row);
        key = read_key();
        if (f->type == 'A') key = upper_key(key);
        error_box_close();
        if (key == KEY_BS) {
            if (c.bpos == 0) break;
            cursor_to(&c, f, static_cast<int16_t>(c.bpos - 1), n);
        } else if (key == KEY_DEL) {
            if (c.bpos < n) {
                for (int16_t i = c.bpos; i < n - 1; ++i) b[i] = b[i + 1];
                b[n - 1] = ' ';
                redraw_from(w, f, c);
            }
        } else if (field_type_kept('C') && key == '.' && f->type == 'C') {
            fill_hundredths(&c, f, n);
            right_justify_n(b, n);
            redraw_whole(w, f);
            cursor_to(&c, f, n >= 2 ? static_cast<int16_t>(n - 2) : 0, n);
        } else if (key == KEY_RIGHT) {
            cursor_to(&c, f, static_cast<int16_t>(c.bpos + 1), n);
        } else if (key == KEY_INS) {
            insert_mode = insert_mode ? 0 : 1;
            set_insert_cursor();
        } else if (is_exit_key(key)) {
            break;
        } else if (type_upper == 'A' || is_digit(key)) {
            if (c.bpos < n) {
                if (insert_mode) {
                    for (int16_t i = n - 1; i > c.bpos; --i) b[i] = b[i - 1];
                    template_draw(w, c.bpos, c.tpos, b, f->template_text);
                    window_goto(w, static_cast<int16_t>(f->column + c.tpos), f->row);
                }
                b[c.bpos] = static_cast<char>(key & 0xFF);
                window_putc(w, key & 0xFF);
            }
            cursor_to(&c, f, static_cast<int16_t>(c.bpos + 1), n);
        } else {
            error_box("Numbers only");
        }
        if (at_end(c, f)) {
            key = KEY_RIGHT;
            break;
        }
    }

    if (field_type_kept('D') && f->type == 'D' && key != KEY_ESC && check_date_n(b, n) != 0) return -1;
    if (key == KEY_ESC) return KEY_ESC;
    if (type_upper == 'A') return key;
    if (field_type_kept('C') && f->type == 'C') fill_hundredths(&c, f, n);
    if ((field_type_kept('Z') && f->type == 'Z') || (field_type_kept('D') && f->type == 'D'))
        zero_fill_n(b, n);
    else if (f->type == 'L' || !field_type_kept('R'))
        left_align_n(b, n);
    else
        right_justify_n(b, n);
    redraw_whole(w, f);
    return key;
}

void field_reset() {
    insert_mode = 0;
    month_lengths[1] = 28;
}
