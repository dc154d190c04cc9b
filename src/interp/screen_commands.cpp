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
void report_if(int error) {
    if (error) report_error(error, report_line(), true);
}
}  // namespace

void cmd_DotC() { report_if(cmd_text_line(g_work_line + g_keyword_pos)); }
void cmd_DotI() { report_if(cmd_text_line(g_work_line + g_keyword_pos)); }
void cmd_DotL() { report_if(cmd_text_line(g_work_line + g_keyword_pos)); }
void cmd_DotR() { report_if(cmd_text_line(g_work_line + g_keyword_pos)); }
void cmd_DotT() { report_if(cmd_text_line(g_work_line + g_keyword_pos)); }
void cmd_ClearScreen() { report_if(cmd_clear_screen(argument_rest(1))); }
void cmd_GoToXY() { report_if(cmd_go_to_xy(argument_rest(1))); }
void cmd_PopUp() {
    std::string text = argument_rest(1);
    trim_trailing(text);
    strip_quotes(text);
    report_if(cmd_pop_up(text));
}
void cmd_PressAnyKey() { report_if(cmd_press_any_key(argument_rest(1))); }
void cmd_OpenCopyWindow() { report_if(cmd_open_copy_window(argument_rest(1))); }
void cmd_CloseCopyWindow() { report_if(cmd_close_copy_window(argument_rest(1))); }
static_assert(sizeof g_control.choice_table == kMenuChoices, "one choice flag per menu item number");
void cmd_GetMenuChoice() { get_menu_choice(g_control.choice_table); }
