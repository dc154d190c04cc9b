// The menu engine and the GetMenuChoice block.
#include "ui/menu.h"

#include <algorithm>
#include <cstring>

#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/settings.h"
#include "platform/host.h"
#include "script/reader.h"
#include "core/keywords.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

// Runs a scrolling popup menu from the keyboard and turns a script block of item lines into such a
// menu. A block's option text is parsed first, its lines become items, and the engine then sizes
// and opens a window and handles keys until one ends the menu. The engine repaints through a small
// state struct that holds the top visible item and the highlighted item, both counted from 1.
// Results leave as a return value, as flags in the caller's selection array and as shared session
// state holding the chosen number and text. The description window sits on top of the menu window,
// so it must be closed before the menu window is touched.
bool is_search_key(uint16_t k) { return k > 0x20 && k < 0x7F; }

// Layout and scroll state of one running menu. It holds references to the caller's items and
// options, so both must outlive it. A null selection means that no item counts as marked.
struct Menu {
    Session& session;
    const std::vector<MenuItem>& items;
    const MenuOptions& opt;
    uint8_t* selection;
    // n is the item count, R the visible rows, W the text width, D is 1 when an item has
    // descriptions, and B is 1 when the window has a frame.
    int n = 0, R = 0, W = 0, D = 0, B = 0;
    // T is the item on the first visible row and h the highlighted item. The key handling keeps h
    // within T..T+R-1, because draw() highlights only rows it paints.
    int T = 1, h = 1;
    bool marks_column = false, cua = false;
    int row_param = -1;
    uint16_t attr = 0;
    bool desc_open = false;
    bool first_has_desc = false;

    Menu(Session& run, const std::vector<MenuItem>& i, const MenuOptions& o, uint8_t* s)
        : session(run), items(i), opt(o), selection(s) {}

    bool marked(int item) const { return selection && selection[item]; }

    // Can be called at any time, since the flag makes a second call do nothing.
    void close_description() {
        if (desc_open) {
            close_window(session);
            desc_open = false;
        }
    }

    void open_description() {
        const MenuItem& it = items[static_cast<size_t>(h - 1)];
        // The first item decides for the whole menu: if it has no descriptions, none are shown for
        // later items either.
        if (!first_has_desc || it.descriptions.empty()) return;
        LineList lines = it.descriptions;
        // Works on a copy, so the padding that makes the window at least 25 characters wide never
        // reaches the item itself.
        if (lines[0].size() < 25) lines[0].resize(25, ' ');
        int text_width = 0;
        for (const std::string& l : lines) text_width = std::max(text_width, static_cast<int>(l.size()));
        // Centres the description under the menu by moving it left half the extra width: text 40
        // wide over a menu 20 wide gives 10, so column 30 becomes 20. A shift that would push the
        // column below 1 is dropped.
        int offset = (text_width - W) / 2;
        if (offset <= 0 || offset >= opt.column) offset = 0;
        int column = opt.column == -1 ? -1 : opt.column - offset;
        open_titled_window(session, row_param + R + (B ? 4 : 2), column, lines, attr, fetch_message_line(session, 121));
        desc_open = true;
    }

