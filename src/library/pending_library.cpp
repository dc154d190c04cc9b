// Weak stand-ins for entry points the extraction engine calls whose owners have not landed.
// Each owner's strong definition replaces its stand-in at link time.
#include "library/pending_library.h"
#include "platform/host.h"
#include "vars/vars.h"

#define QS_WEAK __attribute__((weak))

QS_WEAK void choose_installation_drive(uint32_t, int, bool) {
    char drive = g_predefined.installation_drive ? g_predefined.installation_drive : 'C';
    g_predefined.installation_drive = drive;
    g_predefined.installation_directory = std::string(1, drive) + ":\\";
}

QS_WEAK void choose_installation_directory(uint32_t, int) {}

QS_WEAK void apply_patch_member(const std::string&) {}
