// The interpreter: set-up, the walk over the nodes, the per-line gate and dispatch, and the
// assignments to predefined variables.
#include "interp/interpreter.h"
#include "core/settings.h"
#include "library/library.h"
#include "script/reader.h"
#include "sysfiles/sysfiles.h"
#include "ui/viewer.h"
#include "ui/window.h"

#include <cstring>
#include <string>

#include "interp/control.h"
#include "interp/handlers.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "ui/screen.h"
#include "vars/vars.h"

namespace {

// Buffers the interpreter holds for its run (work texts of other commands).
constexpr size_t kRunBuffers[] = {500, 256, 1600, 1600, 4010, 500, 400};
// The allocation loop in run_interpreter counts to kRunBufferCount and indexes kRunBuffers with
// the same number, so a mismatch would read past the table or leave buffers unallocated.
static_assert(sizeof kRunBuffers / sizeof kRunBuffers[0] == kRunBufferCount, "one size per run buffer");

// Returns void so that a void handler can report and leave in one statement, `return fatal(...)`.
inline void fatal(Session& session, int number) { report_error(session, number, session.report_line(), true); }

// The value text of a predefined assignment: argument 1 is ":=" followed by whitespace and
// argument 2 exists. Returns 0 or which part is wrong: 1 the ":=", 2 a missing argument.
int assignment_form(const Line& line) {
    // Both arguments are checked before argument 1 is read, so a missing one always gives 2,
    // whatever the ":=" looks like.
    if (!has_argument(line, 1) || !has_argument(line, 2)) return 2;
    const char* a = argument_rest(line, 1);
    if (a[0] != ':' || a[1] != '=' || !is_space(static_cast<unsigned char>(a[2]))) return 1;
    return 0;
}

// "C" passes; "C:" and an empty value do not.
bool one_letter(const std::string& v) {
    return v.size() == 1 && is_letter(static_cast<unsigned char>(v[0]));
}

// Skips `word` and the whitespace after it when the value begins with it.
bool take_prefix(std::string& value, const char* word) {
    size_t n = std::strlen(word);
    // The size test rejects a value that is only the word, and makes value[n] a real character.
    // "FullPathTo  X" becomes "X", while "FullPathToX" is left alone and returns false.
    if (value.size() <= n || !starts_with_nocase(value.c_str(), word) ||
        !is_space(static_cast<unsigned char>(value[n])))
        return false;
    size_t i = n;
    while (i < value.size() && is_space(static_cast<unsigned char>(value[i]))) ++i;
    value.erase(0, i);
    return true;
}

}  // namespace

void assign_predefined(Session& session, Line& line) {
    // The variable is chosen by the current node's token; the line supplies only the ":=" and the
    // value.
    int token = session.node->token;
    int form = assignment_form(line);
    // The error number is picked for every line but used only when the form is wrong. For
    // TK_PvInstallFromDirectory a missing argument reports 80 and a bad ":=" reports 77.
    int bad = 0;
    switch (token) {
        case TK_PvAdditionalSpaceRequired: bad = 2; break;
        case TK_PvBootDrive: bad = 16; break;
        case TK_PvQUILLSETExitCode: bad = 78; break;
        case TK_PvInstallationDirectory: bad = 77; break;
        case TK_PvInstallFromDirectory: bad = form == 2 ? 80 : 77; break;
        case TK_PvInstallFromDrive: bad = 80; break;
        case TK_PvWindowsDirectory: bad = form == 2 ? 223 : 77; break;
        default: bad = 198; break;  // [CommandLine0]..[CommandLine9]
    }
    if (form) return fatal(session, bad);
    // Works on a copy, so expanding and cutting the value leave the prepared line as it was.
    std::string value = argument_rest(line, 2);
    PredefinedValues& predefined = vars_state(session).predefined;

    switch (token) {
        case TK_PvAdditionalSpaceRequired: {
            expand_segment(session, value, true);
            int32_t v = text_to_number(value);
            // The queue size is adjusted by the change, not the full amount, so repeated
            // assignments replace each other: 500 followed by 300 passes -200.
            int32_t delta = v - predefined.additional_space_required;
            predefined.additional_space_required = v;
            adjust_queue_size(session, delta);
            return;
        }
        case TK_PvBootDrive:
            expand_text(session, value);
            // Tested after expansion, so the text that counts is the expanded one.
            if (!one_letter(value)) return fatal(session, 16);
            predefined.boot_drive = static_cast<char>(ascii_upper(static_cast<unsigned char>(value[0])));
            return;
        case TK_PvQUILLSETExitCode:
            expand_text(session, value);
            // Keeps the low byte only: 256 becomes 0, 257 becomes 1 and -1 becomes 255.
            session.run.exit_code = static_cast<uint8_t>(text_to_number(value) & 0xFF);
            return;
        case TK_PvInstallationDirectory: {
            expand_text(session, value);
            // The cut comes before the collapse, so doubled backslashes still count towards the 79
            // characters.
            if (value.size() > 79) value.resize(79);
            collapse_backslashes(value);
            predefined.installation_directory = value;
            // The directory is already stored here; the drive and the set flag change only once
            // the path passes.
            if (!check_full_path(value)) return fatal(session, 87);
            unsigned char c = static_cast<unsigned char>(value[0]);
            predefined.installation_drive = is_letter(c) ? static_cast<char>(ascii_upper(c)) : 0;
            predefined.installation_directory_set = true;
            return;
        }
        case TK_PvInstallFromDirectory:
            expand_text(session, value);
            if (value.size() > 79) value.resize(79);
            predefined.install_from_directory = value;
            predefined.install_from_drive =
                static_cast<char>(ascii_upper(static_cast<unsigned char>(value[0])));
            return;
        case TK_PvInstallFromDrive:
            expand_text(session, value);
            if (!one_letter(value)) return fatal(session, 80);
            predefined.install_from_drive = static_cast<char>(ascii_upper(static_cast<unsigned char>(value[0])));
            // Drive and directory are set as a pair: "d" gives drive D and directory "D:\".
            predefined.install_from_directory = std::string(1, predefined.install_from_drive) + ":\\";
            return;
        case TK_PvWindowsDirectory:
            expand_text(session, value);
            // The prefix is looked for in the expanded text, and the cut to 79 comes last so that
            // it also covers what full_path_to leaves in the value.
            if (take_prefix(value, "FullPathTo")) full_path_to(session, value);
            if (value.size() > 79) value.resize(79);
            predefined.windows_directory = value;
            return;
        default: {
            int n = token - TK_PvCommandLine0;
            // n indexes command_line, so a token outside the ten consecutive ones is ignored.
            if (n < 0 || n > 9) return;
            expand_text(session, value);
            // At most one prefix is taken; a value with neither is cut, has its blanks collapsed
            // and goes through text_file_value_form.
            if (take_prefix(value, "SubStringOf")) {
                substring_of(session, value);
            } else if (take_prefix(value, "FullPathTo")) {
                full_path_to(session, value);
            } else {
                if (value.size() > 254) value.resize(254);
                collapse_blanks(value);
                text_file_value_form(session, value);
            }
            // Applies to all three branches, so the stored text never exceeds 254 characters.
            if (value.size() > 254) value.resize(254);
            session.startup.command_line[n] = value;
            return;
        }
    }
}

