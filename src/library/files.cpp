// The file and directory commands: CopyFiles, CopyTree, DeleteFiles, DeleteDirectory,
// ConcatenateFile, AppendFile and BrowseFile, the commands on one file or directory
// (ChangeDirectoryTo, CreateDirectoryIfNecessary, CreateFile, RemoveDirectoryTree, SetLogFileTo,
// RenameDirectory, RenameFile, SetFileAttrTo), and the routines they share with the queue and the
// extraction engine (copy one file, delete by pattern, delete a directory).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/cursor.h"
#include "core/keywords.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "library/command_table.h"
#include "library/file_args.h"
#include "library/library.h"
#include "library/paths.h"
#include "platform/host.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "ui/drives.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

constexpr size_t kCopyPiece = 4096;      // CopyFiles and CopyTree copy in these pieces
constexpr size_t kCopyGather = 16;       // pieces moved at once, between two looks for a key
constexpr size_t kAppendPiece = 2048;    // ConcatenateFile
constexpr uint32_t kAppendLimit = 65536; // AppendFile reads the file whole: it must be smaller
constexpr uint32_t kBrowseLimit = 65513; // BrowseFile likewise
constexpr size_t kBrowseLines = 2000;
constexpr size_t kDirectoryLimit = 65;   // longest directory path a made directory may have
constexpr uint8_t kFileEntries = host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE;

void fatal(Session& session, int number) { report_error(session, number, session.report_line(), true); }

void show(Session& session, const std::string& text, bool quiet) {
    if (!quiet) teletype_write(session, text);
}

// A message of the continue-or-quit box; while the log is open it is written there as an error
// line first (which closes the log).
void report_message(Session& session, const std::string& text) {
    if (log_is_open(session)) log_error_line(session, text + "\n");
    ask_continue(session, text, session.report_line());
}

std::string with_backslash(std::string p) {
    if (p.empty() || p.back() != '\\') p += '\\';
    return p;
}

std::string without_backslash(std::string p) {
    if (p.size() > 1 && p.back() == '\\' && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    return p;
}

char drive_of(const std::string& p) {
    if (p.size() >= 2 && p[1] == ':' && is_letter(static_cast<unsigned char>(p[0]))) return ascii_upper(p[0]);
    return static_cast<char>('A' + host::current_drive());
}

bool has_drive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && is_letter(static_cast<unsigned char>(p[0]));
}

// "LPT1" to "LPT4" in any case: the printer's number, else 0.
int printer_port(const std::string& destination) {
    std::string d = without_backslash(destination);
    if (d.size() != 4 || !starts_with_nocase(d, "lpt") || d[3] < '1' || d[3] > '4') return 0;
    return d[3] - '0';
}

bool is_file(const std::string& path, uint8_t* attr = nullptr) {
    uint8_t a = 0;
    if (host::get_attributes(path, a) != host::E_OK || (a & (host::ATTR_DIRECTORY | host::ATTR_VOLUME))) return false;
    if (attr) *attr = a;
    return true;
}

// The directory part of a pattern ("SUB\" of "SUB\*.TXT"), "" when it has none.
std::string pattern_directory(const std::string& pattern) {
    size_t slash = pattern.find_last_of('\\');
    return slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
}

// "old TO new": the two names, after doubled backslashes are collapsed (error 116 otherwise).
bool two_names(Session& session, const Line& line, std::string& first, std::string& second) {
    if (!has_argument(line, 1)) {
        fatal(session, 116);
        return false;
    }
    std::string t = argument_text(line, 1);
    collapse_backslashes(t);
    size_t i = 0;
    while (i < t.size() && !is_space(static_cast<unsigned char>(t[i]))) ++i;
    first = t.substr(0, i);
    size_t j = i;
    while (j < t.size() && is_space(static_cast<unsigned char>(t[j]))) ++j;
    if (j == i || j + 2 >= t.size() || !starts_with_nocase(std::string_view(t).substr(j), "TO") ||
        !is_space(static_cast<unsigned char>(t[j + 2]))) {
        fatal(session, 116);
        return false;
    }
    j += 2;
    while (j < t.size() && is_space(static_cast<unsigned char>(t[j]))) ++j;
    second = t.substr(j);
    if (second.empty()) {
        fatal(session, 116);
        return false;
    }
    return true;
}

// The installation directory, asked for now when the script has none yet.
std::string installation_directory(Session& session) {
    if (vars_state(session).predefined.installation_directory.empty()) {
        choose_installation_drive(session, 0, 3, false);
        choose_installation_directory(session, 0, 8);
        vars_state(session).predefined.installation_directory_set = true;
    }
    return vars_state(session).predefined.installation_directory;
}

