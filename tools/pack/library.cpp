// quillset-pack library: files + manifest -> library (one .PVL file or a volume set .001, .002 ...
// in disk folders), and quillset-pack verify: every member unpacked in memory and checked.
// The manifest format is described in docs/library-format.md.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/inflate_raw.h"
#include "core/ascii.h"
#include "library/library_format.h"
#include "manifest.h"
#include "pack.h"
#include "reader.h"

namespace {

namespace fs = std::filesystem;

const char kLibraryUsage[] =
    "usage: quillset-pack library MANIFEST OUTPUT\n"
    "\n"
    "Builds a library from the files the manifest names (paths relative to the manifest).\n"
    "Without a disk size OUTPUT is one library file (e.g. PRODUCT.PVL). With \"disk-size\" the\n"
    "library becomes a volume set: OUTPUT's folder gets DISK1/NAME.001, DISK2/NAME.002, ...\n"
    "(with DISK.ID in each folder when \"disk-id yes\"). See docs/library-format.md.\n";

const char kVerifyUsage[] =
    "usage: quillset-pack verify LIBRARY\n"
    "\n"
    "Unpacks every member in memory and checks its size and CRC-32; writes nothing. Exit status 0\n"
    "when every member is sound, 1 naming the damaged members, 2 for a library that cannot be read.\n"
    "For a volume set name the first volume (NAME.001); the others are looked for beside it and in\n"
    "the sibling folders DISK2, DISK3, ... An installer file is checked through its payload trailer.\n";


// ---- manifest --------------------------------------------------------------------------------

const char* g_command = "library";  // the sub-command that reads the manifest, for its messages

// Returns false so that a caller can report a problem and give up in one return statement.
bool manifest_error(const std::string& file, int line, const std::string& text) {
    std::fprintf(stderr, "quillset-pack %s: %s:%d: %s\n", g_command, file.c_str(), line, text.c_str());
    return false;
}

// Splits a line into words; double quotes keep blanks inside one word.
std::vector<std::string> words_of(const std::string& line) {
    // A quote toggles quoting wherever it stands and is itself dropped, so name="A B" becomes the
    // single word name=A B, and a bare pair of quotes becomes an empty word. An unclosed quote
    // runs to the end of the line.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string w;
        bool quoted = false;
        while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            if (line[i] == '"') quoted = !quoted;
            else w += line[i];
            ++i;
        }
        out.push_back(w);
    }
    return out;
}

// Works on the raw line, not on words_of, so blanks and quotes inside the text survive. Outer
// blanks and one enclosing pair of quotes are removed: product "My  App" gives My  App with both
// blanks. A keyword with nothing behind it gives an empty string.
std::string rest_after_keyword(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::string r = line.substr(i);
    while (!r.empty() && std::isspace(static_cast<unsigned char>(r.back()))) r.pop_back();
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    return r;
}

// Base 0 lets the text choose its notation: 16, 0x10 and 020 are the same number. On failure `out`
// keeps its old value.
bool parse_number(const std::string& text, uint64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so a stale value
    // would reject a good number. The *end test below refuses trailing characters such as 12k.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end) return false;
    out = v;
    return true;
}

// Takes up to three comma-separated numbers from 1 to 65535 and fills the slots from the front:
// "3,7" sets out[0] and out[1] and leaves out[2] as it was. Zero, a fourth item or an empty item
// between commas fails, and slots filled before the failure stay changed.
bool parse_groups(const std::string& text, uint16_t out[3]) {
    std::stringstream ss(text);
    std::string item;
    int k = 0;
    while (std::getline(ss, item, ',')) {
        uint64_t v = 0;
        if (k >= 3 || !parse_number(item, v) || v == 0 || v > 0xFFFF) return false;
        out[k++] = static_cast<uint16_t>(v);
    }
    return true;
}

// Tries a plain number up to 255 first, then words joined by '+', whose bits are combined, as in
// ifnewer+inquire. A number above 255 falls through to the words and fails there, since it matches
// none of them. `out` is set on success alone.
bool parse_mode(const std::string& text, int& out) {
    uint64_t v = 0;
    if (parse_number(text, v) && v <= 0xFF) {
        out = static_cast<int>(v);
        return true;
    }
    int mode = 0;
    std::stringstream ss(ascii_lower(text));
    std::string item;
    while (std::getline(ss, item, '+')) {
        if (item == "always") mode |= kModeAlways;
        else if (item == "ifnewer") mode |= kModeIfNewer;
        else if (item == "noreplace") mode |= kModeNoReplace;
        else if (item == "inquire") mode |= kModeInquire;
        else return false;
    }
    out = mode;
    return true;
}

