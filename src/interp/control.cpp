// Control flow: If/Else, While, labels and GoTo, procedures, key procedures, InCase, further
// scripts, the end of a run, Delay, Beep, Speak, ForceError.
#include "interp/control.h"

#include <cstring>
#include <string>

#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/settings.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "core/keywords.h"
#include "script/reader.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/report_ui.h"
#include "vars/vars.h"

namespace {

// Steers a script run by moving session.node along the linked list of script lines. A handler that
// jumps leaves the node on its landing line, and the dispatching loop steps on from there, as the
// loop in run_key_procedure shows. ControlState holds what the handlers share: If results per
// level, the choice table, the While and return stacks and the call level. Nested scripts and key
// procedures both raise the call level, save the settings, run their lines and then undo this in
// reverse order, while nested_end stops the innermost run.
inline void fatal(Session& session, int number) { report_error(session, number, session.report_line(), true); }

LineNode* last_node_of(LineNode* n) {
    if (!n) return nullptr;
    while (n->next) n = n->next;
    return n;
}

// Packs 256 flags into 32 bytes so that a return entry stays small: flag 10 goes to byte 1, bit 2.
// Any nonzero byte counts as set, and unpack_bits gives it back as 1.
void pack_bits(const uint8_t* bytes, uint8_t* bits) {
    std::memset(bits, 0, 32);
    for (int i = 0; i < 256; ++i)
        if (bytes[i]) bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
}
void unpack_bits(const uint8_t* bits, uint8_t* bytes) {
    for (int i = 0; i < 256; ++i) bytes[i] = (bits[i >> 3] >> (i & 7)) & 1;
}

// Undoes call_procedure, so return_depth has to be above 0 on entry. The node goes back to the one
// stored by the call, the If results and choices become the caller's again, and clearing call_flag
// makes later Procedure lines skip their bodies.
void pop_return_entry(Session& session) {
    ControlState& control = session.state<InterpState>().control;
    --control.return_depth;
    ReturnEntry& e = control.return_stack[control.return_depth];
    session.node = e.node;
    unpack_bits(e.if_bits, control.if_results);
    unpack_bits(e.choice_bits, control.choice_table);
    control.call_flag = false;
}

// Finds the Procedure node named `name` (upper-cased) as Do does, preparing each Procedure line
// into the session's line. Reports 164 for a nameless Procedure line and returns null after a
// report (165 is left to the caller).
LineNode* find_procedure(Session& session, const std::string& name, bool* reported) {
    *reported = false;
    // The search overwrites the session's line, so a caller has to copy out any argument it still
    // needs before calling.
    Line& line = session.line;
    // The loop ends at the last node without examining it, so a match has at least one line after
    // it.
    for (LineNode* n = session.state<InterpState>().main_list_head; n && n->next; n = n->next) {
        if (n->token != TK_Procedure) continue;
        prepare_line(session, line, n);
        if (!has_argument(line, 1)) {
            report_error(session, 164, n->line + 1, true);
            *reported = true;
            return nullptr;
        }
        const char* a = argument_rest(line, 1);
        const size_t k = name.size();
        // The name has to end where the word ends: "INIT" matches "Init" and "Init now", but not
        // "Initial".
        if (starts_with_nocase(a, name) && (!a[k] || is_space(static_cast<unsigned char>(a[k])))) return n;
    }
    return nullptr;
}

std::string name_part(const std::string& path) {
    size_t p = path.find_last_of("\\:");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Drive, directory, name and extension, no wildcard.
bool is_full_file_path(const std::string& p) {
    // The shortest path accepted is six characters long, such as "C:\A.B"; the length test also
    // keeps the three index reads in range.
    if (p.size() < 6 || !is_letter(static_cast<unsigned char>(p[0])) || p[1] != ':' || p[2] != '\\')
        return false;
    if (p.find_first_of("*?") != std::string::npos) return false;
    std::string name = name_part(p);
    // The first dot needs text on both sides, so ".B" and "A." are refused.
    size_t dot = name.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

// The argument text from argument 1 with trailing whitespace removed.
std::string rest_trimmed(const Line& line, int n) {
    std::string s = argument_rest(line, n);
    while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// A script can be named by its full path or by its file name alone, without regard to case.
bool slot_matches(const Session& session, int slot, const std::string& name) {
    std::string path = session.script_table[slot].path;
    return equal_nocase(path.c_str(), name.c_str()) ||
           equal_nocase(name_part(path).c_str(), name.c_str());
}

// During a nested run main_list_head is the innermost script; the scripts around it that were
// started by ExecuteScript are found in running_lists.
bool list_is_running(const InterpState& interp, LineNode* head) {
    if (head == interp.main_list_head) return true;
    for (int i = 0; i < interp.nested.count && i <= kScriptSlots; ++i)
        if (interp.nested.running_lists[i] == head) return true;
    return false;
}

void free_list(LineNode* head) {
    while (head) {
        // The link is read before the node is released. Text is released only through the node
        // marked as owning its block; the other nodes give up just themselves.
        LineNode* next = head->next;
        if (head->owns_block) release(head->text);
        release(head);
        head = next;
    }
}

}  // namespace

// ---- shared routines ---------------------------------------------------------------------------

void skip_to_token(Session& session, int token) {
    // The search includes the current node. When the token is missing the node becomes null, which
    // ends the run, and line_number keeps its last value for reports.
    LineNode* n = session.node;
    while (n && n->token != token) n = n->next;
    session.node = n;
    if (n) session.line_number = n->line;
}

// Pushes the return point only; the caller moves session.node to the procedure itself. On a full
// stack it reports 45, changes nothing and returns false, so the caller must not jump then.
bool call_procedure(Session& session, LineNode* return_node) {
    ControlState& control = session.state<InterpState>().control;
    if (control.return_depth >= kReturnEntries) {
        fatal(session, 45);
        return false;
    }
    ReturnEntry& e = control.return_stack[control.return_depth];
    // Both tables are saved because the procedure's own If and InCase lines write to the same
    // entries as the caller's.
    pack_bits(control.if_results, e.if_bits);
    pack_bits(control.choice_table, e.choice_bits);
    e.node = return_node;
    ++control.return_depth;
    control.call_flag = true;
    return true;
}

void reset_key_table(GlobalKey (&table)[kGlobalKeys]) {
    // The order has to match the names in cmd_LetButton, since the index found there is used as
    // the slot here.
    static const uint16_t codes[kGlobalKeys] = {host::key::F1, host::key::F2, host::key::F3,
                                                host::key::F4, host::key::F5, host::key::F6,
                                                host::key::F7, host::key::F8, host::key::F9,
                                                host::key::F10, host::key::Esc, host::key::CtrlX};
    for (int i = 0; i < kGlobalKeys; ++i) {
        table[i] = GlobalKey{};
        table[i].code = codes[i];
    }
}

void init_key_table(Session& session) { reset_key_table(session.state<InterpState>().key_table); }

// Core's own part first, then each module's, in layer order.
void save_level_settings(Session& session, int level) {
    // The restore below makes the same test, so a level that was not saved is not restored either.
    if (!is_saved_level(level)) return;
    save_engine_level(session, level);
    for (const Module* module : session.modules().table())
        if (module->save_level) module->save_level(session, level);
}

void restore_level_settings(Session& session, int level) {
    if (!is_saved_level(level)) return;
    restore_engine_level(session, level);
    for (const Module* module : session.modules().table())
        if (module->restore_level) module->restore_level(session, level);
}

// A session without the interpreter's record (a bare session) runs no nested run.
bool in_nested_run(Session& session) {
    return session.has_state<InterpState>() && session.state<InterpState>().control.call_level > 0;
}

int call_level(Session& session) {
    return session.has_state<InterpState>() ? session.state<InterpState>().control.call_level : 0;
}

// Outside a nested script or key procedure this does nothing. Otherwise the flag stops the key
// procedure's loop, and moving to the last node leaves no line to step on to.
void end_nested_run(Session& session) {
    ControlState& control = session.state<InterpState>().control;
    if (session.state<InterpState>().nested.count <= 0 && !control.in_callback) return;
    control.nested_end = true;
    session.node = last_node_of(session.node);
}

void show_closing_messages(Session& session) {
    // Three slots suffice, as each condition below adds at most one number. They are gathered
    // first so that the closing line break on the console appears only when a message did.
    int numbers[3];
    int count = 0;
    if (vars_state(session).builtin_state.completion_status == 1) numbers[count++] = 27;
    if (files_still_queued(session)) numbers[count++] = 28;
    if (session.run.reboot_needed) numbers[count++] = 66;
    for (int i = 0; i < count; ++i) {
        std::string text = fetch_message_line(session, numbers[i]);
        if (ui_of(session).display.windows_open)
            show_status_message(session, text);
        else
            host::console_printf("\n%s", text.c_str());
    }
    if (count && !ui_of(session).display.windows_open) host::console_write("\n");
}

// ---- If / Else -------------------------------------------------------------------------------

void cmd_If(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    LineNode* node = session.node;
    uint8_t k = node->if_level;
    // The result is stored as true before the test and corrected below if it fails; cmd_Else reads
    // it under the same level.
    control.if_results[k] = 1;
    std::string& cond = session.state<InterpState>().condition;
    cond.assign(argument_rest(line, 1));
    // A condition without an operator is compared with the yes character: if that is "Y", "%A%"
    // becomes "%A% = Y".
    if (find_text_nocase(cond.c_str(), "contains") < 0 &&
        cond.find_first_of("=<>") == std::string::npos) {
        cond += " = ";
        cond += yes_char(session);
    }
    if (evaluate_condition(session, cond)) return;
    control.if_results[k] = 0;
    LineNode* n = node->next;
    // Else and EndIf lines of inner blocks carry another if_level and are passed over. Landing on
    // this block's Else lets the run go on with the first line of its body; with no match the node
    // is null.
    while (n && !(n->if_level == k && n->token != TK_Nothing && n->token != TK_DataLine &&
                  (n->token == TK_Else || n->token == TK_EndIf)))
        n = n->next;
    session.node = n;
}

void cmd_Else(Session& session, Line&) {
    ControlState& control = session.state<InterpState>().control;
    LineNode* node = session.node;
    uint8_t k = node->if_level;
    // With a false If the body simply runs. A true one has already run its own block, so the walk
    // below goes to the EndIf of the same level.
    if (!control.if_results[k]) return;
    LineNode* n = node->next;
    while (n && !(n->if_level == k && n->token == TK_EndIf)) n = n->next;
    session.node = n;
}

// ---- While -----------------------------------------------------------------------------------

static bool while_condition_true(Session& session, const char* condition) {
    // Each pass starts from a fresh copy of the stored text, so the evaluation works on this
    // buffer and the loop's own condition stays as written.
    std::string& cond = session.state<InterpState>().condition;
    cond.assign(condition);
    return evaluate_condition(session, cond);
}

void cmd_While(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    if (!has_argument(line, 1)) return fatal(session, 116);
    // Entries are counted from 1, depth 0 meaning that no loop is open, so the depth is raised
    // before the entry is written.
    if (control.while_depth >= kWhileEntries) return fatal(session, 116);  // nested too deep
    LineNode* node = session.node;
    const char* c = node->text;
    size_t len = std::strlen(c);
    // Steps over the five letters of "While" and the character after them, or to the end of a
    // shorter text. "While x<3" leaves "x<3". The stack keeps this pointer into the node's text,
    // so the list has to outlive the loop.
    c += len < 6 ? len : 6;
    while (*c && is_space(static_cast<unsigned char>(*c))) ++c;
    ++control.while_depth;
    control.while_stack[control.while_depth] = WhileEntry{c, node};
    if (while_condition_true(session, c)) return;
    int nested = 0;
    LineNode* n = node->next;
    for (; n; n = n->next) {
        // Inner loops are counted: for While, EndWhile, EndWhile the first EndWhile takes the
        // count from 1 to 0 and the second, finding 0, is this loop's end.
        if (n->token == TK_While) ++nested;
        else if (n->token == TK_EndWhile && nested-- == 0) break;
    }
    // The entry goes before the jump, as the run continues after the EndWhile, which therefore
    // gets no chance to drop it.
    --control.while_depth;
    session.node = n;
}

void cmd_EndWhile(Session& session, Line&) {
    ControlState& control = session.state<InterpState>().control;
    if (control.while_depth == 0) return;
    const WhileEntry& top = control.while_stack[control.while_depth];
    if (while_condition_true(session, top.condition)) {
        // The run steps on from the While line into the body. The While line is not carried out
        // again, so no second entry is pushed.
        session.node = top.node;
        return;
    }
    --control.while_depth;
}

// ---- labels and GoTo -------------------------------------------------------------------------

void cmd_GoTo(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 157);
    const char* target = argument_rest(line, 1);
    // The search starts at the head of the running list, so jumps can go backwards as well as
    // forwards, and the first match wins.
    for (LineNode* n = session.state<InterpState>().main_list_head; n; n = n->next) {
        const char* t = n->text;
        if (!t) continue;
        // Two label forms are known: target "Again" finds the line ":Again", while a "[Point" line
        // has to equal the target in full.
        if ((t[0] == ':' && equal_nocase(t + 1, target)) ||
            (starts_with_nocase(t, "[Point") && equal_nocase(t, target))) {
            session.node = n;
            return;
        }
    }
    fatal(session, 158);
}

// ---- procedures ------------------------------------------------------------------------------

void cmd_Procedure(Session& session, Line&) {
    ControlState& control = session.state<InterpState>().control;
    // Only a call may enter a body. A run that merely arrives at the Procedure line goes on to its
    // EndProcedure.
    if (control.call_flag) return;
    skip_to_token(session, TK_EndProcedure);
}

void cmd_Do(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 149);
    LineNode* do_node = session.node;
    int do_line = session.line_number;
    // Copied out now, because find_procedure prepares other lines into the session's line.
    std::string name = ascii_upper(argument_word(line, 1));
    bool reported = false;
    LineNode* proc = find_procedure(session, name, &reported);
    if (reported) return;
    if (!proc) return report_error(session, 165, do_line + 1, true);
    // The push comes after the search, so an unknown name leaves the return stack as it was. The
    // stored node is the Do line itself, and the run later steps on from it.
    if (!call_procedure(session, do_node)) return;
    session.node = proc;
}

void cmd_Exit(Session& session, Line&) {
    ControlState& control = session.state<InterpState>().control;
    if (control.return_depth == 0) return fatal(session, 46);
    pop_return_entry(session);
}

// ---- key procedures --------------------------------------------------------------------------

void cmd_LetButton(Session& session, Line& line) {
    if (!has_argument(line, 3)) return fatal(session, 118);
    std::string do_word = argument_word(line, 2);
    if (!equal_nocase(do_word.c_str(), "Do")) return fatal(session, 118);
    std::string key = argument_word(line, 1);
    static const char* const names[kGlobalKeys] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7",
                                                   "F8", "F9", "F10", "Esc", "CtrlX"};
    int slot = -1;
    // At least one character has to stand between the brackets; "<F3>" gives "F3" and slot 2.
    if (key.size() >= 3 && key.front() == '<' && key.back() == '>') {
        std::string inner = key.substr(1, key.size() - 2);
        for (int i = 0; i < kGlobalKeys; ++i)
            if (equal_nocase(inner.c_str(), names[i])) slot = i;
    }
    if (slot < 0) return fatal(session, 119);
    std::string name = ascii_upper(argument_word(line, 3));
    // "Nothing" frees the key. As a key that already has a procedure is refused with 121 below,
    // this is how a script binds it anew.
    if (name == "NOTHING") {
        session.state<InterpState>().key_table[slot].procedure.clear();
        return;
    }
    // This check accepts the name anywhere in the text of a Procedure line. The exact match is
    // made when the key is pressed, and a failure there is reported as 165.
    bool found = false;
    for (LineNode* n = session.state<InterpState>().main_list_head; n && !found; n = n->next)
        if (n->token == TK_Procedure && n->text &&
            ascii_upper(n->text).find(name) != std::string::npos)
            found = true;
    if (!found) return fatal(session, 120);
    if (!session.state<InterpState>().key_table[slot].procedure.empty()) return fatal(session, 121);
    if (name.size() > 500) name.resize(500);
    session.state<InterpState>().key_table[slot].procedure = name;
}