// The block's lines, expanded, blank ones left out; each with its script line.
struct BlockLine {
    std::string text;
    int line = 0;
};
std::vector<BlockLine> block_lines(Session& session, LineNode* start, LineNode* end) {
    std::vector<BlockLine> out;
    for (LineNode* n = start ? start->next : nullptr; n && n != end; n = n->next) {
        if (!n->text) continue;
        std::string t = n->text;
        trim_leading(t);
        trim_trailing(t);
        if (t.empty()) continue;
        session.line_number = n->line;
        expand_text(session, t);
        out.push_back({t, n->line});
    }
    if (start) session.line_number = start->line;
    return out;
}

// ---- the printer -------------------------------------------------------------------------------

constexpr uint8_t kPrinterTimeOut = 0x01, kPrinterIoError = 0x08, kPrinterPaperOut = 0x20, kPrinterReady = 0x80;

// Waits until printer `port` can take a byte: false when it reports an error or paper out, or
// stays timed out or busy through ten tries three seconds apart.
bool printer_ready(int port) {
    int time_outs = 0, busy = 0;
    for (;;) {
        uint8_t s = host::printer_status(port);
        if (s & (kPrinterIoError | kPrinterPaperOut)) return false;
        if (s & kPrinterTimeOut) {
            if (++time_outs > 10) return false;
        } else if (!(s & kPrinterReady)) {
            if (++busy > 10) return false;
        } else {
            return true;
        }
        host::delay_ms(3000);
    }
}

void print_file(Session& session, const std::string& source, int port) {
    host::Handle in = -1;
    if (host::open_file(source, host::OPEN_READ, in) != host::E_OK) {
        report_message(session, fetch_message_line(session, 92, {source}));
        return;
    }
    std::vector<uint8_t> piece(kCopyPiece);
    for (;;) {
        size_t got = 0;
        if (host::read_file(in, piece.data(), piece.size(), got) != host::E_OK || got == 0) break;
        bool failed = false;
        for (size_t i = 0; i < got && !failed; ++i)
            failed = !printer_ready(port) || host::printer_write(port, piece[i]) != 0x90;
        if (failed) break;
    }
    host::close_file(in);
}

// ---- writing within the drive's free space ------------------------------------------------------

// The free space of a drive as a command that writes many files last found it, less what it has
// written since: the drive is asked once, and again whenever a file would not fit in what is
// left, so a file is only ever refused for space on a fresh answer.
struct SpaceEstimate {
    char drive = 0;  // 0 until the first answer
    uint64_t free = 0;
};

// A file being written by create_file, bounded by the free space its drive reports (what `--free`
// or the medium says): bytes past it fail as a full disk before anything is written, so the
// caller can drop the unfinished file and keep the old one. `reclaimed` counts bytes of an old
// version the new one replaces, which the drive gives back. With an `estimate`, the space left
// from the command's previous file stands in for asking the drive until it runs short.
struct BoundedOutput {
    host::Handle out = -1;
    char drive;
    uint64_t reclaimed;
    uint64_t free_left = UINT64_MAX;
    SpaceEstimate* estimate;
    bool fresh = false;  // free_left comes from the drive's answer for this file

    BoundedOutput(host::Handle h, char drive_letter, uint64_t reclaimed_bytes = 0, SpaceEstimate* shared = nullptr)
        : out(h), drive(drive_letter), reclaimed(reclaimed_bytes), estimate(shared) {
        if (estimate && estimate->drive == drive) free_left = plus_reclaimed(estimate->free);
        else ask();
    }
    ~BoundedOutput() {
        if (!estimate) return;
        estimate->drive = free_left == UINT64_MAX ? 0 : drive;  // no answer: the next file asks again
        estimate->free = free_left;
    }
    BoundedOutput(const BoundedOutput&) = delete;
    BoundedOutput& operator=(const BoundedOutput&) = delete;

    uint64_t plus_reclaimed(uint64_t free) const { return free > UINT64_MAX - reclaimed ? UINT64_MAX : free + reclaimed; }
    void ask() {
        uint64_t free = 0, total = 0;
        free_left = host::disk_space(drive - 'A', free, total) != host::E_OK ? UINT64_MAX : plus_reclaimed(free);
        fresh = true;
    }
    // False when the space ran out first (nothing written then).
    bool reserve(size_t n) {
        if (n > free_left && !fresh) ask();
        if (n > free_left) return false;
        free_left -= n;
        return true;
    }
    // E_OK when all `n` bytes went out; E_DISK_FULL for a full drive or a short write.
    int write(const void* data, size_t n) {
        if (!reserve(n)) return host::E_DISK_FULL;
        return write_reserved(data, n);
    }
    int write_reserved(const void* data, size_t n) {
        size_t put = 0;
        int e = host::write_file(out, data, n, put);
        if (e == host::E_OK && put != n) e = host::E_DISK_FULL;
        return e;
    }
};

