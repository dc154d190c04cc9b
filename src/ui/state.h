#pragma once
// The ui state record: everything the screen, the window stack and the prompts keep between
// calls, one record in each session (create_ui_state), reached with ui_of(session).
#include <cstdint>
#include <string>
#include <vector>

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

constexpr int kMaxWindows = 25;

struct WindowRecord {
    int height = 0, width = 0;     // frame included
    int top = 0, left = 0;         // 0-based screen row and column
    std::vector<uint16_t> saved;   // (width + 1) x (height + 1) cells, row-major
    bool has_saved = false;
    uint16_t attr = 0;
    int text_col = 1, text_row = 1;  // teletype cursor, 1-based inside the window
};

// The window stack and what goes with it. windows[i] is the record of window i.
struct WindowStack {
    WindowRecord records[kMaxWindows];
    int top = -1;                        // -1 when no window is open
    // Logical cursor read when the most recent window was opened; every closing puts it back.
    int saved_cursor_col = 1, saved_cursor_row = 1;
    // Logical column and row just after the "[" of the last ".c[" line drawn.
    int input_anchor_col = 0, input_anchor_row = 0;
    // The title the next window gets (set by the commands that open one): it widens the next
    // window, the boxes draw it right after opening, and drawing a title empties it.
    std::string pending_title;

    WindowRecord& operator[](int i) { return records[i]; }
    const WindowRecord& operator[](int i) const { return records[i]; }
};

// Prompt settings (stored by the settings commands).
struct PromptSettings {
    bool allow_exit = true;                // Ctrl-X asks the exit confirmation
    bool allow_escape = false;             // Esc answers and sets the escaped flag
    bool exit_confirmation_prompt = true;  // the exit confirmation asks before quitting
    bool one_moment = true;                // the one-moment box is shown
};

// Screen snapshot around key procedures (save_screen_snapshot): cells, background character,
// frame styles and characters, attribute set, top and bottom lines, cursor visibility.
struct ScreenSnapshot {
    bool held = false;
    std::vector<uint16_t> cells;
    uint8_t background_char = ' ';
    uint8_t main_style = 0, popup_style = 0;
    uint8_t popup_chars[6] = {};
    AttributeSet attrs;
    std::string top_line, bottom_line;
    bool cursor_visible = true;
};

// The screen settings a nested run may change, kept per call level (UiState::level_settings) and
// put back when that run ends.
struct UiLevelSettings {
    bool one_moment = true;
    bool colour = true;
    AttributeSet attrs;
    uint8_t background_char = ' ', main_style = 0, popup_style = 0;
};

// What the screen code keeps for itself: the screen as found at start and its cursor (put back
// at exit), and the snapshot.
struct ScreenMemory {
    std::vector<uint16_t> found_cells;
    int found_row = 0, found_col = 0;
    bool exit_restored = false;
    ScreenSnapshot snapshot;
};

// The record. Made again, it is a fresh screen; when it goes, a colour display fact -M cleared
// in the survey is set again.
class UiState : public ModuleState {
public:
    static constexpr int kModuleSlot = 6;   // ui's place in the layer order
    UiState();
    ~UiState() override;
    UiState(const UiState&) = delete;
    UiState& operator=(const UiState&) = delete;

    AttributeSet attrs;
    FrameSettings frames;
    DisplayState display;
    ScreenMemory screen;
    WindowStack windows;
    PromptSettings prompts;
    // Set until the interpreter starts running the script (the interpreter clears it).
    bool startup_flag = true;
    // AbortDialog's mark: the next key read reports Enter.
    bool abort_dialog_mark = false;
    // Height limit of the scrolling viewer; 0 = none. Set by Dialog MaxXY, BrowseFile, the viewer.
    int16_t viewer_height_limit = 0;
    // Chosen number of the last menu (0 nothing, 255 Esc).
    int menu_chosen = 0;
    // The option words of the drive and directory questions (DriveOption bits).
    uint16_t drive_options = 0;
    // The settings above a nested run may change, kept per call level (the module's level entries).
    UiLevelSettings level_settings[kSavedLevels];
};

// Makes (or makes again) the session's ui record: a fresh screen, so messages wrap at 80 until
// it draws a border.
void create_ui_state(Session& session);
inline UiState& ui_of(Session& session) { return session.state<UiState>(); }
// The module's level entries: the one-moment prompt, colour, attributes, background character and
// frame styles kept for call level `level`, and put back (the popup style through set_popup_style).
void save_ui_level(Session& session, int level);
void restore_ui_level(Session& session, int level);
