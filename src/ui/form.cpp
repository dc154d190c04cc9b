// The form engine: Dialog with the word Multiple (input fields, check boxes, fixed texts and
// push buttons in one window).
#include <algorithm>
#include <string>
#include <vector>

#include "core/cursor.h"
#include "ui/window.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "vars/vars.h"

namespace {

// Reads a block of script lines into a form, lets the user edit it in one window and writes the
// values back to the variables. parse_form_options and read_form fill a Form; run_form then
// settles each field's kind, width, value and screen position and hands the Form to a Runner. The
// Runner's key loop changes the field values in place, redrawing the whole form before each key.
// Both the syntax and the field kinds are checked before the window opens. The order of the kinds
// matters: the values up to F_LOGICAL are text inputs, and those up to F_CHECK carry a variable's
// value.
enum FieldKind { F_NUMBER = 1, F_DIRECTORY = 2, F_TEXT = 3, F_LOGICAL = 4, F_CHECK = 5, F_BUTTON = 6, F_FIXED = 7 };
// Negative, so they cannot be confused with a column given in digits, which parse_xy limits to
// 0..80.
constexpr int kCenter = -1, kLeft = -10, kRight = -11;
constexpr int kValueMax = 499;  // characters a field's value holds

struct Field {
    std::string text;          // variable name, label or fixed text
    int column = kCenter, row = 0;
    int width = 0;
    bool width_given = false;
    bool upper = false;
    // 0 stands for an InputVariable whose kind is not known yet; run_form replaces it before the
    // window opens.
    int kind = 0;
    bool locked = false;
    bool shadow = false;
    // Starts as the popup attribute. run_form compares against that value to find the fields that
    // were given no colour of their own.
    uint16_t attr = 0;
    bool has_position = false;
    // `value` is edited in place; `initial` keeps the starting text, from which synchronize()
    // works out what a field adds to the first one.
    std::string value, initial;
    int sx = 0, sy = 0;        // screen column and row
};

// Words separated by blanks; quotes and parentheses keep blanks inside a word.
std::vector<std::string> words_of(std::string_view t) {
    // "@xy(CENTER, 5)" stays one word because the blank is inside parentheses. Parentheses within
    // quotes are not counted, and a closing one without an opening one leaves the depth at 0. The
    // quotes remain part of the word, so callers take them off with unquote.
    std::vector<std::string> out;
    std::string cur;
    bool quote = false;
    int paren = 0;
    for (char c : t) {
        if (c == '"') quote = !quote;
        else if (!quote && c == '(') ++paren;
        else if (!quote && c == ')' && paren > 0) --paren;
        if (!quote && paren == 0 && (c == ' ' || c == '\t')) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Quotes are removed only as a pair; a lone quote character stays.
std::string unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// "@xy(x,y)": x digits, CENTER, LEFT or RIGHT (when allowed); y digits or CENTER.
int parse_xy(std::string_view w, int& x, int& y, bool sides) {
    // The caller must have matched "@xy(" already, since four characters are dropped unchecked.
    std::string_view t = w.substr(4);
    size_t i = 0;
    auto skip = [&] {
        while (i < t.size() && t[i] == ' ') ++i;
    };
    // Reads one coordinate up to and including its terminator and leaves `i` behind it, so the
    // second call continues where the first stopped. Blanks around the value are allowed.
    auto part = [&](char term, int high, bool allow_sides, int& out) {
        skip();
        std::string_view r = t.substr(i);
        // A keyword counts only when the terminator or a blank follows. "CENTERED" therefore falls
        // through to the digit branch, which finds no digit and fails.
        auto ends = [&](size_t n) { return n < r.size() && (r[n] == term || r[n] == ' '); };
        if (starts_with_nocase(r, "CENTER") && ends(6)) {
            out = kCenter;
            i += 6;
        } else if (allow_sides && starts_with_nocase(r, "LEFT") && ends(4)) {
            out = kLeft;
            i += 4;
        } else if (allow_sides && starts_with_nocase(r, "RIGHT") && ends(5)) {
            out = kRight;
            i += 5;
        } else {
            int v = 0, d = 0;
            // At most two digits are taken. For "100," this reads 10 and then meets a 0 where the
            // comma should be, so the part fails; 81 is read but exceeds the limit for x.
            while (i < t.size() && d < 2 && t[i] >= '0' && t[i] <= '9') {
                v = v * 10 + (t[i++] - '0');
                ++d;
            }
            if (d == 0 || v > high) return false;
            out = v;
        }
        skip();
        if (i >= t.size() || t[i] != term) return false;
        ++i;
        return true;
    };
    if (!part(',', 80, sides, x) || !part(')', 25, false, y)) return 13;
    return 0;
}

bool is_number(std::string_view w) {
    // Fewer than nine digits keeps the value within an int for the std::stoi in
    // parse_field_options.
    return !w.empty() && w.size() < 9 && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Form {
    std::vector<Field> fields;
    LineList lines;
    std::string attr_name = "NONE";
    int column = -1, row = -1;
    std::string title;
    bool upper = false, synchronize = false, insert = true;
};

int parse_form_options(std::string_view text, Form& f) {
    std::vector<std::string> w = words_of(text);
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string& word = w[i];
        if (equal_nocase(word, "Multiple")) continue;
        size_t colour_len = colour_spec_prefix(word);
        // The colour must cover the whole word; a word that merely starts like one goes on to the
        // tests below.
        if (colour_len && colour_len == word.size()) {
            f.attr_name = word;
        } else if (starts_with_nocase(word, "@xy(")) {
            int x = 0, y = 0;
            if (int e = parse_xy(word, x, y, false)) return e;
            f.column = x;
            f.row = y;
        } else if (equal_nocase(word, "UseHeader")) {
            // The title is the next word, so there has to be one. The increment below consumes it,
            // which keeps it from being read as an option.
            if (i + 1 >= w.size()) return 116;
            f.title = unquote(w[++i]).substr(0, 80);
        } else if (equal_nocase(word, "UpperCase")) {
            f.upper = true;
        } else if (equal_nocase(word, "SynchronizeInputs")) {
            f.synchronize = true;
        } else if (equal_nocase(word, "Insert")) {
            f.insert = true;
        } else if (equal_nocase(word, "OverStrike")) {
            f.insert = false;
        } else {
            return 116;
        }
    }
    return 0;
}

// Options after the name or text of a field line.
int parse_field_options(Session& session, const std::vector<std::string>& w, size_t from, Field& fd) {
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& word = w[i];
        size_t colour_len = colour_spec_prefix(word);
        // This includes kind 0, the InputVariable not yet resolved, and check boxes. A width given
        // to a check box is accepted here, but run_form sets it to 1.
        bool input = fd.kind != F_BUTTON && fd.kind != F_FIXED;
        if (starts_with_nocase(word, "@xy(")) {
            int x = 0, y = 0;
            if (int e = parse_xy(word, x, y, true)) return e;
            fd.column = x;
            fd.row = y;
            fd.has_position = true;
        } else if (colour_len && colour_len == word.size()) {
            uint16_t a = 0;
            // A colour that does not parse leaves the default attribute in place and raises no
            // error.
            if (parse_colour_spec(session, word, a) == 0) fd.attr = a;
        } else if (input && is_number(word)) {
            int n = std::stoi(word);
            // Width 0 is error 116 and a width above 80 is error 13, so 1..80 is what a script can
            // set.
            if (n == 0) return 116;
            if (n > 80) return 13;
            fd.width = n;
            fd.width_given = true;
        } else if (input && equal_nocase(word, "UpperCase")) {
            fd.upper = true;
        } else if (input && equal_nocase(word, "Locked")) {
            fd.locked = true;
        } else if (fd.kind == F_BUTTON && equal_nocase(word, "Shadow")) {
            fd.shadow = true;
        } else {
            return 116;
        }
    }
    // InputVariable and CheckBox must have a position. WriteText and PushButton may do without and
    // are then centred in row 0.
    if ((fd.kind == 0 || fd.kind == F_CHECK) && !fd.has_position) return 116;
    return 0;
}

int read_form(Session& session, LineNode* start, LineNode* end, Form& f) {
    int text_lines = 0;
    // The nodes strictly between `start` and `end` are read. A line whose first word is none of
    // the four field words becomes window text, and a node without text counts as an empty line.
    for (LineNode* node = start->next; node && node != end; node = node->next) {
        std::string line = node->text ? node->text : "";
        std::vector<std::string> w = words_of(line);
        if (!w.empty() && (equal_nocase(w[0], "InputVariable") || equal_nocase(w[0], "CheckBox"))) {
            Field fd;
            // Whether an InputVariable is a number, text or something else depends on the
            // variable, so run_form decides that later.
            fd.kind = equal_nocase(w[0], "CheckBox") ? F_CHECK : 0;
            fd.attr = ui_of(session).attrs.popup;
            if (w.size() < 2) return 116;
            fd.text = w[1];
            if (int e = parse_field_options(session, w, 2, fd)) return e;
            f.fields.push_back(fd);
        } else if (!w.empty() && (equal_nocase(w[0], "WriteText") || equal_nocase(w[0], "PushButton"))) {
            Field fd;
            fd.kind = equal_nocase(w[0], "WriteText") ? F_FIXED : F_BUTTON;
            fd.attr = ui_of(session).attrs.popup;
            fd.locked = fd.kind == F_FIXED;
            fd.text = w.size() > 1 ? unquote(w[1]) : "";
            expand_text(session, fd.text);
            // Taken after expansion, so the width is that of the text as it will be shown.
            fd.width = static_cast<int>(fd.text.size());
            if (int e = parse_field_options(session, w, 2, fd)) return e;
            f.fields.push_back(fd);
        } else {
            expand_text(session, line);
            f.lines.push_back(unquote(line));
            // The window holds at most 25 text lines: the 26th gives error 209. Field lines are
            // not counted.
            if (++text_lines > 25) return 209;
        }
    }
    return 0;
}

std::string value_of(Session& session, const std::string& name) {
    // The name is replaced by its value in place, so a text that comes back unchanged is taken as
    // having no value and gives "".
    std::string v = name;
    variable_value_text(session, v);
    return v == name ? std::string() : v;
}

bool valid_path(const std::string& p) {
    // A drive root is accepted here without asking check_full_path, with a capital letter only.
    // Letters typed into directory fields are upper-cased before they are stored.
    if (p.size() == 3 && p[0] >= 'A' && p[0] <= 'Z' && p[1] == ':' && p[2] == '\\') return true;
    return check_full_path(p);
}

void beep() {
    host::sound_bell();
}

// Works on the caller's Form by reference, so edits are already in its fields when run() returns.
// `focus` indexes those fields and is -1 when none can be focused; `c` and `scroll` belong to the
// focused field and are set anew by enter().
struct Runner {
    Session& session;
    Form& f;
    uint16_t win_attr = 0;
    int focus = -1;
    int c = 1;           // edit column in the focused field's text, 1-based
    int scroll = 0;      // characters of the focused field's text left of its first cell
    bool insert = true;

    bool focusable(int i) const {
        const Field& fd = f.fields[static_cast<size_t>(i)];
        return fd.kind != F_FIXED && !fd.locked;
    }
    bool input(const Field& fd) const { return fd.kind >= F_NUMBER && fd.kind <= F_LOGICAL; }

    void draw_field(int i, bool focused) {
        Field& fd = f.fields[static_cast<size_t>(i)];
        int pos = fd.sy * kScreenCols + fd.sx;
        if (input(fd)) {
            // The focused field shows the part of its text that holds the edit column.
            size_t first = focused ? static_cast<size_t>(scroll) : 0;
            // The check on `first` avoids a substr past the end of the value. Brackets included,
            // the field takes width + 2 cells: "AB" in a field of 5 shows as "[AB   ]".
            std::string shown = "[" + (first < fd.value.size() ? fd.value.substr(first, static_cast<size_t>(fd.width)) : "");
            shown.resize(static_cast<size_t>(fd.width) + 1, ' ');
            // The closing bracket gives way to 0x10 when the value is longer than the field. That
            // depends on the length alone, so the mark stays when the view has moved to the end of
            // the text.
            shown += static_cast<int>(fd.value.size()) > fd.width ? '\x10' : ']';
            write_text(session, pos, shown, fd.attr);
        } else if (fd.kind == F_CHECK) {
            bool yes = !fd.value.empty() && ascii_upper(fd.value[0]) == ascii_upper(yes_char(session));
            std::string shown = "(";
            shown += yes ? (session.startup.dbcs_mode ? 'o' : '\x07') : ' ';
            shown += ")";
            write_text(session, pos, shown, fd.attr);
        } else if (fd.kind == F_BUTTON) {
            std::string label = fd.text;
            size_t a = label.find_first_not_of(' '), b = label.find_last_not_of(' ');
            // The marks replace blanks of the label, so its width does not change: " OK " becomes
            // "<OK>". A label without a blank on both sides is drawn without them, and focus shows
            // through the attribute.
            if (focused && a != std::string::npos && a > 0 && b + 1 < label.size()) {
                label[a - 1] = '<';
                label[b + 1] = '>';
            }
            // Without focus the background bits are kept and the foreground becomes 7, so 0x1F00
            // turns into 0x1700.
            uint16_t attr = focused ? fd.attr : static_cast<uint16_t>((fd.attr & 0xF700) | 0x0700);
            write_text(session, pos, label, attr);
            if (fd.shadow) {
                // Foreground 0 on the background of the window; run_form has put the window's
                // attribute into attrs.popup for the time the form runs.
                uint16_t sh = static_cast<uint16_t>(ui_of(session).attrs.popup & 0xF000);
                int n = static_cast<int>(label.size());
                write_text(session, pos + n, std::string(1, session.startup.dbcs_mode ? ' ' : '\xDC'), sh);
                // One row down and one cell to the right, so the shadow's lower edge starts under
                // the second character of the label.
                write_text(session, pos + kScreenCols + 1, std::string(static_cast<size_t>(n), session.startup.dbcs_mode ? ' ' : '\xDF'), sh);
            }
        } else {
            write_text(session, pos, fd.text, fd.attr);
        }
    }

    // Overstrike shows a blinking block at the edit position in place of the cursor; Logical
    // inputs always edit in overstrike.
    bool overstrike_shown() const {
        if (focus < 0) return false;
        const Field& fd = f.fields[static_cast<size_t>(focus)];
        return input(fd) && (!insert || fd.kind == F_LOGICAL);
    }

    // Moves the view of the focused field just far enough to show the edit column.
    void follow_edit_column() {
        const Field& fd = f.fields[static_cast<size_t>(focus)];
        // Keeps scroll < c <= scroll + width. In a field of 10 cells, moving from column 10 to 11
        // raises `scroll` from 0 to 1, and going back to column 1 returns it to 0.
        if (c - 1 < scroll) scroll = c - 1;
        if (c > scroll + fd.width) scroll = c - fd.width;
        scroll = std::max(scroll, 0);
    }

    // The screen column of the focused item's cursor: an input field's edit column, a check
    // box's mark, a button's first label character (after the "<" of its focused drawing).
    int cursor_column() const {
        const Field& fd = f.fields[static_cast<size_t>(focus)];
        int offset = 0;
        if (input(fd)) {
            // The opening bracket takes offset 0, so edit column 1 of an unscrolled field lies at
            // sx + 1.
            offset = c - scroll;
        } else if (fd.kind == F_CHECK) {
            offset = 1;
        } else {
            size_t a = fd.text.find_first_not_of(' ');
            offset = a == std::string::npos ? 0 : static_cast<int>(a);
        }
        return std::min(fd.sx + offset, kScreenCols - 1);
    }

    int edit_cell() const { return f.fields[static_cast<size_t>(focus)].sy * kScreenCols + cursor_column(); }

    void draw_all() {
        // The view has to be moved first, because both the field drawing and the cursor position
        // use `scroll`.
        if (focus >= 0 && input(f.fields[static_cast<size_t>(focus)])) follow_edit_column();
        for (int i = 0; i < static_cast<int>(f.fields.size()); ++i) draw_field(i, i == focus);
        if (focus >= 0) {
            // The cursor is placed even when it is then hidden, so its position matches the edit
            // cell in both modes.
            host::set_cursor(f.fields[static_cast<size_t>(focus)].sy, cursor_column());
            if (overstrike_shown()) hide_cursor();
            else show_cursor();
        } else {
            hide_cursor();
        }
    }

    // Waits up to `ms` for a key, polling every 10 ms; true when one is waiting.
    static bool key_within(uint32_t ms) {
        for (uint32_t waited = 0; waited < ms; waited += 10) {
            if (host::key_pending()) return true;
            host::delay_ms(10);
        }
        return host::key_pending();
    }

    // The next key. In overstrike the character at the edit position blinks as a block, 150 ms
    // on and 150 ms off, until a key is waiting. Headless (no key is ever waiting, the clock
    // never waits) the block is drawn once and the key is read at once.
    uint16_t read_field_key() {
        // Without the block there is nothing to animate, and the key is read in the plain way.
        if (!overstrike_shown() || ui_of(session).abort_dialog_mark) return next_key(session);
        // The cell depends on `scroll`, so draw_all must have run since the last edit; run() sees
        // to that. The cell's content is saved so it can be put back before returning.
        const int cell = edit_cell();
        uint16_t under = 0;
        read_cells(cell, 1, &under);
        const uint8_t mark = session.startup.dbcs_mode ? '-'
                             : host::machine_fact_int("codepage", 437) == 437 ? 0xFE
                                                                               : 0xDB;
        // Only the character byte is replaced; the cell keeps its colours.
        const uint16_t block = static_cast<uint16_t>((under & 0xFF00) | mark);
        if (host::headless()) {
            write_cells(session, cell, 1, &block);
            uint16_t k = next_key(session);
            write_cells(session, cell, 1, &under);
            return k;
        }
        for (;;) {
            write_cells(session, cell, 1, &block);
            flush_output(session);
            if (key_within(150)) break;
            write_cells(session, cell, 1, &under);
            flush_output(session);
            if (key_within(150)) break;
        }
        // A key may arrive while the block is showing, so the character is restored before the key
        // is handled.
        write_cells(session, cell, 1, &under);
        return next_key(session);
    }

    void enter(int i) {
        focus = i;
        const Field& fd = f.fields[static_cast<size_t>(i)];
        // Editing starts just behind the text but within the visible cells: "ABC" in a field of 10
        // starts at column 4, a text of 30 characters at column 10. The lower bound covers an item
        // of width 0, such as a button with an empty label.
        c = std::min(fd.width, static_cast<int>(fd.value.size()) + 1);
        c = std::max(c, 1);
        scroll = 0;
    }

    // The last edit column of a field: one past its text, and every cell of the field, within
    // the value buffer.
    static int last_column(const Field& fd) {
        // With width 10, "ABC" allows columns 1 to 10, so the cursor can stand beyond the text; a
        // text of 30 characters allows 31.
        return std::min(std::max(fd.width, static_cast<int>(fd.value.size()) + 1), kValueMax);
    }

    // Next (dir 1) or previous (dir -1) focusable field; wrap when asked; -1 when none.
    int step(int dir, bool wrap) const {
        int n = static_cast<int>(f.fields.size());
        int i = focus;
        // Up to n steps are made, so with wrapping the search can come back to the focused field
        // itself. Enter relies on that to notice that no other field can take the focus.
        for (int k = 0; k < n; ++k) {
            i += dir;
            if (i >= n || i < 0) {
                if (!wrap) return -1;
                i = (i + n) % n;
            }
            if (focusable(i)) return i;
        }
        return -1;
    }

    // Checks the focused field and is called before it is left or the form is ended from it. An
    // empty number passes. A failed check shows a message and returns false, so callers keep the
    // focus where it is.
    bool validate() {
        Field& fd = f.fields[static_cast<size_t>(focus)];
        if (fd.kind == F_NUMBER &&
            !std::all_of(fd.value.begin(), fd.value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            attention_press_a_key_box(session, fetch_message(session, 48));
            return false;
        }
        if (fd.kind == F_DIRECTORY && !valid_path(fd.value)) {
            attention_press_a_key_box(session, fetch_message(session, 106));
            return false;
        }
        // Leaving the first input is what passes its text on to the other inputs.
        if (f.synchronize && focus == first_input()) synchronize();
        return true;
    }

    int first_input() const {
        for (int i = 0; i < static_cast<int>(f.fields.size()); ++i)
            if (input(f.fields[static_cast<size_t>(i)]) && focusable(i)) return i;
        return -1;
    }

    void synchronize() {
        const Field& first = f.fields[static_cast<size_t>(focus)];
        for (int i = 0; i < static_cast<int>(f.fields.size()); ++i) {
            Field& fd = f.fields[static_cast<size_t>(i)];
            if (i == focus || !input(fd) || fd.locked) continue;
            // The tail is what a field's starting text had beyond that of the first input. With
            // "C:\APP" and "C:\APP\DATA" at the start and the first now "D:\NEW", the tail "\DATA"
            // gives "D:\NEW\DATA" once the doubled backslash is reduced. Starting texts are used
            // on every call, so tails do not pile up.
            std::string tail = fd.initial.size() >= first.initial.size() && fd.initial.compare(0, first.initial.size(), first.initial) == 0
                                   ? fd.initial.substr(first.initial.size())
                                   : fd.initial;
            std::string v = first.value + "\\" + tail, out;
            for (char ch : v) {
                // Blanks are dropped from the joined text, those inside the first input's value
                // included.
                if (ch == ' ') continue;
                if (ch == '\\' && !out.empty() && out.back() == '\\') continue;
                out += ch;
            }
            fd.value = out;
        }
    }

    void press(Session& session, int i) {
        Field& fd = f.fields[static_cast<size_t>(i)];
        // Five rounds of twice 100 ms blink the button for about a second; the output is flushed
        // each time so both states reach the screen.
        for (int k = 0; k < 5; ++k) {
            draw_field(i, false);
            flush_output(session);
            host::delay_ms(100);
            draw_field(i, true);
            flush_output(session);
            host::delay_ms(100);
        }
        // The name stored is the label as the script gave it, after expansion, without the focus
        // marks, which are drawn on a copy.
        vars_state(session).builtin_state.active_button = fd.text;
    }

    // Runs the key loop; returns when the form ends.
    void run() {
        int n = static_cast<int>(f.fields.size());
        for (int i = 0; i < n; ++i)
            if (focusable(i)) {
                enter(i);
                break;
            }
        // A form of fixed texts and locked fields has nothing to edit and stays up until a key
        // other than 0 is read.
        if (focus < 0) {
            draw_all();
            while (next_key(session) == 0) {
            }
            return;
        }
        for (;;) {
            draw_all();
            uint16_t k = read_field_key();
            // Key 0 stands for no key; the form is drawn again and the wait resumes.
            if (k == 0) continue;
            Field& fd = f.fields[static_cast<size_t>(focus)];
            const bool in = input(fd);
            const int len = static_cast<int>(fd.value.size());
            if (k == host::key::Esc) {
                // When escape is not allowed the key is swallowed here without a beep, as no later
                // branch sees it.
                if (ui_of(session).prompts.allow_escape) {
                    vars_state(session).builtin_state.escaped = true;
                    return;
                }
            } else if (k == host::key::CtrlX) {
                if (ui_of(session).prompts.allow_exit) confirm_exit(session);
            } else if (k == host::key::CtrlEnter) {
                if (fd.kind == F_BUTTON) {
                    press(session, focus);
                    return;
                }
                // Ends the form from any field. Just the focused field is checked, because the
                // other ones were checked when the focus left them.
                if (validate()) return;
            } else if (k == host::key::Enter) {
                if (fd.kind == F_BUTTON) {
                    press(session, focus);
                    return;
                }
                if (!validate()) continue;
                int next = step(1, true);
                // With no other field to go to, Enter ends the form; otherwise it moves on, from
                // the last field round to the first. Ending a longer form takes a button,
                // Ctrl-Enter or Esc.
                if (next < 0 || next == focus) return;
                enter(next);
            } else if (k == host::key::Tab) {
                if (fd.kind != F_BUTTON && !validate()) continue;
                int next = step(1, true);
                if (next >= 0) enter(next);
            } else if (k == host::key::Down || k == host::key::Up) {
                if (fd.kind != F_BUTTON && !validate()) continue;
                // The arrows do not wrap, so the first and last focusable fields answer with a
                // beep.
                int next = step(k == host::key::Down ? 1 : -1, false);
                if (next < 0) beep();
                else enter(next);
            } else if (!in || fd.locked) {
                // The space bar toggles between the session's yes and no characters. A value that
                // is empty or begins with something else counts as no, so the first press turns it
                // to yes.
                if (fd.kind == F_CHECK && k == 0x20) {
                    bool yes = !fd.value.empty() && ascii_upper(fd.value[0]) == ascii_upper(yes_char(session));
                    fd.value = std::string(1, yes ? no_char(session) : yes_char(session));
                } else {
                    beep();
                }
            } else if (k >= 32 && k <= 230) {
                char ch = static_cast<char>(k);
                if (fd.upper || f.upper || fd.kind == F_NUMBER || fd.kind == F_DIRECTORY)
                    ch = static_cast<char>(upper_case_char(session, static_cast<uint8_t>(ch)));
                // A logical value is a single letter, yes or no in the session's language, stored
                // as a capital. The edit column does not move.
                if (fd.kind == F_LOGICAL) {
                    char u = ascii_upper(ch);
                    if (u != ascii_upper(yes_char(session)) && u != ascii_upper(no_char(session))) {
                        beep();
                        continue;
                    }
                    fd.value = std::string(1, u);
                } else if (insert && fd.width > 1) {
                    // The text may grow past the field's cells; the view follows the edit column.
                    if (len < c - 1 || len >= kValueMax) {
                        beep();
                        continue;
                    }
                    // The test above ensures that c - 1 is not beyond the text, which insert
                    // requires. With "ABC", column 4 appends and column 6 beeps.
                    fd.value.insert(static_cast<size_t>(c - 1), 1, ch);
                    if (c < kValueMax) ++c;
                } else {
                    // Beyond the text, the gap is filled with blanks: X typed at column 5 of "AB"
                    // gives "AB  X".
                    if (c - 1 < len) fd.value[static_cast<size_t>(c - 1)] = ch;
                    else fd.value.resize(static_cast<size_t>(c), ' '), fd.value[static_cast<size_t>(c - 1)] = ch;
                    // last_column is computed from the value just changed, so overstriking in the
                    // last cell can also lengthen the text, up to kValueMax.
                    if (fd.width > 1 && c < last_column(fd)) ++c;
                }
            } else if (k == host::key::Backspace) {
                if (c < 2) beep();
                else {
                    // When the edit column is more than one past the text there is no character to
                    // delete, and the key just moves left.
                    if (c - 2 < len) fd.value.erase(static_cast<size_t>(c - 2), 1);
                    --c;
                }
            } else if (k == host::key::Del) {
                if (c - 1 < len) fd.value.erase(static_cast<size_t>(c - 1), 1);
                else beep();
            } else if (k == host::key::Left) {
                if (c > 1) --c;
                else beep();
            } else if (k == host::key::Right) {
                if (c < last_column(fd)) ++c;
                else beep();
            } else if (k == host::key::Home) {
                c = 1;
            } else if (k == host::key::End) {
                // One past the last character, the place where typing appends. A field of width 1
                // has no second column to go to.
                c = fd.width == 1 ? 1 : std::max(1, std::min(len + 1, kValueMax));
            } else if (k == host::key::Ins) {
                // The mode belongs to the Runner, so it stays in force for the fields entered
                // later.
                if (fd.width > 1) insert = !insert;
            }
        }
    }
};

}  // namespace

void run_form(Session& session, const Line& line, LineNode* start, LineNode* end) {
    UiState& ui = ui_of(session);
    Form f;
    ui_of(session).windows.pending_title.clear();
    // Cleared first, so a form that ends without a button leaves no name from an earlier form.
    vars_state(session).builtin_state.active_button.clear();
    if (int e = parse_form_options(argument_rest(line, 1), f)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    if (int e = read_form(session, start, end, f)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    int widest = 0;
    for (const std::string& l : f.lines) widest = std::max(widest, static_cast<int>(l.size()));
    bool any_directory = false;
    for (Field& fd : f.fields) {
        if (fd.kind == 0) {
            if (equal_nocase(fd.text, "[InstallationDirectory]")) fd.kind = F_DIRECTORY;
            else {
                int kind = kind_of_reference(session, fd.text.c_str());
                // Kinds 1 to 4 have the same numbers as the input kinds and are taken over
                // directly; any other result is edited as text.
                fd.kind = kind >= 1 && kind <= 4 ? kind : F_TEXT;
            }
            // By default a field reaches from its column to the end of the widest text line:
            // widest 40 and column 10 give 31. A centred or sided field has a negative column and
            // counts from column 1, giving 40.
            if (!fd.width_given) fd.width = std::max(1, widest - (fd.column > 0 ? fd.column : 1) + 1);
        }
        if (fd.kind == F_LOGICAL || fd.kind == F_CHECK) fd.width = 1;
        if (fd.kind == F_DIRECTORY) any_directory = true;
        if (fd.kind <= F_CHECK) {
            fd.value = equal_nocase(fd.text, "[InstallationDirectory]") ? vars_state(session).predefined.installation_directory
                                                                         : value_of(session, fd.text);
            fd.initial = fd.value;
        }
    }
    // Synchronizing builds directory paths, so once one input is a directory all text inputs must
    // be; otherwise error 245. Check boxes, buttons and fixed texts are exempt.
    if (f.synchronize && any_directory)
        for (const Field& fd : f.fields)
            if (fd.kind >= F_NUMBER && fd.kind <= F_LOGICAL && fd.kind != F_DIRECTORY) {
                report_error(session, 245, session.report_line(), true);
                return;
            }

    uint16_t win_attr = attribute_for_name(session, f.attr_name);
    open_titled_window(session, f.row, f.column, f.lines, win_attr, f.title);
    // draw_field takes the button shadow from attrs.popup, so it carries the window's attribute
    // while the form runs. The saved value must be put back before returning.
    uint16_t saved_popup = ui.attrs.popup;
    ui.attrs.popup = win_attr;
    const WindowRecord& w = *top_window(session);
    const int z = popup_frame_present(session) ? 0 : 1;
    for (Field& fd : f.fields) {
        // The width in screen cells, needed for centring and right alignment: "( )" takes 3 and an
        // input has two brackets around its text.
        int width = fd.kind == F_BUTTON || fd.kind == F_FIXED ? static_cast<int>(fd.text.size())
                    : fd.kind == F_CHECK                     ? 3
                                                             : fd.width + 2;
        // Half the item is taken from half the window: width 40 and an item of 11 give 20 - 5 = 15
        // cells from the left.
        if (fd.column == kCenter) fd.sx = w.left + z + w.width / 2 - width / 2;
        else if (fd.column == kLeft) fd.sx = w.left + z + 2;
        else if (fd.column == kRight) fd.sx = w.left + z + w.width + (fd.shadow ? 0 : 1) - width - 3;
        else fd.sx = w.left + z + fd.column;
        fd.sy = w.top + z + fd.row;
        // A field still at the default attribute takes the window's colour. Fixed texts keep the
        // popup attribute, which is why the comparison uses the value saved before the change.
        if (fd.attr == saved_popup && fd.kind != F_FIXED) fd.attr = win_attr;
    }
    Runner r{session, f};
    r.win_attr = win_attr;
    r.insert = f.insert;
    r.run();
    hide_cursor();
    ui.attrs.popup = saved_popup;
    close_window(session);
    for (const Field& fd : f.fields) {
        // Buttons and fixed texts have no variable behind them; their `text` is a label, not a
        // name to assign to.
        if (fd.kind > F_CHECK) continue;
        if (equal_nocase(fd.text, "[InstallationDirectory]")) {
            vars_state(session).predefined.installation_directory = fd.value.substr(0, 79);
            vars_state(session).predefined.installation_directory_set = true;
            // The directory is stored as typed, cut to 79 characters, but the drive letter follows
            // only when the path is valid.
            if (valid_path(fd.value)) vars_state(session).predefined.installation_drive = fd.value[0];
            continue;
        }
        set_variable_from_text(session, fd.text, fd.value);
    }
    ui.windows.pending_title.clear();
}