// ---- copying one file --------------------------------------------------------------------------

// Why the target `target` in the directory `dir` could not be made: a full drive (message 88), a
// directory that is not there (message 84 with the directory), else the file itself (message 97
// with its path: a name taken by a directory, a named pipe, a device or a socket, a link that
// leads off the drive).
void report_create_failure(Session& session, int error, const std::string& dir, const std::string& target) {
    if (error == host::E_DISK_FULL)
        report_message(session, fetch_message_line(session, 88, {std::string(1, drive_of(target))}));
    else if (error == host::E_PATH_NOT_FOUND && !is_drive_or_root(dir) && !is_directory(dir))
        report_message(session, fetch_message_line(session, 84, {dir}));
    else
        report_message(session, fetch_message_line(session, 97) + ": " + target);
}

// For a command that copies many files: each target directory is synced once for its run of
// files, not after every file (each file itself is synced before it takes its name).
struct FileBatch {
    FileBatch() { host::begin_file_batch(); }
    ~FileBatch() { host::end_file_batch(); }
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
};

// A key waiting while exits are allowed: message 24, and on Yes the quit confirmation (which
// either ends the installation or comes back). True when this file is to be abandoned.
bool copy_interrupted(Session& session) {
    if (!ui_of(session).prompts.allow_exit || !host::key_pending()) return false;
    host::read_key();
    if (!attention_yes_no_box(session, fetch_message(session, 24))) return false;
    return true;
}

}  // namespace

namespace {

// What a caller that has just listed the source (and made the target directory) knows already.
struct KnownFacts {
    bool source_attr_known = false;
    uint8_t source_attr = 0;
    bool target_absent = false;   // the target directory was made by this command
};

void copy_one(Session& session, const std::string& source, const std::string& destination,
              const std::string& new_name, bool quiet, const KnownFacts& known, SpaceEstimate* space);

}  // namespace

void copy_file(Session& session, const std::string& source, const std::string& destination, const std::string& new_name, bool quiet) {
    copy_one(session, source, destination, new_name, quiet, KnownFacts{}, nullptr);
}

namespace {

// `space` carries the target drive's free space from one file of a command to the next.
void copy_one(Session& session, const std::string& source, const std::string& destination, const std::string& new_name, bool quiet,
              const KnownFacts& known, SpaceEstimate* space) {
    if (int port = printer_port(destination)) {
        print_file(session, source, port);
        return;
    }
    std::string dir = without_backslash(destination);
    if (!is_drive_or_root(dir) && !valid_full_path(dir)) {
        report_message(session, fetch_message_line(session, 47, {dir}));
        return;
    }
    size_t slash = source.find_last_of("\\:");
    std::string name = new_name.empty() ? source.substr(slash == std::string::npos ? 0 : slash + 1) : new_name;
    std::string target = with_backslash(dir) + name;
    collapse_backslashes(target);
    if (session.install_mode == 2) {
        show(session, "  " + name + "\n", quiet);
        return;
    }
    host::Handle in = -1;
    host::FileFacts facts;
    if (host::open_file(source, host::OPEN_READ, in, &facts) != host::E_OK) {
        report_message(session, fetch_message_line(session, 92, {source}));
        return;
    }
    uint16_t date = facts.date, time = facts.time;
    uint32_t length = facts.length;
    uint8_t source_attr = known.source_attr;
    if (!known.source_attr_known && host::get_attributes(source, source_attr) != host::E_OK) {
        host::close_file(in);
        report_message(session, fetch_message_line(session, 92, {source}));
        return;
    }
    uint16_t copy_attr = session.settings.copy_attribute;
    uint8_t attr = copy_attr <= 255 ? static_cast<uint8_t>(copy_attr)
                                    : static_cast<uint8_t>(source_attr & ~(host::ATTR_DIRECTORY | host::ATTR_VOLUME));
    uint8_t target_attr = 0;
    if (!known.target_absent && is_file(target, &target_attr) && (target_attr & host::ATTR_READONLY) &&
        session.settings.read_only_inquiry) {
        if (yes_no_box(session, 3, -1, "NONE", fetch_message(session, 42, {target})) != 1) {
            host::close_file(in);
            return;
        }
    }
    // The old target keeps its name and contents until the new one is complete.
    host::Handle out = -1;
    if (int made = host::create_file(target, attr, out, true); made != host::E_OK) {
        host::close_file(in);
        report_create_failure(session, made, dir, target);
        return;
    }
    show(session, "  " + name + "\n", quiet);
    if (log_is_open(session)) log_write(session, "  " + name + "\n");
    // The drive's free space, as the medium reports it, bounds what the copy may write.
    BoundedOutput target_out(out, drive_of(target), 0, space);
    // The file goes over in pieces of a few blocks each, file to file (no buffer of its size);
    // before each piece a waiting key may stop the copy.
    bool failed = false;
    for (uint32_t done = 0; done < length;) {
        if (copy_interrupted(session)) {
            host::discard_file(out);
            host::close_file(in);
            confirm_exit(session);  // returns when the user goes on: this file stays as it was
            return;
        }
        size_t want = std::min<size_t>(kCopyPiece * kCopyGather, length - done);
        size_t copied = 0;
        int e = target_out.reserve(want) ? host::copy_file_data(in, out, want, copied) : host::E_DISK_FULL;
        done += static_cast<uint32_t>(copied);
        if (e == host::E_OK && copied < want) break;  // the source ended early: what it had is copied
        if (e != host::E_OK) {
            // A target that lacks part of its source is never put in place.
            if (e == host::E_DISK_FULL)
                report_message(session, fetch_message_line(session, 88, {std::string(1, drive_of(target))}));
            else if (e == host::E_READ_FAULT)
                report_message(session, fetch_message_line(session, 92, {source}));
            else
                report_message(session, fetch_message_line(session, 91));
            failed = true;
            break;
        }
    }
    host::close_file(in);
    if (failed) {
        host::discard_file(out);
        return;
    }
    if (host::set_file_datetime(out, date, time) != host::E_OK) report_message(session, fetch_message_line(session, 91));
    if (host::close_file(out) != host::E_OK) {
        report_message(session, fetch_message_line(session, 91));
        return;
    }
    // A made file carries the attributes it was created with and the archive bit.
    if (!(attr & host::ATTR_ARCHIVE)) host::set_attributes(target, attr);
}

}  // namespace

