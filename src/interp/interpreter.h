#pragma once
#include <cstdint>
#include <string>

#include "script/node.h"

// Runs the compiled script from `head` until it ends.
void run_interpreter(LineNode* head);

// ---- interpreter state ------------------------------------------------------------------------
extern LineNode* g_current_node;      // the node being run; handlers that jump set it
extern int g_current_line;            // its line number (0-based; reports add 1)
extern LineNode* g_main_list_head;    // head of the list being run
extern uint8_t g_choice_table[256];   // entry n is 1 while InCase case n is chosen
extern uint8_t g_if_results[256];     // entry k is 1 while the If at level k took its then-part
extern bool& g_escaped;               // the user left a prompt with Esc (g_builtin_state.escaped)
extern std::string g_pending_title;
extern std::string g_comspec;          // COMSPEC, looked up when the run starts
   // window title pending for the next window

// Walks the nodes from g_current_node until it becomes null.
void run_lines();
// The gate and the dispatch for g_current_node (already prepared).
void dispatch_line();
