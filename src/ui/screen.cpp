// Screen cells, attributes, the main frame and the screen's life from start to exit.
#include "ui/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "script/reader.h"
#include "sysinfo/sysinfo.h"
#include "ui/window.h"

AttributeSet g_attrs;
FrameSettings g_frames;
DisplayState g_display;
bool g_startup_flag = true;

namespace {

uint16_t* cells() { return host::screen_cells(); }

bool in_screen(int pos) { return pos >= 0 && pos < kScreenCells; }

// The BIOS path leaves the hardware cursor on the last cell written.
void after_write(int last) {
    if (!g_display.direct_video && in_screen(last)) host::set_cursor(last / kScreenCols, last % kScreenCols);
}

const uint8_t kSingle[6] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
const uint8_t kDouble[6] = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
const uint8_t kPlain[6] = {'-', '|', '|', '|', '|', '|'};

const char* const kColourNames[16] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "LIGHTGRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE",
};

int colour_number(std::string_view upper) {
    for (int i = 0; i < 16; ++i)
        if (upper == kColourNames[i]) return i;
    return -1;
}


struct Snapshot {
    bool held = false;
    std::vector<uint16_t> cells;
    uint8_t background_char = ' ';
    uint8_t main_style = 0, popup_style = 0;
    uint8_t popup_chars[6] = {};
    AttributeSet attrs;
    std::string top_line, bottom_line;
    bool cursor_visible = true;
};

// What the screen code keeps for itself between calls.
struct ScreenState {
    // Screen as found at start and its cursor.
    std::vector<uint16_t> found_cells;
    int found_row = 0, found_col = 0;
    bool exit_restored = false;
    bool colour_cleared_by_option = false;  // -M cleared the survey's colour display fact
    Snapshot snapshot;
};
ScreenState g_screen;

// The borders as drawn, and the message width that follows from them.
void note_borders() {
    g_display.main_border_drawn = main_frame_present();
    g_display.popup_border_drawn = popup_frame_present();
    set_message_wrap_width(message_wrap_width());
}

}  // namespace

bool windows_open() { return g_display.windows_open; }

int message_wrap_width() {
    return 80 - (g_display.main_border_drawn ? 2 : 0) - (g_display.popup_border_drawn ? 2 : 0);
}

void flush_output() {
    if (g_display.initialised) host::flush_screen();
}

void flush_output_throttled() {
    if (g_display.initialised) host::flush_screen_throttled();
}

// ---- cell primitives -------------------------------------------------------------------------

void fill_range(int first, int end, uint8_t ch, uint16_t attr) {
    first = std::max(first, 0);
    end = std::min(end, kScreenCells);
    if (first >= end) return;
    uint16_t cell = static_cast<uint16_t>((attr & 0xFF00) | ch);
    std::fill(cells() + first, cells() + end, cell);
    after_write(end - 1);
}

void fill_column(int first, int end, uint8_t ch, uint16_t attr) {
    end = std::min(end, kScreenCells);
    int last = -1;
    for (int p = first; p < end; p += kScreenCols) {
        if (p < 0) continue;
        cells()[p] = static_cast<uint16_t>((attr & 0xFF00) | ch);
        last = p;
    }
    after_write(last);
}

void write_text(int position, int length, std::string_view text, uint16_t attr) {
    bool dimmed = text.find('\xFF') != std::string_view::npos;
    uint16_t dim_attr = static_cast<uint16_t>((attr & 0xF700) | 0x0700);
    int last = -1;
    for (int i = 0; i < length; ++i) {
        int p = position + i;
        if (!in_screen(p)) continue;
        uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
        uint16_t a = attr & 0xFF00;
        if (dimmed && (c < 0xB0 || c > 0xDF)) a = dim_attr;
        cells()[p] = static_cast<uint16_t>(a | c);
        last = p;
    }
    after_write(last);
}

void read_cells(int position, int count, uint16_t* buffer) {
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        buffer[i] = in_screen(p) ? cells()[p] : 0;
    }
}