// ---- deleting ----------------------------------------------------------------------------------

void delete_files(Session& session, const std::string& directory, const std::vector<std::string>& patterns, bool confirm, bool quiet) {
    std::string dir = ascii_lower(with_backslash(directory));
    collapse_backslashes(dir);
    bool announced = false;
    for (const std::string& pattern : patterns) {
        if (pattern.empty()) continue;
        bool root = dir.size() == 3 && dir[1] == ':';
        if (root && confirm && pattern == "*.*" && !drive_removable(session, ascii_upper(dir[0]))) {
            std::string letter(1, ascii_upper(dir[0]));
            if (!attention_yes_no_box(session, fetch_message(session, 43, {letter}))) end_program(session);
        }
        std::string where = has_drive(pattern) ? pattern_directory(pattern) : dir + pattern_directory(pattern);
        std::string search = has_drive(pattern) ? pattern : dir + pattern;
        std::vector<host::FindEntry> found;
        host::find_files(search, host::ATTR_HIDDEN, found);
        for (const host::FindEntry& e : found) {
            if (e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) continue;
            std::string path = where + e.name;
            if (!announced && confirm) {
                announced = true;
                std::string text = fetch_message_line(session, 45, {dir});
                if (log_is_open(session)) log_write(session, text + "\n");
                show(session, "\n", quiet);
                show(session, text + "\n", quiet);
            }
            if ((e.attr & host::ATTR_READONLY) && session.settings.read_only_inquiry) {
                if (yes_no_box(session, -1, -1, "NONE", fetch_message(session, 117, {path})) != 1) continue;
            }
            show(session, "  " + path + "\n", quiet);
            if (session.install_mode == 2) {
                host::delay_ms(250);
                continue;
            }
            // A link goes as the link; what it leads to keeps its attributes.
            if (!e.link) host::set_attributes(path, 0);
            if (host::delete_file(path) == host::E_OK && log_is_open(session)) log_write(session, path + "\n");
        }
    }
}

void delete_directory(Session& session, const std::string& directory, bool confirm) {
    std::string dir = without_backslash(directory);
    collapse_backslashes(dir);
    if (!is_directory(dir)) return;
    if (!host::is_link(dir)) {
        std::vector<host::FindEntry> found;
        host::find_files(with_backslash(dir) + "*.*", host::ATTR_HIDDEN | host::ATTR_SYSTEM, found);
        bool files = std::any_of(found.begin(), found.end(), [](const host::FindEntry& e) {
            return !(e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME));
        });
        if (files && (!confirm || yes_no_box(session, -1, -1, "NONE", fetch_message(session, 100, {dir})) == 1))
            delete_files(session, dir, {"*.*"}, false, true);
    }
    CurrentPlace place;
    place.save();
    host::change_directory(std::string(1, drive_of(dir)) + ":\\");
    if (!is_drive_or_root(dir)) host::remove_directory(dir);
    place.restore();
}