// Returns the key unchanged when it is not handled here, 0 when it was used up by a procedure, and
// Enter after a jump has moved the node. Callers have to pass on the first and the last as
// ordinary keys.
uint16_t run_key_procedure(Session& session, uint16_t key) {
    // A session without the interpreter's record holds no key table: no key of its is a run's.
    if (!session.has_state<InterpState>()) return key;
    ControlState& control = session.state<InterpState>().control;
    GlobalKey* k = nullptr;
    for (auto& entry : session.state<InterpState>().key_table)
        if (entry.code == key) k = &entry;
    if (!k) return key;
    if (k->jump) {
        session.node = k->node;
        return host::key::Enter;
    }
    // One key procedure runs at a time: a key pressed during it comes back to the caller
    // unhandled.
    if (k->procedure.empty() || control.in_callback || k->busy) return key;
    if (control.call_level >= 9) return key;  // no call level left for the procedure
    k->busy = 1;

    // The interrupted line's text and argument positions come back afterwards.
    Line& line = session.line;
    // Saved before find_procedure, which overwrites the session's line while it searches.
    char saved_line[kWorkLineSize];
    std::memcpy(saved_line, line.text, kWorkLineSize);
    uint16_t saved_args[kArgumentCount];
    std::memcpy(saved_args, line.arg_pos, sizeof saved_args);
    LineNode* saved_node = session.node;
    int saved_line_no = session.line_number;

    bool reported = false;
    LineNode* proc = find_procedure(session, k->procedure, &reported);
    if (!proc && !reported) report_error(session, 165, session.report_line(), true);
    // A report above may have ended an outer nested run: that end stands.
    bool outer_ended = control.nested_end;
    if (proc && !outer_ended && call_procedure(session, saved_node)) {
        // The depth before the call. Inner Do lines raise the stack above it and returns lower it,
        // so falling back to this value means that the procedure itself is done.
        uint16_t depth0 = control.return_depth - 1;
        ++control.call_level;
        save_screen_snapshot(session);
        save_level_settings(session, control.call_level);
        control.in_callback = true;
        // Cleared so that the loop below reacts only to an end requested by this procedure; an
        // outer end was noted in outer_ended first.
        control.nested_end = false;
        session.node = proc->next;
        while (session.node && control.return_depth > depth0 && !control.nested_end) {
            // Exit is handled before dispatch, so cmd_Exit does not run and the return entry is
            // still on the stack; the loop after this one drops it.
            if (session.node->token == TK_Exit) {
                skip_to_token(session, TK_EndProcedure);
                break;
            }
            session.line_number = session.node->line;
            prepare_line(session, line, session.node);
            dispatch_line(session);
            // Tested again before stepping: once the procedure has returned, the node already
            // belongs to the interrupted run and must not be moved on.
            if (control.return_depth <= depth0 || control.nested_end) break;
            if (session.node) session.node = session.node->next;
        }
        // Entries the procedure left behind (Exit line reached, list ended, error) are dropped.
        while (control.return_depth > depth0) pop_return_entry(session);
        // Restoring uses the level the settings were saved under, so the level is lowered only
        // afterwards.
        restore_level_settings(session, control.call_level);
        restore_screen_snapshot(session);
        --control.call_level;
        control.in_callback = false;
        control.nested_end = false;
    }
    k->busy = 0;
    // The node stays where the report's end request put it; restoring it would let the ended outer
    // run carry on.
    if (outer_ended) return 0;
    session.node = saved_node;
    session.line_number = saved_line_no;
    std::memcpy(line.text, saved_line, kWorkLineSize);
    std::memcpy(line.arg_pos, saved_args, sizeof saved_args);
    return 0;
}

