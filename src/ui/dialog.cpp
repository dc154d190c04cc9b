// The one-line input field, drive-letter input, the Dialog block (but its Multiple form) and
// the TextBox block.
#include "ui/dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cursor.h"
#include "ui/window.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "core/runtime.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "vars/vars.h"


namespace {

std::string upper_text(const Session& session, std::string s) {
    upper_case_text(session, s);
    return s;
}

bool blank(char c) { return is_space(static_cast<unsigned char>(c)); }

// Runs of blanks become one, leading and trailing blanks go.
std::string collapse(const std::string& text) {
    std::string out;
    // A blank is only remembered here and written when another character follows, which drops
    // trailing blanks; the test on out drops leading ones. "  MY   DIR " becomes "MY DIR", and a
    // field of blanks becomes an empty string. Tabs count as text.
    bool gap = false;
    for (char c : text) {
        if (c == ' ') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

void attention_box(Session& session, int message, MessageArgs args = {}) { attention_press_a_key_box(session, fetch_message(session, message, args)); }

// Character steps of the line editor. With double-byte stepping on, a lead byte and the byte after
// it form one character; character starts are found by scanning from the start of the text.
struct CharSteps {
    bool dbcs = false;
    bool lead[256] = {};

    // The lead-byte table is read once, when the editor starts.
    void start(const StartupState& startup) {
        dbcs = startup.dbcs_mode && startup.dos_major > 3;
        if (dbcs)
            for (int b = 0; b < 256; ++b) lead[b] = host::is_dbcs_lead_byte(static_cast<uint8_t>(b));
    }
    int size_at(const std::string& text, int i) const {
        if (!dbcs || i + 1 >= static_cast<int>(text.size())) return 1;
        return lead[static_cast<uint8_t>(text[static_cast<size_t>(i)])] ? 2 : 1;
    }
    // Start of the character that holds position i - 1 (i > 0).
    int start_before(const std::string& text, int i) const {
        int at = 0;
        for (;;) {
            int next = at + size_at(text, at);
            if (next >= i) return at;
            at = next;
        }
    }
    // Start of the first character after position i.
    int start_after(const std::string& text, int i) const {
        int at = 0;
        while (at <= i) at += size_at(text, at);
        return at;
    }
    // Whether a character starts at i.
    bool starts_at(const std::string& text, int i) const {
        int at = 0;
        while (at < i) at += size_at(text, at);
        return at == i;
    }
};

}  // namespace

bool input_line(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, std::string& buffer,
                int width, bool upper, bool password) {
    width = std::clamp(width, 1, 76);
    LineList list(lines.begin(), lines.begin() + static_cast<long>(std::min<size_t>(lines.size(), 22)));
    list.emplace_back();
    list.push_back(".c[" + std::string(static_cast<size_t>(width), ' ') + "]");
    uint16_t attr = attribute_for_name(session, attr_name);
    open_window(session, row, column, list, attr);
    draw_pending_title(session);
    const int m = main_frame_present(session) ? 1 : 0;
    const int field = (ui_of(session).windows.input_anchor_row - 1 + m) * kScreenCols + ui_of(session).windows.input_anchor_col - 1 + m;

    std::string text = upper ? upper_text(session, buffer) : buffer;
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    int p = std::min(static_cast<int>(text.size()), width - 1);
    text.resize(static_cast<size_t>(width), ' ');
    CharSteps steps;
    steps.start(session.startup);
    show_cursor();
    bool escaped = false;
    for (;;) {
        std::string shown = text;
        if (password && !session.startup.dbcs_mode)
            for (char& c : shown)
                if (c != ' ') c = static_cast<char>(0xF9);
        write_text(session, field, width, shown, attr);
        set_cursor_position(session, ui_of(session).windows.input_anchor_col + p, ui_of(session).windows.input_anchor_row);
        uint16_t k = next_key(session);
        if (k == 0) continue;
        if (k == host::key::Enter) break;
        if (k == host::key::Esc) {
            if (ui_of(session).prompts.allow_escape) {
                vars_state(session).builtin_state.escaped = true;
                escaped = true;
                break;
            }
            continue;
        }
        if (k == host::key::CtrlX) {
            if (ui_of(session).prompts.allow_exit) confirm_exit(session);
            continue;
        }
        if (k >= 32 && k <= 230) {
            char c = static_cast<char>(k);
            if (upper) c = static_cast<char>(upper_case_char(session, static_cast<uint8_t>(c)));
            text[static_cast<size_t>(p)] = c;
            if (p < width - 1) ++p;
        } else if (k == host::key::Backspace) {
            if (p > 0) {
                int from = steps.start_before(text, p);
                text.erase(static_cast<size_t>(from), static_cast<size_t>(p - from));
                text.resize(static_cast<size_t>(width), ' ');
                p = from;
            }
        } else if (k == host::key::Del) {
            int n = steps.starts_at(text, p) ? steps.size_at(text, p) : 1;
            text.erase(static_cast<size_t>(p), static_cast<size_t>(n));
            text.resize(static_cast<size_t>(width), ' ');
        } else if (k == host::key::Left) {
            if (p > 0) p = steps.start_before(text, p);
        } else if (k == host::key::Right) {
            int next = steps.start_after(text, p);
            if (next <= width - 1) p = next;  // a pair in the last two cells keeps p before it
        } else if (k == host::key::Home) {
            p = 0;
        } else if (k == host::key::End) {
            size_t last = text.find_last_not_of(' ');
            p = last == std::string::npos ? 0 : std::min(width - 1, static_cast<int>(last) + 1);
        }
    }
    hide_cursor();
    close_window(session);
    buffer = escaped ? std::string() : collapse(text);
    return !escaped;
}

char input_drive_letter(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, char current,
                        bool password) {
    for (;;) {
        std::string value(1, current);
        if (!input_line(session, row, column, attr_name, lines, value, 1, true, password)) return current;
        char letter = value.empty() ? 0 : ascii_upper(value[0]);
        if (letter < 'A' || letter > 'Z') continue;
        ensure_survey(session);
        if (drive_present(session, letter)) return letter;  // the drive map, with DefineDrive and ON DRIVE
        char text[2] = {letter, 0};
        press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 17, {text}));
    }
}