namespace {

// ---- CopyFiles ---------------------------------------------------------------------------------

void copy_block(Session& session, std::string source, std::string destination, const std::vector<BlockLine>& lines, bool quiet) {
    const int start_line = session.line_number;
    if (destination.empty()) destination = installation_directory(session);
    source = ascii_upper(source);
    destination = ascii_upper(destination);
    int port = printer_port(destination);
    if (!drive_present(session, drive_of(source))) {
        report_message(session, fetch_message_line(session, 8, {std::string(1, drive_of(source))}));
        return;
    }
    if (!port && !drive_present(session, drive_of(destination))) {
        report_message(session, fetch_message_line(session, 8, {std::string(1, drive_of(destination))}));
        return;
    }
    source = without_backslash(source);
    if (!(source.size() == 2 && source[1] == ':') && !is_directory(source)) {
        report_message(session, fetch_message_line(session, 46, {source}));
        return;
    }
    source = with_backslash(source);
    if (!port) {
        if (!make_directory_path(session, destination)) return;
        destination = with_backslash(destination);
    }
    std::string from = source, to = destination;
    collapse_backslashes(from);
    collapse_backslashes(to);
    std::string text = fetch_message_line(session, 120, {from, to});
    show(session, text + "\n", quiet);
    if (log_is_open(session)) log_write(session, text + "\n");
    SpaceEstimate space;
    FileBatch batch;
    for (const BlockLine& l : lines) {
        session.line_number = l.line;
        CopyLine c = parse_copy_line(l.text);
        if (c.error) {
            report_error(session, c.error, l.line + 1, true);
            continue;
        }
        std::string search = has_drive(c.pattern) ? c.pattern : source + c.pattern;
        std::string where = has_drive(c.pattern) ? pattern_directory(c.pattern) : source + pattern_directory(c.pattern);
        std::vector<host::FindEntry> found;
        host::find_files(search, kFileEntries, found);
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [](const host::FindEntry& e) { return e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME); }),
                    found.end());
        if (found.empty()) {
            report_message(session, fetch_message_line(session, 80, {c.pattern}));
            continue;
        }
        for (const host::FindEntry& e : found)
            copy_one(session, where + e.name, destination, c.as_name, quiet, {true, e.attr, false}, &space);
    }
    session.line_number = start_line;
    show(session, "\n", quiet);
    if (log_is_open(session)) log_write(session, "\n");
}

// ---- CopyTree ----------------------------------------------------------------------------------

struct TreeCopy {
    CopyTreeArgs args;
    std::string source_root;   // full DOS paths, upper case, no final backslash
    std::string target_root;
    uint8_t file_mask = 0;
    SpaceEstimate space;
};

std::string join(const std::string& dir, const std::string& name) {
    std::string p = with_backslash(dir) + name;
    collapse_backslashes(p);
    return p;
}

void copy_tree_level(Session& session, TreeCopy& t, const std::string& dir, const std::string& below) {
    std::string target = ascii_upper(without_backslash(join(t.target_root, below)));
    if (target.size() > 3 && target.back() == '\\') target.pop_back();
    if (target.size() > kDirectoryLimit) {
        // Deeper than a DOS path can go: this part of the tree is left out, with a message.
        report_message(session, fetch_message_line(session, 47, {target}));
        return;
    }
    show(session, "\n", t.args.quiet);
    show(session, target + (t.args.directories_only ? "" : "\n"), t.args.quiet);
    KnownFacts known;
    if (!is_drive_or_root(target) && !is_directory(target)) {
        make_directory_path(session, target);
        known.target_absent = true;
    }
    host::change_directory(dir);
    // One listing serves the files and the directories below: every directory is walked into,
    // hidden and system ones too, while the files are those the options let through.
    std::vector<host::FindEntry> entries;
    host::find_files(join(dir, "*.*"), host::ATTR_DIRECTORY | host::ATTR_HIDDEN | host::ATTR_SYSTEM, entries);
    known.source_attr_known = true;
    for (const host::FindEntry& e : entries) {
        if (e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) continue;
        if (e.attr & (host::ATTR_HIDDEN | host::ATTR_SYSTEM) & ~t.file_mask) continue;
        known.source_attr = e.attr;
        copy_one(session, join(dir, e.name), target, "", t.args.quiet || t.args.directories_only, known, &t.space);
    }
    for (const host::FindEntry& e : entries) {
        if (!(e.attr & host::ATTR_DIRECTORY) || e.name == "." || e.name == "..") continue;
        // A linked directory is never walked into: the walk stays on the drive's own tree and
        // cannot loop.
        if (e.link) continue;
        std::string sub = ascii_upper(join(dir, e.name));
        // The copy being made inside the tree it copies is not copied again.
        if (sub == t.target_root) continue;
        copy_tree_level(session, t, sub, join(below, e.name));
        host::change_directory(dir);
    }
}

}  // namespace

