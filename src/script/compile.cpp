// The compile pass over a script's line nodes.
#include "script/compile.h"

#include <cstring>

#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "script/reader.h"
#include "script/script_internal.h"
#include "core/runtime.h"
#include "vars/vars.h"

namespace {

// Longest first word measured for the keyword lookup; a longer one is cut to this many characters.
constexpr size_t kWordLimit = 40;

const char* skip_white(const char* t) {
    while (*t && is_space((unsigned char)*t)) ++t;
    return t;
}

// Reports one compile error (not fatal: the pass decides when to stop).
void report(Session& session, int number, int line) {
    if (CompileReports* reports = session.port<CompileReports>()) reports->report(session, number, line);
    else report_error(session, number, line, false);
}

// Besides reporting, marks the compile as failed. The pass goes on and can collect more errors;
// finish_pass acts on the mark at the end.
void report_pass_error(Session& session, int number, int line) {
    session.state<ScriptState>().compile.error = true;
    report(session, number, line);
}

// A keyword met inside an open block while -L is in force: warned about once.
void warn_block_keyword(Session& session, const LineNode* node) {
    // Node lines count from 0 and reported lines from 1, hence the added 1 here and in run_pass.
    report(session, 246, node->line + 1);
    if (!report_windows_open(session) && !session.port<CompileReports>()) {
        host::console_printf("\n%s\n", fetch_message_line(session, 73).c_str());
        host::read_key();
    }
    session.startup.block_keyword_warning = 0;
}

int count_lines(const LineNode* head) {
    int n = 0;
    for (const LineNode* p = head; p; p = p->next) ++n;
    return n;
}

// Walks the nodes in script order, giving each a token and keeping the nesting depths in the
// session's CompileState. That state is not reset here, so it carries over from one script to the
// next.
CompileResult run_pass(Session& session, LineNode* head) {
    CompileState& c = session.state<ScriptState>().compile;
    CompileResult result;
    const bool progress = session.state<ScriptState>().reader.progress;
    const int total = progress ? count_lines(head) : 0;
    int step_size = total / 20 > 0 ? total / 20 : 1;
    int next_step = step_size;
    int non_empty = 0;

    for (LineNode* node = head; node; node = node->next) {
        const char* text = node->text;
        if (!text || !*text) {
            node->token = TK_Nothing;
            continue;
        }
        ++non_empty;
        if (progress && !c.error && non_empty > next_step) {
            script::progress_show(session.state<ScriptState>(), static_cast<uint32_t>(non_empty), static_cast<uint32_t>(total));
            next_step += step_size;
        }
        const int line = node->line + 1;

        // Tested on the raw text before keyword_of_line, so a label in the first column is
        // recognised even inside an open block or an InCase.
        if (text[0] == ':' || starts_with_nocase(text, "[Point")) {
            node->token = TK_PvPoint;
            check_name_collision(session, 96, text + 1, line);
        } else {
            node->token = static_cast<int16_t>(keyword_of_line(session, node));
        }
        const int token = node->token;

        // Compared with the head node itself, so even an empty line before DefineVariables brings
        // error 249.
        if (token == TK_DefineVariables && node != head) report_pass_error(session, 249, line);
        // 9 is the length of the word "Procedure"; what follows is the name. The length test keeps
        // the offset inside shorter text.
        if (token == TK_Procedure && std::strlen(text) >= 9) check_name_collision(session, 97, text + 9, line);
        if (token == TK_EndModifyAutoexecBat) result.system_files |= 0x01;
        if (token == TK_EndModifyConfigSys) result.system_files |= 0x02;
        if (token == TK_EndModifyStartupCmd) result.system_files |= 0x04;
        if (token == TK_NotCompiled) {
            report_pass_error(session, c.incase_depth != 0 ? 8 : 25, line);
            // The twenty-first unknown line ends the run. The count lives in the compile state, so
            // it adds up over several scripts.
            if (++c.unknown_lines > 20) {
                report(session, 208, 0);
                end_program(session);
            }
        }
        if (token == TK_EndScript) {
            if (!c.error && progress) script::progress_clear(session.state<ScriptState>());
            // Lines after EndScript are never compiled; a block left open by them must not
            // swallow the next script compiled.
            c.pending_block = 0x20;
            // Replaces a TK_DataLine left by the line before, which finish_pass would take for an
            // unclosed block.
            c.last_token = token;
            return result;
        }
        c.last_token = token;
        if (token != TK_DataLine) c.last_line = node->line;
        if (token == TK_If) {
            if (c.if_depth < 255) ++c.if_depth;
            else report_pass_error(session, 206, line);
        }
        // Stored after If raises the depth and before EndIf lowers it, so both carry the level of
        // the lines between them: 1 for an outer pair, 2 for a pair nested in it.
        node->if_level = c.if_depth;
        if (token == TK_EndIf) {
            if (c.if_depth > 0) --c.if_depth;
            else report_pass_error(session, 204, line);
        }
        if (token == TK_Procedure) {
            if (c.procedure_depth < 255) ++c.procedure_depth;
            else report_pass_error(session, 207, line);
        }
        if (token == TK_EndProcedure) {
            if (c.procedure_depth > 0) --c.procedure_depth;
            else report_pass_error(session, 205, line);
        }
        if (token == TK_Exit && c.procedure_depth == 0) report_pass_error(session, 6, line);
        if (token == TK_InCase) {
            ++c.incase_depth;
            c.last_incase_line = line;
        }
        if (token == TK_EndInCase) {
            --c.incase_depth;
            // With no current case, the next InCase again needs a label before its first
            // statement.
            c.current_case = 0;
        }
    }
    return result;
}

// Runs after the whole walk, because an unclosed block, InCase, If or Procedure shows only once
// the last line is seen.
void finish_pass(Session& session) {
    CompileState& c = session.state<ScriptState>().compile;
    if (c.error) {
        host::console_write("\n");
        end_program(session);
    }
    // The script ends inside a block: after its data lines, or right after its opener.
    if (c.last_token == TK_DataLine || c.pending_block != 0x20) {
        c.pending_block = 0x20;
        report(session, 219, c.last_line + 2);
        end_program(session);
    }
    if (c.incase_depth != 0) {
        report(session, 155, c.last_incase_line);
        end_program(session);
    }
    if (c.if_depth != 0) {
        report(session, 217, 0);
        end_program(session);
    }
    if (c.procedure_depth != 0) {
        report(session, 218, 0);
        end_program(session);
    }
    if (session.state<ScriptState>().reader.progress) script::progress_clear(session.state<ScriptState>());
}

}  // namespace

