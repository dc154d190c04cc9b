// The window side of error reporting.
#include "ui/report_ui.h"

#include <cstring>
#include <string>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "vars/vars.h"

// Puts the reporter's texts on the screen through windows and boxes. Start-up gets a WindowReports
// object from make_report_screen, and its overrides pass each report on to the free functions
// here. A window opened here is closed by the same function, so the window stack ends as it began.
// show_message_and_end is the exception to the normal return: it shows its text in a window or on
// the console and then ends the program.
void show_error_window(Session& session, const LineList& lines) {
    open_window(session, -1, -1, lines, ui_of(session).attrs.attention);
    while (next_key(session) == 0) {
    }
    close_window(session);
}

// Only a result of 1 counts as Yes; every other answer of the box gives false.
bool show_continue_box(Session& session, const LineList& lines) { return attention_yes_no_box(session, lines) == 1; }

void show_status_message(Session& session, std::string_view text) { notice_box(session, text); }

void show_support_box(Session& session, const LineList& lines) {
    UiState& ui = ui_of(session);
    uint8_t style = ui.frames.popup_style;
    // The style and characters are kept aside and put back once the box returns. Writing
    // popup_style directly, not through set_popup_style, leaves the message wrap width as it was.
    uint8_t chars[6];
    std::memcpy(chars, ui.frames.popup_chars, 6);
    ui.frames.popup_style = FRAME_NONE;
    attention_press_a_key_box(session, lines);
    ui.frames.popup_style = style;
    std::memcpy(ui.frames.popup_chars, chars, 6);
}

namespace {

class WindowReports final : public ReportScreen {
public:
    // The leading :: is needed: without it the name would find this member and call itself without
    // end.
    bool windows_open(Session& session) override { return ::windows_open(session); }
    void error_window(Session& session, const ReportLines& lines) override { show_error_window(session, lines); }
    bool continue_box(Session& session, const ReportLines& lines) override { return show_continue_box(session, lines); }
    void status_message(Session& session, std::string_view text) override { show_status_message(session, text); }
    void support_box(Session& session, const ReportLines& lines) override { show_support_box(session, lines); }
};

}  // namespace

std::unique_ptr<ReportScreen> make_report_screen() { return std::make_unique<WindowReports>(); }

bool forced_drive_question(Session& session, char letter) {
    // Marks the screen as drawn on, so that restore_screen_at_exit puts back what was there
    // before.
    ui_of(session).display.screen_used = true;
    char drive[2] = {letter, 0};
    LineList lines = fetch_message(session, 31, {drive});
    return attention_yes_no_box(session, lines) == 1;
}

void show_message_and_end(Session& session, int message) {
    LineList lines{" "};
    if (language_module_loaded(session)) {
        lines.push_back(fetch_message_line(session, 76, {std::to_string(session.report_line())}));
        for (std::string& l : fetch_message(session, message)) lines.push_back(std::move(l));
        lines.push_back(" ");
        for (std::string& l : fetch_message(session, 73)) lines.push_back(std::move(l));
    } else {
        // Without the language module no message text can be fetched, so only a number is shown:
        // message 87 gives "Error Code 2087".
        lines.push_back("Error Code " + std::to_string(2000 + message));
    }
    // The window stack may be what failed: the console when there is no room for one more.
    if (ui_of(session).display.windows_open && window_count(session) < kMaxWindows) {
        open_window(session, -1, -1, lines, ui_of(session).attrs.attention);
        while (next_key(session) == 0) {
        }
        close_window(session);
    } else {
        // The console has no use for the two-character layout prefix of a window line, so
        // ".cReady" prints as "Ready". A lone "." is printed as it stands.
        for (const std::string& l : lines)
            host::console_printf("\n%s", l.size() >= 2 && l[0] == '.' ? l.c_str() + 2 : l.c_str());
        host::console_write("\n");
        if (language_module_loaded(session)) host::read_key();
    }
    end_program(session);
}

void show_full_path_search_status(Session& session, const std::string& directory) {
    // The directory being searched, in a one-line status window that closes again at once.
    if (!ui_of(session).display.windows_open || window_count(session) >= kMaxWindows) return;
    // At most the first 70 characters of the directory are shown; the rest is cut off.
    std::string text = directory.substr(0, 70);
    open_window(session, -1, -1, LineList{".c" + text}, ui_of(session).attrs.popup);
    // The flush must come before the close, or the window would be gone from the cells before it
    // could be drawn.
    flush_output_throttled(session);
    close_window(session);
}