void cmd_nothing(Session&, Line&) {}

void cmd_not_carried_out(Session& session, Line&) { fatal(session, 134); }

void cmd_DefineVariables(Session& session, Line&) {
    LineNode* end = define_variables(session, session.node, true);
    // The returned node becomes current and run_lines then steps past it; on null the run
    // continues after the DefineVariables line itself.
    if (end) session.node = end;
}

void dispatch_line(Session& session) {
    // A stop signal ends the run between lines: a loop of lines that wait for nothing and move no
    // data would otherwise never reach a service that looks at it.
    host::act_on_stop_signal();
    LineNode* node = session.node;
    ui_of(session).windows.pending_title.clear();
    int token = node->token;
    // Such lines do nothing further, but the pending window title has already been cleared.
    if (token == TK_Nothing || token == TK_DataLine) return;
    // Case number 0 means the line is not tied to a case. A line with case_no 3 runs only while
    // choice_table[3] is set; otherwise it is skipped without being traced.
    if (node->case_no && !session.state<InterpState>().control.choice_table[node->case_no]) return;
    bool assignment = node->text && std::strstr(node->text, ":=");
    if (!assignment) trace_line(session, node->text, node->line);
    // A handler takes precedence over the ":=" test, which finds the sign anywhere in the text. A
    // line with neither is passed over silently.
    Handler h = session.modules().handler(token);
    if (h) {
        h(session, session.line);
    } else if (assignment) {
        assign_line(session, session.line.text);
    }
}

void run_lines(Session& session) {
    const ControlState& control = session.state<InterpState>().control;
    while (session.node) {
        session.line_number = session.node->line;
        prepare_line(session, session.line, session.node);
        dispatch_line(session);
        // Leaves before the advance, so session.node stays where the ending left it. The flag is
        // only read here, not cleared.
        if (control.nested_end) break;  // an error ended the nested run
        // Handlers steer the run through session.node: execution resumes at the node after the one
        // they set, and null ends the loop.
        if (session.node) session.node = session.node->next;
    }
}

void set_extract_script_builder(Session& session, ExtractScriptBuilder builder) {
    session.state<InterpState>().extract_script_builder = builder;
}

void compile_run_script(Session& session, LineNode* head) {
    CompileResult found = compile_script(session, head);
    sysfiles::note_system_files(session.state<sysfiles::SysFileState>(), found.system_files);
}

void run_interpreter(Session& session, LineNode* head) {
    InterpState& interp = session.state<InterpState>();
    for (int i = 0; i < kRunBufferCount; ++i) interp.run_buffers[i] = allocate_zeroed(session, kRunBuffers[i]);
    std::memset(interp.control.choice_table, 0, sizeof interp.control.choice_table);
    ui_of(session).startup_flag = false;  // the screen belongs to the script from now on
    interp.comspec = host::env_value("COMSPEC");

    std::string dir = vars_state(session).predefined.install_from_directory;
    // An empty directory gets no backslash, so the file name below is then used without a path.
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    uint8_t attr = 0;
    // The preload needs the file to exist and to be hidden; attr is examined only when the call
    // succeeded.
    if (host::get_attributes(dir + "&NOLOAD.DAT", attr) == host::E_OK && (attr & host::ATTR_HIDDEN))
        preload_library_directory(session);

    if (session.startup.extract_mode && interp.extract_script_builder) {
        // A null result keeps the read script. Only the replacement is compiled here, since its
        // nodes differ from the list passed in.
        if (LineNode* extract = interp.extract_script_builder(session)) {
            head = extract;
            compile_run_script(session, head);
        }
    }
    // Set after the possible replacement, so it names the list that is actually run.
    interp.main_list_head = head;
    session.node = head;
    run_lines(session);

    for (void*& b : interp.run_buffers) release(b);
}