// Letters may come in either case and order, and '-' is a filler, so "R--A" sets the read-only and
// archive bits.
bool parse_attr(const std::string& text, int& out) {
    int a = 0;
    for (char c : ascii_upper(text)) {
        if (c == 'R') a |= kMemberReadOnly;
        else if (c == 'H') a |= kMemberHidden;
        else if (c == 'S') a |= kMemberSystem;
        else if (c == 'A') a |= kMemberArchive;
        else if (c != '-') return false;
    }
    out = a;
    return true;
}

// The limit of 12 is 8 + 1 + 3: base, dot and extension. The split is at the first dot, so a
// second dot lands in `ext` and is refused there; "README." passes with an empty extension.
bool valid_dos_name(const std::string& name) {
    if (name.empty() || name.size() > 12) return false;
    size_t dot = name.find('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (char c : name) {
        // Compared as unsigned so that bytes from 128 up are not negative and mistaken for control
        // characters by the test below.
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 32 || std::strchr("\\/:*?\"<>|+=;,[]", c)) return false;
    }
    return true;
}

}  // namespace

// Reads the manifest line by line and stops at the first error, leaving `m` partly filled. A
// repeated setting replaces the earlier one, while directory, disk and file lines add to lists in
// the order given.
bool read_manifest(const std::string& path, Manifest& m, const char* command) {
    // The pointer is kept, not the text, so `command` must stay valid for as long as
    // manifest_error may be called.
    g_command = command;
    std::string text;
    if (!pack_read_file(path, text)) return false;
    std::stringstream ss(text);
    std::string line;
    int number = 0;
    std::map<std::pair<int, std::string>, int> seen;  // (directory, name) -> manifest line
    while (std::getline(ss, line)) {
        ++number;
        // getline cuts at the line feed, so a manifest with CR LF line ends still has the CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words_of(line);
        // A '#' starts a comment at the first word; further along a line it is ordinary text.
        if (w.empty() || w[0][0] == '#') continue;
        std::string key = ascii_lower(w[0]);
        // File lines are read from the words in `w`; the other keywords take this whole remainder,
        // so their text may hold blanks without quotes.
        std::string rest = rest_after_keyword(line);
        uint64_t v = 0;
        if (key == "script" || key == "module" || key == "engine") {
            if (rest.empty()) return manifest_error(path, number, key + " needs a file path");
            (key == "script" ? m.script : key == "module" ? m.module : m.engine) = rest;
            if (key == "script") m.script_line = number;
        } else if (key == "product") m.product = rest;
        else if (key == "version") m.version = rest;
        else if (key == "spare") m.spare = rest;
        else if (key == "default-directory") m.default_dir = rest;
        else if (key == "disk-id") m.disk_id = ascii_lower(rest) == "yes" || rest == "1" || ascii_lower(rest) == "on";
        else if (key == "drive-choice") {
            if (!parse_number(rest, v) || v > 255) return manifest_error(path, number, "drive-choice needs 0..255");
            m.drive_choice = static_cast<int>(v);
        } else if (key == "entry-size") {
            if (!parse_number(rest, v) || (v != kEntrySizeLong && v != kEntrySizeShort))
                return manifest_error(path, number, "entry-size is 59 or 55");
            m.entry_size = static_cast<int>(v);
        } else if (key == "disk-size") {
            if (!parse_number(rest, v) || v < 1024) return manifest_error(path, number, "disk-size needs at least 1024 bytes");
            m.disk_size = v;
        } else if (key == "method") {
            m.method = ascii_lower(rest);
            if (m.method != "stored" && m.method != "implode" && m.method != "deflate")
                return manifest_error(path, number, "method is stored, implode or deflate");
        } else if (key == "level") {
            if (!parse_number(rest, v) || v < 1 || v > 9) return manifest_error(path, number, "level is 1..9");
            m.level = static_cast<int>(v);
        } else if (key == "dictionary") {
            if (!parse_number(rest, v) || (v != 1024 && v != 2048 && v != 4096))
                return manifest_error(path, number, "dictionary is 1024, 2048 or 4096");
            m.dictionary = static_cast<int>(v);
        } else if (key == "directory") {
            if (rest.size() > 86) return manifest_error(path, number, "directory text longer than 86 characters");
            // The position in this list, counted from 1, is what dir= on a file line refers to.
            // The range check there uses the list as it stands, so dir=2 needs two directory lines
            // above it.
            m.directories.push_back(rest);
        } else if (key == "disk") {
            DiskSpec d;
            size_t bar = rest.find('|');
            // Without a bar, `bar` is npos and substr takes the whole text as the name. "Program
            // disk | PROG1" gives the name "Program disk" and the label "PROG1" once both are
            // trimmed.
            d.name = rest.substr(0, bar);
            if (bar != std::string::npos) d.label = rest.substr(bar + 1);
            auto trim = [](std::string& s) {
                while (!s.empty() && s.back() == ' ') s.pop_back();
                while (!s.empty() && s.front() == ' ') s.erase(0, 1);
            };
            trim(d.name);
            trim(d.label);
            if (d.name.size() > 82 || d.label.size() > 11) return manifest_error(path, number, "disk name over 82 or label over 11 characters");
            m.disks.push_back(d);
        } else if (key == "file") {
            if (w.size() < 2) return manifest_error(path, number, "file needs a source path");
            FileSpec f;
            f.line = number;
            f.source = w[1];
            // The default member name is the last part of the source path in upper case. It is
            // checked after the options, because name= may still replace it.
            f.name = ascii_upper(fs::path(w[1]).filename().string());
            for (size_t k = 2; k < w.size(); ++k) {
                size_t eq = w[k].find('=');
                if (eq == std::string::npos) return manifest_error(path, number, "expected key=value, got '" + w[k] + "'");
                // Split at the first '=', so the value itself may contain more of them.
                std::string fk = ascii_lower(w[k].substr(0, eq)), fv = w[k].substr(eq + 1);
                bool ok = true;
                // In the dir and mark cases the assignment sits behind the range check, inside a
                // comma expression that yields true, so the field changes only when the value is
                // in range.
                if (fk == "name") f.name = ascii_upper(fv);
                else if (fk == "dir") ok = parse_number(fv, v) && v <= m.directories.size() && (f.dir = static_cast<int>(v), true);
                else if (fk == "groups") ok = parse_groups(fv, f.groups);
                else if (fk == "depends") ok = parse_groups(fv, f.depends);
                else if (fk == "mode") ok = parse_mode(fv, f.mode);
                else if (fk == "attr") ok = parse_attr(fv, f.attr);
                else if (fk == "date") {
                    int y, mo, d;
                    ok = std::sscanf(fv.c_str(), "%d-%d-%d", &y, &mo, &d) == 3 && y >= 1980 && y <= 2107 && mo >= 1 &&
                         mo <= 12 && d >= 1 && d <= 31;
                    // Packed DOS date: seven bits of years since 1980, four of month, five of day.
                    // 1995-08-24 gives 15 * 512 + 8 * 32 + 24 = 7960. Seven bits reach 127, hence
                    // the last year 2107.
                    if (ok) f.date = (y - 1980) * 512 + mo * 32 + d;
                } else if (fk == "time") {
                    int h, mi, s;
                    ok = std::sscanf(fv.c_str(), "%d:%d:%d", &h, &mi, &s) == 3 && h >= 0 && h < 24 && mi >= 0 && mi < 60 &&
                         s >= 0 && s < 60;
                    // Packed DOS time, with seconds in steps of two to fit five bits: 13:45:31
                    // gives 13 * 2048 + 45 * 32 + 15 = 28079, which reads back as 13:45:30.
                    if (ok) f.time = h * 2048 + mi * 32 + s / 2;
                } else if (fk == "method") {
                    f.method = ascii_lower(fv);
                    ok = f.method == "stored" || f.method == "implode" || f.method == "deflate";
                } else if (fk == "crc") {
                    // With crc=none the member's entry gets a CRC of 0 in write_library.
                    if (ascii_lower(fv) == "none") f.crc = false;
                    else {
                        // The value is hexadecimal without a prefix: crc=1a2b is read as 0x1a2b,
                        // or 6699. A prefix in the manifest would double up to 0x0x and fail.
                        ok = parse_number("0x" + fv, v) && v <= 0xFFFFFFFFull;
                        f.force_crc = true;
                        f.crc_value = static_cast<uint32_t>(v);
                    }
                } else if (fk == "patch") f.patch = ascii_lower(fv) == "yes";
                else if (fk == "patch-from") ok = !(f.patch_from = fv).empty();
                else if (fk == "mark") ok = parse_number(fv, v) && v <= 255 && (f.mark = static_cast<int>(v), true);
                else if (fk == "text") f.ascii = ascii_lower(fv) == "yes";
                else ok = false;
                if (!ok) return manifest_error(path, number, "bad value '" + w[k] + "'");
            }
            // Checked after the option loop, when the name is final, so name= may stand anywhere
            // behind the source path.
            if (!valid_dos_name(f.name)) return manifest_error(path, number, "'" + f.name + "' is not an 8.3 file name");
            // Two members of one name in one directory: the second would replace the first.
            auto [at, fresh] = seen.emplace(std::make_pair(f.dir, f.name), number);
            if (!fresh)
                return manifest_error(path, number, "member " + f.name + " is already given on line " +
                                                        std::to_string(at->second) +
                                                        (f.dir ? " for directory " + std::to_string(f.dir) : ""));
            // Waits for the end of the options because the check needs the final member name. A
            // member with patch-from is marked as a patch whatever patch= said.
            if (!f.patch_from.empty()) {
                std::string problem = patch_from_problem(f.patch_from, f.name);
                if (!problem.empty()) return manifest_error(path, number, problem);
                f.patch = true;
            }
            m.files.push_back(f);
        } else {
            return manifest_error(path, number, "unknown keyword '" + w[0] + "'");
        }
    }
    // These checks concern the manifest as a whole, so the line number they report is that of the
    // last line read.
    if (m.files.empty()) return manifest_error(path, number, "no files");
    if (m.files.size() > 65535) return manifest_error(path, number, "more than 65535 files");
    if (m.default_dir.size() > 12) return manifest_error(path, number, "default-directory longer than 12 characters");
    return true;
}