// ---- commands ----------------------------------------------------------------------------------

void cmd_CopyFiles(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndCopyFiles);
    bool logging = session.settings.logging;
    if (logging) {
        open_log(session);
        log_write(session, "==========\n");
    }
    vars_state(session).builtin_state.copy_files_in_progress = true;
    CopyFilesArgs a = parse_copy_files_args(argument_rest(line, 1));
    if (a.error) {
        fatal(session, a.error);
    } else {
        std::string source = a.has_from ? a.from : session.startup.engine_directory;
        std::string destination = a.has_to ? a.to : installation_directory(session);
        std::vector<BlockLine> lines = block_lines(session, start, end);
        if (session.install_mode == 1) {
            std::vector<std::string> names;
            for (const BlockLine& l : lines) {
                CopyLine c = parse_copy_line(l.text);
                if (!c.error) names.push_back(c.as_name.empty() ? c.pattern : c.as_name);
            }
            if (!printer_port(destination)) delete_files(session, destination, names, true, a.quiet);
        } else {
            copy_block(session, source, destination, lines, a.quiet);
        }
    }
    session.node = start;
    finish_block(session, end);
    vars_state(session).builtin_state.copy_files_in_progress = false;
    if (logging) close_log(session);
}

void cmd_CopyTree(Session& session, Line& line) {
    TreeCopy t;
    t.args = parse_copy_tree_args(argument_rest(line, 1));
    if (t.args.error) return fatal(session, t.args.error);
    t.source_root = ascii_upper(without_backslash(full_dos_path(t.args.from)));
    t.target_root = ascii_upper(without_backslash(full_dos_path(t.args.to)));
    if (!is_directory(t.source_root)) {
        report_message(session, fetch_message_line(session, 46, {t.source_root}));
        return;
    }
    t.file_mask = host::ATTR_READONLY | host::ATTR_ARCHIVE;
    if (!t.args.exclude_hidden) t.file_mask |= host::ATTR_HIDDEN;
    if (!t.args.exclude_system) t.file_mask |= host::ATTR_SYSTEM;
    CurrentPlace place;
    place.save();
    if (t.args.quiet) one_moment_box(session, 1);
    {
        FileBatch batch;
        copy_tree_level(session, t, t.source_root, "");
    }
    if (t.args.quiet) one_moment_box(session, 0);
    place.restore();
}

void cmd_DeleteFiles(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndDeleteFiles);
    DeleteFilesArgs a = parse_delete_files_args(argument_rest(line, 1));
    if (a.error) {
        fatal(session, a.error);
    } else {
        std::string dir = a.has_from ? a.from : vars_state(session).predefined.installation_directory;
        if (!dir.empty()) {
            std::vector<std::string> patterns;
            for (const BlockLine& l : block_lines(session, start, end)) patterns.push_back(first_word(l.text.c_str()));
            delete_files(session, dir, patterns, true, a.quiet);
        }
    }
    session.node = start;
    finish_block(session, end);
}

void cmd_DeleteDirectory(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 144);
    if (session.install_mode == 2) return;
    std::string dir = argument_rest(line, 1);
    trim_trailing(dir);
    delete_directory(session, dir, true);
}

void cmd_ConcatenateFile(Session& session, Line& line) {
    ConcatenateArgs a = parse_concatenate_args(argument_rest(line, 1));
    if (a.error) return fatal(session, a.error);
    uint8_t target_attr = 0;
    if (!is_file(a.source) || !is_file(a.target, &target_attr)) return fatal(session, 60);
    if (session.install_mode == 2) return;
    char drive = drive_of(a.target);
    host::Handle old_target = -1, source = -1, out = -1;
    if (host::open_file(a.target, host::OPEN_READ, old_target) != host::E_OK) {
        report_message(session, fetch_message_line(session, 92, {a.target}));
        return;
    }
    if (host::open_file(a.source, host::OPEN_READ, source) != host::E_OK) {
        host::close_file(old_target);
        report_message(session, fetch_message_line(session, 92, {a.source}));
        return;
    }
    uint16_t date = 0, time = 0;
    host::get_file_datetime(old_target, date, time);
    // The joined file is written whole under a temporary name, so the target holds either its
    // old bytes or all of the new ones.
    if (host::create_file(a.target, target_attr, out) != host::E_OK) {
        host::close_file(old_target);
        host::close_file(source);
        report_message(session, fetch_message_line(session, 96));
        return;
    }
    // Only the appended bytes take new space on the drive.
    uint32_t old_length = 0;
    host::file_length(old_target, old_length);
    BoundedOutput joined(out, drive, old_length);
    std::vector<char> piece(kAppendPiece);
    bool failed = false;
    // Copies `from` to the new target: text mode stops at the first Ctrl-Z.
    auto pour = [&](host::Handle from) {
        for (;;) {
            size_t got = 0;
            if (host::read_file(from, piece.data(), piece.size(), got) != host::E_OK) {
                failed = true;
                return;
            }
            if (got == 0) return;
            bool stop = false;
            if (!a.binary) {
                auto z = std::find(piece.begin(), piece.begin() + static_cast<long>(got), '\x1A');
                if (z != piece.begin() + static_cast<long>(got)) {
                    got = static_cast<size_t>(z - piece.begin());
                    stop = true;
                }
            }
            if (got && joined.write(piece.data(), got) != host::E_OK) {
                failed = true;
                return;
            }
            if (stop) return;
        }
    };
    pour(old_target);
    if (!failed) pour(source);
    host::close_file(old_target);
    host::close_file(source);
    if (failed) {
        host::discard_file(out);
        report_message(session, fetch_message_line(session, 88, {std::string(1, drive)}));
        return;
    }
    if (a.binary) host::set_file_datetime(out, date, time);
    if (host::close_file(out) != host::E_OK) {
        report_message(session, fetch_message_line(session, 88, {std::string(1, drive)}));
        return;
    }
    host::set_attributes(a.target, target_attr);
}

