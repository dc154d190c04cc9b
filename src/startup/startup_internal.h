#pragma once
// Helpers shared by the start-up files (not for other subsystems).
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "platform/host.h"

// The path cut after its last '\' or ':', always ending in '\'.
std::string directory_of(const std::string& path);
std::string collapse_double_backslashes(std::string text);
