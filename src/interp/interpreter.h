#pragma once
#include <cstdint>
#include <string>

#include "core/cursor.h"
#include "core/node.h"
#include "core/session.h"

// Runs the compiled script from `head` until it ends.
void run_interpreter(Session& session, LineNode* head);
// Compiles a list to be run (compile_script: the main script, then ExecuteScript's) and hands
// what the pass found to the subsystem that acts on it: its boot-file blocks to sysfiles.
void compile_run_script(Session& session, LineNode* head);

// ---- interpreter state ------------------------------------------------------------------------
extern LineNode* g_main_list_head;    // head of the list being run
extern bool& g_escaped;               // the user left a prompt with Esc (g_builtin_state.escaped)
extern std::string g_comspec;         // COMSPEC, looked up when the run starts

// Walks the nodes from session.node until it becomes null.
void run_lines(Session& session);
// The gate and the dispatch for session.node, prepared into session.line.
void dispatch_line(Session& session);
// Prepares `node` into `line` (core/line.h): positions cleared, text copied, expanded unless the
// command expands for itself, computed case labels evaluated, the ten positions recorded.
void prepare_line(Session& session, Line& line, LineNode* node);
