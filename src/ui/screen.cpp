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

namespace {

// Draws the 80 x 25 text screen as 16-bit cells, the attribute in the high byte and the character
// in the low byte. The primitives change the host's cells, and the flush functions pass them to
// the terminal once initialise_screen has set the initialised flag. That function also keeps the
// cells and cursor it found, which restore_screen_at_exit puts back. Frame styles, attributes and
// flags live in the session's UiState; set_popup_style, the frame drawing and the snapshot restore
// end in note_borders, so that the message wrap width follows the frames.
uint16_t* cells() { return host::screen_cells(); }

bool in_screen(int pos) { return pos >= 0 && pos < kScreenCells; }

// The BIOS path leaves the hardware cursor on the last cell written.
void after_write(Session& session, int last) {
    // Position 85 gives row 1, column 5. Callers that wrote nothing pass -1, which in_screen
    // rejects, so the cursor then stays where it is.
    if (!ui_of(session).display.direct_video && in_screen(last)) host::set_cursor(last / kScreenCols, last % kScreenCols);
}

// The order is horizontal, vertical, top left, top right, bottom left, bottom right. popup_chars
// uses it too, and prepare_critical_box depends on it when it reorders them.
const uint8_t kSingle[6] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
const uint8_t kDouble[6] = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
const uint8_t kPlain[6] = {'-', '|', '|', '|', '|', '|'};

// The index of a name is its colour number in an attribute, so the order must not change.
const char* const kColourNames[16] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "LIGHTGRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE",
};

// The match is exact, so the caller must pass upper case without blanks. An unknown name gives -1.
int colour_number(std::string_view upper) {
    for (int i = 0; i < 16; ++i)
        if (upper == kColourNames[i]) return i;
    return -1;
}

// The borders as drawn, and the message width that follows from them.
void note_borders(Session& session) {
    // The flags follow from the styles, not from what the cells hold. They must be set before the
    // width is worked out, because message_wrap_width reads them.
    ui_of(session).display.main_border_drawn = main_frame_present(session);
    ui_of(session).display.popup_border_drawn = popup_frame_present(session);
    set_message_wrap_width(session, message_wrap_width(session));
}

}  // namespace

bool windows_open(Session& session) { return ui_of(session).display.windows_open; }

int message_wrap_width(Session& session) {
    const DisplayState& display = ui_of(session).display;
    // No border gives 80, one gives 78, and both give 76.
    return 80 - (display.main_border_drawn ? 2 : 0) - (display.popup_border_drawn ? 2 : 0);
}

void flush_output(Session& session) {
    if (ui_of(session).display.initialised) host::flush_screen();
}

void flush_output_throttled(Session& session) {
    if (ui_of(session).display.initialised) host::flush_screen_throttled();
}

// ---- cell primitives -------------------------------------------------------------------------

void fill_range(Session& session, int first, int end, uint8_t ch, uint16_t attr) {
    // Clipping comes first, so a range wholly off the screen becomes empty and returns without
    // moving the cursor. `end` is exclusive.
    first = std::max(first, 0);
    end = std::min(end, kScreenCells);
    if (first >= end) return;
    // The low byte of `attr` is dropped: 0x1F00 with a blank gives the cell 0x1F20.
    uint16_t cell = static_cast<uint16_t>((attr & 0xFF00) | ch);
    std::fill(cells() + first, cells() + end, cell);
    after_write(session, end - 1);
}

void fill_column(Session& session, int first, int end, uint8_t ch, uint16_t attr) {
    end = std::min(end, kScreenCells);
    int last = -1;
    for (int p = first; p < end; p += kScreenCols) {
        // A negative start is stepped over a row at a time, not clamped, so the fill stays in its
        // column: -75 leads to position 5.
        if (p < 0) continue;
        cells()[p] = static_cast<uint16_t>((attr & 0xFF00) | ch);
        last = p;
    }
    after_write(session, last);
}

