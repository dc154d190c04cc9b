// Shared path routines over the host's file services.
#include "library/paths.h"

#include <vector>

#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "ui/boxes.h"
#include "ui/screen.h"

namespace {

// A yes/no question: a box with windows open, the console before.
bool ask_yes_no(Session& session, const std::vector<std::string>& lines) {
    if (ui_of(session).display.windows_open) return attention_yes_no_box(session, lines) == 1;
    for (const auto& l : lines) host::console_printf("\n%s", l.c_str());
    host::console_write("\n");
    for (;;) {
        uint16_t k = host::read_key();
        char c = static_cast<char>(upper_case_char(session, static_cast<uint8_t>(k & 0xFF)));
        if (c == yes_char(session)) return true;
        if (c == no_char(session)) return false;
    }
}

constexpr uint8_t kAllEntries =
    host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_DIRECTORY | host::ATTR_READONLY;

// Deletes everything below `dir` bottom up; false when a file could not be deleted. A link is
// deleted as the link: never descended into, and its target's attributes are never touched.
bool clear_tree(const std::string& dir, int depth) {
    // The directory first passed in has depth 0. A tree nested deeper than 64 counts as a failure,
    // which stops the whole removal instead of recursing without limit.
    if (depth > 64) return false;
    std::vector<host::FindEntry> entries;
    // The listing is complete before the first deletion, so deleting cannot disturb the search.
    host::find_files(dir + "\\*.*", kAllEntries, entries, host::FIND_EVERY_LINK);
    for (const auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        std::string path = dir + "\\" + e.name;
        // Tested before the directory bit, because a link to a directory may carry that bit as
        // well and would then be descended into.
        if (e.link) {
            if (host::delete_file(path) != host::E_OK) return false;
        } else if (e.attr & host::ATTR_DIRECTORY) {
            if (!clear_tree(path, depth + 1)) return false;
            host::set_attributes(path, 0);
            host::remove_directory(path);
        } else {
            host::set_attributes(path, 0);
            if (host::delete_file(path) != host::E_OK) return false;
        }
    }
    return true;
}

}  // namespace

bool is_drive_or_root(const std::string& p) {
    if (p.size() < 2 || !is_letter(static_cast<unsigned char>(p[0])) || p[1] != ':') return false;
    return p.size() == 2 || (p.size() == 3 && p[2] == '\\');
}

bool is_directory(const std::string& path) {
    std::string p = path;
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    if (is_drive_or_root(p)) {
        // Whether the root is there is the drive's own answer: DefineDrive and ON DRIVE change
        // what the engine assumes of a drive (the drive map), not what the drive holds.
        host::DriveInfo d = host::drive_info(ascii_upper(static_cast<unsigned char>(p[0])) - 'A');
        return d.kind != host::DRV_ABSENT;
    }
    uint8_t attr = 0;
    return host::get_attributes(p, attr) == host::E_OK && (attr & host::ATTR_DIRECTORY);
}

bool make_directory_path(Session& session, const std::string& path) {
    if (is_drive_or_root(path)) return true;
    if (path.empty() || path.size() > 65) {
        report_error(session, 47, session.report_line(), true);
        return false;
    }
    std::string p = path;
    if (p.back() == '\\') p.pop_back();
    if (is_directory(p)) return true;
    // Each backslash ends a prefix that is created when missing, parents first. For C:\A\B\C the
    // prefixes are C:, which is skipped, then C:\A and C:\A\B; the full path is made after the
    // loop. The results are not looked at, so true means that no error was reported, not that the
    // directory exists.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '\\') continue;
        std::string prefix = p.substr(0, i);
        if (is_drive_or_root(prefix) || prefix.back() == '\\') continue;
        if (!is_directory(prefix)) host::make_directory(prefix);
    }
    host::make_directory(p);
    return true;
}

