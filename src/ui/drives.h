#pragma once
// Drive and directory selection: DetermineInstallationDrive and DetermineInstallationDirectory.
#include <cstdint>
#include <string>
#include <string_view>

#include "sysinfo/sysinfo.h"  // DriveFacts
#include "core/session.h"

// Option words of both commands (OR-ed into one word).
enum DriveOption : uint16_t {
    DO_ALLOW_NETWORK = 0x0001, DO_ALLOW_RAM = 0x0002, DO_BERNOULLI_AS_FIXED = 0x0004, DO_CONFIRM_RAM = 0x0008,
    DO_DISALLOW_NETWORK = 0x0010, DO_NO_GRAY = 0x0020, DO_REQUIRE_FIXED = 0x0040, DO_REQUIRE_NETWORK = 0x0080,
    DO_REQUIRE_RAM = 0x0100, DO_SHOW_ADEQUATE = 0x0200, DO_SHOW_WITH_SPACE = 0x0400, DO_NO_CREATE = 0x0800,
    DO_NO_RIGHTS_CHECK = 0x1000, DO_ALLOW_CDROM = 0x2000, DO_DISALLOW_INSTALL_FROM = 0x4000,
    DO_ALLOW_SINGLE = 0x8000,
};

// Creates every missing level of a directory path.
bool make_directory_levels(const std::string& path);
// The network rights test: create the directory, write, read back and delete a test file.
bool network_rights_test(const std::string& directory);
// The loaded library's default directory name ("" when none, or nobody answers the screen's
// ScreenRun port).
std::string library_default_directory(Session& session);

// 0 when the word is none of the option words.
uint16_t drive_option_bit(std::string_view word);
// Decimal with the thousands separator (first character of the session's message 5).
std::string with_thousands(Session& session, int64_t value);
// The drive menu's item for a drive, or "" when it is left out.
std::string drive_menu_item(Session& session, char letter, const DriveFacts& d, int64_t required);

void determine_installation_drive(Session& session, int64_t required, int column, int row);
void determine_installation_directory(Session& session, const std::string& default_path, int64_t required, int column, int row);
// The extraction engine's entry points: the drive menu with the
// drive's root as the directory, then the directory question without the rights check.
void choose_installation_drive(Session& session, uint32_t bytes, int row, bool require_fixed);
void choose_installation_directory(Session& session, uint32_t bytes, int row);
void cmd_DetermineInstallationDrive(Session& session, Line& line);
void cmd_DetermineInstallationDirectory(Session& session, Line& line);