void write_text(Session& session, int position, int length, std::string_view text, uint16_t attr) {
    bool dimmed = text.find('\xFF') != std::string_view::npos;
    // Keeps the background and sets the foreground to 7: 0x1E00 becomes 0x1700.
    uint16_t dim_attr = static_cast<uint16_t>((attr & 0xF700) | 0x0700);
    int last = -1;
    for (int i = 0; i < length; ++i) {
        int p = position + i;
        // Cells off the screen are skipped while the text index still advances, so text starting
        // at -2 loses its first two characters and the rest keeps its place.
        if (!in_screen(p)) continue;
        // The cast to unsigned keeps characters above 0x7F from being sign-extended, which would
        // upset the range test and spill into the attribute byte.
        uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
        uint16_t a = attr & 0xFF00;
        // One 0xFF anywhere dims the whole text, but characters in 0xB0..0xDF keep the given
        // attribute.
        if (dimmed && (c < 0xB0 || c > 0xDF)) a = dim_attr;
        cells()[p] = static_cast<uint16_t>(a | c);
        last = p;
    }
    after_write(session, last);
}

void read_cells(int position, int count, uint16_t* buffer) {
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        // Positions off the screen read as 0, so the buffer always gets `count` entries.
        // write_cells skips the same positions, so a block read and written back at one place
        // stays aligned.
        buffer[i] = in_screen(p) ? cells()[p] : 0;
    }
}

void write_cells(Session& session, int position, int count, const uint16_t* buffer) {
    int last = -1;
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        if (!in_screen(p)) continue;
        cells()[p] = buffer[i];
        last = p;
    }
    after_write(session, last);
}

void set_attr_run(int position, int count, uint16_t attr) {
    for (int i = 0; i < count; ++i) {
        int p = position + i;
        // Only the high byte changes; the character under it stays.
        if (in_screen(p)) cells()[p] = static_cast<uint16_t>((cells()[p] & 0x00FF) | (attr & 0xFF00));
    }
}

void set_attr_column(int position, int count, uint16_t attr) {
    for (int i = 0; i < count; ++i) {
        // `count` is a number of rows here, each step moving down by one.
        int p = position + i * kScreenCols;
        if (in_screen(p)) cells()[p] = static_cast<uint16_t>((cells()[p] & 0x00FF) | (attr & 0xFF00));
    }
}

uint16_t read_attr(int position) { return in_screen(position) ? (cells()[position] & 0xFF00) : 0; }
uint8_t read_char(int position) { return in_screen(position) ? (cells()[position] & 0xFF) : 0; }

// ---- cursor ----------------------------------------------------------------------------------

int cursor_column(Session& session) {
    int row, col;
    host::get_cursor(row, col);
    // With a frame, screen column 0 is the border and column 1 is already logical column 1.
    // Without one, screen column 0 has to become 1. cursor_row works the same way.
    return main_frame_present(session) ? col : col + 1;
}

int cursor_row(Session& session) {
    int row, col;
    host::get_cursor(row, col);
    return main_frame_present(session) ? row : row + 1;
}

void set_cursor_position(Session& session, int column, int row) {
    int b = main_frame_present(session) ? 0 : 1;
    // The inverse of cursor_row and cursor_column. The clamp is to the whole screen, not to the
    // inside of the frame, so with a frame row 0 lands on the border.
    int r = std::clamp(row - b, 0, kScreenRows - 1);
    int c = std::clamp(column - b, 0, kScreenCols - 1);
    host::set_cursor(r, c);
}

void hide_cursor() { host::show_cursor(false); }
void show_cursor() { host::show_cursor(true); }

// ---- attributes ------------------------------------------------------------------------------

bool display_monochrome(Session& session) { return !ui_of(session).display.colour; }

