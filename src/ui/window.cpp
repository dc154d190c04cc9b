// The window stack, the row drawer, titles, indicators and the teletype writer.
#include "ui/window.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "ui/report_ui.h"
#include "ui/screen.h"

namespace {

// 'c', 'l', 'r', 'i' for a line with an alignment prefix, 0 otherwise.
char prefix_of(std::string_view text) {
    if (text.size() < 2 || text[0] != '.') return 0;
    char p = ascii_lower(text[1]);
    return (p == 'c' || p == 'l' || p == 'r' || p == 'i') ? p : 0;
}

// The engine cannot go on: a window does not fit, or the stack is full.
[[noreturn]] void window_failure(Session& session, bool overflow) {
    if (overflow) {
        g_memory.out_of_memory[1] = 1;
        end_program(session);
    }
    show_message_and_end(session, 87);
}

}  // namespace

void draw_window_row(Session& session, int position, int width, std::string_view text, uint16_t attr) {
    UiState& ui = ui_of(session);
    bool frame = popup_frame_present(session);
    std::string row(static_cast<size_t>(std::max(width, 0)), ' ');
    if (frame && width > 0) {
        row.front() = static_cast<char>(ui.frames.popup_chars[1]);
        row.back() = static_cast<char>(ui.frames.popup_chars[1]);
    }
    int b = frame ? 1 : 0;
    char p = prefix_of(text);
    std::string_view shown = p ? text.substr(2) : text;
    int n = static_cast<int>(shown.size());
    int offset;
    switch (p) {
        case 'c': offset = (width - n) / 2; break;
        case 'i': offset = 3 + b; break;
        case 'l': offset = 1 + b; break;
        case 'r': offset = width - n - b; break;
        default: offset = 1 + b; break;
    }
    int limit = width - b;  // the right frame cell, or the end of the row
    for (int i = 0; i < n; ++i) {
        int at = offset + i;
        if (at < 0 || at >= limit) continue;
        row[at] = shown[i];
    }
    write_text(session, position, width, row, attr);
    if (text.size() >= 3 && text[2] == '[') {
        int m = main_frame_present(session) ? 1 : 0;
        ui.windows.input_anchor_col = position % kScreenCols + (width - static_cast<int>(text.size())) / 2 + 3 - m;
        ui.windows.input_anchor_row = position / kScreenCols + 1 - m;
    }
}

namespace {

// Opens a window at least `title_width` wide.
void open_sized_window(Session& session, int row, int column, const LineList& lines, uint16_t attr, bool save, int title_width) {
    UiState& ui = ui_of(session);
    int cur_col = cursor_column(session), cur_row = cursor_row(session);
    ui.windows.saved_cursor_col = cur_col;
    ui.windows.saved_cursor_row = cur_row;

    const bool frame = popup_frame_present(session);
    const int m = 80 - 2 * (main_frame_present(session) ? 1 : 0);
    const size_t max_lines = frame ? 23 : 25;
    LineList shown(lines.begin(), lines.begin() + static_cast<long>(std::min(lines.size(), max_lines)));
    int text_width = 0;
    for (std::string& line : shown) {
        if (!line.empty() && line[0] == '.' && static_cast<int>(line.size()) > m) {
            line[m - 4] = line[m - 3] = line[m - 2] = '.';
            line.resize(m - 1);
        }
        int len = static_cast<int>(line.size());
        char p = prefix_of(line);
        if (p == 'c' || p == 'l' || p == 'r') len -= 2;
        text_width = std::max(text_width, len);
    }
    text_width = std::max(text_width, title_width);
    int height = static_cast<int>(shown.size());

    if (ui.windows.top + 1 >= kMaxWindows) window_failure(session, true);

    int width = text_width + (frame ? 4 : 2);
    if (frame) height += 2;
    width = std::min(width, 80);

    int top, left;
    if (row == -1) top = (25 - height) / 2;
    else if (row == -2) top = cur_row - 1;
    else if (row >= 1 && row - 1 + height <= 25) top = row - 1;
    else window_failure(session, false);
    if (column == -1) left = (80 - width) / 2;
    else if (column >= 1 && column - 1 + width <= 80) left = column - 1;
    else window_failure(session, false);
    // A cursor row that puts the window past the screen cannot be drawn either.
    if (top < 0 || top + height > 25) window_failure(session, false);

    WindowRecord& w = ui.windows[++ui.windows.top];
    w = WindowRecord{};
    w.height = height;
    w.width = width;
    w.top = top;
    w.left = left;
    w.attr = attr;
    w.text_col = w.text_row = 1;

    if (save) {
        w.saved.assign(static_cast<size_t>((width + 1) * (height + 1)), 0);
        for (int r = 0; r <= height; ++r) {
            int sr = top + r;
            if (sr >= kScreenRows) break;
            int count = std::min(width + 1, kScreenCols - left);
            read_cells(sr * kScreenCols + left, count, &w.saved[static_cast<size_t>(r * (width + 1))]);
        }
        w.has_saved = true;
    }

    const uint8_t* fc = ui.frames.popup_chars;
    if (frame) {
        std::string topline(static_cast<size_t>(width), static_cast<char>(fc[0]));
        std::string bottomline = topline;
        topline.front() = static_cast<char>(fc[2]);
        topline.back() = static_cast<char>(fc[3]);
        bottomline.front() = static_cast<char>(fc[4]);
        bottomline.back() = static_cast<char>(fc[5]);
        write_text(session, top * kScreenCols + left, width, topline, attr);
        for (int i = 1; i <= height - 2; ++i)
            draw_window_row(session, (top + i) * kScreenCols + left, width, shown[static_cast<size_t>(i - 1)], attr);
        write_text(session, (top + height - 1) * kScreenCols + left, width, bottomline, attr);
    } else {
        for (int i = 0; i < height; ++i)
            draw_window_row(session, (top + i) * kScreenCols + left, width, shown[static_cast<size_t>(i)], attr);
    }

    if (ui.frames.shadows) {
        if (width != 80 && left + width < kScreenCols)
            set_attr_column((top + 1) * kScreenCols + left + width, height - 1, ui.attrs.shadow);
        int below = top + height;
        if (below < kScreenRows) {
            int first = left + 1;
            int end = std::min(left + width + 1 - (width == 80 ? 1 : 0), kScreenCols);
            set_attr_run(below * kScreenCols + first, end - first, ui.attrs.shadow);
        }
    }
    flush_output_throttled(session);
}

}  // namespace