    // Repaints every visible row from T and h. The description is closed first so that the top
    // window is the menu's own, and it is reopened last for the item now highlighted.
    void draw() {
        close_description();
        WindowRecord& w = *top_window(session);
        const int inner_left = w.left + B;
        const int inner_width = w.width - 2 * B;
        for (int i = 0; i < R; ++i) {
            int item = T + i;
            int pos = (w.top + B + i) * kScreenCols + w.left;
            std::string text;
            if (item <= n) {
                if (marks_column) text += ' ';
                if (cua) text += "[ ] ";
                text += items[static_cast<size_t>(item - 1)].text;
            }
            draw_window_row(session, pos, w.width, text, attr);
            int row_start = (w.top + B + i) * kScreenCols;
            // With multiple choice each item shows its own flag. In a script's single-choice menu
            // the mark follows the highlight instead, if check marks are switched on.
            if (item <= n && opt.allow_multiple) {
                uint8_t mark = ' ';
                if (marked(item)) mark = cua ? 0xFE : (ui_of(session).display.plain_frames ? 'x' : 0xFB);
                write_text(session, row_start + inner_left + (cua ? 3 : 0), std::string(1, static_cast<char>(mark)), attr);
            } else if (item == h && opt.script && session.settings.check_marks) {
                char mark = ui_of(session).display.plain_frames ? 'x' : static_cast<char>(0xFB);
                write_text(session, row_start + inner_left, std::string(1, mark), attr);
            }
            // Comes after the row text and the mark, since both are written in the normal
            // attribute and would wipe out the highlight.
            if (item == h) set_attr_run(row_start + inner_left, inner_width, highlight(session, attr));
        }
        // Scroll arrows appear only when some items don't fit: down at the top, up on the last
        // page, and both in between.
        if (n > R) {
            if (T == 1) draw_indicator(session, "  \x19 ");
            else if (T >= n - R + 1) draw_indicator(session, "  \x18 ");
            else draw_indicator(session, " \x19\x18 ");
        }
        open_description();
        flush_output_throttled(session);
    }

    // Largest T that still fills the window: 20 items in 8 rows give 13, showing 13 to 20. It is 1
    // when everything fits.
    int last_top() const { return std::max(1, n - R + 1); }
};

}  // namespace

