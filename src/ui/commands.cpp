// The screen and prompt commands of the script.
#include "ui/commands.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/ascii.h"
#include "core/messages.h"
#include "platform/host.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// The cast keeps characters above 127 from being passed as negative values where char is signed.
bool is_blank(char c) { return is_space(static_cast<unsigned char>(c)); }

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The target changes only when the colour parses; after an error the old attribute stays and the
// parser's error number goes back to the caller.
int set_attr(Session& session, std::string_view text, uint16_t& target) {
    uint16_t attr = 0;
    if (int e = parse_colour_spec(session, trim(text), attr)) return e;
    target = attr;
    return 0;
}

// NONE, SINGLE, DOUBLE, WIDE -> 0..3, or -1.
int frame_word(std::string_view text) {
    std::string w = ascii_upper(trim(text));
    if (w == "NONE") return FRAME_NONE;
    if (w == "SINGLE") return FRAME_SINGLE;
    if (w == "DOUBLE") return FRAME_DOUBLE;
    if (w == "WIDE") return FRAME_WIDE;
    return -1;
}

// Quotes come off only as a pair and after trimming, so blanks inside them survive and can be used
// to indent a line. The rest is cut to 80 characters, one screen row.
std::string line_text(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string out(text.substr(0, std::min<size_t>(text.size(), 80)));
    return out;
}

}  // namespace

int cmd_set_screen_attr(Session& session, std::string_view text) {
    if (int e = set_attr(session, text, ui_of(session).attrs.screen)) return e;
    // Clearing comes after the new attribute is stored. The other colour commands only store
    // theirs and redraw nothing.
    clear_screen(session);
    return 0;
}
int cmd_set_text_color(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.text); }
int cmd_set_top_line_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.top_line); }
int cmd_set_bottom_line_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.bottom_line); }
int cmd_set_attention_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.attention); }
int cmd_set_popup_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.popup); }
int cmd_set_shadow_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.shadow); }
int cmd_set_mono_menu_attr(Session& session, std::string_view text) { return set_attr(session, text, ui_of(session).attrs.mono_menu); }

int cmd_set_background_char(Session& session, std::string_view text) {
    // Read as "%x": blanks, an optional sign and "0x", then hexadecimal digits.
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows. In "0x" alone the 0 is read as
    // the number and the x ends it.
    if (i + 2 < text.size() && text[i] == '0' && ascii_lower(text[i + 1]) == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    // Unsigned, so that digits beyond its width simply push the high bits out.
    unsigned value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        char c = text[i];
        unsigned d = (c >= '0' && c <= '9') ? c - '0' : (ascii_lower(c) - 'a' + 10);
        value = (value << 4) | d;
    }
    if (digits == 0) return 106;
    if (negative) value = 0u - value;
    // Only the low byte counts: "1B0" gives B0h and "-1" gives FFh. Text after the digits is
    // ignored.
    ui_of(session).frames.background_char = static_cast<uint8_t>(value & 0xFF);
    clear_screen(session);
    return 0;
}

int cmd_set_main_border(Session& session, std::string_view text) {
    int style = frame_word(text);
    if (style < 0) return 109;
    // The cursor position is saved and put back around the redraw, so that text the script writes
    // next continues where it was.
    int col = cursor_column(session), row = cursor_row(session);
    ui_of(session).frames.main_style = static_cast<uint8_t>(style);
    draw_main_frame_and_lines(session);
    set_cursor_position(session, col, row);
    flush_output_throttled(session);
    return 0;
}

int cmd_set_popup_border(Session& session, std::string_view text) {
    int style = frame_word(text);
    // An unknown word leaves the style as it is and reports no error, unlike the main border,
    // which returns 109.
    if (style >= 0) set_popup_style(session, static_cast<uint8_t>(style));
    return 0;
}

int cmd_set_shadows(Session& session, std::string_view text) {
    std::string w = ascii_upper(trim(text));
    if (w == "ON") ui_of(session).frames.shadows = true;
    else if (w == "OFF") ui_of(session).frames.shadows = false;
    else return 111;
    return 0;
}

int cmd_set_top_line(Session& session, std::string_view text) {
    ui_of(session).frames.top_line = line_text(text);
    draw_main_frame_and_lines(session);
    flush_output_throttled(session);
    return 0;
}

int cmd_set_bottom_line(Session& session, std::string_view text) {
    ui_of(session).frames.bottom_line = line_text(text);
    draw_main_frame_and_lines(session);
    flush_output_throttled(session);
    return 0;
}

int cmd_set_direct_video(Session& session, std::string_view text) {
    UiState& ui = ui_of(session);
    // With the setting locked the command succeeds without even looking at its word.
    if (ui.display.direct_video_locked) return 0;
    std::string w = ascii_upper(trim(text));
    if (w == "ON") ui.display.direct_video = true;
    else if (w == "OFF") ui.display.direct_video = false;
    else return 146;
    return 0;
}

// Matches the whole line, in either case, with exactly one blank and none around it. The result
// tells that the line was recognised; it is true even when the lock kept the setting unchanged.
bool script_direct_video_line(Session& session, std::string_view line) {
    std::string w = ascii_upper(line);
    bool on = w == "SETDIRECTVIDEO ON", off = w == "SETDIRECTVIDEO OFF";
    if (!on && !off) return false;
    if (!ui_of(session).display.direct_video_locked) ui_of(session).display.direct_video = on;
    return true;
}

int cmd_clear_screen(Session& session, std::string_view) {
    clear_screen(session);
    return 0;
}

