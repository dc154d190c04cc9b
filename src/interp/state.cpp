// Interpreter state shared by the handlers.
#include "interp/interpreter.h"

#include "core/report.h"
#include "vars/vars.h"

bool& g_escaped = g_builtin_state.escaped;

void create_interp_state(Session& session) { session.create_state<InterpState>(); }