int run_menu(Session& session, const std::vector<MenuItem>& items, const MenuOptions& opt, uint8_t* selection) {
    UiState& ui = ui_of(session);
    Menu m(session, items, opt, opt.script ? selection : nullptr);
    m.n = static_cast<int>(items.size());
    // Leaves before a window is opened, and the stored choice text and chosen number keep their
    // earlier values. The code below relies on at least one item.
    if (m.n == 0) return 0;
    m.B = popup_frame_present(session) ? 1 : 0;
    for (const MenuItem& it : items)
        if (!it.descriptions.empty()) m.D = 1;
    m.first_has_desc = !items[0].descriptions.empty();
    int max_length = session.settings.max_menu_length;
    if (max_length <= 0) max_length = 8;
    // Rows left on the 25-line screen after room for the description window, the frame and a
    // margin of 4. With a frame and descriptions that is 25 - 8 - 2 - 4 = 11.
    int available = 25 - m.D * (m.B ? 8 : 6) - 2 * m.B - 4;
    m.R = std::max(1, std::min({m.n, available, max_length}));
    m.cua = opt.allow_multiple && session.settings.display_mode == 1;
    m.marks_column = opt.script && (session.settings.check_marks || opt.allow_multiple);
    int longest = 0;
    for (const MenuItem& it : items) longest = std::max(longest, static_cast<int>(it.text.size()));
    // The text width must include the "[ ] " prefix and the mark column, because draw() puts them
    // in front of the item text.
    m.W = longest + (m.cua ? 4 : 0) + (m.marks_column ? 1 : 0);
    m.attr = attribute_for_name(session, opt.attr_name);
    // Centring counts the description area as part of the menu, so that both fit below the
    // computed row.
    m.row_param = opt.row == -1 ? (25 - m.R - m.D * (m.B ? 8 : 6)) / 2 : opt.row;

    // The requested item may be out of range, so it is pulled into 1..n before it is used as an
    // index.
    m.h = std::clamp(opt.highlight, 1, m.n);
    // Starts on the page that holds the highlight, without running past the end. For item 12 of 13
    // with 5 rows the page starts at 11, but the last full page starts at 9, so T becomes 9.
    m.T = std::min(((m.h - 1) / m.R) * m.R + 1, m.last_top());

    if (session.state<ScriptState>().test_mode) attention_press_a_key_box(session, LineList{".c Next place drive menu on screen "});
    // Opened with R blank lines of W spaces just to give the window its size; draw() fills in the
    // items.
    open_window(session, m.row_param, opt.column, LineList(static_cast<size_t>(m.R), std::string(static_cast<size_t>(m.W), ' ')),
                m.attr);
    draw_pending_title(session);
    m.draw();

    // F10 alternates between setting and clearing flags. When everything starts out selected, the
    // first press has to clear.
    bool f10_sets = !opt.preselect_all;
    // State of the letter search: the text column being compared, -1 when no search is running,
    // and the item found last, 0 for none.
    int search_offset = -1, found_last = 0;
    int chosen = 0;
    for (;;) {
        uint16_t k = next_key(session);
        if (k == 0) continue;
        // Any other key, the space bar included, ends the search, so the next letter picks its
        // column afresh from the highlighted item.
        if (!is_search_key(k)) {
            search_offset = -1;
            found_last = 0;
        }
        bool redraw = true;
        // Single choice accepts at once. Multiple choice accepts when at least one flag is set;
        // otherwise the none-selected options decide, with DisallowIfNone tested before
        // ConfirmIfNone. An answer that doesn't end the menu falls through to a redraw, which
        // reopens the description.
        if (k == host::key::Enter) {
            if (!opt.allow_multiple) {
                chosen = m.h;
                break;
            }
            bool any = false;
            for (int i = 1; i <= m.n; ++i) any = any || (selection && selection[i]);
            if (any) {
                chosen = m.h;
                break;
            }
            m.close_description();
            if (opt.disallow_if_none) {
                if (attention_yes_no_box(session, fetch_message(session, 35)) == 0) {
                    chosen = 0;
                    break;
                }
            } else if (opt.confirm_if_none) {
                if (attention_yes_no_box(session, fetch_message(session, 36)) == 1) {
                    chosen = 0;
                    break;
                }
            } else {
                chosen = m.h;
                break;
            }
        } else if (k == host::key::Up || k == host::key::Left) {
            if (m.h > 1) {
                --m.h;
                if (m.h < m.T) m.T = m.h;
            } else redraw = false;
        } else if (k == host::key::Down || k == host::key::Right) {
            if (m.h < m.n) {
                ++m.h;
                if (m.h > m.T + m.R - 1) ++m.T;
            } else redraw = false;
        } else if (k == host::key::PgUp) {
            if (m.T > 1) {
                // Paging keeps the highlight on the same window row. With 8 rows, T 9 and h 10,
                // the page moves to T 1 and h 2.
                int row = m.h - m.T;
                m.T = std::max(1, m.T - m.R);
                m.h = m.T + row;
            } else redraw = false;
        } else if (k == host::key::PgDn) {
            if (m.T < m.last_top()) {
                int row = m.h - m.T;
                // The last page may overlap the one before: 20 items, 8 rows, T 9 and h 16 give T
                // 13 and h 20.
                m.T = std::min(m.T + m.R, m.last_top());
                m.h = std::min(m.T + row, m.n);
            } else redraw = false;
        } else if (k == host::key::Home) {
            m.T = m.h = 1;
        } else if (k == host::key::End) {
            m.T = m.h = m.last_top();
        } else if (k == 0x20 && opt.allow_multiple && selection) {
            selection[m.h] = selection[m.h] ? 0 : 1;
        } else if (k == host::key::F10 && opt.allow_multiple && selection) {
            for (int i = m.T; i <= m.n; ++i) selection[i] = f10_sets ? 1 : 0;
            f10_sets = !f10_sets;
        } else if (k == host::key::Esc) {
            // Escape counts only where the session allows it. It returns 255, a value kept apart
            // from item numbers, and sets the escaped flag.
            if (ui_of(session).prompts.allow_escape) {
                vars_state(session).builtin_state.escaped = true;
                chosen = 255;
                break;
            }
            redraw = false;
        } else if (k == host::key::CtrlX) {
            if (ui.prompts.allow_exit) {
                m.close_description();
                confirm_exit(session);
            } else redraw = false;
        } else if (is_search_key(k)) {
            // The first letter fixes the column at the highlighted item's first non-blank
            // character, and later letters compare that same column in every item. An all-blank
            // text gives its length as the column.
            if (search_offset < 0) {
                const std::string& t = items[static_cast<size_t>(m.h - 1)].text;
                search_offset = static_cast<int>(t.find_first_not_of(' '));
                if (search_offset < 0) search_offset = static_cast<int>(t.size());
            }
            char up = ascii_upper(static_cast<char>(k)), low = ascii_lower(static_cast<char>(k));
            auto matches = [&](int item) {
                const std::string& t = items[static_cast<size_t>(item - 1)].text;
                if (search_offset >= static_cast<int>(t.size())) return false;
                char c = t[static_cast<size_t>(search_offset)];
                return c == up || c == low;
            };
            // Looks through all items once, starting at the last find and wrapping round. The
            // highlighted item never counts as a hit, so repeating a letter steps on: with Disk,
            // Data and Dump and the first highlighted, D goes to 2, then 3, then back to 1.
            int start = found_last ? found_last : 1;
            int hit = 0;
            bool self = false;
            for (int step = 0; step < m.n && !hit; ++step) {
                int item = (start - 1 + step) % m.n + 1;
                if (!matches(item)) continue;
                if (item == m.h) self = true;
                else hit = item;
            }
            if (!hit && matches(m.h)) self = true;
            if (hit) {
                found_last = hit;
                m.h = hit;
                // A hit below the window becomes the top row unless that would run past the end.
                // With 20 items and 8 rows, hit 15 gives T 12; hit 20 also gives 12, which would
                // leave it just out of view, so T becomes 13.
                if (hit > m.T + m.R - 1) {
                    m.T = hit;
                    if (m.T + m.R > m.n) m.T = m.n - m.R;
                    if (hit - m.T == m.R) ++m.T;
                } else if (hit < m.T) {
                    m.T = hit;
                }
                m.T = std::max(m.T, 1);
            } else {
                // Silent when the highlighted item is the only match; the bell means that no item
                // matches.
                if (!self && session.settings.sound) host::sound_bell();
                redraw = false;
            }
        } else {
            redraw = false;
        }
        if (redraw) m.draw();
    }
    // The description lies above the menu window, so it has to go first.
    m.close_description();
    close_window(session);
    // Single choice records its result in the same flags as multiple choice, so a script reads
    // both alike. 0 and 255 are not items and set nothing.
    if (opt.script && selection && !opt.allow_multiple && chosen >= 1 && chosen < 255)
        selection[chosen] = 1;
    // The text stays empty when nothing was chosen or the menu was escaped. Bytes 0xB0 to 0xDF are
    // left out; the unsigned cast matters because plain char may be negative.
    std::string text;
    if (chosen >= 1 && chosen <= m.n && chosen < 255) {
        for (char c : items[static_cast<size_t>(chosen - 1)].text) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0xB0 || u > 0xDF) text += c;
        }
    }
    vars_state(session).builtin_state.choice_text = text;
    ui_of(session).menu_chosen = chosen;
    return chosen;
}