int parse_colour_spec(Session& session, std::string_view text, uint16_t& attr) {
    // On a monochrome display the text is not looked at, so even a bad specification succeeds.
    if (display_monochrome(session)) {
        attr = 0x0700;
        return 0;
    }
    std::string upper = ascii_upper(text);
    // No colour name contains "ON", so the first one found is the separator.
    size_t on = upper.find("ON");
    if (on == std::string::npos) return 107;
    int fg = colour_number(std::string_view(upper).substr(0, on));
    int bg = colour_number(std::string_view(upper).substr(on + 2));
    if (fg < 0 || bg < 0) return 107;
    // "YellowOnBlue" has foreground 14 and background 1, which gives 0x1E00.
    uint16_t a = static_cast<uint16_t>((bg << 12) | (fg << 8));
    // For CGA the top bit is cleared, so a background of 8 to 15 falls to 0 to 7: "BlackOnWhite"
    // gives 0x7000 instead of 0xF000.
    attr = static_cast<uint16_t>(a & (ui_of(session).display.cga ? 0x7F00 : 0xFF00));
    return 0;
}

size_t colour_spec_prefix(std::string_view text) {
    // The longest specification, LIGHTMAGENTA twice with "ON" between, has 26 characters, so 40
    // are enough and a long text is not copied whole.
    std::string upper = ascii_upper(text.substr(0, std::min<size_t>(text.size(), 40)));
    for (int fg = 0; fg < 16; ++fg) {
        std::string_view name = kColourNames[fg];
        if (upper.compare(0, name.size(), name) != 0) continue;
        // The name has just matched, so its length is a valid start for compare, which would throw
        // on a start beyond the end.
        if (upper.compare(name.size(), 2, "ON") != 0) continue;
        size_t best = 0;
        for (int bg = 0; bg < 16; ++bg) {
            std::string_view back = kColourNames[bg];
            // Text may follow the second name: "RedOnBluexyz" gives 3 + 2 + 4 = 9.
            if (upper.compare(name.size() + 2, back.size(), back) == 0)
                best = std::max(best, name.size() + 2 + back.size());
        }
        if (best) return best;
    }
    return 0;
}

uint16_t attribute_for_name(Session& session, std::string_view name) {
    UiState& ui = ui_of(session);
    // Comes before the name tests, so on a monochrome display every name, even a bad one, gives
    // the same attribute and no error.
    if (display_monochrome(session)) return ui.attrs.mono_menu;
    if (equal_nocase(name, "NONE")) return ui.attrs.popup;
    if (equal_nocase(name, "ATTN")) return ui.attrs.attention;
    uint16_t attr = 0;
    if (parse_colour_spec(session, name, attr) != 0) {
        report_error(session, 107, session.report_line(), true);
        return ui.attrs.popup;
    }
    return attr;
}

uint16_t highlight(Session& session, uint16_t a) {
    // Colours are swapped: 0x1E00 becomes 0xE100, and a second call brings it back. In monochrome
    // a nonzero foreground gives 0x7000, and a zero foreground on a nonzero background gives
    // 0x0700. There 0x0F00 comes back from two calls as 0x0700.
    int f = (a >> 8) & 0xF, g = (a >> 12) & 0xF;
    if (display_monochrome(session)) {
        if (f != 0) return 0x7000;
        if (a > 0x0FFF) return 0x0700;
    }
    return static_cast<uint16_t>((f << 12) | (g << 8));
}

// ---- main frame and lines --------------------------------------------------------------------

