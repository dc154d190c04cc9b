// Patch application: the patch file is read in 4096-byte pieces and fed to a small state machine
// (record phase: the numbers of a record; data phase: old bytes up to the copy limit, then the
// inserted bytes). Records and inserted runs may straddle pieces; the machine keeps its place.
// Before that the file to patch is read once and compared with the versions the header describes.
#include "patch/patch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/crc32.h"
#include "core/ascii.h"
#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/runtime.h"
#include "platform/host.h"
#include "vars/vars.h"

namespace {

constexpr size_t kOldWindow = 65536;    // bytes of the old version read at a time
constexpr size_t kOutBuffer = 65536;    // bytes of the new version gathered before a write
constexpr int kRetries = 15;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool is_plain_signature(const uint8_t* p) { return std::memcmp(p, kPatchSignature, kPatchSignatureSize) == 0; }
bool is_checked_signature(const uint8_t* p) { return std::memcmp(p, kPatchCheckedSignature, kPatchSignatureSize) == 0; }

// The two versions as the header at the patch file's start describes them.
struct Versions {
    bool known = false;     // the start is a header the piece processing accepts
    bool binding = false;   // checked signature: the file to patch must be one of the two
    uint32_t old_length = 0, new_length = 0, old_crc = 0, new_crc = 0;
};

Versions versions_of(const uint8_t* start, size_t got) {
    Versions v;
    if (got < kPatchMinimumSize) return v;
    v.binding = is_checked_signature(start);
    v.known = v.binding || is_plain_signature(start);
    const uint8_t* values = start + kPatchValuesOffset;
    v.old_length = le32(values);
    v.new_length = le32(values + 4);
    v.old_crc = le32(values + 8);
    v.new_crc = le32(values + 12);
    return v;
}

// The file at `path` read once from start to end through `buffer`: its length and CRC-32.
bool measure(const std::string& path, std::vector<uint8_t>& buffer, uint64_t& length, uint32_t& crc) {
    host::Handle h = -1;
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) return false;
    length = 0;
    uint32_t running = 0xFFFFFFFFu;
    bool ok = true;
    for (;;) {
        size_t got = 0;
        if (host::read_file(h, buffer.data(), buffer.size(), got) != host::E_OK) {
            ok = false;
            break;
        }
        if (got == 0) break;
        running = crc32_update(running, buffer.data(), got);
        length += got;
    }
    host::close_file(h);
    crc = ~running;
    return ok;
}

// One application: the three files, the position in the old version and the record being read.
struct Application {
    host::Handle patch = -1, old_version = -1, new_version = -1;
    uint8_t* piece = nullptr;          // a piece of the patch file
    uint8_t* copy = nullptr;           // old bytes on their way to the new version
    bool header_pending = true;
    bool data_phase = false;
    uint8_t numbers[kPatchRecordNumbers] = {};
    size_t gathered = 0;               // number bytes of the current record (0..12)
    uint32_t copy_limit = 0, insert_count = 0;
    uint32_t position = 0;             // P: where the next old byte comes from
    uint32_t length = 0;               // L: the old version's length
    PatchOutcome failure = PO_Applied;
    // Checked header: the new version must come out with this length and CRC-32.
    bool verify_result = false;
    uint32_t expected_length = 0, expected_crc = 0;
    uint64_t written = 0;
    uint32_t running_crc = 0xFFFFFFFFu;

    // The old version, read forward through a window.
    std::vector<uint8_t> window;
    uint32_t window_start = 0;
    size_t window_used = 0;
    // The new version, gathered and written in large pieces.
    std::vector<uint8_t> out;
    size_t out_used = 0;
    uint64_t free_left = 0;

    int64_t last_old_byte() const { return static_cast<int64_t>(length) - 1; }   // L - 1 (-1 when empty)
    bool failed() const { return failure != PO_Applied; }
    void fail(PatchOutcome why) {
        if (!failed()) failure = why;
    }

    bool read_old(uint32_t at, uint8_t* into, size_t count);
    bool write_new(const uint8_t* data, size_t count);
    bool flush();
    bool copy_old(uint32_t upto);
    void process(const uint8_t* data, size_t n);
    void finish();
};

