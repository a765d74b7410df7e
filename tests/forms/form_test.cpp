/*
 * Drives the form editor on a simulated PC: each test builds a window with a few fields, queues
 * key names, runs form_edit, then checks the returned key, the field buffers and the screen cells.
 * The fixture owns the window and the buffers; fields work directly on those buffers, so a test
 * can preset or read a field's text without going through the form. A hook in front of the
 * simulator's idle hook lets a test record state whenever the editor waits with no key buffered.
 * Validation and help callbacks are plain functions, so they report through file-level variables.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "forms/field.h"
#include "forms/form.h"
#include "help/help.h"
#include "platform/keyboard.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "twindow/msgbox.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

// A form window at screen (0, 0) in 1Fh with a 70h bar; field k stands on
// interior row k, column 10 (screen column 11, row k + 1).
class FormTest : public test::SimTest {
protected:
    void SetUp() override {
        w = window_new(0, 0, 10, 40);
        ASSERT_NE(w, nullptr);
        window_color(w, SLOT_ALL, 1, 15, 0);
        window_color(w, SLOT_BAR, 7, 0, 0);
        window_show(w);
        // The earlier hook is kept and runs last, so at_wait sees the screen as the previous key
        // left it. That gives one record per key typed.
        auto inner = pc.idle_hook;
        pc.idle_hook = [this, inner] {
            if (pc.key_buffer_empty() && at_wait) at_wait();
            inner();
        };
    }
    // Everything the test allocated goes back before the heap is measured, so a leak fails the
    // very test that caused it.
    void TearDown() override {
        error_box_close();
        form_free_fields(w);
        window_close(w);
        EXPECT_EQ(heap_used(), 0);
    }

    // Puts a field on the next row, its buffer holding one space per underscore: "__/__/__" gives
    // six, as the slashes stay in the template. There are eight buffers of 16 bytes, so count must
    // go back to 0 before a ninth field.
    FormField* add(const char* tmpl, int16_t type) {
        char* b = storage[count];
        int n = 0;
        for (const char* t = tmpl; *t != '\0'; ++t)
            if (*t == '_') b[n++] = ' ';
        b[n] = '\0';
        FormField* f = field_new(w, 10, static_cast<int16_t>(count++), tmpl, b, type);
        EXPECT_NE(f, nullptr);
        return f;
    }
    std::string text(int k) { return storage[k]; }
    // The high byte of a screen cell is its attribute: 1Fh for a field at rest, 70h for the one
    // being edited.
    uint8_t attr_of(int k) { return static_cast<uint8_t>(pc.cell(11, k + 1) >> 8); }
    // Keys still queued afterwards mean that the form ended earlier than the test expects.
    int16_t run(const std::vector<std::string>& names) {
        press(names);
        int16_t key = form_edit(w);
        EXPECT_TRUE(keys.empty()) << "keys left over";
        return key;
    }

    Window* w = nullptr;
    std::function<void()> at_wait;
    char storage[8][16] = {};
    int count = 0;
};

TEST_F(FormTest, FieldNewLinksInCreationOrder) {
    FormField* a = add("__", 'A');
    FormField* b = add("__", 'A');
    FormField* c = add("__", 'A');
    EXPECT_EQ(w->first_field, a);
    EXPECT_EQ(w->last_field, c);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(b->skip, 0);
    EXPECT_EQ(b->help_routine, nullptr);
    EXPECT_EQ(b->help_topic, nullptr);
    EXPECT_EQ(b->validate, nullptr);
    EXPECT_EQ(b->column, 10);
    EXPECT_EQ(b->row, 1);
    field_set_help(b, "topic   ", 40, 3);
    EXPECT_STREQ(b->help_topic, "topic   ");
    EXPECT_EQ(b->help_left, 40);
    EXPECT_EQ(b->help_top, 3);
}

TEST_F(FormTest, FieldNewWithoutMemoryLinksNothing) {
    FormField* a = add("__", 'A');
    // The next allocation fails, so field_new must return null with both ends of the list and a's
    // next pointer untouched.
    heap_fail_nth(1);
    EXPECT_EQ(field_new(w, 0, 0, "_", storage[7], 'A'), nullptr);
    EXPECT_EQ(w->first_field, a);
    EXPECT_EQ(w->last_field, a);
    EXPECT_EQ(a->next, nullptr);
}

TEST_F(FormTest, FreeFieldsOnAnEmptyWindowAndANewListAfter) {
    // The window itself is on the heap, so the count to come back to is this one, not 0.
    uint16_t used = heap_used();
    form_free_fields(w);
    EXPECT_EQ(w->first_field, nullptr);
    EXPECT_EQ(heap_used(), used);
    add("__", 'A');
    add("__", 'A');
    form_free_fields(w);
    EXPECT_EQ(w->first_field, nullptr);
    EXPECT_EQ(w->last_field, nullptr);
    EXPECT_EQ(heap_used(), used);
    // The list ends must have been cleared: a stale last_field would give this field a prev
    // pointer into freed memory.
    FormField* fresh = add("_", 'A');
    EXPECT_EQ(w->first_field, fresh);
    EXPECT_EQ(w->last_field, fresh);
    EXPECT_EQ(fresh->prev, nullptr);
    EXPECT_EQ(fresh->next, nullptr);
}

TEST_F(FormTest, LabelsAndFormBlank) {
    window_label(w, 1, 0, "Name:");
    add("(__)", 'A');
    // Written straight into the buffer: form_draw has to merge it with the template's brackets to
    // show "(xy)".
    std::snprintf(storage[0], 16, "xy");
    form_draw(w);
    EXPECT_EQ(row_text(1, 2, 7), "Name:");
    EXPECT_EQ(row_text(1, 11, 15), "(xy)");
    form_blank(w);
    EXPECT_EQ(text(0), "  ");
    EXPECT_EQ(row_text(1, 11, 15), "(  )");
}

TEST_F(FormTest, WindowWithoutFieldsEndsAtOnceWithEsc) { EXPECT_EQ(run({}), KEY_ESC); }

// With no field to stop in, the form must give up after one pass instead of circling forever. No
// key is read, yet KEY_RIGHT is returned.
TEST_F(FormTest, FormOfOnlySkipFieldsEndsAfterOneRound) {
    add("__", 'A')->skip = 1;
    add("__", 'A')->skip = 1;
    EXPECT_EQ(run({}), KEY_RIGHT);
}

// The z typed after each sequence marks the field where the cursor ended up. Right and typing
// leave a two-character field after its second position, and Backspace leaves it from the first:
// tab, right, bs, bs goes to field 1, one position in, back to its start, then to field 0.
TEST_F(FormTest, MovesWrapAroundBothWays) {
    struct Case {
        std::vector<std::string> keys;
        int field;  // the one that receives the x
    };
    const Case cases[] = {
        {{"tab", "tab", "tab"}, 0},
        {{"enter", "down", "tab"}, 0},
        {{"down", "down", "right", "right"}, 0},
        {{"down", "down", "\"x\"", "\"x\""}, 0},
        {{"up"}, 2},
        {{"bs"}, 2},
        {{"up", "up"}, 1},
        {{"tab", "bs"}, 0},
        {{"tab", "right", "bs", "bs"}, 0},
    };
    for (const Case& c : cases) {
        // Each case needs blank buffers and rows counted from 0 again, so the old fields go and
        // count restarts.
        form_free_fields(w);
        count = 0;
        for (int k = 0; k < 3; ++k) add("__", 'a');
        std::vector<std::string> names = c.keys;
        names.push_back("z");
        names.push_back("esc");
        EXPECT_EQ(run(names), KEY_ESC);
        for (int k = 0; k < 3; ++k) {
            if (k == c.field)
                EXPECT_EQ(text(k)[0], 'z') << "case field " << c.field;
            else
                EXPECT_NE(text(k)[0], 'z') << "case field " << c.field << " k " << k;
        }
    }
}

TEST_F(FormTest, OneFieldFormStaysOnItsField) {
    add("__", 'a');
    EXPECT_EQ(run({"tab", "up", "z", "esc"}), KEY_ESC);
    EXPECT_EQ(text(0), "z ");
}

TEST_F(FormTest, SkipFieldIsPassedOverBothWays) {
    add("__", 'a');
    FormField* b = add("__", 'a');
    b->skip = 1;
    add("__", 'a');
    // Tab skips b; Up from the third field comes back to the third.
    EXPECT_EQ(run({"tab", "up", "z", "esc"}), KEY_ESC);
    EXPECT_EQ(text(0), "  ");
    EXPECT_EQ(text(1), "  ");
    EXPECT_EQ(text(2), "z ");
}

// A validation routine receives only the buffer, so what it saw is kept here. The counters carry
// over between tests; a test that checks one sets it to 0 first.
int16_t refusals = 0;
int16_t validate_calls = 0;
std::string validated;

// Returns 0 to accept and -1 to refuse, looking at the first character alone.
int16_t refuse_blank(char* buffer) {
    ++validate_calls;
    validated = buffer;
    if (buffer[0] != ' ') return 0;
    ++refusals;
    return -1;
}

TEST_F(FormTest, RefusingValidationKeepsTheFieldHighlighted) {
    refusals = validate_calls = 0;
    add("_", 'A')->validate = refuse_blank;
    add("__", 'A');
    std::vector<uint8_t> attrs;
    at_wait = [&] { attrs.push_back(attr_of(0)); };
    // Tab and Down are both refused while the field is blank. The y fills the one-character field,
    // which passes validation and moves on by itself, so z lands in the second field.
    EXPECT_EQ(run({"tab", "down", "y", "z", "esc"}), KEY_ESC);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(text(0), "Y");
    EXPECT_EQ(text(1), "Z ");
    // Highlighted while refused, normal once the second field is edited.
    EXPECT_EQ(attrs, (std::vector<uint8_t>{0x70, 0x70, 0x70, 0x1F, 0x1F}));
}

TEST_F(FormTest, EscEndsAtOnceWithoutValidationOrNormalisation) {
    validate_calls = 0;
    add("___", 'Z')->validate = refuse_blank;
    add("___", 'Z');
    // A field of type Z would become "001" when left normally; after Esc the buffer must still
    // hold "1" and two spaces.
    EXPECT_EQ(run({"1", "esc"}), KEY_ESC);
    EXPECT_EQ(validate_calls, 0);
    EXPECT_EQ(text(0), "1  ");
    EXPECT_EQ(attr_of(0), 0x1F);
}

TEST_F(FormTest, PgDnZeroFillsValidatesAndEnds) {
    validate_calls = 0;
    add("___", 'Z')->validate = refuse_blank;
    add("___", 'Z');
    EXPECT_EQ(run({"1", "pgdn"}), KEY_PGDN);
    EXPECT_EQ(validate_calls, 1);
    // The routine sees "001", not "1", so zero filling has to come before validation.
    EXPECT_EQ(validated, "001");
    EXPECT_EQ(text(0), "001");
    EXPECT_EQ(row_text(1, 11, 14), "001");
}

TEST_F(FormTest, EndingKeysPassValidationFirst) {
    for (const char* name : {"ctrl+enter", "f2", "f10", "home", "pgup", "end", "pgdn"}) {
        form_free_fields(w);
        count = 0;
        refusals = 0;
        add("_", 'A')->validate = refuse_blank;
        // The first press meets a blank field and is refused, y makes it valid, and the second
        // press ends the form. One refusal per key name proves that order.
        press({name, "y", name});
        int16_t key = form_edit(w);
        EXPECT_EQ(is_exit_key(key), 1) << name;
        EXPECT_NE(key, KEY_ESC);
        EXPECT_EQ(refusals, 1) << name;
    }
}

TEST_F(FormTest, InvalidDateKeepsTheUserInTheField) {
    add("__/__/__", 'D');
    add("__", 'a');
    std::vector<bool> box;
    at_wait = [&] { box.push_back(error_window != nullptr); };
    // Tab is the first key to try to leave, so the box is up from the sixth wait on. Backspace,
    // Down and Enter are turned down too, and the digits stay as typed.
    EXPECT_EQ(run({"3", "1", "0", "4", "tab", "bs", "down", "enter", "esc"}), KEY_ESC);
    EXPECT_EQ(text(0), "3104  ");
    EXPECT_EQ(text(1), "  ");
    EXPECT_EQ(box, (std::vector<bool>{false, false, false, false, false, true, true, true, true}));
}

int16_t boxing_refusals = 0;

int16_t refuse_with_box(char*) {
    ++boxing_refusals;
    error_box("Refused");
    return -1;
}

// A failed date check has its own box up: the field's routine is not
// asked as well, so no second box is opened over it.
TEST_F(FormTest, FailedDateSkipsTheFieldsValidation) {
    boxing_refusals = 0;
    add("__/__/__", 'D')->validate = refuse_with_box;
    EXPECT_EQ(run({"3", "1", "0", "4", "tab", "esc"}), KEY_ESC);
    EXPECT_EQ(boxing_refusals, 0);
    // Ending the form with Esc also takes down the box of the failed check, leaving the form's
    // window as the newest.
    EXPECT_EQ(error_window, nullptr);
    EXPECT_EQ(newest_window, w);
}

int help_routine_calls = 0;
std::string help_routine_saw;
int hook_calls = 0;

// Changes the buffer so that the test can tell whether the field is redrawn after the call.
void own_help(char* buffer) {
    ++help_routine_calls;
    help_routine_saw = buffer;
    buffer[0] = 'H';
}

void counting_hook() { ++hook_calls; }

TEST_F(FormTest, F1WithAHelpRoutineCallsItAndRedrawsTheField) {
    help_routine_calls = hook_calls = 0;
    help_key = KEY_F1;
    help_hook = counting_hook;
    FormField* f = add("__", 'a');
    f->help_routine = own_help;
    std::snprintf(storage[0], 16, "ab");
    std::vector<int16_t> keys_seen;
    at_wait = [&] { keys_seen.push_back(help_key); };
    EXPECT_EQ(run({"f1", "esc"}), KEY_ESC);
    EXPECT_EQ(help_routine_calls, 1);
    EXPECT_EQ(hook_calls, 0);
    EXPECT_EQ(help_routine_saw, "ab");
    EXPECT_EQ(row_text(1, 11, 13), "Hb");
    // help_key is 0 while this field waits, so F1 reaches the form as an ordinary key instead of
    // starting help_hook.
    EXPECT_EQ(keys_seen, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(help_key, KEY_F1);
}

TEST_F(FormTest, HelpKeyComesBackForTheNextFieldAndAfterTheForm) {
    help_key = KEY_F1;
    help_hook = counting_hook;
    add("_", 'a')->help_routine = own_help;
    add("_", 'a');
    std::vector<int16_t> seen;
    at_wait = [&] { seen.push_back(help_key); };
    EXPECT_EQ(run({"tab", "esc"}), KEY_ESC);
    EXPECT_EQ(seen, (std::vector<int16_t>{0, KEY_F1}));
    EXPECT_EQ(help_key, KEY_F1);
    // Ending in the field with the routine restores the key too.
    seen.clear();
    // The second run starts in the first field again, whose routine has switched help_key off, and
    // ends there.
    EXPECT_EQ(run({"esc"}), KEY_ESC);
    EXPECT_EQ(help_key, KEY_F1);
}

TEST_F(FormTest, F1WithoutARoutineShowsTheFieldsTopicThenEditingGoesOn) {
    write_file("PUBLIC/ORTOLANS.HLP",
               "<first   \r\nFirst field help\r\n<second  \r\nSecond field help\r\n<end>\r\n");
    help_open("SYS:PUBLIC\\ORTOLANS.HLP");
    ASSERT_EQ(help_topic_count, 2);
    field_set_help(add("__", 'a'), "first   ", 30, 12);
    field_set_help(add("__", 'a'), "second  ", 20, 14);
    std::vector<std::string> popup_rows;
    at_wait = [&] { popup_rows.push_back(row_text(help_top + 1, help_left + 1, help_left + 18)); };
    // The first F1 opens the popup and the second closes it, making five waits: the third is the
    // popup's own, the fourth the editor's again.
    EXPECT_EQ(run({"tab", "f1", "f1", "z", "esc"}), KEY_ESC);
    help_close();
    EXPECT_EQ(text(1), "z ");
    ASSERT_EQ(popup_rows.size(), 5u);
    EXPECT_EQ(popup_rows[2], "Second field help");
    EXPECT_EQ(help_left, 20);
    EXPECT_EQ(help_top, 14);
    // The popup is gone once the editor reads its next key.
    EXPECT_NE(popup_rows[3], "Second field help");
}

TEST_F(FormTest, FieldWithoutTopicSelectsNone) {
    write_file("PUBLIC/ORTOLANS.HLP", "<first   \r\nFirst field help\r\n<end>\r\n");
    help_open("SYS:PUBLIC\\ORTOLANS.HLP");
    field_set_help(add("_", 'a'), "first   ", 30, 12);
    add("_", 'a');
    std::vector<uint16_t> selected;
    // An index equal to help_topic_count means that no topic is selected; with one topic in the
    // file that is 1.
    at_wait = [&] { selected.push_back(help_selected); };
    // F1 in the second field shows nothing and waits for nothing.
    EXPECT_EQ(run({"tab", "f1", "esc"}), KEY_ESC);
    help_close();
    EXPECT_EQ(selected, (std::vector<uint16_t>{0, help_topic_count, help_topic_count}));
}

}  // namespace