// ---- InCase ----------------------------------------------------------------------------------

void cmd_InCase(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    if (!has_argument(line, 2)) return fatal(session, 8);
    std::string first = argument_word(line, 1);
    // "choice" keeps the table as it stands. A number replaces it with that single entry, so
    // "InCase 12 is" sets entry 12 only.
    if (!equal_nocase(first.c_str(), "choice")) {
        if (!is_digit(static_cast<unsigned char>(first[0]))) return fatal(session, 8);
        int v = 0;
        for (char c : first) {
            if (!is_digit(static_cast<unsigned char>(c))) return fatal(session, 8);
            v = v * 10 + (c - '0');
            // Tested at each digit, which keeps the index within the 256 entries and stops long
            // numbers before they can overflow.
            if (v > 255) return fatal(session, 8);
        }
        std::memset(control.choice_table, 0, sizeof control.choice_table);
        control.choice_table[v] = 1;
    }
    if (!equal_nocase(argument_rest(line, 2), "is")) return fatal(session, 8);
}

// ---- further scripts -------------------------------------------------------------------------

void cmd_LoadScript(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    if (!has_argument(line, 1)) return fatal(session, 116);
    std::string path = rest_trimmed(line, 1);
    collapse_backslashes(path);
    // The copy into the table further down has no length check of its own and relies on this
    // limit.
    if (!is_full_file_path(path) || path.size() > 80) return fatal(session, 116);
    std::string name = name_part(path);
    // A loaded script is recognised by its file name alone: with "C:\A\X.S" in a slot, loading
    // "D:\B\X.S" quietly does nothing.
    for (int i = 0; i < kScriptSlots; ++i)
        if (session.state<InterpState>().nested.slot_used[i] && equal_nocase(name_part(session.script_table[i].path).c_str(), name.c_str()))
            return;
    int slot = -1;
    for (int i = 0; i < kScriptSlots && slot < 0; ++i)
        if (!session.state<InterpState>().nested.slot_used[i]) slot = i;
    if (slot < 0) return fatal(session, 116);  // every slot holds a script

    host::Handle h;
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) {
        // A file that cannot be opened is put to the user as a question, not reported as a script
        // error.
        ask_continue(session, fetch_message_line(session, 79), session.report_line());
        return;
    }
    uint32_t length = 0;
    host::file_length(h, length);
    uint32_t start = 0;
    bool scrambled = false;
    uint8_t head[20] = {};
    size_t got = 0;
    host::read_file(h, head, sizeof head, got);
    if (got >= 9) {
        char text[9];
        for (int i = 0; i < 9; ++i) text[i] = static_cast<char>(head[i] ^ kScriptKey);
        // A scrambled script is known by its first nine bytes, which spell this word once the key
        // is applied. They are a mark and not script text, so start and length both leave them
        // out.
        if (std::memcmp(text, "Encrypted", 9) == 0) {
            scrambled = true;
            start = 9;
            length -= 9;
        }
    }
    uint32_t position = 0;
    // Needed for plain files too, since reading the mark has already moved the file position past
    // the beginning.
    host::seek_file(h, start, host::SEEK_FROM_START, position);

    std::memset(session.script_table[slot].path, 0, sizeof session.script_table[slot].path);
    std::memcpy(session.script_table[slot].path, path.data(), path.size());
    session.script_table[slot].head = nullptr;
    // The new slot is current only while its text is read; the running script's slot is put back
    // afterwards.
    int saved_slot = session.current_script_slot;
    session.current_script_slot = slot;
    read_script_text(session, h, start, length, scrambled, false);
    session.current_script_slot = saved_slot;
    host::close_file(h);
    session.state<InterpState>().nested.slot_used[slot] = true;
    ++control.slots_in_use;
}