void cmd_AppendFile(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndAppendFile);
    auto done = [&] {
        session.node = start;
        finish_block(session, end);
    };
    if (!has_argument(line, 1)) {
        fatal(session, 11);
        return done();
    }
    std::string path = argument_rest(line, 1);
    trim_trailing(path);
    collapse_backslashes(path);
    std::vector<std::string> lines;
    for (LineNode* n = start->next; n && n != end; n = n->next) {
        if (!n->text || !*n->text) continue;
        std::string t = n->text;
        session.line_number = n->line;
        if (t.size() >= static_cast<size_t>(kWorkLineSize)) {
            fatal(session, 199);
            return done();
        }
        expand_text(session, t);
        if (t.size() >= static_cast<size_t>(kWorkLineSize)) {
            fatal(session, 199);
            return done();
        }
        lines.push_back(t);
    }
    session.line_number = start->line;
    if (lines.empty() || session.install_mode == 2) return done();
    std::string text;
    uint8_t attr = 0;
    uint32_t old_length = 0;
    bool exists = is_file(path, &attr);
    if (exists) {
        host::Handle h = -1;
        uint32_t& length = old_length;
        if (host::open_file(path, host::OPEN_READ, h) != host::E_OK || host::file_length(h, length) != host::E_OK) {
            if (h >= 0) host::close_file(h);
            report_message(session, fetch_message_line(session, 96));
            end_program(session);
        }
        if (length >= kAppendLimit) {
            host::close_file(h);
            fatal(session, 73);
            return done();
        }
        text.resize(length);
        size_t got = 0;
        host::read_file(h, text.data(), length, got);
        host::close_file(h);
        text.resize(got);
        size_t z = text.find('\x1A');
        if (z != std::string::npos) text.resize(z);
        while (!text.empty() && (text.back() == '\x1A' || text.back() == '\0')) text.pop_back();
        if (!text.empty() && text.back() != '\n') text += "\r\n";
    }
    for (const std::string& l : lines) {
        if (l.empty()) continue;
        if (l.compare(0, 2, "\\n") == 0) text += "\r\n" + l.substr(2) + "\r\n";
        else text += l + "\r\n";
    }
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    host::Handle out = -1;
    if (host::create_file(path, attr, out, true) != host::E_OK) {
        report_message(session, fetch_message_line(session, 96));
        end_program(session);
    }
    BoundedOutput appended(out, drive_of(path), old_length);
    if (appended.write(text.data(), text.size()) != host::E_OK) {
        host::discard_file(out);
        report_message(session, fetch_message_line(session, 88, {std::string(1, drive_of(path))}));
        return done();
    }
    if (host::close_file(out) != host::E_OK) {
        report_message(session, fetch_message_line(session, 91));
        return done();
    }
    if (exists) host::set_attributes(path, attr);
    done();
}

