// Weak stand-ins for entry points the extraction engine calls whose owners have not landed.
// Each owner's strong definition replaces its stand-in at link time.
#include <cstdio>

#include "interp/settings.h"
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

QS_WEAK std::string backup_name_for(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    size_t dot = path.find('.', slash == std::string::npos ? 0 : slash);
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    if (g_settings.backup_mode == 1) return stem + ".BAK";
    for (int n = 1; n < 100; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%02d", n);
        uint8_t attr = 0;
        if (host::get_attributes(stem + ext, attr) != host::E_OK) return stem + ext;
    }
    return stem + ".99";
}

QS_WEAK void apply_patch_member(const std::string&) {}
