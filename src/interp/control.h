#pragma once
// Control flow state: While stack, return stack, call level settings, script slots, key
// procedures, support information.
#include <cstdint>
#include <string>

#include "core/node.h"
#include "ui/screen.h"
#include "core/session.h"

// ---- While stack -----------------------------------------------------------------------------
constexpr int kWhileEntries = 49;            // entries 1..49 usable
struct WhileEntry {
    const char* condition = nullptr;         // the While node's text after "While" and blanks
    LineNode* node = nullptr;
};

// ---- return stack ----------------------------------------------------------------------------
constexpr int kReturnEntries = 50;
struct ReturnEntry {
    LineNode* node = nullptr;
    uint8_t if_bits[32] = {};                // If results as a 256-bit set
    uint8_t choice_bits[32] = {};            // choice table as a 256-bit set
};

// Pushes the return node with the If results and the choice table (error 45 when full).
// Returns false when the push was refused.
bool call_procedure(Session& session, LineNode* return_node);
// Moves the current node forward, from itself, to the first node with `token`; null when the
// list ends first.
void skip_to_token(Session& session, int token);

// ---- global key table (LetButton) -------------------------------------------------------------
constexpr int kGlobalKeys = 12;              // F1..F10, Esc, Ctrl-X
struct GlobalKey {
    uint16_t code = 0;
    std::string procedure;                   // upper-cased, at most 500 characters; empty: none
    uint8_t busy = 0;
    uint8_t jump = 0;
    LineNode* node = nullptr;
};
// Key codes set, names and bytes cleared: the table a fresh InterpState starts with.
void reset_key_table(GlobalKey (&table)[kGlobalKeys]);
// Resets the session's key table (the compile pass calls it before its walk).
void init_key_table(Session& session);
// The key reader calls this for every key it reads. A key with a procedure runs it (when no
// key procedure is running and the key is not busy) and is reported as no key (0); a key whose
// jump byte is set makes its node current and is reported as Enter; any other key is returned.
uint16_t run_key_procedure(Session& session, uint16_t key);

// ---- nested runs -----------------------------------------------------------------------------
// Ends the nested run in progress (ExecuteScript or a key procedure) as Return does.
void end_nested_run(Session& session);
// What the folders below ask the interpreter of a session: whether a nested run is in progress
// (the call level is above the main script's; the reporter's sink) and the call level itself
// (the variable store's providers). A session without the interpreter's record answers no and 0.
bool in_nested_run(Session& session);
int call_level(Session& session);

// The interpreter's control state (in its session record, InterpState::control).
struct ControlState {
    int call_level = 0;                      // 0 = main script; ExecuteScript, key procedures: 1..9
    uint8_t choice_table[256] = {};          // entry n is 1 while InCase case n is chosen
    uint8_t if_results[256] = {};            // entry k is 1 while the If at level k took its then-part
    WhileEntry while_stack[kWhileEntries + 1];
    uint16_t while_depth = 0;
    ReturnEntry return_stack[kReturnEntries];
    uint16_t return_depth = 0;
    bool call_flag = false;                  // a procedure was entered
    bool in_callback = false;                // a key procedure runs
    bool nested_end = false;                 // set by end_nested_run until the nested run has stopped
    int slots_in_use = 0;                    // the number of script slots in use
};

// The settings a nested run may change, kept for call level `level` (0..9; others are ignored)
// when it starts and put back when it ends: the session's own (save_engine_level), then each
// module's through its level entries, in the order of the session's module table.
void save_level_settings(Session& session, int level);
void restore_level_settings(Session& session, int level);

// ---- ending --------------------------------------------------------------------------------
// The closing status messages (installation not complete, files left queued, reboot needed).
void show_closing_messages(Session& session);
