#pragma once
// Path routines shared by the settings commands, the file queue and the extraction engine.
// Paths are DOS paths and already expanded. Failures are reported at the current line.

#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"

// Creates every missing directory of `path` (a bare drive or root does nothing). Error 47 for
// an empty path or one longer than 65 characters. Returns false after a report.
bool make_directory_path(Session& session, const std::string& path);
// Makes the path's drive current (error 216 when it does not become current), then changes to
// its root and to the path. Returns false after a report, or when the directory is missing.
bool change_directory(Session& session, const std::string& path);
// Renames when `old_name` exists and `new_name` is a full path (drive, colon, backslash, names
// of at most 12 characters); any failure goes to the continue box (message 93).
void rename_checked(Session& session, const std::string& old_name, const std::string& new_name);
// The same checks and report, but `old_name` keeps the file as well: `new_name` becomes a second
// name of it (host::duplicate_file), for a backup made just before the old name is replaced.
// True when the backup was made.
bool duplicate_checked(Session& session, const std::string& old_name, const std::string& new_name);
// Removes the directory with everything below it (asks first for a drive's root; a file that
// cannot be deleted stops the removal). The current drive and directory are kept.
void remove_directory_tree(Session& session, const std::string& directory);
// "C:" or "C:\\".
bool is_drive_or_root(const std::string& path);
// True when the path names an existing directory.
bool is_directory(const std::string& path);
// True for a full path: drive, colon, backslash, then names of 1 to 12 characters.
bool valid_full_path(const std::string& path);
// The path from its drive's root ("C:\\A\\B", "C:\\" for a root) with "." and ".." applied as the
// host applies them (never above the root).
std::string full_dos_path(const std::string& path);
// The current drive and its current directory, kept across a walk and put back after it.
struct CurrentPlace {
    int drive = 0;
    std::string directory;
    void save();
    void restore() const;
};

// The size of a file is `file_size` of vars/vars.h (SIZEOFFILE).
// Deletes the files matching each pattern in `directory` (hidden ones included; links as links).
// With `confirm`: message 43 before "*.*" in a fixed drive's root (No ends the engine), and
// message 45 before the first deletion. Read-only files ask message 117 first when the read-only
// inquiry is on. Preview deletes nothing. `quiet`: no names shown (they are still logged).
void delete_files(Session& session, const std::string& directory, const std::vector<std::string>& patterns, bool confirm, bool quiet);
// Deletes the directory's files (asking message 100 first with `confirm`), then the directory.
// A directory that is a link goes as the link, nothing behind it is touched.
void delete_directory(Session& session, const std::string& directory, bool confirm);
// Copies `source` into the directory `destination` (or prints it on "LPT1".."LPT4") under
// `new_name` or its own name. The target is written under a temporary name and takes its name
// only when complete: a failed copy keeps the old target as it was. Failures go to the continue
// box (messages 47, 84, 88, 91, 92).
void copy_file(Session& session, const std::string& source, const std::string& destination, const std::string& new_name, bool quiet);
