// Interpreter state shared by the handlers.
#include "interp/interpreter.h"

#include "core/report.h"
#include "vars/vars.h"

LineNode* g_main_list_head = nullptr;
bool& g_escaped = g_builtin_state.escaped;