void write_cells(int position, int count, const uint16_t* buffer) {
    int last = -1;
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        if (!in_screen(p)) continue;
        cells()[p] = buffer[i];
        last = p;
    }
    after_write(last);
}

void set_attr_run(int position, int count, uint16_t attr) {
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        if (in_screen(p)) cells()[p] = static_cast<uint16_t>((cells()[p] & 0x00FF) | (attr & 0xFF00));
    }
}

void set_attr_column(int position, int count, uint16_t attr) {
    for (int i = 0; i < count; ++i) {
        int p = position + i * kScreenCols;
        if (in_screen(p)) cells()[p] = static_cast<uint16_t>((cells()[p] & 0x00FF) | (attr & 0xFF00));
    }
}

uint16_t read_attr(int position) { return in_screen(position) ? (cells()[position] & 0xFF00) : 0; }
uint8_t read_char(int position) { return in_screen(position) ? (cells()[position] & 0xFF) : 0; }

// ---- cursor ----------------------------------------------------------------------------------

int cursor_column() {
    int row, col;
    host::get_cursor(row, col);
    return main_frame_present() ? col : col + 1;
}

int cursor_row() {
    int row, col;
    host::get_cursor(row, col);
    return main_frame_present() ? row : row + 1;
}

void set_cursor_position(int column, int row) {
    int b = main_frame_present() ? 0 : 1;
    int r = std::clamp(row - b, 0, kScreenRows - 1);
    int c = std::clamp(column - b, 0, kScreenCols - 1);
    host::set_cursor(r, c);
}

void hide_cursor() { host::show_cursor(false); }
void show_cursor() { host::show_cursor(true); }

// ---- attributes ------------------------------------------------------------------------------

bool display_monochrome() { return !g_display.colour; }

int parse_colour_spec(std::string_view text, uint16_t& attr) {
    if (display_monochrome()) {
        attr = 0x0700;
        return 0;
    }
    std::string upper = ascii_upper(text);
    size_t on = upper.find("ON");
    if (on == std::string::npos) return 107;
    int fg = colour_number(std::string_view(upper).substr(0, on));
    int bg = colour_number(std::string_view(upper).substr(on + 2));
    if (fg < 0 || bg < 0) return 107;
    uint16_t a = static_cast<uint16_t>((bg << 12) | (fg << 8));
    attr = static_cast<uint16_t>(a & (g_display.cga ? 0x7F00 : 0xFF00));
    return 0;
}

size_t colour_spec_prefix(std::string_view text) {
    std::string upper = ascii_upper(text.substr(0, std::min<size_t>(text.size(), 40)));
    for (int fg = 0; fg < 16; ++fg) {
        std::string_view name = kColourNames[fg];
        if (upper.compare(0, name.size(), name) != 0) continue;
        if (upper.compare(name.size(), 2, "ON") != 0) continue;
        size_t best = 0;
        for (int bg = 0; bg < 16; ++bg) {
            std::string_view back = kColourNames[bg];
            if (upper.compare(name.size() + 2, back.size(), back) == 0)
                best = std::max(best, name.size() + 2 + back.size());
        }
        if (best) return best;
    }
    return 0;
}

uint16_t attribute_for_name(Session& session, std::string_view name) {
    if (display_monochrome()) return g_attrs.mono_menu;
    if (equal_nocase(name, "NONE")) return g_attrs.popup;
    if (equal_nocase(name, "ATTN")) return g_attrs.attention;
    uint16_t attr = 0;
    if (parse_colour_spec(name, attr) != 0) {
        report_error(session, 107, session.report_line(), true);
        return g_attrs.popup;
    }
    return attr;
}

uint16_t highlight(uint16_t a) {
    int f = (a >> 8) & 0xF, g = (a >> 12) & 0xF;
    if (display_monochrome()) {
        if (f != 0) return 0x7000;
        if (a > 0x0FFF) return 0x0700;
    }
    return static_cast<uint16_t>((f << 12) | (g << 8));
}

// ---- main frame and lines --------------------------------------------------------------------

