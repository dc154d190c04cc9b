// Settings commands: on/off and word settings, numbers, flags, the screen settings and the exit
// message, the variable commands, support information.
#include "core/settings.h"

#include <cstring>
#include <string>

#include "interp/control.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "script/reader.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/commands.h"
#include "vars/vars.h"


namespace {

// Callers return explicitly after this call and leave their setting untouched, rather than count
// on the run ending here.
inline void fatal(Session& session, int number) { report_error(session, number, session.report_line(), true); }

// On/off: returns false after reporting `missing` or `bad`.
bool on_off(Session& session, const Line& line, bool& target, int missing, int bad) {
    // A missing word and an unknown word have separate error numbers, since the commands below do
    // not all report the two cases alike. In both cases `target` keeps its old value.
    if (!has_argument(line, 1)) {
        fatal(session, missing);
        return false;
    }
    std::string v = argument_text(line, 1);
    if (equal_nocase(v.c_str(), "on")) target = true;
    else if (equal_nocase(v.c_str(), "off")) target = false;
    else {
        fatal(session, bad);
        return false;
    }
    return true;
}
// Form for settings stored as a byte; the type of the field passed picks the overload. The word is
// read into a local bool and written back only on success, so a failed command leaves the byte
// exactly as it was, and a successful one stores 0 or 1.
void on_off(Session& session, const Line& line, uint8_t& target, int missing, int bad) {
    bool b = target != 0;
    if (on_off(session, line, b, missing, bad)) target = b ? 1 : 0;
}

// A word out of `words`: its index, or -1 after a report.
int word_setting(Session& session, const Line& line, const char* const* words, int count, int missing, int bad) {
    // The index returned is what most callers store as the setting, so the order of `words` fixes
    // the stored values and must not be rearranged. `count` has to equal the length of the array,
    // as nothing here checks it. The comparison ignores case.
    if (!has_argument(line, 1)) {
        fatal(session, missing);
        return -1;
    }
    std::string v = argument_text(line, 1);
    for (int i = 0; i < count; ++i)
        if (equal_nocase(v.c_str(), words[i])) return i;
    fatal(session, bad);
    return -1;
}

// The variable named by argument 1 (unexpanded) when its kind is `kind`; "" after a report.
std::string variable_argument(Session& session, const Line& line, int kind, bool allow_command_line, int* command_line) {
    // Set before any exit, so the caller can tell an ordinary variable (-1) from a command-line
    // parameter (0 to 9) whatever happens below.
    if (command_line) *command_line = -1;
    if (!has_argument(line, 1)) {
        fatal(session, 163);
        return {};
    }
    // The argument must still be the variable's name, not its value. prepare_line leaves it so for
    // commands flagged CMD_EXPANDS_ITSELF.
    std::string name = argument_word(line, 1);
    // "[CommandLine" is 12 characters long, so in "[CommandLine3]" the digit stands at index 12
    // and the bracket at 13, 14 in all, and *command_line becomes 3. A caller that allows this
    // form must pass a non-null `command_line`. The test comes before the kind check, so these
    // names skip it.
    if (allow_command_line && name.size() == 14 && starts_with_nocase(name.c_str(), "[CommandLine") &&
        is_digit(static_cast<unsigned char>(name[12])) && name[13] == ']') {
        *command_line = name[12] - '0';
        return name;
    }
    if (kind_of_reference(session, name.c_str()) != kind) {
        report_and_end(session, 99, name, session.report_line());
    }
    return name;
}

// The buffer works both ways: it goes in holding the variable's name and comes back holding its
// value.
std::string value_of(Session& session, const std::string& name) {
    std::string buffer = name;
    variable_value_text(session, buffer);
    return buffer;
}

// Adds `delta` to a number variable. When the variable's storage can be found the number is
// changed in place; otherwise the value is fetched as text, converted, stepped and stored again as
// text.
void step_number(Session& session, const Line& line, int delta) {
    std::string name = variable_argument(session, line, VK_Number, false, nullptr);
    if (name.empty()) return;
    int32_t* value = nullptr;
    // The sum is done unsigned because signed overflow is undefined in C++. It wraps instead:
    // 2147483647 plus 1 becomes -2147483648, and a delta of -1 still takes 5 to 4.
    if (find_number_variable(session, name, value) && value) {
        *value = static_cast<int32_t>(static_cast<uint32_t>(*value) + static_cast<uint32_t>(delta));
        return;
    }
    std::string text = value_of(session, name);
    int32_t v = text_to_number(text);
    v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(delta));
    set_variable_from_text(session, name, std::to_string(v));
}