// Reads the label after '='. Gives 1 to 254 for a number, 255 for a reference of kind 1, and 0 for
// no valid label; a colon is required in either form.
int case_label_value(Session& session, const char* text) {
    if (!text) return 0;
    const char* t = skip_white(text);
    if (!*t) return 0;
    if (!is_digit(*t)) {
        if (!std::strchr(t, ':')) return 0;
        return kind_of_reference(session, t) == 1 ? 255 : 0;
    }
    // Stopping at 255 keeps a long number from overflowing: "300:" goes 3, 30, 300 and is refused,
    // while "12:" gives 12. A label of 0 cannot be told from an invalid one.
    int value = 0;
    while (is_digit(*t) && value < 255) value = value * 10 + (*t++ - '0');
    if (value >= 255) return 0;
    t = skip_white(t);
    if (*t != ':') return 0;
    return value;
}

// More than a lookup: it opens and closes blocks, moves the current case and sets session
// switches. It therefore has to see the lines in script order, once each.
int keyword_of_line(Session& session, LineNode* node) {
    CompileState& c = session.state<ScriptState>().compile;
    const char* t = node && node->text ? skip_white(node->text) : "";
    if (!*t) return c.pending_block != 0x20 ? TK_DataLine : TK_Nothing;
    // Comes before the block and case tests, so EndScript ends the script even in the middle of a
    // block.
    if (starts_with_nocase(t, "EndScript")) return TK_EndScript;
    if (starts_with_nocase(t, "DirectoryAssignmentChecking")) {
        vars_state(session).directory_checking = true;
        return TK_Nothing;
    }
    if (c.incase_depth != 0) {
        // Between InCase and its first label, only a line starting with '=' is accepted.
        if (*t != '=' && c.current_case == 0) return TK_NotCompiled;
        node->case_no = c.current_case;
        if (*t == '=') {
            int value = case_label_value(session, t + 1);
            if (value == 0) return TK_NotCompiled;
            node->flags |= kNodeCaseLabel;
            node->case_no = static_cast<uint8_t>(value);
            c.current_case = static_cast<uint8_t>(value);
            const char* colon = std::strchr(t, ':');
            // The rest of the line is compiled as a statement of its own: "=3: Exit" goes on from
            // "Exit" with case 3. A bare label yields TK_Nothing but keeps its flag and case
            // number.
            t = colon ? skip_white(colon + 1) : t + std::strlen(t);
            if (!*t) return TK_Nothing;
        }
    }

    size_t length = 0;
    if (*t == '.') {
        length = t[1] ? 2 : 1;
    } else {
        while (t[length] && !is_space((unsigned char)t[length]) && length < kWordLimit) ++length;
    }
    // Cuts the name off a label such as "[PointA]" so the lookup sees just the fixed part. Serves
    // labels that are indented or follow a case label, which run_pass does not catch.
    if (length >= 6 && starts_with_nocase(t, "[POINT")) length = 6;
    if (starts_with_nocase(t, "DelayScreenDraw")) session.state<ScriptState>().delay_screen_draw = true;
    int token = find_keyword(t, length);

    if (c.pending_block != 0x20) {
        if (!token) return TK_DataLine;
        if (session.startup.block_keyword_warning) warn_block_keyword(session, node);
        uint8_t flag = g_keyword_table[token].flag;
        // Inside a block a keyword counts only if it closes that block: its flag must equal the
        // opener's without the top bit. An opener flag of 0xA1 would need a closer flag of 0x21;
        // other keywords stay data. 0x20 means no open block.
        if (flag >= 0xA0 || flag != (c.pending_block & 0x7F)) return TK_DataLine;
        c.pending_block = 0x20;
        return token;
    }
    // ":=" is looked for only after the keyword lookup fails, so a line that starts with a keyword
    // is never an assignment.
    if (!token) return std::strstr(t, ":=") ? TK_Assignment : TK_NotCompiled;
    if (opens_block(token)) c.pending_block = g_keyword_table[token].flag;
    if (token == TK_TestMode) session.state<ScriptState>().test_mode = true;  // a TestMode line, not block data
    return token;
}


CompileResult compile_script(Session& session, LineNode* head) {
    if (session.state<ScriptState>().compile.main_compiled) return compile_loaded_script(session, head);
    // Set before the hook and define_variables run, so a compile_script call made from within them
    // takes the short way above.
    session.state<ScriptState>().compile.main_compiled = true;
    if (CompileRun* run = session.port<CompileRun>()) run->before_main_pass(session);
    define_variables(session, head, false);
    return compile_loaded_script(session, head);
}

CompileResult compile_loaded_script(Session& session, LineNode* head) {
    CompileResult result = run_pass(session, head);
    finish_pass(session);
    return result;
}

void reset_compile_state(Session& session) {
    session.state<ScriptState>().compile = CompileState{};
    // test_mode lies outside CompileState, so it needs its own reset.
    session.state<ScriptState>().test_mode = false;
}