void cmd_ExecuteScript(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    if (!has_argument(line, 1)) return;
    std::string name = rest_trimmed(line, 1);
    LineNode* saved_node = session.node;
    LineNode* saved_head = session.state<InterpState>().main_list_head;
    int saved_line = session.line_number;
    // The depths are noted so that everything the nested script pushes can be dropped in one step
    // after it ends.
    uint16_t saved_while = control.while_depth, saved_return = control.return_depth;
    bool saved_call_flag = control.call_flag;
    for (int i = 0; i < kScriptSlots; ++i) {
        if (!session.state<InterpState>().nested.slot_used[i] || !slot_matches(session, i, name)) continue;
        LineNode* head = session.script_table[i].head;
        if (!head || session.state<InterpState>().nested.count >= kScriptSlots || control.call_level >= 9) continue;
        // GoTo, Do and LetButton search from this head, so inside the nested script they see its
        // own labels and procedures only.
        session.state<InterpState>().main_list_head = head;
        compile_run_script(session, head);
        ++control.call_level;
        save_level_settings(session, control.call_level);
        // Registered for the length of the run, so that an UnloadScript in the nested script finds
        // the list in use and does not free it.
        session.state<InterpState>().nested.running_lists[session.state<InterpState>().nested.count++] = head;
        session.node = head;
        run_lines(session);
        --session.state<InterpState>().nested.count;
        // The end request was meant for the nested script; left set, it would also stop the run
        // that called it.
        control.nested_end = false;
        // Loops and procedure calls the script left open point into its own list: dropped.
        control.while_depth = saved_while;
        control.return_depth = saved_return;
        control.call_flag = saved_call_flag;
        restore_level_settings(session, control.call_level);
        --control.call_level;
        session.state<InterpState>().main_list_head = saved_head;
    }
    session.node = saved_node;
    session.state<InterpState>().main_list_head = saved_head;
    session.line_number = saved_line;
}