void draw_main_frame_and_lines() {
    uint8_t tl, tr, bl, br, h, v;
    uint8_t bg = g_frames.background_char;
    switch (g_frames.main_style) {
        case FRAME_SINGLE: tl = 0xDA, tr = 0xBF, bl = 0xC0, br = 0xD9, h = 0xC4, v = 0xB3; break;
        case FRAME_DOUBLE: tl = 0xC9, tr = 0xBB, bl = 0xC8, br = 0xBC, h = 0xCD, v = 0xBA; break;
        case FRAME_WIDE: tl = tr = bl = br = h = v = 0xDB; break;
        default: tl = tr = bl = br = h = v = bg; break;
    }
    if (g_frames.main_style != FRAME_NONE && g_display.plain_frames) {
        tl = tr = bl = br = '|';
        h = '-';
        v = '|';
    }
    uint16_t a = g_attrs.screen;
    fill_range(1, 79, h, a);
    fill_range(24 * 80 + 1, 24 * 80 + 79, h, a);
    fill_column(80, 24 * 80, v, a);
    fill_column(79, 24 * 80, v, a);
    fill_range(0, 1, tl, a);
    fill_range(79, 80, tr, a);
    fill_range(24 * 80, 24 * 80 + 1, bl, a);
    fill_range(24 * 80 + 79, 24 * 80 + 80, br, a);
    const std::string& top = g_frames.top_line;
    if (!top.empty()) write_text((80 - static_cast<int>(top.size())) / 2, top, g_attrs.top_line);
    const std::string& bottom = g_frames.bottom_line;
    if (!bottom.empty())
        write_text(24 * 80 + (80 - static_cast<int>(bottom.size())) / 2, bottom, g_attrs.bottom_line);
    note_borders();
}

void clear_screen() {
    fill_range(0, kScreenCells, g_frames.background_char, g_attrs.screen);
    draw_main_frame_and_lines();
    set_cursor_position(1, 1);
    g_display.screen_used = true;
    flush_output_throttled();
}