bool change_directory(Session& session, const std::string& path) {
    std::string p = path;
    collapse_backslashes(p);
    if (p.size() > 1 && p.back() == '\\' && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    // C: alone would mean the drive's own current directory; the added backslash makes it the
    // root.
    if (p.size() == 2 && p[1] == ':') p += '\\';
    if (p.size() >= 2 && p[1] == ':' && is_letter(static_cast<unsigned char>(p[0]))) {
        int drive = ascii_upper(static_cast<unsigned char>(p[0])) - 'A';
        host::set_current_drive(drive);
        // The switch is judged by asking for the current drive afterwards; a letter that did not
        // take leads to error 216.
        if (host::current_drive() != drive) {
            report_error(session, 216, session.report_line(), true);
            return false;
        }
        host::change_directory(std::string(1, static_cast<char>('A' + drive)) + ":\\");
    } else {
        // A path without a drive also starts from the root, so APP leads to \APP on the current
        // drive whatever directory was current.
        host::change_directory("\\");
    }
    if (p.empty()) return true;
    return host::change_directory(p) == host::E_OK;
}

void CurrentPlace::save() {
    drive = host::current_drive();
    // Here 0 stands for the current drive, whereas full_dos_path passes 1 for A, 2 for B and so
    // on.
    host::get_current_directory(0, directory);
}

// The directory was saved without drive and leading backslash, so the root is put in front; an
// empty one gives the root itself.
void CurrentPlace::restore() const {
    host::set_current_drive(drive);
    std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    host::change_directory(root + directory);
}

bool valid_full_path(const std::string& p) {
    if (p.size() < 4 || !is_letter(static_cast<unsigned char>(p[0])) || p[1] != ':' || p[2] != '\\')
        return false;
    size_t start = 3;
    while (start <= p.size()) {
        size_t end = p.find('\\', start);
        if (end == std::string::npos) end = p.size();
        size_t len = end - start;
        if (len == 0 || len > 12) return false;
        start = end + 1;
    }
    return true;
}

namespace {
// A second name for an existing file (renamed to it or duplicated under it); message 93 on failure.
bool name_checked(Session& session, const std::string& old_name, const std::string& new_name,
                  int (*give_name)(std::string_view, std::string_view)) {
    uint8_t attr = 0;
    // The conditions run left to right, so the rename or duplicate is tried only when the old file
    // exists and the new path is valid.
    bool ok = host::get_attributes(old_name, attr) == host::E_OK && valid_full_path(new_name) &&
              give_name(old_name, new_name) == host::E_OK;
    if (!ok) ask_continue(session, fetch_message_line(session, 93), session.report_line());
    return ok;
}
}  // namespace

void rename_checked(Session& session, const std::string& old_name, const std::string& new_name) {
    name_checked(session, old_name, new_name, host::rename_file);
}

bool duplicate_checked(Session& session, const std::string& old_name, const std::string& new_name) {
    return name_checked(session, old_name, new_name, host::duplicate_file);
}

// Every spelling of a root is seen as one: "." and ".." applied, the drive and the current
// directory put in front.
std::string full_dos_path(const std::string& path) {
    std::string p = path;
    int drive = host::current_drive();
    if (p.size() >= 2 && p[1] == ':' && is_letter(static_cast<unsigned char>(p[0]))) {
        drive = ascii_upper(static_cast<unsigned char>(p[0])) - 'A';
        p.erase(0, 2);
    }
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) {
        std::string cwd;
        // With A\B current on C:, the path ..\X becomes A\B\..\X here and ends as C:\A\X. If the
        // current directory is the root or cannot be read, the names count from the root.
        if (host::get_current_directory(drive + 1, cwd) == host::E_OK && !cwd.empty()) p = cwd + "\\" + p;
    }
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find_first_of("\\/", start);
        if (end == std::string::npos) end = p.size();
        std::string name = p.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string out = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "\\" : "") + names[i];
    return out;
}

void remove_directory_tree(Session& session, const std::string& directory) {
    std::string dir = directory;
    collapse_backslashes(dir);
    if (!is_directory(dir)) return;
    // Resolved before the root test so that a spelling such as C:\A\.. is recognised as the
    // drive's root and asked about.
    dir = full_dos_path(dir);
    if (is_drive_or_root(dir)) {
        std::vector<std::string> lines =
            fetch_message(session, 43, {std::string(1, static_cast<char>(ascii_upper(static_cast<unsigned char>(dir[0]))))});
        if (!ask_yes_no(session, lines)) return;
        dir = dir.substr(0, 2);
    } else if (host::is_link(dir)) {
        // A link to a directory goes as the link; what it leads to stays.
        host::delete_file(dir);
        return;
    }
    CurrentPlace place;
    place.save();
    // The tree's own directory must not stay current while it is removed.
    host::change_directory(dir.substr(0, 2) + "\\");
    if (clear_tree(dir, 0) && dir.size() > 2) {
        host::set_attributes(dir, 0);
        host::remove_directory(dir);
    }
    // When the saved directory went with the tree, the change back fails and its drive stays at
    // the root.
    place.restore();
}
