// The library reader: finding and loading the library, the directory and disk tables, moving
// between volumes with the insert-disk prompt, the spanning read, the map listing, the header
// dump and the preview's test library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "library/library.h"
#include "core/runtime.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "vars/vars.h"


namespace {

// A counted text as the engine holds it: ended at its first NUL, if any.
std::string ended(std::string s) {
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// A short read counts as failure even when the system reports success, so callers may use the
// whole buffer once this returns true.
bool read_exact(host::Handle h, void* buffer, size_t count) {
    size_t got = 0;
    return host::read_file(h, buffer, count, got) == host::E_OK && got == count;
}

// The resulting position is compared as well, because a seek that succeeds but lands elsewhere
// would let the next read return bytes from the wrong place.
bool seek_to(host::Handle h, uint32_t at) {
    uint32_t pos = 0;
    return host::seek_file(h, at, host::SEEK_FROM_START, pos) == host::E_OK && pos == at;
}

// On success the caller owns the handle and must close it or store it in the context. For an
// embedded library the stored path is tried first, and open_installer is the fallback when that
// path cannot be opened.
int open_library_path(Session& session, host::Handle& h) {
    if (library_of(session).embedded) {
        int rc = host::open_file(library_of(session).path, host::OPEN_READ, h);
        if (rc == host::E_OK) return rc;
        return host::open_installer(h);
    }
    return host::open_file(library_of(session).path, host::OPEN_READ, h);
}

// Shows message 98 with the library path, then ends the run. Because it does not return, callers
// need no recovery path after it.
[[noreturn]] void no_library_and_end(Session& session) {
    std::string text = fetch_message_line(session, 98) + ": " + library_of(session).path;
    ask_continue(session, text, session.report_line());
    end_program(session);
}

// Marks the library as empty and unavailable before reporting, so code running afterwards sees no
// members. Callers still return right after it and must close their file handle before calling it.
// The loaded flag is left set, so ensure_library_loaded then answers false without repeating the
// error.
void fatal(Session& session, int number) {
    library_of(session).count = 0;
    library_of(session).available = false;
    report_error(session, number, session.report_line(), true);
}

// Compares with the last character kept, not the last one read, so a run of any length shrinks to
// one backslash. This lets paths be joined without checking whether the first part already ends in
// one.
void collapse_repeated_backslashes(std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    s = out;
}

// The drive in the library path wins. A path without a drive falls back to the predefined
// install-from drive, and to A when that is not set.
char library_drive_letter(Session& session) {
    const std::string& p = library_of(session).path;
    if (p.size() >= 2 && p[1] == ':' && is_letter(static_cast<unsigned char>(p[0]))) return ascii_upper(p[0]);
    const char drive = vars_state(session).predefined.install_from_drive;
    return drive ? drive : 'A';
}

// The three-digit volume number at the end of the path.
void set_volume_number(std::string& path, int n) {
    // Overwrites the last three characters whatever they are, so the caller must know that the
    // path ends in a volume number. With n = 2, "APP.001" becomes "APP.002". The modulo keeps the
    // replacement at three digits for a positive n.
    if (path.size() < 3) return;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", n % 1000);
    path.replace(path.size() - 3, 3, digits);
}

// Takes its argument by value, so the blanks are collapsed in a copy and the caller's text stays
// as it was.
std::string collapse(std::string s) {
    collapse_blanks(s);
    return s;
}

// Lines of a disk identity file: up to three, ended by CR or LF, runs of CR/LF skipped.
std::vector<std::string> identity_lines(const std::string& data) {
    std::vector<std::string> lines;
    size_t i = 0;
    // Line breaks are skipped before a line is taken, so blank lines do not use up one of the
    // three places. "Super\r\n\r\n2.0" gives "SUPER", "2.0" and an empty third line. The result is
    // padded to three, so the caller can index 0 to 2 without checking the size.
    while (i < data.size() && lines.size() < 3) {
        while (i < data.size() && (data[i] == '\r' || data[i] == '\n')) ++i;
        if (i >= data.size()) break;
        size_t j = i;
        while (j < data.size() && data[j] != '\r' && data[j] != '\n') ++j;
        lines.push_back(ascii_upper(collapse(data.substr(i, j - i))));
        i = j;
    }
    while (lines.size() < 3) lines.emplace_back();
    return lines;
}

// Disk numbers start at 1 and the table at 0, hence n - 1. The number is not checked here:
// switch_to_disk has already done so.
void insert_disk_prompt(Session& session, int n, char drive) {
    const DiskRecord& d = library_of(session).disks[n - 1];
    LineList lines = fetch_message(session, 67, {d.name, std::string(1, drive)});
    press_a_key_box(session, -1, -1, "NONE", lines);
}

// Steps c to e of a disk switch: true when the right disk is in the drive.
bool right_disk_inserted(Session& session, int n, char drive) {
    // In disk-identity mode the first test is merely that the identity file opens; its contents
    // are compared further down, after the cheaper label check.
    std::string id_path = std::string(1, drive) + ":DISK.ID";
    if (library_of(session).disk_id_mode) {
        host::Handle h = -1;
        if (host::open_file(id_path, host::OPEN_READ, h) != host::E_OK) return false;
        host::close_file(h);
    } else {
        // Without identity files, the presence of the wanted volume is the test. The number is
        // changed in a copy, because the library path must keep naming the current volume until
        // the switch succeeds.
        std::string volume = library_of(session).path;
        set_volume_number(volume, n);
        std::vector<host::FindEntry> found;
        host::find_files(volume, host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE, found);
        if (found.empty()) return false;
    }
    // The label as a search for volume labels reports it (a dot after the eighth character).
    std::string label = volume_label(session, drive);
    // switch_to_disk stores the expected label with a drive letter and colon in front, which are
    // cut off here. A disk record without a label leaves nothing after them, and the label check
    // is then skipped, as it is when the drive reports no label.
    std::string expected = library_of(session).expect_label.size() > 2 ? library_of(session).expect_label.substr(2) : "";
    if (!label.empty() && !expected.empty()) {
        if (!starts_with_nocase(label, expected))
            return false;
    }
    if (library_of(session).disk_id_mode) {
        host::Handle h = -1;
        if (host::open_file(id_path, host::OPEN_READ, h) != host::E_OK) return false;
        char buf[246];
        size_t got = 0;
        host::read_file(h, buf, sizeof buf, got);
        host::close_file(h);
        // The stored values were collapsed and upper-cased by switch_to_disk in the same way as
        // identity_lines does it, so a plain comparison ignores case. An empty file gives three
        // empty lines.
        std::vector<std::string> lines = identity_lines(std::string(buf, got));
        if (lines[0] != library_of(session).expect_product || lines[1] != library_of(session).expect_version ||
            lines[2] != library_of(session).expect_disk)
            return false;
    }
    return true;
}

// Fills the in-memory window with the first entries and, for a directory longer than the window,
// sets up the swap file. The count, entry size, directory position and directory length must be
// set before the call. The handle stays open on success, but is closed here on failure.
void read_entries_into_window(Session& session, host::Handle h) {
    LibraryContext& L = library_of(session);
    size_t in_window = std::min<size_t>(L.count, kWindowEntries);
    L.window.assign(in_window * static_cast<size_t>(L.entry_size), 0);
    L.window_start = 0;
    L.window_dirty = false;
    L.swapped = false;
    if (!seek_to(h, L.directory + kTagSize) || !read_exact(h, L.window.data(), L.window.size())) {
        host::close_file(h);
        ask_continue(session, fetch_message_line(session, 92, {L.path}), session.report_line());
        end_program(session);
    }
    // When the whole directory fits in the window there is nothing to page, and no work directory
    // or swap file is made.
    if (L.count <= kWindowEntries) return;
    // A long directory is copied to the swap file and paged from there.
    std::string dir = make_work_directory(session, (L.directory_length / 32768 + 2) * 32768);
    std::string swap = dir + "\\SWAPFILE.HDR";
    collapse_repeated_backslashes(swap);
    close_swap_file(session);  // this run's own goes
    // An older file of that name is a killed run's only in the engine's own work directory. In a
    // SwapDir= directory that was there before the run it is the user's: it stays, and the swap
    // file cannot be made (error 104).
    if (queue_of(session).work_directory_own_name) host::delete_file(swap);
    host::Handle s = -1;
    if (host::create_new_file(swap, 0, s) != host::E_OK) {
        host::close_file(h);
        // This sets the count to 0, which is how load_library learns that it must stop and that
        // the handle is already closed.
        fatal(session, 104);
        return;
    }
    L.swap = s;
    // Reading the window moved the file position, so the copy starts again at the first entry,
    // just after the tag. The swap file therefore holds entries without the tag.
    if (!seek_to(h, L.directory + kTagSize)) goto failed;
    {
        // The block around the copy is needed: C++ does not let a goto jump forward into the scope
        // of these initialised variables.
        std::vector<uint8_t> piece(4000);
        uint32_t left = L.directory_length;
        int failures = 0;
        while (left > 0) {
            size_t want = std::min<uint32_t>(left, 4000);
            size_t got = 0;
            int rc = host::read_file(h, piece.data(), want, got);
            // A failed or empty read is tried again instead of ending the copy. The failure count
            // covers the whole copy and is not reset by a good read, so the loop ends after at
            // most 30 failures.
            if (rc != host::E_OK || got == 0) {
                if (++failures >= 30) goto failed;
                continue;
            }
            // A short read also counts as a failure, but its bytes are kept: they are written out
            // and only the rest is asked for next time.
            if (got < want && ++failures >= 30) goto failed;
            size_t put = 0;
            if (host::write_file(s, piece.data(), got, put) != host::E_OK || put != got) goto failed;
            left -= static_cast<uint32_t>(got);
        }
    }
    // Set only after the full copy, so that a partly written swap file is not taken for a complete
    // directory.
    L.swapped = true;
    return;
failed:
    host::close_file(h);
    ask_continue(session, fetch_message_line(session, 92, {L.path}), session.report_line());
    end_program(session);
}

// Reads the trailer front to back with one seek: the fixed product block, the directory records,
// one byte with the disk count, then the disk records. The loops append, so release_library_tables
// must have emptied both tables first. A failure closes the handle and ends the run.
void read_trailer_block(Session& session, host::Handle h) {
    LibraryContext& L = library_of(session);
    uint8_t fixed[kTrailerFixedSize];
    bool ok = seek_to(h, L.trailer) && read_exact(h, fixed, sizeof fixed);
    if (ok) {
        ProductBlock p = decode_product_block(fixed);
        L.product = ended(p.product);
        L.version = ended(p.version);
        L.spare = ended(p.spare);
        L.disk_id_mode = p.disk_id_mode;
        L.drive_choice = p.drive_choice;
        L.default_directory = ended(p.default_directory);
        uint32_t dirs = trailer_directory_count(fixed);
        uint8_t rec[kDiskRecordSize];
        // One buffer serves both record kinds, so the build stops if a directory record ever
        // outgrows a disk record.
        static_assert(kDirectoryRecordSize <= kDiskRecordSize);
        for (uint32_t i = 0; ok && i < dirs; ++i) {
            ok = read_exact(h, rec, kDirectoryRecordSize);
            if (ok) L.directories.push_back(ended(decode_directory_record(rec)));
        }
        uint8_t disks = 0;
        ok = ok && read_exact(h, &disks, 1);
        // A count of 0 is taken as one disk, so the disk table has at least one entry after a
        // successful read.
        if (disks == 0) disks = 1;
        for (int i = 0; ok && i < disks; ++i) {
            size_t got = 0;
            // Clearing the record first means that a missing or shortened single record decodes
            // from zero bytes instead of what the previous record left in the buffer.
            std::memset(rec, 0, sizeof rec);
            // A single disk record may be left out or cut short at the end of the file.
            if (host::read_file(h, rec, sizeof rec, got) != host::E_OK || (got < sizeof rec && (i > 0 || disks > 1))) {
                ok = false;
                break;
            }
            DiskRecord d = decode_disk_record(rec);
            d.name = ended(d.name);
            d.label = ended(d.label);
            L.disks.push_back(d);
        }
    }
    if (!ok) {
        host::close_file(h);
        ask_continue(session, fetch_message_line(session, 92, {L.path}), session.report_line());
        end_program(session);
    }
}

}  // namespace

// ---- finding and loading -----------------------------------------------------------------------

bool find_library_file(Session& session) {
    LibraryContext& L = library_of(session);
    std::string path;
    // unused
    if (!session.startup.library_name.empty()) {
        path = session.startup.library_name;
        L.named = true;
        // A bare name has no drive or directory. It is tried as given first, and looked up in the
        // engine's directory when it cannot be opened. The probe handle is closed again, since
        // this function only picks a path.
        bool bare = path.find_first_of(":\\") == std::string::npos;
        host::Handle h = -1;
        if (bare && host::open_file(path, host::OPEN_READ, h) != host::E_OK)
            path = session.startup.engine_directory + path;
        else if (h >= 0)
            host::close_file(h);
    } else if (L.named && !L.path.empty()) {
        // A library named earlier in the run is kept, ahead of the embedded one and of the
        // directory search.
        path = L.path;
    } else if (session.state<LibraryState>().payload.present) {
        path = session.startup.installer_path.empty() ? host::installer_dos_path() : session.startup.installer_path;
        L.embedded = true;
    } else {
        const uint8_t mask = host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE;
        // The numbered first volume is preferred: *.PVL is searched only when no *.001 file turns
        // up, and the first match is taken. This search is the one branch that can fail.
        for (const char* pattern : {"*.001", "*.PVL"}) {
            std::vector<host::FindEntry> found;
            host::find_files(session.startup.engine_directory + pattern, mask, found);
            if (!found.empty()) {
                path = session.startup.engine_directory + ascii_upper(found.front().name);
                break;
            }
        }
        if (path.empty()) return false;
    }
    collapse_repeated_backslashes(path);
    if (path.size() > 80) path.resize(80);
    L.path = path;
    // Available means that a path has been chosen, not that the file opens. load_library finds out
    // whether it can be opened and read.
    L.available = true;
    return true;
}

bool ensure_library_loaded(Session& session) {
    // Once a load has been tried its outcome stands, so a library that failed to load is neither
    // read nor reported a second time.
    if (library_of(session).loaded) return library_of(session).count > 0;
    if (!library_of(session).available && !find_library_file(session)) return false;
    load_library(session);
    return library_of(session).loaded && library_of(session).count > 0;
}

void load_library(Session& session) {
    LibraryContext& L = library_of(session);
    if (L.loaded) return;
    // Set before any work, so that the load runs once whether it succeeds or not.
    // use_series_library clears the flag to force a new load.
    L.loaded = true;
    // The one-moment box is shown from the second load on, and not for the first. Every exit below
    // that has something to report takes the box down first.
    bool notice = L.first_load_done;
    L.first_load_done = true;
    if (notice) one_moment_box(session, 1);
    // The result can be ignored: without a path the open below fails, and that case is handled
    // there.
    if (!L.available) find_library_file(session);

    host::Handle h = -1;
    if (open_library_path(session, h) != host::E_OK) {
        if (notice) one_moment_box(session, 0);
        // Install mode 2 carries on with a simulated library; in other modes a missing library
        // ends the run. The notice about simulation appears once per context, however often a load
        // gets here.
        if (session.install_mode != 2) no_library_and_end(session);
        if (!L.preview_notice_shown) {
            L.preview_notice_shown = true;
            press_a_key_box(session, -1, -1, "NONE", LineList{"No PVL is available.", "File installation will be simulated."});
        }
        write_test_library(session);
        L.embedded = false;
        // Must be built the same way as in write_test_library, which has just written the file
        // under this name.
        L.path = session.startup.engine_directory + "ADFETSDF.MRI";
        collapse_repeated_backslashes(L.path);
        if (host::open_file(L.path, host::OPEN_READ, h) != host::E_OK) {
            // Not even the simulated library can be read: nothing is loaded.
            L.count = 0;
            return;
        }
        if (notice) one_moment_box(session, 1);
    }

    if (L.embedded) {
        // For an embedded library the positions come from the payload record found earlier, since
        // the end of the installer file is not where they are looked up.
        const PayloadLibrary& payload = session.state<LibraryState>().payload;
        L.trailer = payload.trailer_position;
        L.base = payload.position;
        L.directory = payload.directory_position;
    } else {
        uint32_t length = 0;
        uint8_t tail[kLibraryTailSize];
        // The length test comes first because the subtraction is unsigned: a file shorter than the
        // tail would wrap round to a huge position.
        if (host::file_length(h, length) != host::E_OK || length < kLibraryTailSize ||
            !seek_to(h, length - kLibraryTailSize) || !read_exact(h, tail, sizeof tail)) {
            host::close_file(h);
            if (notice) one_moment_box(session, 0);
            fatal(session, 235);
            return;
        }
        LibraryTail t = decode_library_tail(tail);
        L.trailer = t.trailer;
        L.directory = t.directory;
        L.base = 0;
    }
    // Entry size from the directory length.
    if (L.trailer < L.directory + kTagSize || L.directory > 0xFFFFFFF0u) {
        host::close_file(h);
        if (notice) one_moment_box(session, 0);
        fatal(session, 247);
        return;
    }
    // The entries fill the space between the directory tag and the trailer, so their total length
    // is the difference less the tag. For the simulated library this is 99 times the long entry
    // size. The check above keeps the subtraction from going below zero.
    uint32_t entries = L.trailer - L.directory - static_cast<uint32_t>(kTagSize);
    L.entry_size = entry_size_for_length(entries);
    // The length alone decides which entry format is in use; 0 means that it fits none, and going
    // on would divide by zero below.
    if (L.entry_size == 0) {
        host::close_file(h);
        if (notice) one_moment_box(session, 0);
        fatal(session, 247);
        return;
    }
    uint8_t tag[kTagSize];
    if (!seek_to(h, L.directory) || !read_exact(h, tag, kTagSize) || !directory_tag_matches(tag)) {
        host::close_file(h);
        if (notice) one_moment_box(session, 0);
        fatal(session, 235);
        return;
    }
    // On the first volume of a separate library the member data ends where the directory begins,
    // and read_library_data moves to the next disk there. An embedded library has no further
    // volume, so its limit is set out of reach.
    L.volume_limit = L.embedded ? 0x7FFFFFFFu : L.directory;
    L.directory_length = entries;
    uint32_t count = entries / static_cast<uint32_t>(L.entry_size);
    // The count is kept in 16 bits, so a larger one is refused instead of being cut. An empty
    // directory gets its own message, 49.
    if (count == 0 || count > 0xFFFF) {
        host::close_file(h);
        if (notice) one_moment_box(session, 0);
        fatal(session, count == 0 ? 49 : 247);
        return;
    }
    // The old tables must go before the new ones are read, because the trailer reader appends to
    // the directory and disk lists.
    release_library_tables(session);
    L.count = static_cast<uint16_t>(count);
    read_entries_into_window(session, h);
    // A count of 0 here means that the swap file could not be made. The error has been reported
    // and the handle closed, so neither is done again.
    if (L.count == 0) return;
    // Keeps the directory index of each member as the library gave it, apart from the entry
    // window.
    L.saved_index.resize(L.count);
    for (int i = 0; i < L.count; ++i) L.saved_index[i] = member_word(session, i, MF_DirIndex);
    read_trailer_block(session, h);
    host::close_file(h);
    // The file does not stay open after loading. switch_to_disk opens it again when the current
    // disk is first asked for.
    L.handle = -1;
    L.current_disk = 1;
    L.position = 0;
    L.ahead_at = L.ahead_end = 0;
    if (notice) one_moment_box(session, 0);
    if (debug_flag(session.startup, 5)) dump_library_header(session);
}

// Frees the memory but leaves the library and swap file handles alone. Callers that replace the
// library close those first.
void release_library_tables(Session& session) {
    LibraryContext& L = library_of(session);
    L.window.clear();
    L.window.shrink_to_fit();
    L.ahead.clear();
    L.ahead.shrink_to_fit();
    L.ahead_at = L.ahead_end = 0;
    L.saved_index.clear();
    L.directories.clear();
    L.disks.clear();
    L.window_start = 0;
    L.window_dirty = false;
}

void release_library_buffers(Session& session) {
    close_library(session);
    close_swap_file(session);
    release_library_tables(session);
}

void preload_library_directory(Session& session) {
    // The search runs only when no path has been chosen yet, and a failed search leaves the
    // library unloaded without a message.
    if (library_of(session).available || find_library_file(session)) load_library(session);
}

// ---- volumes and reading -------------------------------------------------------------------------

namespace {
constexpr size_t kLibraryReadAhead = 64 * 1024;

// Equal indices mean an empty buffer. The memory itself is kept for the next fill.
void drop_read_ahead(Session& session) { library_of(session).ahead_at = library_of(session).ahead_end = 0; }
}  // namespace

void close_library(Session& session) {
    // May be called with nothing open. The read-ahead is dropped together with the handle, because
    // its bytes belong to the position in that file.
    if (library_of(session).handle >= 0) host::close_file(library_of(session).handle);
    library_of(session).handle = -1;
    drop_read_ahead(session);
}

bool switch_to_disk(Session& session, int n) {
    LibraryContext& L = library_of(session);
    if (L.embedded && L.switched) return true;
    // An embedded library has no volumes to change, so a request for any disk becomes a request
    // for the current one and at most opens the file.
    if (L.embedded) n = L.current_disk;
    // First use of the current disk, after a load or after set_current_disk closed the volume:
    // just open the file, with no prompt.
    if (L.handle < 0 && n == L.current_disk) {
        if (open_library_path(session, L.handle) != host::E_OK) {
            L.handle = -1;
            no_library_and_end(session);
        }
        L.position = 0;
        drop_read_ahead(session);
    }
    if (n == L.current_disk) return true;
    if (n <= 0 || n > static_cast<int>(L.disks.size())) return false;
    // The old volume is closed before the prompt, so no file is open on the disk while the user
    // takes it out.
    close_library(session);
    char drive = library_drive_letter(session);
    // The collected drive map is used when it has entries; otherwise the system is asked directly,
    // with drives counted from A = 0.
    bool is_removable = session.state<SysinfoState>().drive_map.present_count > 0 ? drive_removable(session, drive)
                                                      : host::drive_info(drive - 'A').kind == host::DRV_REMOVABLE;
    if (is_removable) {
        const DiskRecord& d = L.disks[n - 1];
        std::string label = d.label;
        // Puts the stored label into the form in which a volume search reports it: "PROGRAMDISK"
        // becomes "PROGRAMD.ISK".
        if (label.size() > 8) label.insert(8, ".");
        L.expect_label = collapse(std::string(1, drive) + ":" + label);
        L.expect_product = ascii_upper(collapse(L.product));
        L.expect_version = ascii_upper(collapse(L.version));
        L.expect_disk = ascii_upper(collapse(d.name));
        // Repeats until the right disk is in the drive; this loop itself has no way to give up.
        do {
            insert_disk_prompt(session, n, drive);
        } while (!right_disk_inserted(session, n, drive));
    }
    L.current_disk = n;
    // A volume's length is the distance between its start and the next one's; disk n is at index n
    // - 1, so index n is its successor. With starts 0, 1000 and 2500, disk 2 holds 1500 bytes. The
    // last disk has no successor and gets a limit out of reach.
    L.volume_limit = n == static_cast<int>(L.disks.size()) ? 0x7FFFFFFFu : L.disks[n].start - L.disks[n - 1].start;
    if (!L.embedded) set_volume_number(L.path, n);
    if (open_library_path(session, L.handle) != host::E_OK) {
        L.handle = -1;
        no_library_and_end(session);
    }
    L.position = 0;
    drop_read_ahead(session);
    L.switched = true;
    return true;
}

// Only records the new disk; it neither prompts nor opens a file. The next switch_to_disk for the
// same number finds no open handle and opens the path set here.
void set_current_disk(Session& session, int n) {
    LibraryContext& L = library_of(session);
    if (n == L.current_disk) return;
    // The open volume is the old disk's: the next read opens the one named here.
    close_library(session);
    L.current_disk = n;
    int disks = static_cast<int>(L.disks.size());
    if (n >= 1 && n <= disks) {
        L.volume_limit = n == disks ? 0x7FFFFFFFu : L.disks[n].start - L.disks[n - 1].start;
        // The path is renumbered only if it has a three-character extension ending in a digit.
        // "APP.001" follows the disk number, while "APP.PVL" stays as it is.
        if (!L.embedded && L.path.size() > 4 && L.path[L.path.size() - 4] == '.' &&
            is_digit(static_cast<unsigned char>(L.path.back())))
            set_volume_number(L.path, n);
    }
}

// Replaces the library in the middle of a run. Files and tables of the old one are let go first,
// and the file queue is emptied because its entries refer to members of the old library.
void use_series_library(Session& session, const std::string& path) {
    LibraryContext& L = library_of(session);
    close_library(session);
    close_swap_file(session);
    release_library_tables(session);
    queue_of(session).queued = 0;
    queue_of(session).all_queued = false;
    queue_of(session).quesize = 0;
    queue_of(session).target_slot = 1;
    queue_of(session).targets.clear();
    // Setting the startup name sends find_library_file down its named branch, so a bare name is
    // looked up as it would be at the start of the run.
    session.startup.library_name = path;
    L.loaded = false;
    L.named = true;
    // Must be cleared before the load, or the new file would be read with the positions of the
    // embedded payload.
    L.embedded = false;
    L.switched = false;
    L.count = 0;
    L.path = path;
    L.available = false;
    find_library_file(session);
    load_library(session);
    L.current_disk = 1;
}

// Needs an open volume, so switch_to_disk comes first. In a separate library the offset counts
// from the start of the current volume; in an embedded one it counts from just behind the tag at
// the payload's position.
bool seek_library(Session& session, uint32_t offset) {
    LibraryContext& L = library_of(session);
    if (L.handle < 0) return false;
    uint32_t at = L.embedded ? L.base + static_cast<uint32_t>(kTagSize) + offset : offset;
    // The end of the buffer counts as inside it. With 64 bytes held from 1000, a seek to 1064
    // leaves no buffered bytes, and the file itself already stands at 1064. The lower bound is
    // tested first so that the unsigned subtraction cannot wrap.
    if (L.ahead_end > 0 && at >= L.ahead_base && at - L.ahead_base <= L.ahead_end) {
        L.ahead_at = at - L.ahead_base;  // already read: the file stays where it is
        L.position = at;
        return true;
    }
    if (!seek_to(L.handle, at)) return false;
    drop_read_ahead(session);
    L.position = at;
    return true;
}

// Reads through the read-ahead buffer: the file position is the buffer's end while it holds
// bytes not used yet, the library position once they are all used.
size_t read_library_data(Session& session, void* buffer, size_t count) {
    LibraryContext& L = library_of(session);
    if (L.handle < 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    // Goes round once per piece: buffered bytes, a large direct read, a refill, or a change of
    // volume. With a volume limit of 1500 and a position of 1400, a request for 300 bytes takes
    // 100 here and 200 from the start of the next disk. The result is smaller than asked when the
    // data or the disks run out.
    while (count > 0) {
        size_t room = L.position < L.volume_limit ? L.volume_limit - L.position : 0;
        if (room > 0 && L.ahead_at < L.ahead_end) {
            size_t n = std::min({count, room, L.ahead_end - L.ahead_at});
            std::memcpy(out + total, L.ahead.data() + L.ahead_at, n);
            L.ahead_at += n;
            L.position += static_cast<uint32_t>(n);
            total += n;
            count -= n;
            continue;
        }
        if (room > 0) {
            // The buffer is used up here, so the file position equals the library position. It
            // must be forgotten before a direct read, since that moves the file away from the
            // buffer's end.
            drop_read_ahead(session);
            size_t got = 0;
            if (count >= kLibraryReadAhead) {  // large reads need no copy
                size_t want = std::min(count, room);
                if (host::read_file(L.handle, out + total, want, got) != host::E_OK) return total;
                L.position += static_cast<uint32_t>(got);
                total += got;
                count -= got;
                if (got < want) return total;
                continue;
            }
            if (L.ahead.size() < kLibraryReadAhead) L.ahead.resize(kLibraryReadAhead);
            // The refill stops at the volume limit, so the buffer does not hold directory bytes
            // that follow the member data.
            size_t want = std::min(kLibraryReadAhead, room);
            // An empty read ends the loop; without this test the end of the file would be asked
            // for again and again.
            if (host::read_file(L.handle, L.ahead.data(), want, got) != host::E_OK || got == 0) return total;
            L.ahead_base = L.position;
            L.ahead_end = got;
            continue;
        }
        // The volume is used up. An embedded library ends here, and so does a separate one when
        // there is no next disk; the caller gets what has been read so far.
        if (L.embedded || !switch_to_disk(session, L.current_disk + 1)) return total;
        if (!seek_to(L.handle, 0)) return total;
        L.position = 0;
        drop_read_ahead(session);
    }
    return total;
}

// ---- listing, dump, CRC lookup ---------------------------------------------------------------------

namespace {
std::string listed_name(Session& session, int i) {
    std::string name = member_name(session, i);
    uint16_t index = member_word(session, i, MF_DirIndex);
    // Directory indices start at 1 and 0 means none. An index beyond the table is treated the same
    // way, and the name is then returned as stored, without upper-casing.
    if (index == 0 || index > library_of(session).directories.size()) return name;
    std::string dir = library_of(session).directories[index - 1];
    collapse_blanks(dir);
    size_t blank = dir.find(' ');
    // Only the text before the first blank is the directory: "BIN extra" with "a.exe" is listed as
    // "BIN\A.EXE".
    if (blank != std::string::npos) dir.resize(blank);
    collapse_repeated_backslashes(dir);
    char joined[600];
    std::snprintf(joined, sizeof joined, "%s%c%s", dir.c_str(), '\\', name.c_str());
    return ascii_upper(joined);
}
}  // namespace

void list_library(Session& session) {
    LibraryContext& L = library_of(session);
    if (!L.available) find_library_file(session);
    load_library(session);  // no library at all: message 98 ends the run
    if (!L.loaded || L.count == 0) return;
    std::string rule(77, '=');
    // Names that come from the library (or from the folder it was found in) are printed with
    // their control characters as '?'.
    host::console_printf("\nMAP OF PVL %s", printable_text(L.path).c_str());
    host::console_printf("\nPRODUCT: %s %s", printable_text(L.product).c_str(), printable_text(L.version).c_str());
    host::console_printf("\nPVL VERSION:  %s", library_version_name(L.entry_size));
    host::console_write("\n");
    host::console_write("\nATTR ORIG_SIZE  ARC_SIZE   DATE     TIME     CRC    FILENAME");
    host::console_printf("\n%s", rule.c_str());
    unsigned long total_size = 0, total_packed = 0;
    for (int i = 0; i < L.count; ++i) {
        uint8_t a = member_byte(session, i, MF_Attributes);
        uint32_t size = member_long(session, i, MF_Size), packed = member_long(session, i, MF_PackedSize);
        uint16_t date = member_word(session, i, MF_Date), time = member_word(session, i, MF_Time);
        total_size += size;
        total_packed += packed;
        // Date and time are packed in the DOS manner: day, month and years since 1980, then
        // seconds halved, minutes and hours. A date of 6833 prints as 05-17-93 and a time of 29637
        // as 14:30:10. Years are printed as 80 plus the count, so 2003 shows as 103.
        host::console_printf("\n%c%c%c%c %9lu %9lu %02u-%02u-%02u %02u:%02u:%02u %08lx %-s",
                             (a & kMemberArchive) ? 'A' : '-', (a & kMemberReadOnly) ? 'R' : '-',
                             (a & kMemberHidden) ? 'H' : '-', (a & kMemberSystem) ? 'S' : '-', static_cast<unsigned long>(size),
                             static_cast<unsigned long>(packed), (date >> 5) & 15u, date & 31u, 80u + (date >> 9),
                             time >> 11, (time >> 5) & 63u, (time & 31u) * 2, static_cast<unsigned long>(member_long(session, i, MF_Crc)),
                             printable_text(listed_name(session, i)).c_str());
    }
    host::console_printf("\n%s", rule.c_str());
    // The totals are cut to 32 bits so that they print alike whether unsigned long has 32 or 64
    // bits.
    host::console_printf("\n     %9lu %9lu  %d Files", total_size & 0xFFFFFFFFul, total_packed & 0xFFFFFFFFul,
                         static_cast<int>(L.count));
    host::console_write("\n");
    host::console_flush();
}

void list_library_map(Session& session) {
    if (!library_of(session).available) find_library_file(session);
    list_library(session);
}

void dump_library_header(Session& session) {
    host::Handle h = -1;
    uint32_t pos = 0;
    // Appends to an existing dump in the current directory and creates the file when it cannot be
    // opened. If neither works the dump is silently skipped, so a debugging aid does not stop the
    // run.
    if (host::open_file("VETCH.HDR", host::OPEN_READWRITE, h) != host::E_OK) {
        if (host::create_new_file("VETCH.HDR", 0, h) != host::E_OK) return;
    } else {
        host::seek_file(h, 0, host::SEEK_FROM_END, pos);
    }
    std::string out = "\r\n" + std::string(30, '=');
    host::DateTime t = host::now();
    char buf[700];
    std::snprintf(buf, sizeof buf, "\r\nDate: %02u/%02u/%02u  Time: %02u:%02u:%02u", unsigned(t.month), unsigned(t.day),
                  unsigned(t.year), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    out += buf;
    // There may be no current script node, or one without text; printing a null pointer with %s is
    // undefined.
    const char* text = session.node && session.node->text ? session.node->text : "";
    std::snprintf(buf, sizeof buf, "\r\n%4d  %s", session.report_line(), text);
    out += buf;
    out += "\r\n" + std::string(30, '=');
    for (int i = 0; i < library_of(session).count; ++i) {
        out += "\r\n" + member_name(session, i) + " ";
        out += "\r\nGroups: ";
        uint16_t g[3];
        member_groups(session, i, MF_Groups, g);
        // Unused group places hold 0 and are left out.
        for (uint16_t v : g)
            if (v) {
                std::snprintf(buf, sizeof buf, "%3d ", v);
                out += buf;
            }
        out += "\r\n";
    }
    // The whole dump is gathered in memory and written in one go. A failed write is ignored.
    size_t put = 0;
    host::write_file(h, out.data(), out.size(), put);
    host::close_file(h);
}

// Returns the value of the first member whose name matches without regard to case. The result is 0
// when there is no library or no match, so a caller cannot tell that from a member whose stored
// value is 0.
uint32_t crc_of_library_member(Session& session, const std::string& name) {
    if (!ensure_library_loaded(session)) return 0;
    for (int i = 0; i < library_of(session).count; ++i)
        if (equal_nocase(member_name(session, i), name)) return member_long(session, i, MF_Crc);
    return 0;
}

// ---- the preview's test library ----------------------------------------------------------------

void write_test_library(Session& session) {
    std::string path = session.startup.engine_directory + "ADFETSDF.MRI";
    collapse_repeated_backslashes(path);
    host::DateTime t = host::now();
    // The seed is the time of day in hundredths of a second, so 01:00:00.00 gives 360000 and the
    // sizes differ from run to run.
    std::mt19937 rng(static_cast<unsigned>(t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths));
    uint16_t date = 0, time = 0;
    std::string installer = session.startup.installer_path.empty() ? host::installer_dos_path() : session.startup.installer_path;
    std::vector<host::FindEntry> found;
    host::find_files(installer, host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE, found);
    // The simulated members take their date and time from the installer file, and stay at 0 if it
    // is not found.
    if (!found.empty()) {
        date = found.front().date;
        time = found.front().time;
    }
    // The tag's length byte is '_' here; only its five characters are looked at.
    std::string out = "_" + std::string(kDirectoryTag.substr(1));
    uint32_t offset = 0;
    for (int i = 0; i < 99; ++i) {
        LibraryEntry e;
        char name[16];
        std::snprintf(name, sizeof name, "FILE_%02d.PRG", i);
        e.mark = kEntryMark;
        e.offset = offset;
        e.packing = kPackImplodeMask;
        e.name = name;
        // The remainder is 0 to 32767, so sizes run from 1 to 32768 and no member is empty.
        e.packed_size = e.size = 1 + static_cast<uint32_t>(rng() % 32768);
        e.date = date;
        e.time = time;
        e.unused9 = 1;
        e.disk = 1;
        e.default_mode = kModeAlways;
        out += encode_library_entry(e, kEntrySizeLong);
        // Offsets run on as if the data were there: sizes of 100 and 250 give offsets 0, 100 and
        // 350. The file holds no member data, just the directory, trailer and tail.
        offset += e.size;
    }
    uint32_t trailer = static_cast<uint32_t>(out.size());
    ProductBlock product;
    product.product = "SuperProgram";
    product.version = "2.0 (Winter, 1993)";
    product.drive_choice = 1;
    product.default_directory = "SUPERPRO";
    out += encode_trailer_block(product, {}, {DiskRecord{}});   // no directories, one disk
    // The directory position is 0 because the tag opens the file. load_library makes that the
    // volume limit, so read_library_data finds no room and, with one disk, returns 0 bytes.
    out += encode_library_tail({trailer, 0});
    host::Handle h = -1;
    size_t written = 0;
    if (host::create_file(path, 0, h) != host::E_OK) {
        report_error(session, 19, session.report_line(), true);
        return;
    }
    bool ok = host::write_file(h, out.data(), out.size(), written) == host::E_OK && written == out.size();
    // A close that fails counts as a failed write, since buffered data may be reported as lost
    // only then.
    if (host::close_file(h) != host::E_OK) ok = false;
    if (!ok) report_error(session, 19, session.report_line(), true);
}

// Exit clean-up in preview mode: the simulated library goes, and the installation directory
// with it when the preview left it empty (a directory that holds anything is never touched).
void preview_exit_cleanup(Session& session) {
    const std::string& p = library_of(session).path;
    // The name test keeps a real library from being deleted when the path still points to one.
    if (ends_with_nocase(p, "ADFETSDF.MRI")) host::delete_file(p);
    const std::string& dir = vars_state(session).predefined.installation_directory;
    // A root such as "C:\" has three characters and is skipped, as is an empty setting.
    if (dir.size() > 3) host::remove_directory(dir);
}
