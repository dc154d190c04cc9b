// Screen commands: the prepared line handed to the screen's routines, errors reported here;
// GetMenuChoice with the choice table the menu fills.
#include <string>

#include "interp/control.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/report.h"
#include "ui/commands.h"
#include "ui/menu.h"

namespace {
// The screen routines hand back an error number, 0 for success, and leave the reporting to this
// function, which raises it as fatal against the current script line.
void report_if(Session& session, int error) {
    if (error) report_error(session, error, session.report_line(), true);
}
}  // namespace

// The five dot commands pass the text from the keyword on, keyword included, because they share
// one routine. Starting at keyword_pos drops a case label: for "=3: word" prepare_line sets it to
// 4, the index of the "w".
void cmd_DotC(Session& session, Line& line) { report_if(session, cmd_text_line(session, line.text + line.keyword_pos)); }
void cmd_DotI(Session& session, Line& line) { report_if(session, cmd_text_line(session, line.text + line.keyword_pos)); }
void cmd_DotL(Session& session, Line& line) { report_if(session, cmd_text_line(session, line.text + line.keyword_pos)); }
void cmd_DotR(Session& session, Line& line) { report_if(session, cmd_text_line(session, line.text + line.keyword_pos)); }
void cmd_DotT(Session& session, Line& line) { report_if(session, cmd_text_line(session, line.text + line.keyword_pos)); }
void cmd_ClearScreen(Session& session, Line& line) { report_if(session, cmd_clear_screen(session, argument_rest(line, 1))); }
void cmd_GoToXY(Session& session, Line& line) { report_if(session, cmd_go_to_xy(session, argument_rest(line, 1))); }
// Trailing blanks go first, so that a closing quote is the last character when the quotes are
// stripped.
void cmd_PopUp(Session& session, Line& line) {
    std::string text = argument_rest(line, 1);
    trim_trailing(text);
    strip_quotes(text);
    report_if(session, cmd_pop_up(session, text));
}
void cmd_PressAnyKey(Session& session, Line& line) { report_if(session, cmd_press_any_key(session, argument_rest(line, 1))); }
void cmd_OpenCopyWindow(Session& session, Line& line) { report_if(session, cmd_open_copy_window(session, argument_rest(line, 1))); }
void cmd_CloseCopyWindow(Session& session, Line& line) { report_if(session, cmd_close_copy_window(session, argument_rest(line, 1))); }
// The menu fills the table through the reference passed below, so its size in bytes has to match
// the menu's own limit; changing only one of the two stops the build.
static_assert(sizeof ControlState::choice_table == kMenuChoices, "one choice flag per menu item number");
void cmd_GetMenuChoice(Session& session, Line& line) { get_menu_choice(session, line, session.state<InterpState>().control.choice_table); }