void open_window(Session& session, int row, int column, const LineList& lines, uint16_t attr, bool save) {
    open_sized_window(session, row, column, lines, attr, save, static_cast<int>(ui_of(session).windows.pending_title.size()));
}

void open_titled_window(Session& session, int row, int column, const LineList& lines, uint16_t attr, std::string_view title) {
    open_sized_window(session, row, column, lines, attr, true, static_cast<int>(title.size()));
    draw_title(session, title);
}

void open_window_ignoring_title(Session& session, int row, int column, const LineList& lines, uint16_t attr) {
    open_sized_window(session, row, column, lines, attr, true, 0);
}

void close_window(Session& session) {
    UiState& ui = ui_of(session);
    if (ui.windows.top < 0) return;
    WindowRecord& w = ui.windows[ui.windows.top];
    if (w.has_saved) {
        for (int r = 0; r <= w.height; ++r) {
            int sr = w.top + r;
            if (sr >= kScreenRows) break;
            int count = std::min(w.width + 1, kScreenCols - w.left);
            write_cells(session, sr * kScreenCols + w.left, count, &w.saved[static_cast<size_t>(r * (w.width + 1))]);
        }
    }
    w = WindowRecord{};
    --ui.windows.top;
    set_cursor_position(session, ui.windows.saved_cursor_col, ui.windows.saved_cursor_row);
    flush_output_throttled(session);
}

void close_all_windows(Session& session) {
    for (WindowRecord& w : ui_of(session).windows.records) w = WindowRecord{};
    ui_of(session).windows.top = -1;
}

void draw_title(Session& session, std::string_view text) {
    WindowRecord* w = top_window(session);
    std::string title(text);
    ui_of(session).windows.pending_title.clear();
    if (!w || !popup_frame_present(session)) return;
    int width = w->width;
    if (static_cast<int>(title.size()) > width - 2 && width >= 6) {
        title[width - 6] = title[width - 5] = title[width - 4] = '.';
        title.resize(width - 3);
    }
    char p = prefix_of(title);
    if (p == 'i') p = 0;  // ".I" is no title prefix
    bool other_dot = !p && title.size() >= 2 && title[0] == '.' &&
                     is_letter(static_cast<unsigned char>(title[1]));
    if (p == 'c' || p == 'l' || p == 'r') title.erase(0, 2);
    int n = static_cast<int>(title.size());
    int start;
    if (p == 'l') start = w->left + 1;
    else if (p == 'r') start = w->left + width - n - 3;
    else if (other_dot) start = w->left;
    else start = w->left + (width - 2 - n) / 2 + 1;
    int row = w->top * kScreenCols;
    for (int i = 0; i < n; ++i) {
        int col = start + i;
        if (col < 0 || col >= kScreenCols) continue;
        write_text(session, row + col, 1, title.substr(static_cast<size_t>(i), 1), w->attr);
    }
}

