// Key reading, message boxes, the exit confirmation, the one-moment box and the progress bars.
#include "ui/boxes.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/runtime.h"
#include "ui/window.h"
#include "vars/vars.h"
#include "core/messages.h"
#include "platform/host.h"
#include "ui/screen.h"

namespace {
// Ends the run by way of the ScreenRun port, whose quit must not return. A session without the
// port goes straight on to end_program, so either way the callers can rely on control not coming
// back.
[[noreturn]] void quit(Session& session, bool quiet) {
    if (ScreenRun* run = session.port<ScreenRun>()) run->quit(session, quiet);
    end_program(session);
}
}  // namespace


namespace {

bool is_yes(const Session& session, uint8_t reduced) { return reduced == ascii_upper(static_cast<uint8_t>(yes_char(session))); }
bool is_no(const Session& session, uint8_t reduced) { return reduced == ascii_upper(static_cast<uint8_t>(no_char(session))); }

// Keeps the text short enough for what the caller adds below it: 22 lines when a blank line and
// message 73 follow, 21 before message 74 or 107, and 24 when nothing is added. Lines beyond the
// limit are dropped silently.
LineList first_lines(const LineList& lines, size_t count) {
    return LineList(lines.begin(), lines.begin() + static_cast<long>(std::min(lines.size(), count)));
}

void append_message(Session& session, LineList& list, int number, MessageArgs args = {}) {
    for (std::string& line : fetch_message(session, number, args)) list.push_back(std::move(line));
}

}  // namespace

uint16_t wait_any_key(Session& session) {
    for (;;) {
        uint16_t k = next_key(session);
        // 0 means a key procedure already used up the key, so the wait goes on.
        if (k == 0) continue;
        if (k == host::key::CtrlX) {
            // confirm_exit comes back only when the user stays. The loop then keeps waiting, with
            // the caller's box still open.
            if (ui_of(session).prompts.allow_exit) confirm_exit(session);
            continue;
        }
        return k;
    }
}

uint16_t next_key(Session& session) {
    // The mark works once: it is cleared before Enter is returned, so the next call reads a real
    // key. This Enter does not pass through the key filter.
    if (ui_of(session).abort_dialog_mark) {
        ui_of(session).abort_dialog_mark = false;
        return host::key::Enter;
    }
    uint16_t word = host::read_key();
    uint8_t ch = word & 0xFF;
    // The letter a arrives as 1E61h; its low byte 61h is 97, within 32..230, so the code is 61h
    // alone. Esc arrives as 011Bh; 1Bh is 27, below 32, so the whole word is kept and can be
    // compared with the host::key values.
    uint16_t code = (ch >= 32 && ch <= 230) ? ch : word;
    ScreenRun* run = session.port<ScreenRun>();
    return run ? run->key_filter(session, code) : code;
}

// Keys whose low byte is 0, such as the function keys, reduce to 0. Callers therefore test for 0
// before comparing with the yes and no characters.
uint8_t reduce_key(uint16_t key) { return ascii_upper(static_cast<uint8_t>(key & 0xFF)); }

namespace {

void press_a_key_box_in(Session& session, int row, int column, uint16_t attr, const LineList& lines) {
    LineList list = first_lines(lines, 22);
    list.emplace_back();
    append_message(session, list, 73);
    open_window(session, row, column, list, attr);
    draw_pending_title(session);
    uint16_t k = wait_any_key(session);
    // Without allow_escape, Esc closes the box like any other key and leaves no trace for the
    // script.
    if (ui_of(session).prompts.allow_escape && k == host::key::Esc) vars_state(session).builtin_state.escaped = true;
    close_window(session);
}

// `attention_prompt`: the attribute name was "ATTN", which asks for message 74 under the text.
int yes_no_box_in(Session& session, int row, int column, uint16_t attr, bool attention_prompt, const LineList& lines) {
    UiState& ui = ui_of(session);
    LineList list = first_lines(lines, 21);
    list.emplace_back();
    // Message 107 receives the name of the exit key, so it is chosen only when Ctrl-X really works
    // in this box.
    if (!ui.prompts.allow_exit || attention_prompt) append_message(session, list, 74);
    else append_message(session, list, 107, {"<Ctrl X>"});
    open_window(session, row, column, list, attr);
    draw_pending_title(session);
    int answer = 0;
    for (;;) {
        uint16_t k = next_key(session);
        if (k == 0) continue;
        // Esc gives the same result as No, 0; only the escaped flag tells the two apart.
        if (ui_of(session).prompts.allow_escape && k == host::key::Esc) {
            vars_state(session).builtin_state.escaped = true;
            answer = 0;
            break;
        }
        uint8_t r = reduce_key(k);
        if (r != 0 && is_yes(session, r)) { answer = 1; break; }
        if (r != 0 && is_no(session, r)) { answer = 0; break; }
        // 18h is the low byte of Ctrl-X. When the user decides to stay, the question is still open
        // and the loop goes on.
        if (r == 0x18 && ui.prompts.allow_exit) confirm_exit(session);
    }
    close_window(session);
    return answer;
}

}  // namespace