void set_popup_style(uint8_t style) {
    g_frames.popup_style = style;
    const uint8_t* chars = nullptr;
    if (style == FRAME_SINGLE) chars = kSingle;
    if (style == FRAME_DOUBLE) chars = kDouble;
    static const uint8_t kWide[6] = {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    if (style == FRAME_WIDE) chars = kWide;
    if (chars && g_display.plain_frames) chars = kPlain;
    if (chars) std::memcpy(g_frames.popup_chars, chars, 6);
    note_borders();
}

// ---- start and exit --------------------------------------------------------------------------

namespace {

// The critical-error box takes the popup frame style and the attention attribute; its texts are
// laid out by the start-up code from messages 25 and 112.
void prepare_critical_box(CriticalState& critical) {
    const uint8_t* f = g_frames.popup_chars;
    critical.box_framed = popup_frame_present();
    critical.box_attr = static_cast<uint8_t>(g_attrs.attention >> 8);
    const uint8_t frame[6] = {f[2], f[3], f[4], f[5], f[0], f[1]};
    std::memcpy(critical.box_frame, frame, 6);
    layout_critical_box(critical);
}
}  // namespace

void initialise_screen(Session& session) {
    // The survey's adapter facts; -M makes the display monochrome from here on.
    ensure_survey(session);
    MachineFacts& machine = session.state<SysinfoState>().machine;
    if (g_startup.monochrome && machine.colour_display) {
        machine.colour_display = false;
        g_screen.colour_cleared_by_option = true;
    }
    g_display.cga = machine.cga;
    g_display.colour = machine.colour_display;
    g_display.plain_frames = g_startup.plain_frames != 0;
    if (g_startup.no_direct_video) {
        g_display.direct_video_locked = true;
        g_display.direct_video = false;
    } else {
        g_display.direct_video = g_display.direct_video && g_startup.direct_video;
    }
    if (host::screen_rows() < 25) {
        // A short screen: blank frame characters, plain frames, BIOS output.
        std::memset(g_frames.popup_chars, ' ', 6);
        g_display.plain_frames = true;
        g_display.direct_video_locked = true;
        g_display.direct_video = false;
    } else if (g_display.plain_frames) {
        set_popup_style(g_frames.popup_style);
    }
    if (!g_display.colour) {
        g_attrs.screen = g_attrs.bottom_line = g_attrs.top_line = g_attrs.attention = g_attrs.popup = 0x0700;
    }
    set_blink_mode(session, false);  // attribute bit 7: bright background
    g_screen.found_cells.assign(cells(), cells() + kScreenCells);
    host::get_cursor(g_screen.found_row, g_screen.found_col);
    if (!g_display.colour) {
        g_attrs.popup = g_attrs.attention = g_attrs.bottom_line = g_attrs.screen = 0x0F00;
    }
    if (g_display.cga) {
        for (uint16_t* a : {&g_attrs.screen, &g_attrs.bottom_line, &g_attrs.top_line, &g_attrs.attention,
                            &g_attrs.popup, &g_attrs.shadow})
            *a &= 0x7F00;
    }
    g_display.initialised = true;
    g_screen.exit_restored = false;
    host::take_over_screen();
    if (!session.state<ScriptState>().delay_screen_draw) clear_screen();
    prepare_critical_box(session.critical);
    note_borders();
}

void start_windowing(Session& session) {
    initialise_screen(session);
    g_display.windows_open = true;
}

void restore_screen_at_exit(Session& session) {
    if (g_screen.exit_restored || !g_display.initialised) return;
    g_screen.exit_restored = true;
    host::flush_keys();
    if (g_display.screen_used) {
        hide_cursor();
        if (g_startup.clear_screen_on_exit) {
            std::fill(cells(), cells() + kScreenCells, static_cast<uint16_t>(0x0700 | ' '));
            host::set_cursor(0, 0);
        } else if (g_screen.found_cells.size() == kScreenCells) {
            std::copy(g_screen.found_cells.begin(), g_screen.found_cells.end(), cells());
            host::set_cursor(g_screen.found_row, g_screen.found_col);
        }
    }
    set_blink_mode(session, true);
    show_cursor();
    host::flush_screen();
    g_screen.found_cells.clear();
    g_screen.found_cells.shrink_to_fit();
}

// ---- snapshot --------------------------------------------------------------------------------

void save_screen_snapshot() {
    if (g_screen.snapshot.held) return;
    g_screen.snapshot.held = true;
    g_screen.snapshot.cells.assign(cells(), cells() + kScreenCells);
    g_screen.snapshot.background_char = g_frames.background_char;
    g_screen.snapshot.main_style = g_frames.main_style;
    g_screen.snapshot.popup_style = g_frames.popup_style;
    std::memcpy(g_screen.snapshot.popup_chars, g_frames.popup_chars, 6);
    g_screen.snapshot.attrs = g_attrs;
    g_screen.snapshot.top_line = g_frames.top_line;
    g_screen.snapshot.bottom_line = g_frames.bottom_line;
    g_screen.snapshot.cursor_visible = host::cursor_visible();
}

void restore_screen_snapshot() {
    if (!g_screen.snapshot.held) return;
    g_screen.snapshot.held = false;
    std::copy(g_screen.snapshot.cells.begin(), g_screen.snapshot.cells.end(), cells());
    g_frames.background_char = g_screen.snapshot.background_char;
    g_frames.main_style = g_screen.snapshot.main_style;
    g_frames.popup_style = g_screen.snapshot.popup_style;
    std::memcpy(g_frames.popup_chars, g_screen.snapshot.popup_chars, 6);
    g_attrs = g_screen.snapshot.attrs;
    g_frames.top_line = g_screen.snapshot.top_line;
    g_frames.bottom_line = g_screen.snapshot.bottom_line;
    host::show_cursor(g_screen.snapshot.cursor_visible);
    g_screen.snapshot.cells.clear();
    note_borders();
    flush_output_throttled();
}

bool screen_snapshot_held() { return g_screen.snapshot.held; }

void reset_ui_for_tests() {
    g_screen = ScreenState{};
    g_attrs = AttributeSet{};
    g_frames = FrameSettings{};
    g_display = DisplayState{};
    g_startup_flag = true;
    close_all_windows();
    note_borders();
}