void draw_main_frame_and_lines(Session& session) {
    UiState& ui = ui_of(session);
    uint8_t tl, tr, bl, br, h, v;
    uint8_t bg = ui.frames.background_char;
    switch (ui.frames.main_style) {
        case FRAME_SINGLE: tl = 0xDA, tr = 0xBF, bl = 0xC0, br = 0xD9, h = 0xC4, v = 0xB3; break;
        case FRAME_DOUBLE: tl = 0xC9, tr = 0xBB, bl = 0xC8, br = 0xBC, h = 0xCD, v = 0xBA; break;
        case FRAME_WIDE: tl = tr = bl = br = h = v = 0xDB; break;
        // Without a frame the border cells are filled with the background character, which wipes a
        // frame drawn earlier.
        default: tl = tr = bl = br = h = v = bg; break;
    }
    // Plain characters replace the line characters of all three frame styles, but FRAME_NONE keeps
    // the background character.
    if (ui.frames.main_style != FRAME_NONE && ui.display.plain_frames) {
        tl = tr = bl = br = '|';
        h = '-';
        v = '|';
    }
    uint16_t a = ui.attrs.screen;
    fill_range(session, 1, 79, h, a);
    fill_range(session, 24 * 80 + 1, 24 * 80 + 79, h, a);
    fill_column(session, 80, 24 * 80, v, a);
    // This column starts in row 0 and so covers the top right corner. The corners must therefore
    // be written after the sides.
    fill_column(session, 79, 24 * 80, v, a);
    fill_range(session, 0, 1, tl, a);
    fill_range(session, 79, 80, tr, a);
    fill_range(session, 24 * 80, 24 * 80 + 1, bl, a);
    fill_range(session, 24 * 80 + 79, 24 * 80 + 80, br, a);
    const std::string& top = ui.frames.top_line;
    // Written over the finished border and centred: 20 characters start at column 30.
    if (!top.empty()) write_text(session, (80 - static_cast<int>(top.size())) / 2, top, ui.attrs.top_line);
    const std::string& bottom = ui.frames.bottom_line;
    if (!bottom.empty())
        write_text(session, 24 * 80 + (80 - static_cast<int>(bottom.size())) / 2, bottom, ui.attrs.bottom_line);
    note_borders(session);
}

void clear_screen(Session& session) {
    UiState& ui = ui_of(session);
    // The fill covers the border cells too, so the frame has to be drawn after it.
    fill_range(session, 0, kScreenCells, ui.frames.background_char, ui.attrs.screen);
    draw_main_frame_and_lines(session);
    set_cursor_position(session, 1, 1);
    // restore_screen_at_exit touches the cells only when this flag is set.
    ui.display.screen_used = true;
    flush_output_throttled(session);
}