bool Application::read_old(uint32_t at, uint8_t* into, size_t count) {
    while (count > 0) {
        if (at >= window_start && at < window_start + window_used) {
            size_t offset = at - window_start;
            size_t n = std::min(count, window_used - offset);
            std::memcpy(into, window.data() + offset, n);
            into += n;
            at += static_cast<uint32_t>(n);
            count -= n;
            continue;
        }
        uint32_t where = 0;
        size_t want = static_cast<size_t>(std::min<uint64_t>(kOldWindow, static_cast<uint64_t>(length) - at));
        size_t got = 0;
        if (want == 0 || host::seek_file(old_version, at, host::SEEK_FROM_START, where) != host::E_OK ||
            host::read_file(old_version, window.data(), want, got) != host::E_OK || got == 0) {
            fail(PO_ReadFailed);
            return false;
        }
        window_start = at;
        window_used = got;
    }
    return true;
}

bool Application::flush() {
    size_t done = 0;
    for (int attempt = 0; attempt < kRetries && done < out_used; ++attempt) {
        size_t put = 0;
        int e = host::write_file(new_version, out.data() + done, out_used - done, put);
        done += put;
        if (e == host::E_DISK_FULL) {
            fail(PO_DiskFull);
            return false;
        }
    }
    if (done < out_used) {
        fail(PO_WriteFailed);
        return false;
    }
    out_used = 0;
    return true;
}

bool Application::write_new(const uint8_t* data, size_t count) {
    if (failed()) return false;
    if (count > free_left) {
        fail(PO_DiskFull);
        return false;
    }
    free_left -= count;
    written += count;
    if (verify_result) running_crc = crc32_update(running_crc, data, count);
    while (count > 0) {
        if (out_used == out.size() && !flush()) return false;
        size_t n = std::min(count, out.size() - out_used);
        std::memcpy(out.data() + out_used, data, n);
        out_used += n;
        data += n;
        count -= n;
    }
    return true;
}

// Old bytes from P up to (not including) `upto`, in runs of at most one copy buffer.
bool Application::copy_old(uint32_t upto) {
    while (position < upto) {
        size_t n = std::min<size_t>(upto - position, kPatchPieceSize);
        std::memset(copy, 0, kPatchPieceSize);
        if (!read_old(position, copy, n) || !write_new(copy, n)) return false;
        position += static_cast<uint32_t>(n);
    }
    return true;
}

void Application::process(const uint8_t* data, size_t n) {
    if (failed()) return;
    if (header_pending) {
        if (n < kPatchMinimumSize || !(is_plain_signature(data) || is_checked_signature(data))) return;
        data += kPatchHeaderSize;
        n -= kPatchHeaderSize;
        header_pending = false;
    }
    size_t at = 0;
    while (at < n && !failed()) {
        if (!data_phase) {
            if (gathered >= 8) {
                size_t take = std::min(kPatchRecordNumbers - gathered, n - at);
                std::memcpy(numbers + gathered, data + at, take);
                gathered += take;
                at += take;
                if (gathered < kPatchRecordNumbers) break;
                gathered = 0;
                uint32_t resume = le32(numbers + 8);
                if (resume > length) {
                    fail(PO_Damaged);   // a resume offset beyond the old version's end
                    return;
                }
                position = resume;
                if (resume == length) return;   // the rest of this piece is not read
            }
            if (gathered < 8) {
                size_t take = std::min(8 - gathered, n - at);
                std::memcpy(numbers + gathered, data + at, take);
                gathered += take;
                at += take;
            }
            if (gathered == 8) {
                copy_limit = le32(numbers);
                insert_count = le32(numbers + 4);
                data_phase = true;
            }
            continue;
        }
        bool at_insert = position == copy_limit || static_cast<int64_t>(position) == last_old_byte();
        if (!at_insert) {
            // The last old byte is never copied here: it is reached only by the final copy.
            int64_t end = std::min<int64_t>(copy_limit, last_old_byte());
            if (end < static_cast<int64_t>(position)) {
                fail(PO_Damaged);   // a copy limit behind P, or old bytes an empty file does not have
                return;
            }
            copy_old(static_cast<uint32_t>(end));
            continue;
        }
        size_t m = std::min<size_t>(insert_count, n - at);
        if (!write_new(data + at, m)) return;
        at += m;
        if (m == insert_count) {
            data_phase = false;   // the resume offset comes next
        } else {
            insert_count -= static_cast<uint32_t>(m);
        }
    }
}

