// Weak stand-ins for entry points that start-up calls and whose owners have not landed yet.
// Each owner's strong definition replaces the stand-in at link time.
#include "startup/hooks.h"

#define QS_WEAK __attribute__((weak))

// Drive map: ON DRIVE's answer.
QS_WEAK void set_forced_drive_entry(char, int) {}
