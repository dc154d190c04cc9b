// The window side of error reporting.
#include "ui/report_ui.h"

#include <cstring>

#include "platform/host.h"
#include "ui/boxes.h"
#include "ui/screen.h"

void show_error_window(const LineList& lines) {
    open_window(-1, -1, lines, g_attrs.attention);
    while (next_key() == 0) {
    }
    close_window();
}

bool show_continue_box(const LineList& lines) { return attention_yes_no_box(lines) == 1; }

void show_status_message(std::string_view text) { notice_box(text); }

void show_support_box(const LineList& lines) {
    uint8_t style = g_frames.popup_style;
    uint8_t chars[6];
    std::memcpy(chars, g_frames.popup_chars, 6);
    g_frames.popup_style = FRAME_NONE;
    attention_press_a_key_box(lines);
    g_frames.popup_style = style;
    std::memcpy(g_frames.popup_chars, chars, 6);
}

#include "interp/messages.h"
#include "startup/hooks.h"

bool forced_drive_question(char letter) {
    g_display.screen_used = true;
    char drive[2] = {letter, 0};
    LineList lines = fetch_message(31, {drive});
    return attention_yes_no_box(lines) == 1;
}