void press_a_key_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines) {
    press_a_key_box_in(session, row, column, attribute_for_name(session, attr_name), lines);
}

void timed_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, uint32_t ms) {
    LineList list = first_lines(lines, 24);
    open_window(session, row, column, list, attribute_for_name(session, attr_name));
    draw_pending_title(session);
    // The box has to be on the screen before the pause starts, since no key is read here that
    // would bring it out.
    flush_output(session);
    host::delay_ms(ms);
    close_window(session);
}

int yes_no_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines) {
    return yes_no_box_in(session, row, column, attribute_for_name(session, attr_name), equal_nocase(attr_name, "ATTN"), lines);
}

// Unlike the press-a-key box, the key is thrown away here, so Esc does not set the escaped flag.
void notice_box(Session& session, std::string_view text) {
    LineList list;
    list.push_back(".c " + std::string(text) + " ");
    append_message(session, list, 73);
    open_window_ignoring_title(session, -1, -1, list, ui_of(session).attrs.attention);
    wait_any_key(session);
    close_window(session);
}

void scrolling_viewer(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, int width) {
    UiState& ui = ui_of(session);
    const int n = static_cast<int>(lines.size());
    // Each frame that is present costs two of the 25 rows: with both, 21 remain. The limit, where
    // 0 means none, and the number of lines can only lower this.
    int h = 25 - 2 * ((main_frame_present(session) ? 1 : 0) + (popup_frame_present(session) ? 1 : 0));
    if (ui.viewer_height_limit != 0 && ui.viewer_height_limit < h) h = ui.viewer_height_limit;
    if (n < h) h = n;
    h = std::max(h, 0);
    int w = width;
    // Width 0 asks for the width of the longest line.
    if (w == 0)
        for (const std::string& line : lines) w = std::max(w, static_cast<int>(line.size()));
    // Blank lines only give the window its size; draw() then writes the visible part of the text
    // into it.
    LineList blank(static_cast<size_t>(h), std::string(static_cast<size_t>(std::max(w, 0)), ' '));
    open_window(session, row, column, blank, attribute_for_name(session, attr_name));
    draw_pending_title(session);
    ui.windows.pending_title.clear();
    WindowRecord& win = *top_window(session);
    const bool frame = popup_frame_present(session);
    const int v = frame ? win.height - 2 : win.height;
    // The line number at the top of the last page. With 50 lines and 19 visible rows it is 32,
    // showing 32..50. Text that fits gives 1, so the scrolling keys do nothing.
    const int last = std::max(1, n - v + 1);
    int t = 1;
    auto draw = [&] {
        for (int i = 0; i < v; ++i) {
            int line = t + i;  // 1-based
            std::string_view text = line <= n ? std::string_view(lines[static_cast<size_t>(line - 1)]) : "";
            int r = win.top + (frame ? 1 : 0) + i;
            draw_window_row(session, r * kScreenCols + win.left, win.width, text, win.attr);
        }
        // 19h and 18h are the down and up arrows of the PC character set; they show which way
        // there is more text.
        if (n > v) {
            if (t == 1) draw_indicator(session, "  \x19 ");
            else if (t == last) draw_indicator(session, "  \x18 ");
            else draw_indicator(session, " \x19\x18 ");
        }
    };
    draw();
    for (;;) {
        uint16_t k = next_key(session);
        if (k == 0) continue;
        switch (k) {
            case host::key::Home: t = 1; draw(); break;
            case host::key::Up:
            case host::key::Left: if (t > 1) { --t; draw(); } break;
            case host::key::PgUp: if (t > 1) { t = std::max(1, t - h); draw(); } break;
            case host::key::Down:
            case host::key::Right: if (t < last) { ++t; draw(); } break;
            case host::key::PgDn: if (t < last) { t = std::min(t + h, last); draw(); } break;
            case host::key::End: t = last; draw(); break;
            case host::key::CtrlX: if (ui.prompts.allow_exit) confirm_exit(session); break;
            case host::key::Esc: close_window(session); return;
            default: break;
        }
    }
}

