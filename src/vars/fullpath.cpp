// FullPathTo: the file looked for in the current and the engine's directory, on the PATH and,
// when asked, over whole drives.
#include <string>
#include <vector>

#include "platform/host.h"
#include "core/runtime.h"
#include "vars/internal.h"

namespace vars {
namespace {

// Turns a file name mixed with option words into a full path, written back into the same string
// and left empty when nothing is found. full_path_in() takes the options out of the expanded text,
// then tries the places in a fixed order and stops at the first hit. find_in() tests one
// directory; walk() calls it for a directory and then for the subdirectories, depth first.
// Directories are passed with a trailing backslash, because find_in() simply joins directory and
// name.
constexpr uint8_t kFileMask = host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM;
constexpr int kMaxDepth = 40;
constexpr size_t kMaxPath = 79;

bool remove_option(std::string& t, const std::string& option) {
    size_t at = t.find(option);
    if (at == std::string::npos) return false;
    t.erase(at, option.size());
    return true;
}

// The full path of `name` in `dir` (ending in "\"), or "" when no plain file matches.
std::string find_in(const std::string& dir, const std::string& name) {
    std::vector<host::FindEntry> found;
    if (host::find_files(dir + name, kFileMask, found) != host::E_OK) return "";
    for (const auto& e : found) {
        if (e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) continue;
        std::string path = dir + ascii_upper(e.name);
        collapse_bs(path);
        if (path.size() <= kMaxPath) return path;
    }
    return "";
}

std::string current_dir_path() {
    std::string dir;
    host::get_current_directory(0, dir);
    std::string out = std::string(1, (char)('A' + host::current_drive())) + ":\\" + dir + "\\";
    // When dir is empty the pieces give "C:\\", which has to become "C:\".
    collapse_bs(out);
    return out;
}

std::string walk(Session& session, const std::string& dir, const std::string& name, int depth, bool quietly) {
    if (!quietly) full_path_search_status(session, dir);
    std::string hit = find_in(dir, name);
    if (!hit.empty() || depth >= kMaxDepth) return hit;
    std::vector<host::FindEntry> entries;
    if (host::find_files(dir + "*.*", host::ATTR_DIRECTORY | host::ATTR_HIDDEN | host::ATTR_SYSTEM, entries) != host::E_OK)
        return "";
    for (const auto& e : entries) {
        // A link to a directory is not searched: the walk keeps to the tree and cannot loop.
        if ((e.attr & ~host::ATTR_ARCHIVE) != host::ATTR_DIRECTORY || e.link || e.name.empty() || e.name[0] == '.')
            continue;
        hit = walk(session, dir + ascii_upper(e.name) + "\\", name, depth + 1, quietly);
        if (!hit.empty()) return hit;
    }
    return "";
}

}  // namespace

void full_path_in(Session& session, std::string& arg) {
    std::string t = arg;
    expand_text_in(session, t);
    collapse(t);
    t = ascii_upper(t);
    bool path_only = remove_option(t, "PATHONLY");
    bool quietly = remove_option(t, "QUIETLY");
    bool drive_search = remove_option(t, "SEARCH ALLFIXED");
    bool disallow_network = remove_option(t, "DISALLOWNETWORK");
    remove_option(t, "ALLOWCDROM");
    std::string origin;
    size_t at = t.find("ORIGIN=");
    size_t skip = 7;
    if (at == std::string::npos) { at = t.find("ORIGIN ="); skip = 8; }
    if (at != std::string::npos) {
        size_t p = at + skip;
        while (p < t.size() && blank(t[p])) ++p;
        origin = word_at(t, p);
        t.erase(at, p + origin.size() - at);
        drive_search = true;
    }
    std::string name;
    for (char c : t) if (!blank(c)) name += c;
    arg.clear();
    if (name.empty()) return;
    if (!path_only) {
        arg = find_in(current_dir_path(), name);
        if (arg.empty() && !session.startup.engine_directory.empty()) arg = find_in(session.startup.engine_directory, name);
        if (!arg.empty()) return;
    }
    std::string path = host::env_value("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t semi = path.find(';', start);
        std::string dir = path.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        start = semi == std::string::npos ? path.size() + 1 : semi + 1;
        trim(dir);
        if (dir.empty()) continue;
        if (dir.back() != '\\') dir += '\\';
        arg = find_in(dir, name);
        if (!arg.empty()) return;
    }
    if (!drive_search || path_only) return;
    int first = 0, last = 25;
    std::string root_dir;
    if (!origin.empty() && origin.size() >= 2 && origin[1] == ':' && letter(origin[0])) {
        first = last = ascii_upper(origin[0]) - 'A';
        root_dir = origin.substr(2);
        if (drive_test(session, "DRIVEISCDROM", ascii_upper(origin[0]))) return;
    }
    for (int d = first; d <= last; ++d) {
        char l = (char)('A' + d);
        if (!drive_test(session, "DRIVEISPRESENT", l) || drive_test(session, "DRIVEISREMOVABLE", l)) continue;
        if (disallow_network && drive_test(session, "DRIVEISREMOTE", l)) continue;
        std::string dir = std::string(1, l) + ":\\" + root_dir;
        if (dir.back() != '\\') dir += '\\';
        collapse_bs(dir);
        arg = walk(session, dir, name, 0, quietly);
        if (!arg.empty()) return;
    }
}

}  // namespace vars