// Returns the item number from 1, 255 after Escape, or 0 for an empty list. A default item out of
// range is clamped by the engine.
int show_menu(Session& session, int column, int row, std::string_view attr_name, const std::vector<MenuItem>& items,
              int default_item) {
    MenuOptions opt;
    opt.attr_name = std::string(attr_name);
    opt.column = column;
    opt.row = row;
    opt.highlight = default_item;
    return run_menu(session, items, opt, nullptr);
}

// ---- GetMenuChoice -----------------------------------------------------------------------------

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One coordinate of "@xy(": one or two digits, CENTER or WHERENOW, then blanks and `term`.
bool coordinate(std::string_view t, size_t& i, char term, int low, int high, int where_now, int& out) {
    while (i < t.size() && blank(t[i])) ++i;
    int value = 0;
    // A keyword must be followed by a blank or the closing character, so CENTERED is not taken for
    // CENTER.
    auto word_ends = [&](size_t at) { return at < t.size() && (t[at] == term || blank(t[at])); };
    if (starts_with_nocase(t.substr(i), "CENTER") && word_ends(i + 6)) {
        value = -1;
        i += 6;
    } else if (starts_with_nocase(t.substr(i), "WHERENOW") && word_ends(i + 8)) {
        // The cursor position is used as given; the range check applies to typed digits only.
        value = where_now;
        i += 8;
    } else {
        // At most two digits are read. In "123," the 3 is left over, is not the expected
        // terminator, and the coordinate fails.
        int digits = 0;
        while (i < t.size() && digits < 2 && t[i] >= '0' && t[i] <= '9') {
            value = value * 10 + (t[i++] - '0');
            ++digits;
        }
        if (digits == 0) return false;
        if (value < low || value > high) return false;
    }
    while (i < t.size() && blank(t[i])) ++i;
    if (i >= t.size() || t[i] != term) return false;
    ++i;
    // Written only on success, whereas i may already have moved when the function returns false.
    out = value;
    return true;
}

}  // namespace