// A character code one up or down, kept within 1..0xFF so the text is never cut by a NUL.
char stepped(char c, int delta) {
    // Going through unsigned char keeps codes above 127 positive; as a signed char 0x80 would be
    // -128 and end up as 1. At the limits the code stays put: 0xFF up gives 0xFF, and 1 down gives
    // 1.
    int v = static_cast<unsigned char>(c) + delta;
    if (v > 0xFF) v = 0xFF;
    if (v < 1) v = 1;
    return static_cast<char>(v);
}

void step_string(Session& session, const Line& line, int delta) {
    int cl = -1;
    std::string name = variable_argument(session, line, VK_Text, true, &cl);
    if (name.empty()) return;
    // Command-line parameters live in the startup record, not in the variable store, so they are
    // changed in place. Here the first character is stepped, while a variable steps its last:
    // going up, "AB" becomes "BB" as a parameter and "AC" as a variable. The digit can be 0 to 9,
    // so the array needs ten entries.
    if (cl >= 0) {
        std::string& v = session.startup.command_line[cl];
        if (!v.empty()) v[0] = stepped(v[0], delta);
        return;
    }
    std::string v = value_of(session, name);
    // An empty value has no last character to step, and back() on an empty string is undefined.
    // There is no carry into the character before: "AZ" going up becomes "A[".
    if (v.empty()) return;
    v.back() = stepped(v.back(), delta);
    set_variable_from_text(session, name, v);
}

void scramble_string(Session& session, const Line& line) {
    std::string name = variable_argument(session, line, VK_Text, false, nullptr);
    if (name.empty()) return;
    std::string v = value_of(session, name);
    // Upper-casing comes before the XOR, so the stored result does not depend on the letter case
    // of the value.
    upper_case_text(session, v);
    for (char& c : v) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    set_variable_from_text(session, name, v);
}

}  // namespace

// ---- on/off settings ---------------------------------------------------------------------------

void cmd_SetAllowEscape(Session& session, Line& line) { on_off(session, line, ui_of(session).prompts.allow_escape, 163, 116); }
void cmd_SetAllowExit(Session& session, Line& line) { on_off(session, line, ui_of(session).prompts.allow_exit, 163, 116); }
void cmd_SetCheckMarks(Session& session, Line& line) { on_off(session, line, session.settings.check_marks, 163, 116); }
void cmd_SetClearScreenOnExit(Session& session, Line& line) { on_off(session, line, session.startup.clear_screen_on_exit, 163, 116); }
void cmd_SetDirectVideo(Session& session, Line& line) {
    // The argument is passed on without a check for its presence; the screen routine judges it and
    // returns the error number, 0 for none.
    if (int e = cmd_set_direct_video(session, argument_text(line, 1))) fatal(session, e);
}
void cmd_SetExitConfirmationPrompt(Session& session, Line& line) { on_off(session, line, ui_of(session).prompts.exit_confirmation_prompt, 163, 116); }
void cmd_SetExpansionOverride(Session& session, Line& line) { on_off(session, line, vars_state(session).expansion_override, 163, 116); }
void cmd_SetExtendedErrorInformation(Session& session, Line& line) { on_off(session, line, session.critical.extended_info, 167, 173); }
void cmd_SetReadOnlyInquiry(Session& session, Line& line) { on_off(session, line, session.settings.read_only_inquiry, 163, 116); }
// The same number is given twice, so a missing word and a wrong one are reported alike.
void cmd_SetReplacementInquiry(Session& session, Line& line) { on_off(session, line, session.settings.replacement_inquiry, 116, 116); }
void cmd_SetOneMoment(Session& session, Line& line) { on_off(session, line, ui_of(session).prompts.one_moment, 116, 116); }
void cmd_SetTraceMode(Session& session, Line& line) { on_off(session, line, session.startup.script_viewer, 170, 170); }
void cmd_Logging(Session& session, Line& line) { on_off(session, line, session.settings.logging, 116, 116); }
// The word is checked and then dropped: a missing or wrong one is still reported, but "on" and
// "off" change nothing.
void cmd_DirectoryInquiry(Session& session, Line& line) {
    bool ignored = true;
    on_off(session, line, ignored, 163, 116);
}
void cmd_SetSound(Session& session, Line& line) { on_off(session, line, session.settings.sound, 169, 14); }

