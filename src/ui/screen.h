#pragma once
// The text screen: 80 x 25 cells, the attribute set, the frame settings, the main frame with
// the top and bottom lines, cell primitives and the logical cursor. See README.md in this folder.
#include <cstdint>
#include <string>
#include <string_view>
#include "core/session.h"
#include "ui/state.h"

// The script holds DelayScreenDraw: the first clear screen is skipped (set while loading).

// Output to the terminal: only once the window system has taken the screen over. The throttled
// form draws at most about 20 times a second (while work runs); key waits flush by themselves.
void flush_output(Session& session);
void flush_output_throttled(Session& session);

inline bool main_frame_present(Session& session) { return ui_of(session).frames.main_style != FRAME_NONE; }
inline bool popup_frame_present(Session& session) { return ui_of(session).frames.popup_style != FRAME_NONE; }
// The width messages wrap to (handed to set_message_wrap_width whenever the frames change): 80
// less 2 for each border drawn.
int message_wrap_width(Session& session);
// The window system has taken the screen (the reporter's ReportScreen::windows_open).
bool windows_open(Session& session);

// ---- cell primitives (positions are cell indices row * 80 + column; clipped to the screen) ----
void fill_range(Session& session, int first, int end, uint8_t ch, uint16_t attr);
void fill_column(Session& session, int first, int end, uint8_t ch, uint16_t attr);
// Writes `length` characters of `text` (blanks past its end). A 0xFF byte anywhere in the text
// dims it: characters outside 0xB0..0xDF get a LIGHTGRAY foreground.
void write_text(Session& session, int position, int length, std::string_view text, uint16_t attr);
inline void write_text(Session& session, int position, std::string_view text, uint16_t attr) {
    write_text(session, position, static_cast<int>(text.size()), text, attr);
}
void read_cells(int position, int count, uint16_t* buffer);
void write_cells(Session& session, int position, int count, const uint16_t* buffer);
void set_attr_run(int position, int count, uint16_t attr);
void set_attr_column(int position, int count, uint16_t attr);
uint16_t read_attr(int position);
uint8_t read_char(int position);

// ---- cursor: logical coordinates are 1-based inside the main frame ---------------------------
int cursor_column(Session& session);
int cursor_row(Session& session);
void set_cursor_position(Session& session, int column, int row);
void hide_cursor();
void show_cursor();

// ---- attributes ------------------------------------------------------------------------------
bool display_monochrome(Session& session);
// Parses "ForegroundOnBackground" (no blanks, any case). Returns 0, or 107 for a bad text.
int parse_colour_spec(Session& session, std::string_view text, uint16_t& attr);
// Length of a colour specification that `text` begins with (a colour name, "On", a colour name,
// the longest match), or 0 when it does not begin with one.
size_t colour_spec_prefix(std::string_view text);
// Monochrome: the monochrome menu attribute; "NONE": popup; "ATTN": attention; else a colour
// specification. A bad colour specification reports error 107 (fatal) and gives the popup
// attribute.
uint16_t attribute_for_name(Session& session, std::string_view name);
uint16_t highlight(Session& session, uint16_t attr);

// ---- the screen -------------------------------------------------------------------------------
// The survey's adapter facts, the attributes, the screen taken over and cleared (unless the
// session's script holds DelayScreenDraw), the critical-error box prepared.
void initialise_screen(Session& session);
void clear_screen(Session& session);
void draw_main_frame_and_lines(Session& session);
// Popup frame style and its characters (SINGLE, DOUBLE, WIDE, plain with -J; NONE keeps them).
void set_popup_style(Session& session, uint8_t style);

// Screen snapshot around key procedures: cells, background character, frame styles and
// characters, attribute set, top and bottom lines, cursor visibility. A second save while one
// is held does nothing; restore without a save does nothing.
void save_screen_snapshot(Session& session);
void restore_screen_snapshot(Session& session);
bool screen_snapshot_held(Session& session);

// ---- start-up and exit steps ----------------------------------------------------------------
void start_windowing(Session& session);          // screen and window system; prepares the session's critical-error box
void restore_screen_at_exit(Session& session);   // exit clean-up: the screen as the user had it
