#pragma once
// Path routines shared by the settings commands, the file queue and the extraction engine.
// Paths are DOS paths and already expanded. Failures are reported at the current line.
#include <string>

// Creates every missing directory of `path` (a bare drive or root does nothing). Error 47 for
// an empty path or one longer than 65 characters. Returns false after a report.
bool make_directory_path(const std::string& path);
// Makes the path's drive current (error 216 when it does not become current), then changes to
// its root and to the path. Returns false after a report, or when the directory is missing.
bool change_directory(const std::string& path);
// Renames when `old_name` exists and `new_name` is a full path (drive, colon, backslash, names
// of at most 12 characters); any failure goes to the continue box (message 93).
void rename_checked(const std::string& old_name, const std::string& new_name);
// The same checks and report, but `old_name` keeps the file as well: `new_name` becomes a second
// name of it (host::duplicate_file), for a backup made just before the old name is replaced.
// True when the backup was made.
bool duplicate_checked(const std::string& old_name, const std::string& new_name);
// Removes the directory with everything below it (asks first for a drive's root; a file that
// cannot be deleted stops the removal). The current drive and directory are kept.
void remove_directory_tree(const std::string& directory);
// True when the path names an existing directory.
bool is_directory(const std::string& path);