void cmd_UnloadScript(Session& session, Line& line) {
    ControlState& control = session.state<InterpState>().control;
    if (!has_argument(line, 1)) return;
    std::string name = rest_trimmed(line, 1);
    for (int i = 0; i < kScriptSlots; ++i) {
        if (!session.state<InterpState>().nested.slot_used[i] || !slot_matches(session, i, name)) continue;
        // The head is kept before the slot is wiped, as the slot holds the pointer that free_list
        // needs.
        LineNode* head = session.script_table[i].head;
        std::memset(session.script_table[i].path, 0, sizeof session.script_table[i].path);
        session.script_table[i].head = nullptr;
        // A list that is being run stays in memory until the end.
        if (!list_is_running(session.state<InterpState>(), head)) free_list(head);
        session.state<InterpState>().nested.slot_used[i] = false;
        --control.slots_in_use;
        return;
    }
}

// ---- ending a run ----------------------------------------------------------------------------

void cmd_Return(Session& session, Line&) { session.node = last_node_of(session.node); }

void cmd_SoLong(Session& session, Line& line) {
    bool quiet = has_argument(line, 1) && equal_nocase(rest_trimmed(line, 1).c_str(), "Quietly");
    // Shown first, because end_program does not come back.
    if (!quiet) show_closing_messages(session);
    end_program(session);
}

