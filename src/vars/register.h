#pragma once
// Hook the script reader calls for every non-empty line of the main script: the variable store
// registers the variables the line mentions (error 90 when the name table is full). `line` is
// the line number the counted error report shows (1-based).

#include "core/session.h"

void register_line_variables(Session& session, const char* text, int line);