// The outputs change only when both coordinates are valid. For "@xy(10,5)" the result is 9, the
// index just past the bracket.
size_t parse_xy_position(Session& session, std::string_view text, int& column, int& row) {
    if (!starts_with_nocase(text, "@xy(")) return 0;
    size_t i = 4;
    int x = 0, y = 0;
    if (!coordinate(text, i, ',', 1, 80, cursor_column(session), x) || !coordinate(text, i, ')', 1, 25, cursor_row(session), y))
        return 0;
    column = x;
    row = y;
    return i;
}

// Takes one option per round, in any order, with later ones overriding earlier ones. On an error,
// options already read stay in opt.
int parse_menu_options(Session& session, std::string_view t, MenuOptions& opt, std::string& title) {
    size_t i = 0;
    auto skip = [&] {
        while (i < t.size() && (blank(t[i]) || t[i] == '\r' || t[i] == '\n')) ++i;
    };
    skip();
    while (i < t.size()) {
        size_t before = i;
        std::string_view rest = t.substr(i);
        size_t colour_len = colour_spec_prefix(rest);
        auto word_end = [&](size_t len) { return len == rest.size() || blank(rest[len]); };
        // A colour counts only as a whole word, so an option that merely begins like one is still
        // tried below.
        if (colour_len && word_end(colour_len)) {
            opt.attr_name = std::string(rest.substr(0, colour_len));
            i += colour_len;
        } else if (starts_with_nocase(rest, "@xy(")) {
            i += 4;
            int x = 0, y = 0;
            if (!coordinate(t, i, ',', 1, 80, cursor_column(session), x) || !coordinate(t, i, ')', 1, 25, cursor_row(session), y))
                return 13;
            opt.column = x;
            opt.row = y;
        } else if (starts_with_nocase(rest, "highlight") && rest.size() > 9 && blank(rest[9])) {
            i += 9;
            skip();
            size_t start = i;
            while (i < t.size() && !blank(t[i])) ++i;
            std::string word(t.substr(start, i - start));
            bool number = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
            // The limit of 8 digits keeps stoi from overflowing. Anything else that isn't a plain
            // number falls back to item 1.
            opt.highlight = number && word.size() < 9 ? std::stoi(word) : 1;
        } else if (starts_with_nocase(rest, "UseHeader") && rest.size() > 9 && blank(rest[9])) {
            i += 9;
            skip();
            if (i >= t.size() || t[i] != '"') return 220;
            size_t close = t.find('"', i + 1);
            if (close == std::string_view::npos) return 220;
            title = std::string(t.substr(i + 1, close - i - 1));  // the line is expanded already
            if (title.size() > 80) title.resize(80);
            i = close + 1;
        } else if (starts_with_nocase(rest, "SpecialKeys")) {
            opt.special_keys = true;
            i += 11;
        } else if (starts_with_nocase(rest, "AllowMultiple")) {
            opt.allow_multiple = true;
            i += 13;
        } else if (starts_with_nocase(rest, "ConfirmIfNone")) {
            opt.confirm_if_none = true;
            i += 13;
        } else if (starts_with_nocase(rest, "AllowIfNone")) {
            // Clears both settings, so that Enter with nothing selected is accepted without a
            // question.
            opt.confirm_if_none = false;
            opt.disallow_if_none = false;
            i += 11;
        } else if (starts_with_nocase(rest, "DisallowIfNone")) {
            opt.disallow_if_none = true;
            i += 14;
        } else if (starts_with_nocase(rest, "PreselectAll")) {
            // Preselecting implies multiple choice, as a single-choice menu has no flags to switch
            // off.
            opt.preselect_all = true;
            opt.allow_multiple = true;
            i += 12;
        }
        // Nothing was recognised here. Without this test the loop would never advance.
        if (i == before) return 116;
        skip();
    }
    return 0;
}

