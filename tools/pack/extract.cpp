// quillset-pack extract: members of a library, an installer file's library or a volume set
// written as host files below one folder. Member folders come from the directory records (or
// are left out with --flat); nothing is written outside the folder: ".." parts of a record are
// left out, a member name that is no plain file name is refused, and a symbolic link inside the
// folder is never followed. Every file is unpacked under a temporary name and put in place only
// when it is whole and its CRC-32 is right.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pack.h"
#include "progress.h"
#include "reader.h"

namespace {

const char kUsage[] =
    "usage: quillset-pack extract FILE [-d DIR] [--flat] [--quiet] [PATTERN...]\n"
    "\n"
    "Unpacks the members of FILE (a library, the first volume of a set or an installer file)\n"
    "into DIR (default: the current folder; made when missing), each in its member folder, and\n"
    "checks every CRC-32. With patterns only the members they match ('*' and '?', letter case\n"
    "ignored; a pattern with a '/' is matched against FOLDER/NAME, one without against the name).\n"
    "  -d DIR       the folder to write into; nothing is written outside it\n"
    "  -j, --flat   every member straight into DIR, without its folder\n"
    "  -q, --quiet  no line per member, no summary\n"
    "Exit status 0 when every chosen member was written; 1 when one was damaged or could not be\n"
    "written, or a pattern matched nothing; 2 when FILE is no library or the command line is wrong.\n";

bool fail(const std::string& text) {
    std::fprintf(stderr, "quillset-pack extract: %s\n", pack_printable(text).c_str());
    return false;
}

// A member name the host can take as one file name inside the folder.
bool plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Makes the folders of `relative` below `root`, one by one; a part that exists as anything but a
// real folder (a symbolic link above all) is refused.
bool make_folders(const std::string& root, const std::string& relative) {
    std::string at = root;
    size_t from = 0;
    while (from < relative.size()) {
        size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        at += "/" + relative.substr(from, slash - from);
        from = slash + 1;
        struct stat st {};
        if (lstat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail(at + " is not a folder (a symbolic link is never followed); member not written");
            continue;
        }
        if (mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return fail("cannot make the folder " + at + ": " + std::strerror(errno));
    }
    return true;
}

// The member's DOS date and time as the file's modification time (local time).
void set_time(const std::string& path, const LibraryMember& m) {
    std::tm tm {};
    tm.tm_year = 80 + (m.date >> 9);
    tm.tm_mon = ((m.date >> 5) & 15) - 1;
    tm.tm_mday = m.date & 31;
    tm.tm_hour = m.time >> 11;
    tm.tm_min = (m.time >> 5) & 63;
    tm.tm_sec = (m.time & 31) * 2;
    tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1)) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

int pack_extract(const PackArgs& args) {
    std::string file, dir = ".";
    bool flat = false, quiet = false;
    std::vector<std::string> patterns;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "-d" && i + 1 < args.size()) dir = args[++i];
        else if (a == "-j" || a == "--flat") flat = true;
        else if (a == "-q" || a == "--quiet") quiet = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack extract: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        } else if (file.empty()) file = a;
        else patterns.push_back(a);
    }
    if (file.empty() || dir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    LibraryReader lib;
    std::string error;
    if (!lib.open(file, error)) {
        std::fprintf(stderr, "quillset-pack extract: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    std::vector<std::string> unmatched;
    std::vector<const LibraryMember*> chosen = pack_choose_members(lib, patterns, unmatched);
    int status = unmatched.empty() ? 0 : 1;
    for (const std::string& p : unmatched) fail("no member of " + file + " matches '" + p + "'");
    uint64_t total = 0;
    for (const LibraryMember* m : chosen) total += m->unpacked;
    if (chosen.empty()) return status;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        fail("cannot make the folder " + dir + (ec ? ": " + ec.message() : ""));
        return 1;
    }

    Progress progress(total, !quiet);
    std::map<std::string, std::string> written;  // target -> the member it came from
    uint64_t done = 0;
    size_t count = 0;
    for (const LibraryMember* m : chosen) {
        done += m->unpacked;
        progress.update(done, m->path());
        if (!plain_name(m->name)) {
            fail("member name '" + m->name + "' is no plain file name; not written");
            status = 1;
            continue;
        }
        if (pack_printable(m->path()) != m->path()) {
            fail(m->path() + " holds control characters; not written");
            status = 1;
            continue;
        }
        if (m->folder_climbs && !flat)
            std::fprintf(stderr, "quillset-pack extract: %s: '..' left out of its folder \"%s\"\n",
                         pack_printable(m->path()).c_str(), pack_printable(lib.directories[m->dir - 1]).c_str());
        std::string relative = flat ? m->name : m->path();
        auto [at, fresh] = written.emplace(relative, m->path());
        if (!fresh) {
            fail(relative + " is written already (from " + at->second + "); " + m->path() + " not written");
            status = 1;
            continue;
        }
        std::string folder = flat ? "" : m->folder;
        if (!folder.empty() && !make_folders(dir, folder)) {
            status = 1;
            continue;
        }
        std::string target = dir + "/" + relative;
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            fail(target + (S_ISLNK(st.st_mode) ? " is a symbolic link; it is not followed or replaced"
                                                : " is no regular file; it is not replaced"));
            status = 1;
            continue;
        }
        OutputFile out;
        if (!out.open(target)) {
            status = 1;
            continue;
        }
        std::string problem = lib.unpack(*m, [&](const char* data, size_t size) { return out.write(data, size); });
        if (!problem.empty()) {
            out.abandon();
            if (problem != "not written") fail(m->path() + ": " + problem + "; not written");
            status = 1;
            continue;
        }
        if (!out.commit()) {
            status = 1;
            continue;
        }
        set_time(target, *m);
        // A read-only member stays read-only.
        if ((m->attr & kMemberReadOnly) && stat(target.c_str(), &st) == 0) chmod(target.c_str(), st.st_mode & ~0222);
        ++count;
        if (!quiet) {
            progress.finish();
            std::printf("%s\n", pack_printable(target).c_str());
        }
    }
    progress.finish();
    if (!quiet) std::printf("%zu of %zu member%s extracted into %s\n", count, chosen.size(), chosen.size() == 1 ? "" : "s", dir.c_str());
    return status;
}
