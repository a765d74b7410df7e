#include "spool/flags_dialog.h"

#include "forms/field.h"
#include "forms/form.h"
#include "platform/netshell.h"
#include "rt/text.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

namespace {

// The window, and where its labels, fields and help go in its interior.
enum { DIALOG_COLUMN = 10, DIALOG_ROW = 5 };
enum { FORM_BG = 1, FORM_FG = 3, FORM_BRIGHT = 8, BAR_BG = 7, BAR_FG = 0 };
enum { LABEL_COLUMN = 5, FIRST_FIELD_ROW = 3, HELP_COLUMN = 40, HELP_ROW = 3, BANNER_PLACES = 12 };
static_assert(FIRST_FIELD_ROW + FLAG_FIELD_COUNT <= DIALOG_HEIGHT - WINDOW_FRAME_CELLS, "a row per field");

// The fields in form order: the print flags first, field k for print_bits[k].
enum FieldValue {
    V_NO_FORM_FEED,
    V_DELETE_SPOOL,
    V_EXPAND_TABS,
    V_BANNER_FLAG,
    V_TAB_SIZE,
    V_TARGET,
    V_COPIES,
    V_FORM,
    V_BANNER,
    V_LOCAL,
    V_TIMEOUT,
    V_DEVICE_CLOSE,
};

// Pointers first, the small values in bytes: no padding between fields.
struct FlagField {
    const char* label;
    const char* topic;
    uint8_t column;
    uint8_t places;  // the template: this many underscores
    char type;
    uint8_t check;  // FieldCheck
};

// How a field's text is checked when it is left: not at all (banner
// text), Y or N, or a number that its byte or word holds.
enum FieldCheck { NO_CHECK, YES_NO, NUMBER };
int16_t (*const field_checks[])(char*) = {nullptr, check_yes_no, check_number};

constexpr FlagField flag_fields[FLAG_FIELD_COUNT] = {
    {"Suppress EOJ Form Feed:", "formfeed", 30, 1, 'A', YES_NO},
    {"Delete Spool File After Printing:", "delspool", 40, 1, 'A', YES_NO},
    {"Enable Tab Expansion:", "tabexpan", 28, 1, 'A', YES_NO},
    {"Print Banner:", "prtbannr", 20, 1, 'A', YES_NO},
    {"Tab Size", "tabsize ", 15, 2, 'L', NUMBER},
    {"Target Printer #", "trgetptr", 23, 1, 'L', NUMBER},
    {"Copies", "copies  ", 13, 3, 'L', NUMBER},
    {"Form Type", "form    ", 16, 3, 'L', NUMBER},
    {"Banner Text", "banner  ", 20, 12, 'A', NO_CHECK},
    {"Local printer #", "localptr", 23, 1, 'L', NUMBER},
    {"Printer Timeout Count", "timeout ", 29, 5, 'L', NUMBER},
    {"Device Close Endspool", "endspool", 29, 1, 'A', YES_NO},
};
// Checked where the compiler evaluates constexpr calls (g++).
#ifndef NO_CONSTEXPR_CALLS
constexpr bool dialog_types_kept() {
    for (uint16_t i = 0; i < sizeof flag_fields / sizeof flag_fields[0]; ++i)
        if (!field_type_kept(flag_fields[i].type)) return false;
    return true;
}
static_assert(dialog_types_kept(), "the form editor keeps the dialog's field types (FORM_FIELD_TYPES)");
#endif

// Templates are the tail of this, as long as the field has places.
const char kUnderscores[] = "____________";
static_assert(sizeof kUnderscores == BANNER_PLACES + 1, "the widest field is the banner's");

enum { PRINT_FLAG_FIELDS = V_BANNER_FLAG + 1 };
const uint8_t print_bits[] = {PRINT_NO_FORM_FEED, PRINT_DELETE_SPOOL, PRINT_EXPAND_TABS, PRINT_BANNER};
static_assert(V_NO_FORM_FEED == 0 && sizeof print_bits == PRINT_FLAG_FIELDS, "a bit for each print-flag field");

// Where each field's text starts: the fields' texts lie field after field,
// one character per place and a zero byte each.
struct TextStarts {
    uint8_t at[FLAG_FIELD_COUNT + 1];  // the last: the bytes of all of them
};

constexpr TextStarts text_starts() {
    TextStarts starts = {{0}};
    for (int16_t f = 0; f < FLAG_FIELD_COUNT; ++f)
        starts.at[f + 1] = static_cast<uint8_t>(starts.at[f] + flag_fields[f].places + 1);
    return starts;
}

constexpr TextStarts kTextStarts = text_starts();

// The fields' texts: the places of flag_fields add up to 32.
enum { FLAG_TEXT_BYTES = 32 + FLAG_FIELD_COUNT };
#ifdef __GNUC__
// Checked where the compiler evaluates kTextStarts at compile time.
static_assert(kTextStarts.at[FLAG_FIELD_COUNT] == FLAG_TEXT_BYTES, "FLAG_TEXT_BYTES: the fields' places");
#endif
char flag_texts[FLAG_TEXT_BYTES];
// What they showed when the form started.
char shown_texts[sizeof flag_texts];

int16_t places(int16_t field) { return flag_fields[field].places; }

uint16_t text_at(int16_t field) { return kTextStarts.at[field]; }

char* text_of(int16_t field) { return flag_texts + text_at(field); }

// The text blank-padded to the field's places.
void set_text(int16_t field, const char* text) {
    char* b = text_of(field);
    int16_t n = places(field);
    int16_t i = 0;
    for (; i < n && text[i] != '\0'; ++i) b[i] = text[i];
    for (; i < n; ++i) b[i] = ' ';
    b[n] = '\0';
}

// Digits without leading zeros, left-aligned; a value with more digits
// than places shows as stars and is kept as it was unless retyped.
void set_number(int16_t field, uint16_t value) {
    char digits[6];
    int16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    char text[6];
    int16_t n = places(field);
    if (count > n) {
        for (int16_t i = 0; i < n; ++i) text[i] = '*';
        text[n] = '\0';
    } else {
        for (int16_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
        text[count] = '\0';
    }
    set_text(field, text);
}

bool unchanged(int16_t field) {
    uint16_t at = text_at(field);
    return text_compare(flag_texts + at, shown_texts + at) == 0;
}

// A text left as shown, or too large for its byte (ESC skips the field's
// check), keeps the value the shell gave.
uint8_t byte_value(int16_t field, uint8_t original) {
    int32_t value = text_to_long(text_of(field));
    if (unchanged(field) || value > 0xFF) return original;
    return static_cast<uint8_t>(value);
}

bool text_is_y(int16_t field) {
    const char* text = text_of(field);
    return text[0] == 'Y' && text[1] == '\0';
}

void fill_texts(const CaptureFlags* r) {
    for (int16_t i = 0; i < PRINT_FLAG_FIELDS; ++i) set_text(i, (r->print_flags & print_bits[i]) ? "Y" : "N");
    set_number(V_TAB_SIZE, r->tab_size);
    set_number(V_TARGET, r->target_printer);
    set_number(V_COPIES, r->copies);
    set_number(V_FORM, r->form_type);
    char banner[BANNER_PLACES + 1];
    int16_t i = 0;
    for (; i < BANNER_PLACES && r->banner[i] != '\0'; ++i) banner[i] = r->banner[i];
    banner[i] = '\0';
    set_text(V_BANNER, banner);
    set_number(V_LOCAL, r->local_printer);
    set_number(V_TIMEOUT, make_word(r->timeout_hi, r->timeout_lo));
    set_text(V_DEVICE_CLOSE, r->device_close != 0 ? "Y" : "N");
    mem_copy(shown_texts, flag_texts, sizeof shown_texts);
}

void store_banner(CaptureFlags* r) {
    int16_t n = 0;
    if (unchanged(V_BANNER)) {
        // As the shell gave it, trailing blanks of its own included.
        while (n < BANNER_PLACES && r->banner[n] != '\0') ++n;
    } else {
        const char* text = text_of(V_BANNER);
        n = static_cast<int16_t>(text_length(text));
        while (n > 0 && text[n - 1] == ' ') --n;  // the padding
        mem_copy(r->banner, text, static_cast<uint16_t>(n));
    }
    r->banner[n] = '\0';
}

void fill_record(CaptureFlags* r) {
    r->status = 0;  // the shell's own byte: 00h from a program that writes the record
    // The bits without a field go back as the shell set them.
    uint8_t flags = static_cast<uint8_t>(r->print_flags & ~PRINT_FIELD_BITS);
    for (int16_t i = 0; i < PRINT_FLAG_FIELDS; ++i)
        if (text_is_y(i)) flags = static_cast<uint8_t>(flags | print_bits[i]);
    r->print_flags = flags;
    r->tab_size = byte_value(V_TAB_SIZE, r->tab_size);
    r->target_printer = byte_value(V_TARGET, r->target_printer);
    r->copies = byte_value(V_COPIES, r->copies);
    r->form_type = byte_value(V_FORM, r->form_type);
    store_banner(r);
    r->local_printer = byte_value(V_LOCAL, r->local_printer);
    int32_t timeout = text_to_long(text_of(V_TIMEOUT));
    if (!unchanged(V_TIMEOUT) && timeout <= 0xFFFF) {
        r->timeout_hi = hi_byte(static_cast<uint16_t>(timeout));
        r->timeout_lo = lo_byte(static_cast<uint16_t>(timeout));
    }
    // Nonzero ends the job when the printer is closed. Y keeps a nonzero
    // byte as it came; a text that is neither (ESC skipped the check)
    // keeps the byte.
    if (unchanged(V_DEVICE_CLOSE)) return;
    char close = text_of(V_DEVICE_CLOSE)[0];
    if (close == 'N') r->device_close = 0;
    else if (close == 'Y' && r->device_close == 0) r->device_close = 0xFF;
}

// The form on the record; 0 when it ran and the record holds its values,
// -1 when memory ran out and the record is untouched.
int16_t run_dialog(CaptureFlags* r) {
    Window* w = window_new(DIALOG_COLUMN, DIALOG_ROW, DIALOG_HEIGHT, DIALOG_WIDTH);
    if (w == nullptr) return -1;
    window_title(w, " Change Print Flags ");
    window_color(w, SLOT_ALL, FORM_BG, FORM_FG, FORM_BRIGHT);
    window_color(w, SLOT_BAR, BAR_BG, BAR_FG, 0);
    window_show(w);
    for (int16_t i = 0; i < FLAG_FIELD_COUNT; ++i)
        window_label(w, LABEL_COLUMN, static_cast<int16_t>(FIRST_FIELD_ROW + i), flag_fields[i].label);
    fill_texts(r);
    for (int16_t i = 0; i < FLAG_FIELD_COUNT; ++i) {
        const FlagField& d = flag_fields[i];
        const char* template_text = kUnderscores + BANNER_PLACES - d.places;
        int16_t row = static_cast<int16_t>(FIRST_FIELD_ROW + i);
        FormField* f = field_new(w, d.column, row, template_text, text_of(i), d.type);
        if (f == nullptr) {
            form_free_fields(w);
            window_close(w);
            return -1;
        }
        field_set_help(f, d.topic, HELP_COLUMN, HELP_ROW);
        f->validate = field_checks[d.check];
    }
    form_edit(w);
    fill_record(r);
    form_free_fields(w);
    window_close(w);
    return 0;
}

}  // namespace

const char* flag_field_topic(uint16_t field) { return field < FLAG_FIELD_COUNT ? flag_fields[field].topic : ""; }
const char* flag_field_label(uint16_t field) { return field < FLAG_FIELD_COUNT ? flag_fields[field].label : ""; }

int16_t check_number(char* text) {
    // Five places are the timeout's word; fewer, a byte.
    bool word = text_length(text) > 3;
    if (text_to_long(text) <= (word ? 0xFFFF : 0xFF)) return 0;
    error_box(word ? "Numbers 0 to 65535" : "Numbers 0 to 255");
    return -1;
}

int16_t check_yes_no(char* text) {
    if (text != nullptr && (text[0] == 'Y' || text[0] == 'N')) return 0;
    error_box("Y or N");
    return -1;
}

void edit_capture_flags() {
    get_default_capture_flags(&capture_flags);
    // Without memory for the form the shell's flags stay as they are.
    if (run_dialog(&capture_flags) != 0) return;
    set_default_capture_flags(&capture_flags);
}