void wrap_dialog_line(Session& session, const std::string& line, LineList& out) {
    const int w = 80 - 2 * ((main_frame_present(session) ? 1 : 0) + (popup_frame_present(session) ? 1 : 0));
    std::string rest = line;
    while (static_cast<int>(rest.size()) > w) {
        int cut = w - 6;
        for (int steps = 0; steps < 16 && rest[static_cast<size_t>(cut)] != ' '; ++steps) --cut;
        out.push_back(rest.substr(0, static_cast<size_t>(cut)));
        rest.erase(0, static_cast<size_t>(cut) + 1);
    }
    out.push_back(rest);
}

// ---- Dialog --------------------------------------------------------------------------------------

namespace {

// What the option words of a Dialog line leave behind. For the position, -1 is CENTER and also the
// default, and -2 is WHERENOW. A width or max_rows of 0 means not given: each kind of input then
// picks its own width, and the viewer's height limit is left alone.
struct DialogOptions {
    std::string attr_name = "NONE";
    int column = -1, row = -1;
    int width = 0;
    bool upper = false, password = false;
    int max_rows = 0;
    std::string title;
};

bool equals_word(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); }

bool is_number(std::string_view w) {
    // Fewer than nine digits keeps the value at 99999999 or below, so the later stoi and stoul
    // calls cannot overflow.
    return !w.empty() && w.size() < 9 && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One coordinate: digits, CENTER (-1) or WHERENOW (-2), then blanks and the terminator.
bool xy_part(std::string_view t, size_t& i, char term, int high, int& out) {
    while (i < t.size() && t[i] == ' ') ++i;
    auto ends = [&](size_t at) { return at < t.size() && (t[at] == term || t[at] == ' '); };
    if (starts_with_nocase(t.substr(i), "CENTER") && ends(i + 6)) {
        out = -1;
        i += 6;
    } else if (starts_with_nocase(t.substr(i), "WHERENOW") && ends(i + 8)) {
        out = -2;
        i += 8;
    } else {
        int value = 0, digits = 0;
        while (i < t.size() && digits < 2 && t[i] >= '0' && t[i] <= '9') {
            value = value * 10 + (t[i++] - '0');
            ++digits;
        }
        if (digits == 0 || value < 1 || value > high) return false;
        out = value;
    }
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size() || t[i] != term) return false;
    ++i;
    return true;
}

