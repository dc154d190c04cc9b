// The path rules a directory value must follow, and the directory and file tests of conditions.
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/internal.h"

namespace vars {
namespace {

// Checks one name of a path against the 8.3 form.
bool component_ok(const std::string& c) {
    // Refusing a leading dot also rules out "." and "..".
    if (c.empty() || c.size() > 12 || c[0] == '.') return false;
    static const char kBad[] = "*+=[]\":;?/,<>| ";
    size_t dots = 0, dot_at = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        // strchr finds the terminating zero too, so an embedded zero character is refused along
        // with the listed ones.
        if (std::strchr(kBad, c[i]) || (unsigned char)c[i] < 32) return false;
        if (c[i] == '.') { ++dots; dot_at = i; }
    }
    if (dots > 1) return false;
    if (dots == 0) return c.size() <= 8;
    // dot_at equals the length of the base name. "AUTOEXEC.BAT" has dot_at 8 and 12 - 8 - 1 = 3,
    // which just fits; a name ending in its dot passes with an empty extension.
    return dot_at <= 8 && c.size() - dot_at - 1 <= 3;
}

}  // namespace
}  // namespace vars

using namespace vars;

// Accepts only a drive letter, ":" and "\" followed by valid names. This is a test of form; the
// disk is not touched.
bool check_full_path(const std::string& path) {
    if (path.size() < 3 || !letter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
    if (path.size() == 3) return true;
    size_t start = 3;
    while (start < path.size()) {
        size_t slash = path.find('\\', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        // Two backslashes in a row give an empty component, which is refused.
        if (!component_ok(path.substr(start, end - start))) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;    // a final "\" ends the loop with start == size
    }
    return true;
}

bool directory_check(const std::string& value) {
    // An empty value passes, so callers that need a directory must test for that themselves.
    if (value.empty() || check_full_path(value)) return true;
    std::string relative = value;
    if (relative[0] == '\\') relative.erase(0, 1);
    if (relative.empty()) return false;
    // A relative path is judged by putting it under a made-up root: "\DOS" is checked as "A:\DOS".
    // "C:DOS" fails, because its colon then falls inside a component.
    return check_full_path("A:\\" + relative);
}

bool directory_exists(Session& session, const std::string& path_in) {
    std::string path = path_in;
    collapse_bs(path);
    if (path.empty()) return false;
    if (path.size() >= 2 && path[1] == ':') {
        // The drive is asked about before any path on it, and an absent one ends the test.
        if (!letter(path[0]) || !drive_test(session, "DRIVEISPRESENT", ascii_upper(path[0]))) return false;
        // For a bare drive or its root the drive test is the whole answer; no attributes are read.
        if (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) return true;
    }
    if (path == "\\") return true;
    if (path.size() > 1 && path.back() == '\\') path.pop_back();
    uint8_t attr = 0;
    // A file of that name has attributes too, so the directory bit decides.
    return host::get_attributes(path, attr) == host::E_OK && (attr & host::ATTR_DIRECTORY);
}

bool file_exists_search(const std::string& pattern_in) {
    std::string pattern = pattern_in;
    collapse_bs(pattern);
    std::vector<host::FindEntry> found;
    if (host::find_files(pattern, host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE,
                         found) != host::E_OK)
        return false;
    // Going by the attributes of what was found keeps directories and volume labels from passing
    // as files.
    for (const auto& e : found)
        if (!(e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME))) return true;
    return false;
}

bool directory_allowable(Session& session, const std::string& path_in) {
    // An existing directory is accepted without the write probe below.
    if (directory_exists(session, path_in)) return true;
    std::string path = path_in;
    collapse_bs(path);
    if (!directory_check(path)) return false;
    if (path.size() > 1 && path.back() == '\\') path.pop_back();
    // Make the missing directories one by one (at most 40 levels), probe, then remove them.
    std::vector<std::string> made;
    // Skips the drive and the root backslash, so the first prefix is a real name: "C:\A\B" yields
    // "C:\A" at pos 4 and "C:\A\B" at pos 6.
    size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    if (start < path.size() && path[start] == '\\') ++start;
    bool ok = true;
    // The loop includes pos == size, because the last name has no backslash after it.
    for (size_t pos = start; pos <= path.size() && ok; ++pos) {
        if (pos != path.size() && path[pos] != '\\') continue;
        std::string prefix = path.substr(0, pos);
        // Directories that already exist are not put on the list, so the clean-up cannot remove
        // them.
        if (prefix.empty() || directory_exists(session, prefix)) continue;
        if ((int)made.size() >= 40 || host::make_directory(prefix) != host::E_OK) ok = false;
        else made.push_back(prefix);
    }
    if (ok) {
        std::string probe = path + "\\AMMAGATL.EDZ";
        host::Handle h;
        ok = host::create_file(probe, 0, h) == host::E_OK;
        if (ok) {
            const char data[] = "QUILLSET";
            size_t put = 0;
            // sizeof counts the closing zero, so 9 bytes are written. The count is checked as well
            // as the status to notice a short write.
            ok = host::write_file(h, data, sizeof data, put) == host::E_OK && put == sizeof data;
            host::close_file(h);
            if (ok) {
                // Reading the bytes back proves that the medium really kept them.
                ok = host::open_file(probe, host::OPEN_READ, h) == host::E_OK;
                if (ok) {
                    char back[sizeof data] = {};
                    size_t got = 0;
                    ok = host::read_file(h, back, sizeof back, got) == host::E_OK && got == sizeof data &&
                         std::memcmp(back, data, sizeof data) == 0;
                    host::close_file(h);
                }
            }
            // The probe must go before the directories do, since a directory that still holds a
            // file cannot be removed.
            host::delete_file(probe);
        }
    }
    // Deepest first, because a parent can be removed only once it is empty. This also runs after a
    // failure and undoes whatever was made up to then.
    for (auto it = made.rbegin(); it != made.rend(); ++it) host::remove_directory(*it);
    return ok;
}