// The last, empty piece: the old bytes from P to the end, unless P stands on the last old byte.
void Application::finish() {
    if (failed() || header_pending) return;
    if (data_phase || gathered != 0) {
        fail(PO_Damaged);   // the patch file ends inside a record
        return;
    }
    if (static_cast<int64_t>(position) != last_old_byte()) copy_old(length);
    if (!failed()) flush();
    if (!failed() && verify_result && (written != expected_length || ~running_crc != expected_crc))
        fail(PO_Damaged);   // the records do not make the version the header describes
}

bool has_name_part_only(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

int drive_of(const std::string& path) {
    if (path.size() > 1 && path[1] == ':' && is_letter(static_cast<unsigned char>(path[0])))
        return ascii_upper(path[0]) - 'A';
    return host::current_drive();
}

// The backup name goes again. A read-only old version refuses the deletion: the name is cleared
// first, and while the old version is still the file's own (a second name shares its attributes)
// its attributes are put back.
void drop_backup(const std::string& backup, const std::string& target, uint8_t original, bool applied) {
    if (host::delete_file(backup) == host::E_OK) return;
    host::set_attributes(backup, 0);
    host::delete_file(backup);
    if (!applied) host::set_attributes(target, original);
}

// `read_name`: the name the old version was being read under when reading failed.
std::string failure_text(Session& session, PatchOutcome why, const std::string& patch_path, const std::string& target,
                         const std::string& backup, const std::string& read_name) {
    switch (why) {
    case PO_PatchNotAvailable: return fetch_message_line(session, 80, {patch_path});
    case PO_BadName: case PO_FileNotFound: case PO_CreateFailed: return fetch_message_line(session, 80, {target});
    case PO_BackupFailed: return fetch_message_line(session, 80, {backup});
    case PO_HeaderRefused: case PO_Damaged: return fetch_message_line(session, 85) + ": " + patch_path;
    case PO_NotTheOldVersion: return fetch_message_line(session, 85) + ": " + target;
    case PO_ReadFailed: return fetch_message_line(session, 92, {read_name});
    case PO_PatchReadFailed: return fetch_message_line(session, 92, {patch_path});
    case PO_WriteFailed: return fetch_message_line(session, 91) + ": " + target;
    case PO_DiskFull: return fetch_message_line(session, 88, {std::string(1, static_cast<char>('A' + drive_of(target)))});
    case PO_Applied: case PO_AlreadyNew: break;
    }
    return std::string();
}

}  // namespace

