#pragma once
// The window stack: opening windows on line lists, closing them with the covered cells put back,
// titles, indicators, permanent boxes and the teletype writer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "ui/state.h"

// A line list. A line may begin with ".C" (centred), ".L" (left), ".R" (right) or ".I"
// (indented by two), either case; the prefix is not shown.
using LineList = std::vector<std::string>;

inline int window_count(Session& session) { return ui_of(session).windows.top + 1; }
inline WindowRecord* top_window(Session& session) {
    WindowStack& windows = ui_of(session).windows;
    return windows.top >= 0 ? &windows[windows.top] : nullptr;
}

// Opens a window, at least as wide as the pending title. Row: 1..25 (top screen row counted
// from 1), -1 centred, -2 the cursor's logical row. Column: 1..80 or -1 centred. A window that
// cannot be placed shows message 87 and ends the engine; a 26th window ends it too.
void open_window(Session& session, int row, int column, const LineList& lines, uint16_t attr, bool save = true);
// The same with `title` in place of the pending title: it widens the window and is drawn at once.
void open_titled_window(Session& session, int row, int column, const LineList& lines, uint16_t attr, std::string_view title);
// The same with no title: the pending title does not widen the window and stays pending.
void open_window_ignoring_title(Session& session, int row, int column, const LineList& lines, uint16_t attr);
// Puts the covered cells back, pops the record and restores the saved cursor. No window: nothing.
void close_window(Session& session);
void close_all_windows(Session& session);
// Title into the top frame line of the top window; empties the pending title.
void draw_title(Session& session, std::string_view text);
void draw_pending_title(Session& session);               // when one is pending
// Into the bottom frame line, ending three columns before the right edge.
void draw_indicator(Session& session, std::string_view text);
// A window that is never closed: at most 22 lines, nothing saved, popped at once.
void draw_permanent_box(Session& session, int row, int column, const LineList& lines, std::string_view attr_name);
// The teletype writer: into the top window at its text cursor, or on the screen at the cursor.
// A trailing '\n' asks for a new line after the text.
void teletype_write(Session& session, std::string_view text);
// The same into window `window` of the stack (whether or not it is the top one); -1 writes on
// the screen. A window index that is not open writes nothing.
void teletype_write_in(Session& session, int window, std::string_view text);
// One window row of width `width` at cell `position`, with the prefix rules and the frame sides.
void draw_window_row(Session& session, int position, int width, std::string_view text, uint16_t attr);
