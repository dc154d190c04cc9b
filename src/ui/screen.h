#pragma once
// The text screen: 80 x 25 cells, the attribute set, the frame settings, the main frame with
// the top and bottom lines, cell primitives and the logical cursor. See README.md in this folder.
#include <cstdint>
#include <string>
#include <string_view>
#include "core/session.h"

constexpr int kScreenCols = 80, kScreenRows = 25, kScreenCells = 2000;

enum FrameStyle : uint8_t { FRAME_NONE = 0, FRAME_SINGLE = 1, FRAME_DOUBLE = 2, FRAME_WIDE = 3 };

// Colour numbers.
enum Colour : uint8_t {
    BLACK = 0, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE,
};

// Attribute words: the attribute in the high byte, zero in the low byte.
struct AttributeSet {
    uint16_t screen = 0x1700;       // background, main frame, text outside windows
    uint16_t text = 0;              // .C .I .L .R .T lines; 0 = use the screen attribute
    uint16_t top_line = 0x7F00;
    uint16_t bottom_line = 0x7F00;
    uint16_t attention = 0x4F00;    // warnings, error and confirmation boxes
    uint16_t popup = 0x3F00;        // pop-ups, menus, dialogs, progress bars
    uint16_t shadow = 0x0700;
    uint16_t mono_menu = 0x0700;    // every window on a monochrome display
};

// Frame order: horizontal, vertical, top-left, top-right, bottom-left, bottom-right.
struct FrameSettings {
    uint8_t background_char = ' ';
    uint8_t main_style = FRAME_NONE;
    uint8_t popup_style = FRAME_SINGLE;
    uint8_t popup_chars[6] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
    bool shadows = true;
    std::string top_line;           // at most 80 characters
    std::string bottom_line;
};

struct DisplayState {
    bool colour = true;             // false on a monochrome adapter or with -M
    bool cga = false;
    bool plain_frames = false;      // -J, or fewer than 25 rows
    bool direct_video_locked = false;  // -C, or fewer than 25 rows: SetDirectVideo ignored
    bool direct_video = true;       // off: writes move the hardware cursor (BIOS path)
    bool screen_used = false;       // the screen was cleared by the engine at least once
    bool initialised = false;
    bool windows_open = false;      // start_windowing ran: reports and questions go to windows
    // The frames as last drawn or set: each takes two columns from the width messages wrap to.
    bool main_border_drawn = false;
    bool popup_border_drawn = false;
};

extern AttributeSet g_attrs;
extern FrameSettings g_frames;
extern DisplayState g_display;
// Set until the interpreter starts running the script (the interpreter clears it).
extern bool g_startup_flag;
// The script holds DelayScreenDraw: the first clear screen is skipped (set while loading).

// Output to the terminal: only once the window system has taken the screen over. The throttled
// form draws at most about 20 times a second (while work runs); key waits flush by themselves.
void flush_output();
void flush_output_throttled();

inline bool main_frame_present() { return g_frames.main_style != FRAME_NONE; }
inline bool popup_frame_present() { return g_frames.popup_style != FRAME_NONE; }
// The width messages wrap to (handed to set_message_wrap_width whenever the frames change): 80
// less 2 for each border drawn.
int message_wrap_width();
// The window system has taken the screen (the reporter's ReportScreen::windows_open).
bool windows_open();

// ---- cell primitives (positions are cell indices row * 80 + column; clipped to the screen) ----
void fill_range(int first, int end, uint8_t ch, uint16_t attr);
void fill_column(int first, int end, uint8_t ch, uint16_t attr);
// Writes `length` characters of `text` (blanks past its end). A 0xFF byte anywhere in the text
// dims it: characters outside 0xB0..0xDF get a LIGHTGRAY foreground.
void write_text(int position, int length, std::string_view text, uint16_t attr);
inline void write_text(int position, std::string_view text, uint16_t attr) {
    write_text(position, static_cast<int>(text.size()), text, attr);
}
void read_cells(int position, int count, uint16_t* buffer);
void write_cells(int position, int count, const uint16_t* buffer);
void set_attr_run(int position, int count, uint16_t attr);
void set_attr_column(int position, int count, uint16_t attr);
uint16_t read_attr(int position);
uint8_t read_char(int position);

// ---- cursor: logical coordinates are 1-based inside the main frame ---------------------------
int cursor_column();
int cursor_row();
void set_cursor_position(int column, int row);
void hide_cursor();
void show_cursor();

// ---- attributes ------------------------------------------------------------------------------
bool display_monochrome();
// Parses "ForegroundOnBackground" (no blanks, any case). Returns 0, or 107 for a bad text.
int parse_colour_spec(std::string_view text, uint16_t& attr);
// Length of a colour specification that `text` begins with (a colour name, "On", a colour name,
// the longest match), or 0 when it does not begin with one.
size_t colour_spec_prefix(std::string_view text);
// Monochrome: the monochrome menu attribute; "NONE": popup; "ATTN": attention; else a colour
// specification. A bad colour specification reports error 107 (fatal) and gives the popup
// attribute.
uint16_t attribute_for_name(Session& session, std::string_view name);
uint16_t highlight(uint16_t attr);

// ---- the screen -------------------------------------------------------------------------------
// The survey's adapter facts, the attributes, the screen taken over and cleared (unless the
// session's script holds DelayScreenDraw), the critical-error box prepared.
void initialise_screen(Session& session);
void clear_screen();
void draw_main_frame_and_lines();
// Popup frame style and its characters (SINGLE, DOUBLE, WIDE, plain with -J; NONE keeps them).
void set_popup_style(uint8_t style);

// Screen snapshot around key procedures: cells, background character, frame styles and
// characters, attribute set, top and bottom lines, cursor visibility. A second save while one
// is held does nothing; restore without a save does nothing.
void save_screen_snapshot();
void restore_screen_snapshot();
bool screen_snapshot_held();

// Resets every piece of screen and window state to its start value (for tests).
void reset_ui_for_tests();

// ---- start-up and exit steps ----------------------------------------------------------------
void start_windowing(Session& session);   // screen and window system; prepares the session's critical-error box
void restore_screen_at_exit(Session& session);   // exit clean-up: the screen as the user had it
