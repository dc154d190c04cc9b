#pragma once
// Entry points of other folders that the extraction engine calls. Where an owner has not landed,
// pending_library.cpp holds a weak stand-in; backup_name_for is defined in vars/builtins.cpp.
#include <cstdint>
#include <string>

// Drive selection for the installation (the drive menu centred at `row`); sets
// [InstallationDrive] and puts the drive's root into [InstallationDirectory].
void choose_installation_drive(uint32_t bytes, int row, bool require_fixed);
// Directory selection for the installation (the dialog centred at `row`, no rights check).
void choose_installation_directory(uint32_t bytes, int row);
// The backup name of an existing file (sequential ".01", ".02" ... or ".BAK").
std::string backup_name_for(const std::string& path);
// Applies the patch member just written to `target` to the installed file it names.
void apply_patch_member(const std::string& target);
