// The interpreter's record in the session.
#include "interp/interpreter.h"

void create_interp_state(Session& session) { session.create_state<InterpState>(); }