namespace {

// ---- writing ---------------------------------------------------------------------------------

// The volumes of the library being written. Each is a temporary until the whole set is
// complete (commit_all); a failure anywhere leaves every old volume as it was.
struct VolumeWriter {
    std::string folder, base;    // base without extension
    bool split = false;
    std::string single_path;
    std::vector<std::unique_ptr<OutputFile>> files;  // volume n at n - 1
    // Counts from 1 and names the volume being written; it is 0 until the first open_next.
    int number = 0;
    // Data bytes written to the current volume. Member offsets and the room left on a disk are
    // both worked out from it.
    uint64_t in_volume = 0;
    // Data bytes over all volumes. The directory is written past write() and is not counted here.
    uint64_t stream_total = 0;
    std::vector<uint32_t> starts;  // start of each disk's data in the whole stream

    // For volume 2 of base SETUP this gives folder/DISK2/SETUP.002. An unsplit library uses the
    // output path as it was given.
    std::string volume_path(int n) const {
        if (!split) return single_path;
        char ext[16];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        return folder + "/DISK" + std::to_string(n) + "/" + base + ext;
    }
    OutputFile* borrowed = nullptr;  // a single library written into a file opened by the caller
    // Needs a successful open_next before it. With a borrowed file `files` stays empty, so
    // `borrowed` has to be tested first.
    OutputFile& current() { return borrowed ? *borrowed : *files.back(); }
    OutputFile& first() { return borrowed ? *borrowed : *files.front(); }
    bool open_next();
    // Does not look at the disk size; the caller cuts the data to the room left. The counters move
    // even when the write fails, which does no harm because a failure ends the whole build.
    bool write(const char* data, size_t size) {
        in_volume += size;
        stream_total += size;
        return current().write(data, size);
    }
    // Volumes 2 and on first, the first (which holds the directory) last.
    bool commit_all() {
        if (borrowed) return true;  // the caller puts its file in place
        for (size_t i = 1; i < files.size(); ++i)
            if (!files[i]->commit()) return false;
        return first().commit();
    }
};

bool VolumeWriter::open_next() {
    // The first volume stays open for the directory written behind the data at the end.
    if (number >= 2 && !current().close()) return false;
    ++number;
    // A borrowed file is already open, so only the bookkeeping is done: write_library still needs
    // the volume number and starts[0].
    if (borrowed) {
        starts.push_back(static_cast<uint32_t>(stream_total));
        in_volume = 0;
        return true;
    }
    std::string path = volume_path(number);
    // The error_code form keeps create_directories from throwing. Its result is not examined, as
    // the open below decides whether the build goes on.
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    // Added to the list before it is opened, because current() means the last element.
    files.push_back(std::make_unique<OutputFile>());
    if (!current().open(path)) return false;
    starts.push_back(static_cast<uint32_t>(stream_total));
    in_volume = 0;
    return true;
}

void dos_datetime_of(const std::string& path, uint16_t& date, uint16_t& time) {
    struct stat st {};
    // Set before stat so that both outputs hold a value when it fails: 1993-01-01 at 00:00, or 13
    // * 512 + 32 + 1 = 6689. A missing source is not reported here but when it is read.
    date = (1993 - 1980) * 512 + 1 * 32 + 1;
    time = 0;
    if (::stat(path.c_str(), &st) != 0) return;
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    // Years outside 1980 to 2107 would not fit the seven-bit field. Only the year is clamped;
    // month and day stay as they are.
    int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    date = static_cast<uint16_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
    time = static_cast<uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
}

// Kept just under 4 GiB so that a member's size fits the 32-bit field of its entry.
constexpr uint64_t kLargestMember = 0xFFFFFFF0ull;
constexpr size_t kPiece = 1u << 20;          // bytes read from a source at a time
constexpr size_t kSpoolInMemory = 4u << 20;  // deflated bytes held in memory before a spool file takes them

using PackedSink = RawDeflater::Sink;

// Holds a member's deflated bytes until the member is done, in memory up to kSpoolInMemory and past
// that in an unnamed temporary file, so memory stays the same whatever the member's size.
class Spool {
  public:
    Spool() = default;
    // The destructor closes file_, so a copy would close the same file twice.
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool() {
        if (file_) std::fclose(file_);
    }
    uint64_t size() const { return size_; }
    // Once the file exists everything goes to it, even a small piece, because replay reads from
    // one place and the order must hold.
    bool put(const char* bytes, size_t count) {
        size_ += count;
        if (!file_ && memory_.size() + count <= kSpoolInMemory) {
            memory_.append(bytes, count);
            return true;
        }
        if (!file_) {
            // tmpfile gives a file that disappears when it is closed, so the destructor has
            // nothing to delete. What memory held is written first, ahead of the piece that did
            // not fit.
            file_ = std::tmpfile();
            if (!file_ || std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) return failed();
            memory_.clear();
            // clear() alone keeps the capacity, and with it up to 4 MiB held for no use.
            memory_.shrink_to_fit();
        }
        return std::fwrite(bytes, 1, count, file_) == count || failed();
    }
    // Hands everything held to `sink`, in order.
    bool replay(const PackedSink& sink) {
        if (!file_) return sink(memory_.data(), memory_.size());
        // C requires a flush or a seek between writing and reading one stream. The flush also
        // brings out write errors that buffering had hidden until now.
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return failed();
        std::vector<char> piece(kPiece);
        for (;;) {
            size_t got = std::fread(piece.data(), 1, piece.size(), file_);
            // A read of nothing means either the end or an error, and ferror tells them apart.
            if (got == 0) return !std::ferror(file_) || failed();
            // The sink failed, not the spool, so no message about the temporary file is printed.
            if (!sink(piece.data(), got)) return false;
        }
    }