int parse_dialog_options(std::string_view t, DialogOptions& o) {
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && blank(t[i])) ++i;
        if (i >= t.size()) break;
        std::string_view rest = t.substr(i);
        size_t word_len = 0;
        while (word_len < rest.size() && !blank(rest[word_len])) ++word_len;
        std::string_view word = rest.substr(0, word_len);
        size_t colour_len = colour_spec_prefix(rest);
        if (colour_len && colour_len == word_len) {
            o.attr_name = std::string(word);
            i += word_len;
        } else if (starts_with_nocase(rest, "@xy(")) {
            i += 4;
            int x = 0, y = 0;
            if (!xy_part(t, i, ',', 80, x) || !xy_part(t, i, ')', 25, y)) return 13;
            o.column = x;
            o.row = y;
        } else if (starts_with_nocase(rest, "MaxXY(")) {
            i += 6;
            int w = 0, h = 0;
            if (!xy_part(t, i, ',', 99, w) || !xy_part(t, i, ')', 99, h)) return 13;
            o.max_rows = std::clamp(h, 5, 25);
        } else if (starts_with_nocase(rest, "UseHeader") && (word_len == 9)) {
            i += 9;
            while (i < t.size() && blank(t[i])) ++i;
            if (i >= t.size() || t[i] != '"') return 220;
            size_t close = t.find('"', i + 1);
            if (close == std::string_view::npos) return 220;
            o.title = std::string(t.substr(i + 1, close - i - 1));
            if (o.title.size() > 80) o.title.resize(80);
            if (starts_with_nocase(o.title, "BlankString")) o.title.clear();
            i = close + 1;
        } else {
            if (is_number(word)) {
                int n = std::stoi(std::string(word));
                if (n > 76) return 9;
                o.width = n;
            } else if (starts_with_nocase(word, "UpperCase") && word_len == 9) {
                o.upper = true;
            } else if (starts_with_nocase(word, "PasswordMode") && word_len == 12) {
                o.password = true;
            }
            i += word_len;  // anything else is ignored
        }
    }
    return 0;
}

// The block's lines: empty lines as two blanks, TextArrays by their elements, others unquoted
// and expanded; wide lines wrapped; at most 2000.
LineList dialog_text_lines(Session& session, LineNode* start, LineNode* end, bool wrap) {
    LineList out;
    for (LineNode* node = start->next; node && node != end && out.size() < 2000; node = node->next) {
        std::vector<std::string> texts;
        std::string line = node->text ? node->text : "";
        int slot = line.empty() ? -1 : find_text_array(session, line);
        if (line.empty()) {
            texts.push_back("  ");
        } else if (slot >= 0) {
            int count = text_array_count(session, slot);
            for (int k = 1; k <= count; ++k) texts.push_back(text_array_element(session, slot, k));
        } else {
            std::vector<char> buf(line.begin(), line.end());
            buf.push_back('\0');
            strip_quotes(buf.data());
            line = buf.data();
            expand_segment(session, line);
            texts.push_back(line);
        }
        for (const std::string& t : texts) {
            if (wrap) wrap_dialog_line(session, t, out);
            else out.push_back(t);
        }
    }
    if (out.size() > 2000) out.resize(2000);
    return out;
}

bool valid_full_path(const std::string& path) {
    if (path.size() == 3 && path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':' && path[2] == '\\') return true;
    return check_full_path(path);
}

// A path input: repeated until the path is valid. False when Esc ended it.
bool input_path(Session& session, const DialogOptions& o, const LineList& lines, std::string& value) {
    for (;;) {
        std::string text = value;
        const int width = o.width ? o.width : 63;
        if (!input_line(session, o.row, o.column, o.attr_name, lines, text, width, true, o.password)) return false;
        value = upper_text(session, text);  // a refused path comes back for correcting
        if (valid_full_path(value)) return true;
        attention_box(session, 106);
    }
}

std::string value_of(Session& session, const std::string& name) {
    std::string v = name;
    variable_value_text(session, v);
    return v == name ? std::string() : v;
}

