/*
 * Keeps a window's entry fields as a doubly linked list and runs the editor over them. field_new
 * appends a field, drawing and blanking walk the list from first_field, and form_edit hands one
 * field at a time to field_edit, then lets the returned key choose the next. A field merely points
 * to its template and buffer, so both must outlive it. Functions that take a window pass it
 * through window_resolve first and do no work when that gives null.
 */
#include "forms/form.h"

#include "forms/field.h"
#include "help/help.h"
#include "platform/keyboard.h"
#include "rt/heap.h"
#include "twindow/output.h"

namespace {

// A field without a topic: nothing is selected, so F1 shows nothing.
void select_field_topic(const FormField* f) {
    if (f->help_topic != nullptr) {
        help_select_topic(f->help_topic, static_cast<uint16_t>(f->help_left), static_cast<uint16_t>(f->help_top));
    } else {
        // An index equal to the topic count is past the last topic, and help_popup returns at once
        // on it.
        help_selected = help_topic_count;
        help_left = static_cast<uint16_t>(f->help_left);
        help_top = static_cast<uint16_t>(f->help_top);
    }
}

int16_t field_count(const Window* w) {
    int16_t n = 0;
    for (const FormField* f = w->first_field; f != nullptr; f = f->next) ++n;
    return n;
}

}  // namespace

FormField* field_new(Window* w, int16_t column, int16_t row, const char* template_text, char* buffer,
                     int16_t type) {
    w = window_resolve(w);
    if (w == nullptr) return nullptr;
    FormField* f = static_cast<FormField*>(heap_alloc(sizeof(FormField)));
    if (f == nullptr) return nullptr;
    f->template_text = template_text;
    f->skip = 0;
    f->buffer = buffer;
    f->type = type;
    f->row = static_cast<int8_t>(row);
    f->column = static_cast<int8_t>(column);
    f->help_routine = nullptr;
    f->help_topic = nullptr;
    f->help_left = 0;
    f->help_top = 0;
    f->validate = nullptr;
    f->next = nullptr;
    // The new field goes to the tail, so Tab visits fields in the order they were created. prev
    // has to be read before last_field moves on.
    f->prev = w->last_field;
    if (w->last_field != nullptr) w->last_field->next = f;
    w->last_field = f;
    if (w->first_field == nullptr) w->first_field = f;
    return f;
}

// A null field is accepted, so the result of field_new can be passed on untested.
void field_set_help(FormField* f, const char* key, int16_t column, int16_t row) {
    if (f == nullptr) return;
    f->help_topic = key;
    f->help_left = static_cast<int8_t>(column);
    f->help_top = static_cast<int8_t>(row);
}

void window_label(Window* w, int16_t column, int16_t row, const char* text) {
    w = window_resolve(w);
    if (w == nullptr || text == nullptr) return;
    window_goto(w, column, row);
    for (; *text != '\0'; ++text) window_putc(w, static_cast<uint8_t>(*text));
}

void field_draw(Window* w, FormField* f) {
    w = window_resolve(w);
    if (w == nullptr || f == nullptr) return;
    window_goto(w, f->column, f->row);
    template_draw(w, 0, 0, f->buffer, f->template_text);
}

void form_draw(Window* w) {
    w = window_resolve(w);
    if (w == nullptr) return;
    for (FormField* f = w->first_field; f != nullptr; f = f->next) field_draw(w, f);
}

void form_blank(Window* w) {
    w = window_resolve(w);
    if (w == nullptr) return;
    for (FormField* f = w->first_field; f != nullptr; f = f->next) {
        if (f->buffer == nullptr || f->template_text == nullptr) continue;
        char* b = f->buffer;
        // A literal uses up no buffer character: for "__/__" four characters are blanked, not
        // five. A shorter buffer ends the loop at its zero, which is kept.
        for (const char* t = f->template_text; *t != '\0' && *b != '\0'; ++t)
            if (*t == '_') *b++ = ' ';
    }
    form_draw(w);
}

void form_free_fields(Window* w) {
    w = window_resolve(w);
    if (w == nullptr) return;
    FormField* f = w->first_field;
    while (f != nullptr) {
        FormField* next = f->next;
        heap_free(f);
        f = next;
    }
    // Both ends are cleared so that a later field_new starts a new list instead of linking to a
    // freed record.
    w->first_field = nullptr;
    w->last_field = nullptr;
}

int16_t form_edit(Window* w) {
    w = window_resolve(w);
    if (w == nullptr || w->first_field == nullptr) return KEY_ESC;
    const int16_t saved_help_key = help_key;
    const int16_t fields = field_count(w);
    int16_t skipped = 0;  // fields passed over in a row
    form_draw(w);
    FormField* f = w->first_field;
    int16_t key = KEY_ESC;
    for (;;) {
        select_field_topic(f);
        // read_key keeps the help key to itself. With help_key 0, F1 can come back as an ordinary
        // key, and the KEY_F1 branch below calls the field's own routine.
        help_key = f->help_routine != nullptr ? 0 : saved_help_key;
        window_goto(w, f->column, f->row);
        if (f->skip == 0) {
            skipped = 0;
            w->text_attr = w->bar_attr;
            field_draw(w, f);
            window_goto(w, f->column, f->row);
            key = field_edit(w, f);
            // -1 is a failed date check: its box is up and the field is
            // edited again anyway.
            if (key != KEY_ESC && key != -1 && f->validate != nullptr && f->validate(f->buffer) != 0) continue;
        } else {
            // A skipped field acts as if Right had been pressed; when all fields skip, this is
            // also the key returned.
            key = KEY_RIGHT;
            if (++skipped >= fields) break;  // every field skips: one round and out
        }
        w->text_attr = w->normal_attr;
        field_draw(w, f);
        if (key == KEY_BS || key == KEY_UP) {
            f = f->prev != nullptr ? f->prev : w->last_field;
        } else if (key == KEY_TAB || key == KEY_RET || key == KEY_RIGHT || key == KEY_DOWN) {
            f = f->next != nullptr ? f->next : w->first_field;
        } else if (key == KEY_F1) {
            if (f->help_routine != nullptr) {
                f->help_routine(f->buffer);
                // The routine is given the buffer itself and may have changed it.
                field_draw(w, f);
            }
        } else if (is_exit_key(key)) {
            break;
        }
    }
    help_key = saved_help_key;
    return key;
}