void cmd_BrowseFile(Session& session, Line& line) {
    BrowseArgs a = parse_browse_args(argument_rest(line, 1));
    if (a.error) return fatal(session, a.error);
    host::Handle h = -1;
    uint32_t length = 0;
    if (host::open_file(a.file, host::OPEN_READ, h) != host::E_OK || host::file_length(h, length) != host::E_OK ||
        length >= kBrowseLimit) {
        if (h >= 0) host::close_file(h);
        report_message(session, fetch_message_line(session, 92, {a.file}));
        return;
    }
    std::string data(length, '\0');
    size_t got = 0;
    int rc = host::read_file(h, data.data(), length, got);
    host::close_file(h);
    if (rc != host::E_OK || got != length) {
        report_message(session, fetch_message_line(session, 92, {a.file}));
        return;
    }
    // The window: the corners given, clipped to the screen inside the frames, or all of it.
    int main = main_frame_present(session) ? 1 : 0, popup = popup_frame_present(session) ? 1 : 0;
    int left = 1 + main, right = 80 - main, top = 1 + main, bottom = 25 - main;
    if (a.corners == 2) {
        left = std::max(a.x1, left);
        right = std::min(a.x2, right);
        top = std::max(a.y1, top);
        bottom = std::min(a.y2, bottom);
    }
    int width = std::max(1, right - left + 1 - 2 * popup);
    int height = std::max(1, bottom - top + 1 - 2 * popup);
    LineList lines;
    size_t i = 0;
    while (i < data.size() && lines.size() < kBrowseLines) {
        size_t cr = data.find('\r', i);
        if (cr == std::string::npos) cr = data.size();
        std::string line = data.substr(i, cr - i);
        if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(width));
        lines.push_back(line);
        i = cr + 1;
        if (i < data.size() && data[i] == '\n') ++i;
    }
    if (lines.size() >= kBrowseLines) report_message(session, fetch_message_line(session, 20));
    if (lines.empty()) lines.emplace_back();
    std::string header = a.has_header ? a.header : std::string(".L \x18 \x19 PgUp PgDn Home End Esc");
    if (header.size() >= 2 && header[0] == '.' && std::string_view("CLRIclri").find(header[1]) != std::string_view::npos)
        header.erase(0, 2);
    trim_leading(header);
    ui_of(session).windows.pending_title = header;
    ui_of(session).viewer_height_limit = static_cast<int16_t>(std::min(height, 25));
    scrolling_viewer(session, a.corners == 2 ? top - main : -1, a.corners == 2 ? left - main : -1, a.attr_name, lines, width);
}

// ---- single files and directories ----------------------------------------------------------------

void cmd_ChangeDirectoryTo(Session& session, Line& line) {
    std::string v;
    if (required_argument(session, line, v)) change_directory(session, v);
}
void cmd_CreateDirectoryIfNecessary(Session& session, Line& line) {
    std::string v;
    if (required_argument(session, line, v)) make_directory_path(session, v);
}
void cmd_CreateFile(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    collapse_backslashes(v);
    size_t slash = v.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) {
        std::string dir = v.substr(0, slash);
        if (dir.size() == 2 && dir[1] == ':') dir += '\\';
        if (!make_directory_path(session, dir)) return;
    }
    // The old file keeps its name and attributes until the empty one replaces it.
    host::Handle h;
    if (host::create_file(v, 0, h, true) != host::E_OK) return fatal(session, 59);
    if (host::close_file(h) != host::E_OK) return fatal(session, 59);
    host::set_attributes(v, 0);
}
void cmd_RemoveDirectoryTree(Session& session, Line& line) {
    std::string v;
    if (required_argument(session, line, v, 116)) remove_directory_tree(session, v);
}
void cmd_SetLogFileTo(Session& session, Line& line) {
    std::string v;
    if (!required_argument(session, line, v)) return;
    collapse_backslashes(v);
    if (v.size() > 96) v.resize(96);
    session.settings.log_file = v;
    size_t slash = v.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) {
        std::string dir = v.substr(0, slash);
        if (!(dir.size() == 2 && dir[1] == ':')) make_directory_path(session, dir);
    }
}
void cmd_RenameDirectory(Session& session, Line& line) {
    std::string from, to;
    if (!two_names(session, line, from, to)) return;
    if (session.startup.dos_major >= 3) host::rename_file(from, to);
}
void cmd_RenameFile(Session& session, Line& line) {
    std::string from, to;
    if (!two_names(session, line, from, to)) return;
    size_t slash = from.find_last_of('\\');
    if (slash != std::string::npos)
        to = from.substr(0, slash + 1) + to;
    else if (from.size() >= 2 && from[1] == ':')
        to = from.substr(0, 2) + to;
    rename_checked(session, from, to);
}
void cmd_SetFileAttrTo(Session& session, Line& line) {
    if (!has_argument(line, 3)) return fatal(session, 116);
    std::string hex = argument_word(line, 1);
    int a = hex_byte(hex);
    if (a < 0) return fatal(session, 116);
    if (!equal_nocase(argument_word(line, 2).c_str(), "for")) return fatal(session, 116);
    std::string path = argument_text(line, 3);
    collapse_backslashes(path);
    host::set_attributes(path, static_cast<uint8_t>(a));
}