int cmd_go_to_xy(Session& session, std::string_view text) {
    text = trim(text);
    // A missing "@XY(" gives error 116, anything wrong in the coordinates 13.
    if (!starts_with_nocase(text, "@XY(")) return 116;
    size_t i = 4;
    // Reads one number and its terminator, moving the shared index i, so the column must be read
    // before the row. At most two digits are taken: in "@XY(100,5)" it reads 10, finds 0 instead
    // of the comma and fails.
    auto number = [&](char terminator, int low, int high, int& out) {
        while (i < text.size() && text[i] == ' ') ++i;
        int value = 0, digits = 0;
        while (i < text.size() && digits < 2 && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0) return false;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != terminator) return false;
        ++i;
        if (value < low || value > high) return false;
        out = value;
        return true;
    };
    int col = 0, row = 0;
    if (!number(',', 1, 80, col) || !number(')', 1, 25, row)) return 13;
    set_cursor_position(session, col, row);
    return 0;
}

int cmd_text_line(Session& session, std::string_view line) {
    UiState& ui = ui_of(session);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    // The first character is not examined, the second selects the placing and the text starts at
    // the third.
    if (line.size() < 2) return 0;
    char kind = ascii_lower(line[1]);
    std::string text(line.substr(2));
    const int b = main_frame_present(session) ? 1 : 0;
    const int len = static_cast<int>(text.size());
    // A 0-based column. For 20 characters with a main frame, c gives 30 and r gives 59, which ends
    // at 78, just inside the frame. The kinds i and t depend on the cursor column.
    int col;
    switch (kind) {
        case 'c': col = (80 - len) / 2; break;
        case 'r': col = 80 - len - b; break;
        case 'l': col = b; break;
        case 'i': col = cursor_column(session) + b + 2; break;
        case 't': col = cursor_column(session) + b - 1; break;
        default: return 0;
    }
    const int edge = 80 - 2 * b;
    // Centring a text longer than the row gives a negative column, which becomes 0 here.
    col = std::clamp(col, 0, edge);
    // Text that is too long ends in dots. With a frame, col 1 and 90 characters, keep is 1 + 78 -
    // 1 - 3 = 75, and 79 - 1 - 75 = 3 dots fill the row up to the frame. When 3 or fewer
    // characters would remain, only dots are written.
    if (col + len > edge) {
        int keep = b + edge - col - 3;
        if (keep <= 3) keep = 0;
        text.resize(static_cast<size_t>(std::min(keep, len)));
        int right = 80 - b;
        if (col + static_cast<int>(text.size()) < right) text.append(static_cast<size_t>(right - col) - text.size(), '.');
    }
    int hw_row, hw_col;
    host::get_cursor(hw_row, hw_col);
    int row = hw_row + 1;
    if (row >= kScreenRows) return 0;  // below the last row: nothing is seen
    // A text attribute of 0 counts as not set, and the screen attribute is used.
    uint16_t attr = ui.attrs.text ? ui.attrs.text : ui.attrs.screen;
    bool direct = ui.display.direct_video;
    ui.display.direct_video = true;  // the cursor is not moved
    write_text(session, row * kScreenCols + col, text, attr);
    // Puts the script's own setting back; the forced one is meant for this single write.
    ui.display.direct_video = direct;
    flush_output_throttled(session);
    return 0;
}

int cmd_pop_up(Session& session, std::string_view text) {
    // 76 columns when both frames are present, since each takes one on either side.
    const int w = 80 - 2 * ((main_frame_present(session) ? 1 : 0) + (popup_frame_present(session) ? 1 : 0));
    LineList lines;
    std::string rest(text);
    while (static_cast<int>(rest.size()) > w) {
        // Looks for a blank from six columns before the limit, at most 16 characters back: with w
        // = 76 from position 70 down to 54. The blank found is dropped from the rest, so the next
        // line starts with a word.
        int cut = w - 6;
        for (int steps = 0; steps < 16 && rest[static_cast<size_t>(cut)] != ' '; ++steps) --cut;
        lines.push_back(".c" + rest.substr(0, static_cast<size_t>(cut)));
        rest.erase(0, static_cast<size_t>(cut) + 1);
    }
    lines.push_back(".c" + rest);
    attention_press_a_key_box(session, lines);
    return 0;
}

int cmd_press_any_key(Session& session, std::string_view) {
    std::string prompt = fetch_message_line(session, 73);
    // Drops the first three characters of the message, as the prompt is written at the cursor and
    // not in a window. A shorter message becomes empty.
    prompt.erase(0, std::min<size_t>(3, prompt.size()));
    teletype_write(session, prompt);
    for (;;) {
        uint16_t k = next_key(session);
        if (k == 0) continue;
        // If the user decides to stay, the command ends as with any other key, whereas
        // wait_any_key would go on waiting.
        if (k == host::key::CtrlX) confirm_exit(session);
        return 0;
    }
}

int cmd_open_copy_window(Session& session, std::string_view text) {
    std::string_view t = trim(text);
    size_t colour_len = colour_spec_prefix(t);
    std::string name = colour_len ? std::string(t.substr(0, colour_len)) : "none";
    // Stays in force when no colour is given, when it is NONE and when it does not parse, so a bad
    // colour is not reported as an error.
    uint16_t attr = 0x0700;
    if (!starts_with_nocase(name, "NONE")) {
        uint16_t a = 0;
        if (parse_colour_spec(session, name, a) == 0) attr = a;
    }
    // The blanks set the width to 69 and the seven entries set the height.
    LineList lines{std::string(69, ' '), "", "", "", "", "", ""};
    // The window stays open when the command ends; cmd_close_copy_window has to follow.
    open_window(session, 14, -1, lines, attr);
    return 0;
}

int cmd_close_copy_window(Session& session, std::string_view) {
    // Nothing checks that a copy window was opened, so the script must keep the two commands
    // paired.
    close_window(session);
    return 0;
}
