#pragma once
// The per-line debug hook (the interpreter calls it for every line it dispatches, but lines
// holding ":="): -DG3 free memory, -DG2 trace file, and the ScriptView window when the script
// viewer is on (-scriptview, SetTraceMode). Does nothing for a null text beyond -DG3.
// `line_no` is the node's 0-based line (shown plus 1).

#include "core/session.h"

void trace_line(Session& session, const char* text, int line_no);