  private:
    // Returns false so that it can end a condition or a return statement. The message uses errno,
    // so it must be called straight after the failing operation.
    bool failed() {
        std::fprintf(stderr, "quillset-pack: cannot hold a packed member in a temporary file: %s\n", std::strerror(errno));
        return false;
    }
    // Empty once file_ is set; the bytes are held in one of the two, not both.
    std::string memory_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

// Reads the source a piece at a time into `each`, adding up its size and CRC-32 state.
bool read_source(const fs::path& src, const char* command, const PackedSink& each, uint64_t& size, uint32_t& crc_state) {
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quillset-pack: cannot open %s: %s\n", src.string().c_str(), std::strerror(errno));
        return false;
    }
    std::vector<char> piece(kPiece);
    for (;;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes are
        // valid, so the count is used and not the stream state. The next round then gets 0 and
        // ends the loop.
        size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        size += got;
        // Checked before the piece is handed on, so `each` does not receive bytes past the limit.
        if (size > kLargestMember) {
            std::fprintf(stderr, "quillset-pack %s: %s is too large\n", command, src.string().c_str());
            return false;
        }
        // The state is carried on without the final inversion, which write_library applies. The
        // caller starts it at 0xFFFFFFFF and `size` at 0.
        crc_state = crc32_update(crc_state, piece.data(), got);
        if (!each(piece.data(), got)) return false;
    }
    // The loop ends alike at the end of the file and on a read error; without this test a
    // truncated read would pass for a shorter file.
    if (in.bad()) {
        std::fprintf(stderr, "quillset-pack: cannot read %s: %s\n", src.string().c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// A stored or deflated member, read and packed a piece at a time. A member that deflate would make
// larger than its data is stored instead: its source is read once more, and must not have changed.
bool stream_member(const fs::path& src, bool deflate, int level, const char* command, const PackedSink& put,
                   uint64_t& size, uint32_t& crc_state, uint8_t& flags) {
    // Also the result for a member that deflate would enlarge; it changes below only when the
    // deflated form is kept.
    flags = kPackStored;
    if (!deflate) return read_source(src, command, put, size, crc_state);
    RawDeflater deflater(level);
    if (!deflater.ready()) {
        std::fprintf(stderr, "quillset-pack %s: cannot set up the deflate encoder\n", command);
        return false;
    }
    // Deflated bytes cannot go straight to `put`, since bytes already written to a volume cannot
    // be taken back if the result turns out too large.
    Spool spool;
    PackedSink to_spool = [&](const char* bytes, size_t count) { return spool.put(bytes, count); };
    PackedSink feed = [&](const char* bytes, size_t count) { return deflater.feed(std::string_view(bytes, count), to_spool); };
    if (!read_source(src, command, feed, size, crc_state) || !deflater.finish(to_spool)) return false;
    // A tie keeps the deflated form. An empty source ends up stored, because even an empty deflate
    // stream takes some bytes.
    if (spool.size() <= size) {
        flags = kPackDeflate | kPackDeflateCompanion;
        return spool.replay(put);
    }
    // Separate counters, because `size` and `crc_state` from the first pass go into the entry
    // while the bytes on the volume come from this second pass. The comparison below makes sure
    // the two agree.
    uint64_t again = 0;
    uint32_t crc_again = 0xFFFFFFFFu;
    if (!read_source(src, command, put, again, crc_again)) return false;
    if (again != size || crc_again != crc_state) {
        std::fprintf(stderr, "quillset-pack %s: %s changed while it was packed\n", command, src.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool pack_valid_dos_name(const std::string& name) { return valid_dos_name(name); }

int pack_library(const PackArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kLibraryUsage, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(kLibraryUsage, stderr);
        return 2;
    }
    Manifest m;
    if (!read_manifest(args[0], m)) return 1;
    LibraryWrite how;
    return write_library(m, fs::path(args[0]).parent_path(), args[1], how) ? 0 : 1;
}

// Writes the data of the members first and gathers their entries in memory, since offsets and
// packed sizes are known only after packing. The directory and trailer then go behind the data of
// the first volume, and commit_all puts the volumes in place. A failure before that returns false
// with nothing committed.
bool write_library(const Manifest& m, const fs::path& manifest_dir, const std::string& output, LibraryWrite& how) {
    VolumeWriter vw;
    vw.split = m.disk_size != 0;
    vw.single_path = output;
    vw.borrowed = how.into;
    fs::path op(output);
    // Without a folder in OUTPUT, "." keeps the volume paths relative; an empty string would make
    // them start at the root as /DISK1.
    vw.folder = op.parent_path().empty() ? "." : op.parent_path().string();
    vw.base = ascii_upper(op.stem().string());
    if (!vw.open_next()) return false;

    std::string entries;
    for (const FileSpec& f : m.files) {
        fs::path src = fs::path(f.source).is_absolute() ? fs::path(f.source) : manifest_dir / f.source;
        std::string method = f.method.empty() ? m.method : f.method;
        uint16_t date = 0, time = 0;
        dos_datetime_of(src.string(), date, time);
        // A negative value means the manifest gave none. Date and time are replaced separately, so
        // date= alone keeps the file's own time.
        if (f.date >= 0) date = static_cast<uint16_t>(f.date);
        if (f.time >= 0) time = static_cast<uint16_t>(f.time);

        // A member starts on the volume that still has room for its first byte.
        if (vw.split && vw.in_volume >= m.disk_size && !vw.open_next()) return false;
        // The disk and offset of the member's first byte, noted before packing because the sink
        // below may move on to later volumes.
        uint8_t disk = static_cast<uint8_t>(vw.number);
        uint32_t offset = static_cast<uint32_t>(vw.in_volume);
        uint64_t packed_size = 0;
        // Packed bytes go out as they are made, across volume limits.
        PackedSink put_packed = [&](const char* bytes, size_t count) {
            packed_size += count;
            size_t at = 0;
            while (at < count) {
                // With a disk size of 1024, 1000 bytes on the volume and a piece of 100, the room
                // is 24: 24 bytes are written, the next volume is opened and takes the other 76.
                // Unsplit, the room is the whole rest.
                size_t room = vw.split ? static_cast<size_t>(m.disk_size - vw.in_volume) : count - at;
                if (room == 0) {
                    if (!vw.open_next()) return false;
                    continue;
                }
                size_t n = std::min(room, count - at);
                if (!vw.write(bytes + at, n)) return false;
                at += n;
            }
            return true;
        };
        uint64_t size = 0;
        uint32_t running_crc = 0xFFFFFFFFu;
        uint8_t flags = 0;
        if (method == "implode" || !f.patch_from.empty()) {
            // The implode encoder and the patch builder work on the whole member.
            std::string data;
            if (!pack_read_file(src.string(), data)) return false;
            if (data.size() > kLargestMember) {
                std::fprintf(stderr, "quillset-pack %s: %s is too large\n", how.command, src.string().c_str());
                return false;
            }
            if (!f.patch_from.empty() && !make_patch_member(f.patch_from, manifest_dir, data)) return false;
            // Taken after the patch step, so size and CRC describe the bytes that are packed, and
            // before `data` may be moved away below.
            size = data.size();
            running_crc = crc32_update(running_crc, data.data(), data.size());
            std::string packed;
            if (method == "implode") {
                packed = implode_buffer(data, f.ascii ? ImplodeLiterals::Ascii : ImplodeLiterals::Binary, m.dictionary);
                flags = kPackImplode;
            } else if (method == "deflate") {
                packed = deflate_raw_buffer(data, m.level);
                flags = kPackDeflate | kPackDeflateCompanion;
            }
            // Stored: asked for, or packing would make the member larger than its data.
            if (flags == 0 || packed.size() > data.size()) {
                packed = std::move(data);
                flags = kPackStored;
            }
            if (!put_packed(packed.data(), packed.size())) return false;
        } else if (!stream_member(src, method == "deflate", m.level, how.command, put_packed, size, running_crc, flags)) {
            return false;
        }
        // Added last because both branches above assign `flags` outright and would wipe the bit.
        if (f.patch) flags |= kPackPatch;
        if (how.member) how.member(f, size, packed_size, flags);
        // A CRC from the manifest wins over the computed one. Otherwise the running state is
        // inverted to finish it, and an empty member or one with crc=none gets 0.
        uint32_t crc = f.force_crc ? f.crc_value : (f.crc && size != 0 ? ~running_crc : 0);
        // Tested after each member. A long member may have pushed the total past 32 bits and cut a
        // value in `starts`, but then the build fails here before that value is used.
        if (vw.stream_total > 0x7FFFFFF0ull) {
            std::fprintf(stderr, "quillset-pack %s: the library exceeds 2 GB\n", how.command);
            return false;
        }
        // The entry holds the disk in one byte. The test follows the packing because a single
        // member can open many volumes.
        if (vw.number > 255) {
            std::fprintf(stderr, "quillset-pack %s: more than 255 disks\n", how.command);
            return false;
        }
        LibraryEntry e;
        e.mark = static_cast<uint8_t>(f.mark);
        e.offset = offset;
        e.packing = flags;
        e.name = f.name;
        e.attributes = static_cast<uint8_t>(f.attr);
        e.packed_size = static_cast<uint32_t>(packed_size);
        e.date = date;
        e.time = time;
        e.crc = crc;
        e.disk = disk;
        e.size = static_cast<uint32_t>(size);
        std::copy(std::begin(f.groups), std::end(f.groups), e.groups);
        std::copy(std::begin(f.depends), std::end(f.depends), e.dependent_groups);
        e.dir_index = static_cast<uint16_t>(f.dir);
        // A negative mode means the manifest gave none.
        e.default_mode = static_cast<uint8_t>(f.mode < 0 ? kModeAlways : f.mode);
        entries += encode_library_entry(e, m.entry_size);
    }
    int volumes = vw.number;
    // The directory goes on the first volume, behind its data.
    uint32_t data_end = 0;
    if (volumes == 1) {
        data_end = static_cast<uint32_t>(vw.in_volume);
    } else {
        // open_next closes a volume when it moves past it, so the last one is still open here.
        // Volume 1 stays open for the tail.
        if (!vw.current().close()) return false;
        // The start of volume 2 in the stream equals the length of the data on volume 1; in_volume
        // now counts the last volume and would be wrong.
        data_end = vw.starts[1];
    }
    std::string tail;
    uint32_t d = data_end;
    tail.append(kDirectoryTag);
    tail += entries;
    // The trailer begins behind the tag and the entries. With 1000 bytes of data and 100 of tag
    // and entries, d is 1000 and t is 1100.
    uint32_t t = d + static_cast<uint32_t>(tail.size());
    ProductBlock product;
    product.product = m.product;
    product.version = m.version;
    product.spare = m.spare;
    product.disk_id_mode = m.disk_id ? 1 : 0;
    product.drive_choice = static_cast<uint8_t>(m.drive_choice);
    product.default_directory = ascii_upper(m.default_dir);
    std::vector<DiskSpec> disks = m.disks;
    // Fills in names the manifest left out: one disk line and three volumes add "Disk 2" and "Disk
    // 3". Surplus disk lines are ignored, as the records stop at the number of volumes.
    for (int n = static_cast<int>(disks.size()); n < volumes; ++n) disks.push_back({"Disk " + std::to_string(n + 1), ""});
    std::vector<DiskRecord> records;
    // open_next adds one start for each volume, so starts[n] exists for each n below `volumes`.
    for (int n = 0; n < volumes; ++n) records.push_back({disks[n].name, disks[n].label, vw.starts[n]});
    tail += encode_trailer_block(product, m.directories, records);
    tail += encode_library_tail({t, d});
    // Written through first() and not vw.write, which would append to the last volume and change
    // the counters.
    if (!vw.first().write(tail) || !vw.commit_all()) return false;
    how.directory = d;
    how.trailer = t;
    if (how.into) return true;  // DISK.ID files belong to media, not to an installer file
    if (m.disk_id) {
        for (int n = 1; n <= volumes; ++n) {
            std::string folder = vw.split ? vw.folder + "/DISK" + std::to_string(n) : vw.folder;
            // Three CR LF lines: product, version and the name of this disk. The list was filled
            // up above, so disks[n - 1] exists for each volume.
            std::string id = m.product + "\r\n" + m.version + "\r\n" + disks[n - 1].name + "\r\n";
            if (!pack_write_file(folder + "/DISK.ID", id)) return false;
        }
    }
    return true;
}

// ---- verify ----------------------------------------------------------------------------------

int pack_verify(const PackArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kVerifyUsage, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs(kVerifyUsage, stderr);
        return 2;
    }
    LibraryReader lib;
    std::string error;
    // A library that cannot be opened goes to stderr with status 2, while damage goes to stdout
    // with status 1, so a script can tell the two apart.
    if (!lib.open(args[0], error)) {
        std::fprintf(stderr, "quillset-pack verify: %s: %s\n", args[0].c_str(), error.c_str());
        return 2;
    }
    int damaged = 0;
    for (const LibraryMember& m : lib.members) {
        // An empty text means the member is sound. The loop goes on after a damaged member, so one
        // run names them all.
        std::string problem = lib.unpack(m, {});
        if (problem.empty()) continue;
        ++damaged;
        std::fprintf(stdout, "DAMAGED %s: %s\n", pack_printable(m.name).c_str(), problem.c_str());
    }
    if (damaged) {
        std::fprintf(stdout, "%d of %zu members damaged\n", damaged, lib.members.size());
        return 1;
    }
    std::fprintf(stdout, "%zu members sound\n", lib.members.size());
    return 0;
}
