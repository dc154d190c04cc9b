#pragma once
#include <cstdint>
#include <string>

#include "core/cursor.h"
#include "core/node.h"
#include "core/session.h"
#include "interp/control.h"

// Runs the compiled script from `head` until it ends.
void run_interpreter(Session& session, LineNode* head);
// Compiles a list to be run (compile_script: the main script, then ExecuteScript's) and hands
// what the pass found to the subsystem that acts on it: its boot-file blocks to sysfiles.
void compile_run_script(Session& session, LineNode* head);

// ---- interpreter state ------------------------------------------------------------------------
// The script slots and the nested runs in progress.
struct NestedRuns {
    bool slot_used[kScriptSlots] = {};
    int count = 0;                                  // nested runs in progress
    LineNode* running_lists[kScriptSlots + 1] = {};  // heads of the lists being run (nested)
};

// Builds the extract-mode script that replaces the read one (interp/handlers.h).
using ExtractScriptBuilder = LineNode* (*)(Session& session);

// The number of work buffers the interpreter holds for its run.
constexpr int kRunBufferCount = 7;

// This folder's record in the session (created by create_interp_state, gone with the session).
struct InterpState : ModuleState {
    static constexpr int kModuleSlot = 12;   // interp's place in the layer order
    LineNode* main_list_head = nullptr;      // head of the list being run
    std::string comspec;                     // COMSPEC, looked up when the run starts
    void* run_buffers[kRunBufferCount] = {}; // work texts of other commands, held for the run
    NestedRuns nested;
    std::string condition;                   // reused by If and While, so a loop allocates nothing per line
    GlobalKey key_table[kGlobalKeys];        // LetButton's keys
    ExtractScriptBuilder extract_script_builder = nullptr;  // extract mode's script; none: the read one
    ControlState control;                    // call level, InCase choices, If results, loops, returns
    InterpState() { reset_key_table(key_table); }
};
void create_interp_state(Session& session);

// Walks the nodes from session.node until it becomes null.
void run_lines(Session& session);
// The gate and the dispatch for session.node, prepared into session.line.
void dispatch_line(Session& session);
// Prepares `node` into `line` (core/line.h): positions cleared, text copied, expanded unless the
// command expands for itself, computed case labels evaluated, the ten positions recorded.
void prepare_line(Session& session, Line& line, LineNode* node);