void draw_pending_title(Session& session) {
    if (!ui_of(session).windows.pending_title.empty()) draw_title(session, std::string(ui_of(session).windows.pending_title));
}

void draw_indicator(Session& session, std::string_view text) {
    WindowRecord* w = top_window(session);
    if (!w || !popup_frame_present(session)) return;
    int n = static_cast<int>(text.size());
    if (w->width - 4 < n) return;
    int start = w->left + w->width - 3 - n;
    write_text(session, (w->top + w->height - 1) * kScreenCols + start, n, text, w->attr);
}

void draw_permanent_box(Session& session, int row, int column, const LineList& lines, std::string_view attr_name) {
    UiState& ui = ui_of(session);
    LineList shown(lines.begin(), lines.begin() + static_cast<long>(std::min<size_t>(lines.size(), 22)));
    uint16_t attr = attribute_for_name(session, attr_name);
    open_window(session, row, column, shown, attr, false);
    draw_pending_title(session);
    hide_cursor();
    ui.windows[ui.windows.top] = WindowRecord{};
    --ui.windows.top;
}

namespace {

struct Area {
    int row0, col0, height, width;  // origin on the screen, size
};

// The inside of window `w`, or the usable screen when `w` is null.
Area area_of(Session& session, const WindowRecord* w) {
    if (w) {
        if (popup_frame_present(session)) return {w->top + 1, w->left + 1, w->height - 2, w->width - 2};
        return {w->top, w->left, w->height, w->width};
    }
    if (main_frame_present(session)) return {1, 1, 23, 78};
    return {0, 0, 25, 80};
}

void new_line(Session& session, const Area& a, bool in_window, int& col, int& row) {
    col = 1;
    if (row < a.height) {
        ++row;
        return;
    }
    // Scroll the area up one row.
    uint16_t fill_attr = read_attr(a.row0 * kScreenCols + a.col0);
    uint8_t fill_char = in_window ? ' ' : ui_of(session).frames.background_char;
    std::vector<uint16_t> line(static_cast<size_t>(std::max(a.width, 0)));
    for (int r = 1; r < a.height; ++r) {
        read_cells((a.row0 + r) * kScreenCols + a.col0, a.width, line.data());
        write_cells(session, (a.row0 + r - 1) * kScreenCols + a.col0, a.width, line.data());
    }
    int last = (a.row0 + a.height - 1) * kScreenCols + a.col0;
    fill_range(session, last, last + a.width, fill_char, fill_attr);
}

}  // namespace

void teletype_write(Session& session, std::string_view text) { teletype_write_in(session, ui_of(session).windows.top, text); }

void teletype_write_in(Session& session, int window, std::string_view text) {
    UiState& ui = ui_of(session);
    bool want_newline = !text.empty() && text.back() == '\n';
    if (want_newline) text.remove_suffix(1);
    WindowRecord* w = window >= 0 && window <= ui.windows.top ? &ui.windows[window] : nullptr;
    if (window >= 0 && !w) return;  // that window is no longer open
    Area a = area_of(session, w);
    if (a.width <= 0 || a.height <= 0) return;
    int col = w ? w->text_col : cursor_column(session);
    int row = w ? w->text_row : cursor_row(session);
    col = std::clamp(col, 1, a.width + 1);
    row = std::clamp(row, 1, a.height);
    int usable = a.width;
    size_t pos = 0;
    do {
        std::string_view piece = text.substr(pos, static_cast<size_t>(usable));
        pos += piece.size();
        int len = static_cast<int>(piece.size());
        if (usable + 1 < col + len) new_line(session, a, w != nullptr, col, row);
        int cell = (a.row0 + row - 1) * kScreenCols + a.col0 + col - 1;
        uint16_t attr = w ? read_attr(cell) : ui.attrs.screen;
        write_text(session, cell, len, piece, attr);
        col += len;
    } while (pos < text.size());
    if (want_newline) new_line(session, a, w != nullptr, col, row);
    if (w) {
        w->text_col = col;
        w->text_row = row;
    } else {
        host::set_cursor(std::min(a.row0 + row - 1, kScreenRows - 1), std::min(a.col0 + col - 1, kScreenCols - 1));
    }
    flush_output_throttled(session);
}
