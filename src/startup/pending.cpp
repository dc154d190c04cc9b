// Weak stand-ins for entry points whose subsystems are not built yet. A subsystem's own
// definition replaces each one at link time.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "interp/messages.h"
#include "interp/report.h"
#include "startup/hooks.h"

#define QS_WEAK __attribute__((weak))

QS_WEAK void run_machine_survey() {}
QS_WEAK void start_windowing() {}
QS_WEAK bool forced_drive_question(char) { return false; }
QS_WEAK void list_library_map() {}
QS_WEAK void release_library_buffers() {}
QS_WEAK void release_variable_store() {}
QS_WEAK void restore_screen_at_exit() {}
QS_WEAK void remove_work_directory() {}
QS_WEAK void preview_exit_cleanup() {}
QS_WEAK void run_interpreter(LineNode*) {}

#include "vars/register.h"
QS_WEAK void register_line_variables(const char*, int) {}
