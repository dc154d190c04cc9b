#pragma once
// The screen and prompt commands of the script. Each takes the (expanded) argument text: the
// prepared line from argument 1 on, "" when the line has none. Each returns 0, or the error number
// for the caller to report (fatal, current line plus 1). A missing argument 1 where the command
// needs one (error 163) is the caller's check, except where noted.

#include <string_view>

#include "core/session.h"

int cmd_set_screen_attr(Session& session, std::string_view text);       // 107; then clears the screen
int cmd_set_text_color(Session& session, std::string_view text);        // 107
int cmd_set_top_line_attr(Session& session, std::string_view text);     // 107
int cmd_set_bottom_line_attr(Session& session, std::string_view text);  // 107
int cmd_set_attention_attr(Session& session, std::string_view text);    // 107
int cmd_set_popup_attr(Session& session, std::string_view text);        // 107
int cmd_set_shadow_attr(Session& session, std::string_view text);       // 107
int cmd_set_mono_menu_attr(Session& session, std::string_view text);    // 107
int cmd_set_background_char(Session& session, std::string_view text);   // 106; then clears the screen
int cmd_set_main_border(Session& session, std::string_view text);       // 109
int cmd_set_popup_border(Session& session, std::string_view text);      // never fails
int cmd_set_shadows(Session& session, std::string_view text);           // 111
int cmd_set_top_line(Session& session, std::string_view text);          // never fails
int cmd_set_bottom_line(Session& session, std::string_view text);       // never fails
int cmd_set_direct_video(Session& session, std::string_view text);      // 146 (also for ""); ignored under -C
int cmd_clear_screen(Session& session, std::string_view text);
int cmd_go_to_xy(Session& session, std::string_view text);              // 116 ("" included), 13
// .C .I .L .R .T: `line` is the prepared line from its keyword on ("" + keyword + text).
int cmd_text_line(Session& session, std::string_view line);

// PopUp: `text` is the argument with surrounding quotes removed and expanded ("" without one).
int cmd_pop_up(Session& session, std::string_view text);
int cmd_press_any_key(Session& session, std::string_view text);
int cmd_open_copy_window(Session& session, std::string_view text);
int cmd_close_copy_window(Session& session, std::string_view text);

// While the script is loaded: a line that reads exactly "SetDirectVideo On" or "... Off"
// (any case) sets the output mode unless it is locked. Returns true when the line was one.
bool script_direct_video_line(Session& session, std::string_view line);