// ---- word settings -----------------------------------------------------------------------------

void cmd_SetBackupModeTo(Session& session, Line& line) {
    static const char* const words[] = {"sequential", "bak"};
    int i = word_setting(session, line, words, 2, 163, 116);
    if (i < 0) return;
    // The mode is kept in two places, the settings and the built-in variables' state, and both
    // must change together. "bak" has index 1, so it stores 1 and true; "sequential" stores 0 and
    // false.
    session.settings.backup_mode = static_cast<uint8_t>(i);
    vars_state(session).builtin_state.bak_backup_mode = i == 1;
}
void cmd_SetCompletionStatusTo(Session& session, Line& line) {
    // Stored as 0, 1 and 2 in this order.
    static const char* const words[] = {"dontcare", "unfinished", "finished"};
    int i = word_setting(session, line, words, 3, 163, 116);
    if (i >= 0) vars_state(session).builtin_state.completion_status = static_cast<uint8_t>(i);
}
void cmd_SetDisplayModeTo(Session& session, Line& line) {
    static const char* const words[] = {"Text", "CUA"};
    int i = word_setting(session, line, words, 2, 146, 146);
    if (i >= 0) session.settings.display_mode = static_cast<uint8_t>(i);
}
void cmd_SetInstallModeTo(Session& session, Line& line) {
    static const char* const words[] = {"install", "uninstall", "preview"};
    int i = word_setting(session, line, words, 3, 163, 116);
    if (i >= 0) session.install_mode = static_cast<uint8_t>(i);
}

// ---- numbers -----------------------------------------------------------------------------------

void cmd_SetRetryCountTo(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    int32_t n = text_to_number(v);
    // Clamped to 1..255 before narrowing to a byte: 0 and negative numbers become 1, and 300
    // becomes 255 rather than wrapping to 44.
    session.critical.retry_limit = static_cast<uint8_t>(n < 2 ? 1 : n > 255 ? 255 : n);
}
void cmd_SetMaximumMenuLengthTo(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    int32_t n = text_to_number(v);
    // Zero or less selects the default of 8 and more than 22 is cut to 22, so 0 gives 8, 5 stays 5
    // and 30 gives 22.
    session.settings.max_menu_length = static_cast<uint8_t>(n <= 0 ? 8 : n > 22 ? 22 : n);
}
void cmd_SetCopyAttrTo(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v, 116)) return;
    if (equal_nocase(v.c_str(), "nochange")) {
        // 256 is one more than a byte can hold, so it cannot be confused with a real attribute
        // value. This is why the field is 16 bits wide.
        session.settings.copy_attribute = 256;
        return;
    }
    int a = hex_byte(v);
    // A negative result marks text that is not a hex byte; the earlier attribute stays in force.
    if (a < 0) return fatal(session, 116);
    session.settings.copy_attribute = static_cast<uint16_t>(a);
}