int apply_patch(Session& session, const std::string& patch_path, PatchOutcome* outcome) {
    Application a;
    std::string target, backup, read_name;
    Versions versions;
    // Steps 1 to 6: the patch file, the name it holds, the file to patch and its backup name.
    if (host::open_file(patch_path, host::OPEN_READ, a.patch) != host::E_OK) {
        a.patch = -1;
        a.fail(PO_PatchNotAvailable);
    }
    if (!a.failed()) {
        uint8_t start[kPatchMinimumSize] = {};
        uint32_t where = 0;
        size_t got = 0;
        if (host::read_file(a.patch, start, kPatchMinimumSize, got) != host::E_OK ||
            got < kPatchNameOffset + kPatchNameSize) {
            a.fail(PO_PatchNotAvailable);
        } else {
            versions = versions_of(start, got);
            const uint8_t* name = start + kPatchNameOffset;
            size_t end = 0;
            while (end < kPatchNameSize && name[end] != ' ' && name[end] != 0) ++end;
            std::string stored(reinterpret_cast<const char*>(name), end);
            size_t slash = patch_path.find_last_of('\\');
            target = (slash == std::string::npos ? std::string() : patch_path.substr(0, slash + 1)) + stored;
            // The name never leads out of the patch's directory, and never names the patch itself.
            if (!has_name_part_only(stored) || equal_nocase(target, patch_path)) a.fail(PO_BadName);
            else if (host::seek_file(a.patch, 0, host::SEEK_FROM_START, where) != host::E_OK) a.fail(PO_PatchReadFailed);
        }
    }
    if (!a.failed() && !file_exists_search(target)) a.fail(PO_FileNotFound);
    // The file to patch, read once before anything is written: the new version already is left
    // alone (a plain header's new version of length 0 cannot be told from values never filled in),
    // and under a checked header anything but the old version is refused.
    if (!a.failed() && versions.known) {
        a.window.resize(kOldWindow);
        uint64_t length = 0;
        uint32_t crc = 0;
        read_name = target;
        if (!measure(target, a.window, length, crc)) {
            a.fail(PO_ReadFailed);
        } else if (length == versions.new_length && crc == versions.new_crc &&
                   (versions.binding || versions.new_length != 0)) {
            host::close_file(a.patch);
            host::delete_file(patch_path);
            if (outcome) *outcome = PO_AlreadyNew;
            return 1;
        } else if (versions.binding) {
            if (length != versions.old_length || crc != versions.old_crc) a.fail(PO_NotTheOldVersion);
            a.verify_result = true;
            a.expected_length = versions.new_length;
            a.expected_crc = versions.new_crc;
        }
    }
    bool backup_made = false;
    uint8_t original_attributes = 0;
    if (!a.failed()) {
        host::get_attributes(target, original_attributes);
        // The old version keeps its own name throughout; the backup is a second name of it.
        backup = backup_name_for(session, target);
        if (backup.empty() || host::duplicate_file(target, backup) != host::E_OK) a.fail(PO_BackupFailed);
        else backup_made = true;
        read_name = backup;
    }
    if (!a.failed() && host::open_file(backup, host::OPEN_READ, a.old_version) != host::E_OK) {
        a.old_version = -1;
        a.fail(PO_BackupFailed);
    }
    if (!a.failed() && host::create_file(target, 0, a.new_version, true) != host::E_OK) {
        a.new_version = -1;
        a.fail(PO_CreateFailed);
    }
    // Step 7: the buffers and the state.
    if (!a.failed()) {
        a.piece = static_cast<uint8_t*>(allocate_zeroed(session, kPatchPieceSize));
        a.copy = static_cast<uint8_t*>(allocate_zeroed(session, kPatchPieceSize));
        a.window.resize(kOldWindow);
        a.out.resize(kOutBuffer);
        if (host::file_length(a.old_version, a.length) != host::E_OK) a.fail(PO_ReadFailed);
        uint64_t total = 0;
        if (host::disk_space(drive_of(target), a.free_left, total) != host::E_OK) a.free_left = 0;
    }
    // Step 8: the pieces, then the empty piece that finishes the new version.
    while (!a.failed()) {
        size_t got = 0;
        if (host::read_file(a.patch, a.piece, kPatchPieceSize, got) != host::E_OK) {
            a.fail(PO_PatchReadFailed);
            break;
        }
        if (got == 0) break;
        a.process(a.piece, got);
    }
    a.finish();
    // Step 9: a header never accepted is a failure.
    if (!a.failed() && a.header_pending) a.fail(PO_HeaderRefused);
    // Step 10: clean-up. The new version takes the file's name only when all of it is written.
    release(a.copy);
    if (a.old_version >= 0) host::close_file(a.old_version);
    if (a.new_version >= 0) {
        if (a.failed()) {
            host::discard_file(a.new_version);
        } else if (host::close_file(a.new_version) != host::E_OK) {
            a.fail(PO_WriteFailed);
        } else {
            host::set_attributes(target, host::ATTR_ARCHIVE);   // ordinary attributes
        }
    }
    if (a.patch >= 0) host::close_file(a.patch);
    if (backup_made) drop_backup(backup, target, original_attributes, !a.failed());
    host::delete_file(patch_path);
    release(a.piece);
    if (outcome) *outcome = a.failure;
    if (a.failed()) {
        ask_continue(session, failure_text(session, a.failure, patch_path, target, backup, read_name), session.report_line());
        return 0;
    }
    return 1;
}