// ---- timing, sound, language, support information --------------------------------------------

void cmd_Delay(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 147);
    const char* a = argument_rest(line, 1);
    uint32_t ms = 0;
    for (; is_digit(static_cast<unsigned char>(*a)); ++a) {
        ms = ms * 10 + static_cast<uint32_t>(*a - '0');
        // Capped at 24 hours. Stopping as soon as the cap is reached also keeps the next
        // multiplication by ten within 32 bits. Reading ends at the first character that is no
        // digit, so "500x" waits 500 ms.
        if (ms >= 86400000u) {
            ms = 86400000u;
            break;
        }
    }
    host::delay_ms(ms);
}

void cmd_Beep(Session& session, Line&) {
    if (session.settings.sound) sound_tone(session, 500, 160);
}

void cmd_Speak(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 116);
    std::string name = rest_trimmed(line, 1);
    if (name.size() > 80) return fatal(session, 116);
    collapse_blanks(name);
    // The extension may be left out: "GERMAN" opens "GERMAN.LRM". The limit of 80 above applies to
    // the name as written.
    if (!ends_with_nocase(name, ".LRM")) name += ".LRM";
    host::Handle h;
    if (host::open_file(name, host::OPEN_READ, h) != host::E_OK) return fatal(session, 232);
    load_language_module(session, h, false);
    host::close_file(h);
}

void cmd_ForceError(Session& session, Line&) {
    if (!session.run.support_info.set) return fatal(session, 172);
    LineList lines;
    for (int i = 0; i < session.run.support_info.count && i < kSupportLines; ++i) {
        // Expansion works on a copy, so the stored line keeps its variables and a later ForceError
        // shows their values at that time.
        std::string text = session.run.support_info.lines[i];
        expand_text(session, text);
        // Cut after the expansion, since inserted values can make a short line longer than 75
        // characters.
        if (text.size() > 75) text.resize(75);
        lines.push_back(text);
    }
    if (ui_of(session).display.windows_open) {
        show_support_box(session, lines);
    } else {
        for (const auto& l : lines) host::console_printf("\n%s", l.c_str());
        host::console_write("\n");
    }
}