namespace {

// Adds one block line. ";" and "!" lines attach to the item before them, and are dropped if there
// is none or its list is full. With plain set, the text is stored without removing quotes or
// expanding it.
void add_item_line(Session& session, std::vector<MenuItem>& items, std::string line, bool plain) {
    if (!line.empty() && line[0] == ';') {
        if (!items.empty() && items.back().descriptions.size() < 4) items.back().descriptions.push_back(line.substr(1));
        return;
    }
    if (!line.empty() && line[0] == '!') {
        if (!items.empty() && items.back().extra.size() < 16) items.back().extra.push_back(line);
        return;
    }
    // Stops at 256 rather than 255, so the caller can still see that there were too many items.
    if (items.size() >= 256) return;
    if (!plain) {
        // strip_quotes is given a writable, zero-terminated buffer, so the line is copied out and
        // then read back.
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        strip_quotes(buf.data());
        line = buf.data();
        expand_text(session, line);
    }
    // An overlong text is cut to 67 characters plus three dots, 70 in all.
    if (line.size() > 78) {
        line.resize(70);
        line[67] = line[68] = line[69] = '.';
    }
    items.push_back(MenuItem{line, {}, {}});
}

}  // namespace

void get_menu_choice(Session& session, const Line& line, uint8_t* choices) {
    LineNode* start = session.node;
    MenuOptions opt;
    opt.script = true;
    std::string title;
    int e = parse_menu_options(session, argument_rest(line, 1), opt, title);
    // Found before the error check, because the error exits also move the current node there to
    // skip the block.
    LineNode* end = block_end(start, TK_EndGetMenuChoice);
    if (e) {
        report_error(session, e, session.report_line(), true);
        if (end) session.node = end;
        return;
    }
    std::vector<MenuItem> items;
    int lines = 0;
    for (LineNode* node = start->next; node && node != end; node = node->next) {
        ++lines;
        if (!node->text) continue;
        std::string line = node->text;
        // A line naming a text array is replaced by the array's elements, each treated as a block
        // line of its own.
        int slot = find_text_array(session, line);
        if (slot >= 0) {
            int count = text_array_count(session, slot);
            for (int k = 1; k <= count; ++k) add_item_line(session, items, text_array_element(session, slot, k), true);
            continue;
        }
        add_item_line(session, items, line, false);
    }
    // Counts block lines, not items: an empty block is a script error, while one whose lines give
    // no item gets message 87 below.
    if (lines == 0) {
        report_error(session, 156, session.report_line(), true);
        if (end) session.node = end;
        return;
    }
    if (items.empty()) show_message_and_end(session, 87);
    if (items.size() > 255) show_message_and_end(session, 34);

    // Resets the flags from any earlier menu before the engine reads them for its first drawing.
    std::memset(choices, opt.preselect_all ? 1 : 0, kMenuChoices);
    // Set just before the engine draws the pending title and cleared afterwards, so that it can't
    // show up on a later window.
    ui_of(session).windows.pending_title = title;
    run_menu(session, items, opt, choices);
    ui_of(session).windows.pending_title.clear();
    if (end) session.node = end;
}