void confirm_exit(Session& session) {
    UiState& ui = ui_of(session);
    // With the confirmation switched off this quits at once, so whether Ctrl-X is allowed must be
    // settled before the call.
    if (!ui.prompts.exit_confirmation_prompt) quit(session, false);
    LineList list{fetch_message_line(session, 26), fetch_message_line(session, 74)};
    open_window(session, -1, -1, list, ui.attrs.attention);
    for (;;) {
        uint16_t k = next_key(session);
        if (k == 0) continue;
        uint8_t r = reduce_key(k);
        if (r != 0 && is_yes(session, r)) {
            close_window(session);
            quit(session, false);
        }
        // Esc counts as No and does not set the escaped flag. Other keys, Ctrl-X included, are
        // ignored, so confirmations cannot stack up.
        if ((r != 0 && is_no(session, r)) || (ui.prompts.allow_escape && k == host::key::Esc)) {
            close_window(session);
            return;
        }
    }
}

void one_moment_box(Session& session, int show) {
    UiState& ui = ui_of(session);
    // Both settings are tested when showing and when closing. They must not change between the two
    // calls, or the box stays open or a window this function did not open is closed.
    if (ui.startup_flag || !ui.prompts.one_moment) return;
    if (show) {
        open_window(session, -1, -1, LineList{fetch_message_line(session, 32)}, ui.attrs.popup);
        flush_output(session);
        host::delay_ms(750);
    } else {
        close_window(session);
    }
}

int32_t percent_of(int32_t part, int32_t total) {
    // Large values are both divided by 128, which can cost a percent: 25000000 of 50000000 becomes
    // 195312 of 390625 and gives 49.
    if (part > 21000000) {
        part >>= 7;
        total >>= 7;
    }
    // Tested after the shift, because a total below 128 can become 0 there.
    if (total == 0) return 0;
    int64_t r = static_cast<int64_t>(part) * 100 / total;
    return static_cast<int32_t>(r);
}

namespace {
// Goes through whole percents: 1 of 3 is 33, and 33 * 60 / 100 gives 19 cells. The result stays
// within 0..cells even for a negative or too large done.
int bar_cells(int32_t done, int32_t total, int cells) {
    if (done > total) done = total;
    int64_t k = static_cast<int64_t>(percent_of(done, total)) * cells / 100;
    return static_cast<int>(std::clamp<int64_t>(k, 0, cells));
}
}  // namespace

void draw_long_bar(Session& session, int32_t done, int32_t total, int row, int column) {
    if (total == 0) return;
    int k = bar_cells(done, total, 60);
    // Paints only the filled cells and leaves the rest as it was, so a bar that starts again needs
    // blank_long_bar first.
    fill_range(session, row * kScreenCols + column, row * kScreenCols + column + k,
               ui_of(session).display.plain_frames ? 0xDB : 0xDC, ui_of(session).attrs.popup);
    flush_output_throttled(session);
}

void blank_long_bar(Session& session, int row, int column) {
    fill_range(session, row * kScreenCols + column, row * kScreenCols + column + 60, ' ', ui_of(session).attrs.popup);
    flush_output_throttled(session);
}

void draw_short_bar(Session& session, int32_t done, int32_t total, int row, int column) {
    UiState& ui = ui_of(session);
    if (total == 0) return;
    int start = row * kScreenCols + column;
    // The whole track of 40 cells is laid first and the filled part painted over it, so this bar
    // can also shrink.
    fill_range(session, start, start + 40, ui.display.plain_frames ? '-' : 0xB0, ui.attrs.popup);
    int k = bar_cells(done, total, 40);
    fill_range(session, start, start + k, ui.display.plain_frames ? 0xDB : 0xB2, ui.attrs.popup);
    flush_output_throttled(session);
}

// The attention attribute as a name gives it (the monochrome menu attribute on a monochrome
// display); the prompt under the text is the one of a box in the popup attribute.
void attention_press_a_key_box(Session& session, const LineList& lines) {
    press_a_key_box_in(session, -1, -1, attribute_for_name(session, "ATTN"), lines);
}

int attention_yes_no_box(Session& session, const LineList& lines) {
    return yes_no_box_in(session, -1, -1, attribute_for_name(session, "ATTN"), false, lines);
}