void set_popup_style(Session& session, uint8_t style) {
    UiState& ui = ui_of(session);
    ui.frames.popup_style = style;
    const uint8_t* chars = nullptr;
    if (style == FRAME_SINGLE) chars = kSingle;
    if (style == FRAME_DOUBLE) chars = kDouble;
    static const uint8_t kWide[6] = {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    if (style == FRAME_WIDE) chars = kWide;
    // Only a framed style is replaced by plain characters. FRAME_NONE leaves `chars` null, so the
    // copy below is skipped and the earlier characters stay.
    if (chars && ui.display.plain_frames) chars = kPlain;
    if (chars) std::memcpy(ui.frames.popup_chars, chars, 6);
    note_borders(session);
}

// ---- start and exit --------------------------------------------------------------------------

namespace {

// The critical-error box takes the popup frame style and the attention attribute; its texts are
// laid out by the start-up code from messages 25 and 112.
void prepare_critical_box(Session& session) {
    CriticalState& critical = session.critical;
    const uint8_t* f = ui_of(session).frames.popup_chars;
    critical.box_framed = popup_frame_present(session);
    critical.box_attr = static_cast<uint8_t>(ui_of(session).attrs.attention >> 8);
    // Reorders popup_chars to corners first (top left, top right, bottom left, bottom right), then
    // horizontal and vertical. It is a copy, so a later change of the popup style does not reach
    // the box through here.
    const uint8_t frame[6] = {f[2], f[3], f[4], f[5], f[0], f[1]};
    std::memcpy(critical.box_frame, frame, 6);
    layout_critical_box(session);
}
}  // namespace

void initialise_screen(Session& session) {
    UiState& ui = ui_of(session);
    // The survey's adapter facts; -M makes the display monochrome from here on.
    ensure_survey(session);
    MachineFacts& machine = session.state<SysinfoState>().machine;
    // This changes the shared machine record, not just the display state, so other readers of the
    // survey see a monochrome display as well.
    if (session.startup.monochrome) machine.colour_display = false;
    ui.display.cga = machine.cga;
    ui.display.colour = machine.colour_display;
    ui.display.plain_frames = session.startup.plain_frames != 0;
    if (session.startup.no_direct_video) {
        ui.display.direct_video_locked = true;
        ui.display.direct_video = false;
    } else {
        // Direct output stays on only if the display state already had it and start-up asks for it
        // too.
        ui.display.direct_video = ui.display.direct_video && session.startup.direct_video;
    }
    if (host::screen_rows() < 25) {
        // A short screen: blank frame characters, plain frames, BIOS output.
        std::memset(ui.frames.popup_chars, ' ', 6);
        ui.display.plain_frames = true;
        ui.display.direct_video_locked = true;
        ui.display.direct_video = false;
    } else if (ui.display.plain_frames) {
        // The style is unchanged; the call is made to swap the characters already chosen for plain
        // ones.
        set_popup_style(session, ui.frames.popup_style);
    }
    if (!ui.display.colour) {
        ui.attrs.screen = ui.attrs.bottom_line = ui.attrs.top_line = ui.attrs.attention = ui.attrs.popup = 0x0700;
    }
    set_blink_mode(session, false);  // attribute bit 7: bright background
    // The user's screen and cursor have to be copied before the host takes over and clear_screen
    // overwrites the cells.
    ui.screen.found_cells.assign(cells(), cells() + kScreenCells);
    host::get_cursor(ui.screen.found_row, ui.screen.found_col);
    if (!ui.display.colour) {
        // top_line is not in this list, so it keeps the 0x0700 given above while the others turn
        // bright.
        ui.attrs.popup = ui.attrs.attention = ui.attrs.bottom_line = ui.attrs.screen = 0x0F00;
    }
    // Clears bit 15 in the whole attribute set, the same limit parse_colour_spec applies to
    // colours chosen later.
    if (ui.display.cga) {
        for (uint16_t* a : {&ui.attrs.screen, &ui.attrs.bottom_line, &ui.attrs.top_line, &ui.attrs.attention,
                            &ui.attrs.popup, &ui.attrs.shadow})
            *a &= 0x7F00;
    }
    // Must be set before clear_screen, whose flush does nothing until then.
    ui.display.initialised = true;
    ui.screen.exit_restored = false;
    host::take_over_screen();
    if (!session.state<ScriptState>().delay_screen_draw) clear_screen(session);
    prepare_critical_box(session);
    // With DelayScreenDraw clear_screen is skipped, so this call is what brings the border flags
    // and wrap width up to date.
    note_borders(session);
}

void start_windowing(Session& session) {
    initialise_screen(session);
    // Set only after the screen is ready. Until then show_message_and_end uses the console.
    ui_of(session).display.windows_open = true;
}

void restore_screen_at_exit(Session& session) {
    UiState& ui = ui_of(session);
    // Makes a second call harmless and skips a screen that was never taken over. initialise_screen
    // clears exit_restored, so a new start can be restored again.
    if (ui.screen.exit_restored || !ui.display.initialised) return;
    ui.screen.exit_restored = true;
    host::flush_keys();
    if (ui.display.screen_used) {
        hide_cursor();
        if (session.startup.clear_screen_on_exit) {
            std::fill(cells(), cells() + kScreenCells, static_cast<uint16_t>(0x0700 | ' '));
            host::set_cursor(0, 0);
        } else if (ui.screen.found_cells.size() == kScreenCells) {
            std::copy(ui.screen.found_cells.begin(), ui.screen.found_cells.end(), cells());
            host::set_cursor(ui.screen.found_row, ui.screen.found_col);
        }
    }
    set_blink_mode(session, true);
    show_cursor();
    // Goes straight to the host, since the throttled form could leave out this last picture.
    host::flush_screen();
    ui.screen.found_cells.clear();
    // clear() alone would keep the memory allocated.
    ui.screen.found_cells.shrink_to_fit();
}

// ---- snapshot --------------------------------------------------------------------------------

void save_screen_snapshot(Session& session) {
    UiState& ui = ui_of(session);
    // The first save wins, so a nested save cannot replace the outer picture with one already
    // changed.
    if (ui.screen.snapshot.held) return;
    ui.screen.snapshot.held = true;
    ui.screen.snapshot.cells.assign(cells(), cells() + kScreenCells);
    ui.screen.snapshot.background_char = ui.frames.background_char;
    ui.screen.snapshot.main_style = ui.frames.main_style;
    ui.screen.snapshot.popup_style = ui.frames.popup_style;
    std::memcpy(ui.screen.snapshot.popup_chars, ui.frames.popup_chars, 6);
    ui.screen.snapshot.attrs = ui.attrs;
    ui.screen.snapshot.top_line = ui.frames.top_line;
    ui.screen.snapshot.bottom_line = ui.frames.bottom_line;
    ui.screen.snapshot.cursor_visible = host::cursor_visible();
}

void restore_screen_snapshot(Session& session) {
    UiState& ui = ui_of(session);
    if (!ui.screen.snapshot.held) return;
    ui.screen.snapshot.held = false;
    std::copy(ui.screen.snapshot.cells.begin(), ui.screen.snapshot.cells.end(), cells());
    ui.frames.background_char = ui.screen.snapshot.background_char;
    ui.frames.main_style = ui.screen.snapshot.main_style;
    ui.frames.popup_style = ui.screen.snapshot.popup_style;
    // Copied directly because set_popup_style would derive the characters from the style again and
    // lose the blanks set for a short screen.
    std::memcpy(ui.frames.popup_chars, ui.screen.snapshot.popup_chars, 6);
    ui.attrs = ui.screen.snapshot.attrs;
    ui.frames.top_line = ui.screen.snapshot.top_line;
    ui.frames.bottom_line = ui.screen.snapshot.bottom_line;
    host::show_cursor(ui.screen.snapshot.cursor_visible);
    ui.screen.snapshot.cells.clear();
    // The styles were assigned directly above, so the border flags and wrap width still have to
    // follow.
    note_borders(session);
    flush_output_throttled(session);
}

bool screen_snapshot_held(Session& session) { return ui_of(session).screen.snapshot.held; }

// ---- the state record -------------------------------------------------------------------------

UiState::UiState() = default;

UiState::~UiState() = default;

void create_ui_state(Session& session) {
    session.create_state<UiState>();
    // A fresh screen draws no borders yet: messages wrap at 80 until it does.
    set_message_wrap_width(session, message_wrap_width(session));
}

namespace {
// Between the record's settings and their copies of one level: `save` copies the settings into
// `kept`, otherwise back (the popup style through set_popup_style, which sets its frame too).
void pass_ui_level(Session& session, UiLevelSettings& kept, bool save) {
    UiState& ui = ui_of(session);
    // One helper serves both directions, so a setting listed once below is both saved and
    // restored.
    auto pass = [save](auto& live, auto& copy) {
        if (save) copy = live;
        else live = copy;
    };
    pass(ui.prompts.one_moment, kept.one_moment);
    pass(ui.display.colour, kept.colour);
    pass(ui.attrs, kept.attrs);
    pass(ui.frames.background_char, kept.background_char);
    pass(ui.frames.main_style, kept.main_style);
    if (save) kept.popup_style = ui.frames.popup_style;
    else set_popup_style(session, kept.popup_style);
}
}  // namespace

void save_ui_level(Session& session, int level) {
    // The test guards the index into level_settings; other levels are ignored without an error.
    if (is_saved_level(level)) pass_ui_level(session, ui_of(session).level_settings[level], true);
}

void restore_ui_level(Session& session, int level) {
    // Only the settings return. The cells are not redrawn, so a restored main frame shows when the
    // frame is next drawn.
    if (is_saved_level(level)) pass_ui_level(session, ui_of(session).level_settings[level], false);
}
