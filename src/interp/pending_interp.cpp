// Weak stand-ins for entry points the interpreter calls whose owners have not landed yet.
#include "interp/report.h"

#define QS_WEAK __attribute__((weak))

QS_WEAK void report_error(int, int, bool) {}
