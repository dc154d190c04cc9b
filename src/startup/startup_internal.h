#pragma once
// Helpers shared by the start-up files (not for other subsystems).
#include <string>
#include <string_view>

#include "platform/host.h"

std::string ascii_upper(std::string text);
bool equal_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view text, std::string_view prefix);
// The path cut after its last '\' or ':', always ending in '\'.
std::string directory_of(const std::string& path);
std::string collapse_double_backslashes(std::string text);
// Set when extract mode took the install-from drive from the library name.
bool install_drive_set_from_library();
// Set when the installer path is the running program's own (no -DP, no self-location).
bool installer_is_program();