// ---- flags -------------------------------------------------------------------------------------

void cmd_NoSysFileConfirmation(Session& session, Line&) { session.settings.sys_file_confirmation = false; }
void cmd_AbortDialog(Session& session, Line&) { ui_of(session).abort_dialog_mark = true; }
void cmd_FlushKeyboard(Session&, Line&) { host::flush_keys(); }

// ---- screen settings and the exit message --------------------------------------------------------

void cmd_screen_setting(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    int e = 0;
    // One handler serves all these commands, so the choice is made by the token of the node being
    // run. Each routine returns 0 or an error number, reported once after the switch. A new screen
    // command needs a case here, since an unlisted token does nothing and reports nothing.
    switch (session.node->token) {
        case TK_SetAttentionAttrTo: e = cmd_set_attention_attr(session, v); break;
        case TK_SetBackgroundCharTo: e = cmd_set_background_char(session, v); break;
        case TK_SetBottomLineAttrTo: e = cmd_set_bottom_line_attr(session, v); break;
        case TK_SetBottomLineTo: e = cmd_set_bottom_line(session, v); break;
        case TK_SetMainBorderTo: e = cmd_set_main_border(session, v); break;
        case TK_SetMonoMenuAttrTo: e = cmd_set_mono_menu_attr(session, v); break;
        case TK_SetPopupAttrTo: e = cmd_set_popup_attr(session, v); break;
        case TK_SetPopupBorderTo: e = cmd_set_popup_border(session, v); break;
        case TK_SetScreenAttrTo: e = cmd_set_screen_attr(session, v); break;
        case TK_SetShadowAttrTo: e = cmd_set_shadow_attr(session, v); break;
        case TK_SetShadows: e = cmd_set_shadows(session, v); break;
        case TK_SetTextColorTo: e = cmd_set_text_color(session, v); break;
        case TK_SetTopLineAttrTo: e = cmd_set_top_line_attr(session, v); break;
        case TK_SetTopLineTo: e = cmd_set_top_line(session, v); break;
        default: break;
    }
    if (e) fatal(session, e);
}
void cmd_SetExitMessageTo(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    session.run.exit_message = v;
}

// ---- variable commands -------------------------------------------------------------------------

void cmd_IncrementNumber(Session& session, Line& line) { step_number(session, line, 1); }
void cmd_DecrementNumber(Session& session, Line& line) { step_number(session, line, -1); }
void cmd_IncrementString(Session& session, Line& line) { step_string(session, line, 1); }
void cmd_DecrementString(Session& session, Line& line) { step_string(session, line, -1); }
void cmd_EncryptString(Session& session, Line& line) { scramble_string(session, line); }
void cmd_DecryptString(Session& session, Line& line) { scramble_string(session, line); }

// ---- support information -------------------------------------------------------------------------

void cmd_SetSupportInformation(Session& session, Line&) {
    // The block's lines are taken straight from the nodes, not through prepare_line, so their text
    // is stored unexpanded.
    int count = 0;
    LineNode* n = session.node->next;
    for (; n && n->token != TK_EndSetSupportInformation; n = n->next) {
        // Tested before storing, so exactly kSupportLines lines fit and the next one is the error,
        // reported at its own line rather than the command's. The early return leaves the old
        // `count` and session.node as they were.
        if (count == kSupportLines) {
            report_error(session, 212, n->line + 1, true);
            return;
        }
        // A node without text is stored as one blank, which keeps its place in the block.
        session.run.support_info.lines[count++] = n->text ? n->text : " ";
    }
    session.run.support_info.count = count;
    // An empty block sets the count to 0 but leaves `set` as it was.
    if (count) session.run.support_info.set = true;
    // Moves the run to the closing line, as otherwise the text lines just collected would be run
    // as commands. With no closing line the list is used up, and the null node ends the walk in
    // run_lines.
    if (n) session.node = n;
    else session.node = nullptr;
}
