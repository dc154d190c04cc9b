// Interpreter state shared by the handlers.
#include "interp/interpreter.h"

#include "interp/report.h"
#include "vars/vars.h"

// Defines the globals that track the running script; g_escaped is a reference into
// g_builtin_state, not a separate copy.
LineNode* g_current_node = nullptr;
int g_current_line = 0;
LineNode* g_main_list_head = nullptr;
uint8_t g_choice_table[256];
uint8_t g_if_results[256];
bool& g_escaped = g_builtin_state.escaped;
std::string g_pending_title;
int g_call_level = 0;