void run_dialog(Session& session, const Line& line, LineNode* start, LineNode* end) {
    UiState& ui = ui_of(session);
    std::string first = argument_word(line, 1);
    std::string rest = argument_rest(line, 1);
    DialogOptions o;
    ui.windows.pending_title.clear();
    // The first word names the kind; when it names none, it may be an option itself.
    std::string ufirst_word = upper_text(session, first);
    bool kind_word = is_number(first) || starts_with_nocase(first, "Scrolling") || equals_word(first, "PressAKey") ||
                     (!first.empty() && first[0] == '[');
    std::string options = kind_word ? rest.substr(std::min(first.size(), rest.size())) : rest;
    if (int e = parse_dialog_options(options, o)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    if (o.column == -2) show_message_and_end(session, 87);
    ui.windows.pending_title = o.title;
    bool scrolling = starts_with_nocase(first, "Scrolling");
    LineList lines = dialog_text_lines(session, start, end, true);

    const std::string& ufirst = ufirst_word;
    if (is_number(first)) {
        timed_box(session, o.row, o.column, o.attr_name, lines, static_cast<uint32_t>(std::stoul(first)));
    } else if (scrolling) {
        if (o.max_rows) ui.viewer_height_limit = static_cast<int16_t>(o.max_rows);
        scrolling_viewer(session, o.row, o.column, o.attr_name, lines, o.width);
    } else if (ufirst == "[INSTALLATIONDIRECTORY]" || ufirst == "[WORKINGDIRECTORY]") {
        std::string value = vars_state(session).predefined.installation_directory;
        if (input_path(session, o, lines, value)) {
            vars_state(session).predefined.installation_directory = value.substr(0, 79);
            vars_state(session).predefined.installation_directory_set = true;
            vars_state(session).predefined.installation_drive = value.empty() ? 0 : value[0];
        }
    } else if (ufirst == "[INSTALLFROMDIRECTORY]") {
        std::string value = vars_state(session).predefined.install_from_directory;
        if (input_path(session, o, lines, value)) {
            vars_state(session).predefined.install_from_directory = value.substr(0, 79);
            if (!value.empty()) vars_state(session).predefined.install_from_drive = value[0];
        }
    } else if (ufirst == "[BOOTDRIVE]") {
        vars_state(session).predefined.boot_drive =
            input_drive_letter(session, o.row, o.column, o.attr_name, lines, vars_state(session).predefined.boot_drive, o.password);
    } else if (ufirst == "[INSTALLFROMDRIVE]") {
        vars_state(session).predefined.install_from_drive =
            input_drive_letter(session, o.row, o.column, o.attr_name, lines, vars_state(session).predefined.install_from_drive, o.password);
    } else if (!first.empty() && first[0] == '[') {
        int kind = kind_of_reference(session, first.c_str());
        std::string value = value_of(session, first);
        switch (kind) {
            case 1: {  // Number: digits only (empty accepted)
                for (;;) {
                    std::string text = value;
                    if (!input_line(session, o.row, o.column, o.attr_name, lines, text, 9, true, o.password)) {
                        value = text;
                        break;
                    }
                    value = text;  // a refused number comes back for correcting
                    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) break;
                    attention_box(session, 48);
                }
                set_variable_from_text(session, first, value);
                break;
            }
            case 2:
                if (input_path(session, o, lines, value)) set_variable_from_text(session, first, value);
                break;
            case 3:
                input_line(session, o.row, o.column, o.attr_name, lines, value, o.width ? o.width : 25, o.upper, o.password);
                set_variable_from_text(session, first, value);
                break;
            case 4: {
                int yes = yes_no_box(session, o.row, o.column, o.attr_name, lines);
                set_variable_from_text(session, first, std::string(1, yes ? yes_char(session) : no_char(session)));
                break;
            }
            default:
                press_a_key_box(session, o.row, o.column, o.attr_name, lines);
                break;
        }
    } else {
        press_a_key_box(session, o.row, o.column, o.attr_name, lines);
    }
}

}  // namespace

void cmd_Dialog(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndDialog);
    if (contains_nocase(argument_rest(line, 1), "Multiple")) {
        run_form(session, line, start, end);
    } else {
        run_dialog(session, line, start, end);
    }
    ui_of(session).windows.pending_title.clear();
    if (end) session.node = end;
}

void cmd_TextBox(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndTextBox);
    std::string_view t = argument_rest(line, 1);
    std::string attr_name = "NONE";
    int column = -1, row = -1;
    std::string title;
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && blank(t[i])) ++i;
        if (i >= t.size()) break;
        std::string_view rest = t.substr(i);
        size_t word_len = 0;
        while (word_len < rest.size() && !blank(rest[word_len])) ++word_len;
        size_t colour_len = colour_spec_prefix(rest);
        if (colour_len && colour_len == word_len) {
            attr_name = std::string(rest.substr(0, colour_len));
            i += colour_len;
        } else if (starts_with_nocase(rest, "@xy(")) {
            i += 4;
            int x = 0, y = 0;
            if (!xy_part(t, i, ',', 80, x) || !xy_part(t, i, ')', 25, y)) {
                report_error(session, 13, session.report_line(), true);
                if (end) session.node = end;
                return;
            }
            column = x == -2 ? cursor_column(session) : x;
            row = y;
        } else if (starts_with_nocase(rest, "UseHeader") && word_len == 9) {
            i += 9;
            while (i < t.size() && blank(t[i])) ++i;
            size_t close = i < t.size() && t[i] == '"' ? t.find('"', i + 1) : std::string_view::npos;
            if (close == std::string_view::npos) {
                report_error(session, 220, session.report_line(), true);
                if (end) session.node = end;
                return;
            }
            title = std::string(t.substr(i + 1, close - i - 1)).substr(0, 80);
            i = close + 1;
        } else {
            i += word_len;  // other words are ignored
        }
    }
    LineList lines;
    for (LineNode* node = start->next; node && node != end && lines.size() < 21; node = node->next) {
        std::string line = node->text ? node->text : "";
        int slot = line.empty() ? -1 : find_text_array(session, line);
        if (slot >= 0) {
            int count = text_array_count(session, slot);
            for (int k = 1; k <= count && lines.size() < 21; ++k) lines.push_back(text_array_element(session, slot, k));
            continue;
        }
        expand_text(session, line);
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        strip_quotes(buf.data());
        lines.push_back(buf.data());
    }
    ui_of(session).windows.pending_title = title;
    draw_permanent_box(session, row, column, lines, attr_name);
    ui_of(session).windows.pending_title.clear();
    if (end) session.node = end;
}
