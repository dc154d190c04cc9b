// Reading a library for verify, list and extract: the tail or the installer file's payload
// trailer gives the directory and trailer block, the disk table gives each volume's share of the
// packed stream, and members are unpacked through the engine's own decoders.
#include "reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/inflate_raw.h"
#include "core/ascii.h"
#include "library/library_format.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOpenEnd = 0x7FFFFFFFu;  // a volume whose data runs to the end of its file
constexpr size_t kPieceSize = 32768;         // stored members are handed on in pieces of this size

// A position of the installer file's payload trailer.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string find_volume(const fs::path& first, int n) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    std::string stem = first.stem().string();
    std::vector<fs::path> tries = {first.parent_path() / (stem + ext),
                                   first.parent_path() / (stem + ascii_lower(ext)),
                                   first.parent_path().parent_path() / ("DISK" + std::to_string(n)) / (stem + ext)};
    for (const auto& p : tries)
        if (fs::exists(p)) return p.string();
    return tries.back().string();
}

}  // namespace

std::string pack_folder_of_record(const std::string& record, bool& climbs) {
    climbs = false;
    std::string text = record;
    if (text.size() >= 2 && text[1] == ':') text.erase(0, 2);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string out, part;
    auto flush = [&] {
        while (!part.empty() && part.back() == ' ') part.pop_back();
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        if (part == "..") climbs = true;
        else if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        part.clear();
    };
    for (char c : text) {
        if (c == '/') flush();
        else part += c;
    }
    flush();
    return out;
}

// One member being unpacked: what is left of its packed bytes, and the check of what it yields.
struct UnpackRun final : ByteSource, ByteSink {
    LibraryReader* reader;
    const std::function<bool(const char*, size_t)>* sink;
    uint32_t left = 0;
    uint32_t expected = 0, written = 0;
    uint32_t crc = 0xFFFFFFFFu;
    bool overflow = false, stopped = false;

    UnpackRun(LibraryReader* r, const std::function<bool(const char*, size_t)>* s) : reader(r), sink(s) {}

    unsigned read(char* buffer, unsigned size) override {
        unsigned want = std::min<uint32_t>(size, left);
        if (want == 0) return 0;
        size_t got = reader->read(buffer, want);
        left -= static_cast<uint32_t>(got);
        return static_cast<unsigned>(got);
    }
    // Stops the decoder once the member yields more than its unpacked size.
    SinkStatus write(char* buffer, unsigned size) override {
        if (overflow || stopped) return SinkStatus::Stop;
        if (static_cast<uint64_t>(written) + size > expected) {
            overflow = true;
            return SinkStatus::Stop;
        }
        written += size;
        crc = crc32_update(crc, reinterpret_cast<const uint8_t*>(buffer), size);
        if (*sink && !(*sink)(buffer, size)) {
            stopped = true;
            return SinkStatus::Stop;
        }
        return SinkStatus::Continue;
    }
};

bool LibraryReader::select(int volume, uint32_t at) {
    if (volume < 1 || volume > static_cast<int>(volumes_.size())) return false;
    if (volume != current_) {
        in_.close();
        in_.clear();
        in_.open(volumes_[volume - 1].path, std::ios::binary);
        if (!in_) return false;
        current_ = volume;
    }
    in_.clear();
    uint32_t base = volume == 1 ? base_ : 0;
    in_.seekg(static_cast<std::streamoff>(base) + at);
    position_ = at;
    return static_cast<bool>(in_);
}

size_t LibraryReader::read(char* buffer, size_t count) {
    size_t total = 0;
    while (count > 0 && current_ >= 1) {
        uint32_t limit = volumes_[current_ - 1].limit;
        size_t room = position_ < limit ? limit - position_ : 0;
        size_t n = std::min(count, room);
        if (n > 0) {
            in_.read(buffer + total, static_cast<std::streamsize>(n));
            size_t got = static_cast<size_t>(in_.gcount());
            position_ += static_cast<uint32_t>(got);
            total += got;
            count -= got;
            if (got < n) break;
        }
        if (count == 0) break;
        if (!select(current_ + 1, 0)) break;
    }
    return total;
}

bool LibraryReader::open(const std::string& file, std::string& error) {
    path = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open it";
        return false;
    }
    in.seekg(0, std::ios::end);
    uint64_t length = static_cast<uint64_t>(in.tellg());
    auto fail = [&](const char* text) {
        error = text;
        return false;
    };
    if (length < kLibraryTailSize + kTagSize) return fail("too short for a library");
    if (length > 0xFFFFFFFFull) return fail("larger than 4 GB, no library");
    uint8_t tail[kLibraryTailSize];
    in.seekg(static_cast<std::streamoff>(length - kLibraryTailSize));
    in.read(reinterpret_cast<char*>(tail), kLibraryTailSize);
    LibraryTail positions = decode_library_tail(tail);
    uint32_t t = positions.trailer, d = positions.directory;
    {
        // An installer file: the payload trailer near the end gives the library's positions.
        size_t window = static_cast<size_t>(std::min<uint64_t>(length, 2048));
        std::string last(window, '\0');
        in.seekg(static_cast<std::streamoff>(length - window));
        in.read(last.data(), static_cast<std::streamsize>(window));
        size_t m = last.rfind("934730434875");
        if (in && m != std::string::npos && m + 28 <= window) {
            const uint8_t* q = reinterpret_cast<const uint8_t*>(last.data() + m);
            uint32_t lt = get32(q + 16), lb = get32(q + 20), ld = get32(q + 24);
            if (lb != 0 && ld != 0) {
                t = lt;
                d = ld;
                if (static_cast<uint64_t>(lb) + kTagSize > length) return fail("the payload trailer does not point inside the file");
                base_ = lb + static_cast<uint32_t>(kTagSize);
                embedded = true;
            } else if (t < d + kTagSize || t > length) {
                return fail("an installer file without a library");
            }
        }
        in.clear();
    }
    if (static_cast<uint64_t>(d) + kTagSize > t || t > length) return fail("the library tail does not point inside the file");
    uint32_t l = t - d - static_cast<uint32_t>(kTagSize);
    entry_size = entry_size_for_length(l);
    if (entry_size == 0) return fail("the directory length fits no entry size");
    uint32_t count = l / static_cast<uint32_t>(entry_size);
    if (count == 0) return fail("no members");
    uint8_t tag[kTagSize];
    in.seekg(d);
    in.read(reinterpret_cast<char*>(tag), kTagSize);
    if (!in || !directory_tag_matches(tag)) return fail("no [PVM] tag");
    // Trailer: the product block, directories, then the disk table.
    uint8_t block[kTrailerFixedSize] = {};
    in.seekg(t);
    in.read(reinterpret_cast<char*>(block), sizeof block);
    if (!in) return fail("the trailer block is cut short");
    ProductBlock names = decode_product_block(block);
    product = names.product;
    version = names.version;
    uint32_t dirs = trailer_directory_count(block);
    for (uint32_t i = 0; i < dirs; ++i) {
        uint8_t rec[kDirectoryRecordSize];
        in.read(reinterpret_cast<char*>(rec), sizeof rec);
        if (!in) return fail("the directory records are cut short");
        directories.push_back(decode_directory_record(rec));
    }
    uint8_t disks = 0;
    in.read(reinterpret_cast<char*>(&disks), 1);
    if (!in) return fail("the trailer block is cut short");
    if (disks == 0) disks = 1;
    if (embedded && disks > 1) return fail("an installer file whose library names several disks");
    std::vector<uint32_t> starts;
    for (int n = 0; n < disks; ++n) {
        uint8_t rec[kDiskRecordSize] = {};
        in.read(reinterpret_cast<char*>(rec), kDiskRecordSize);
        if (!in && !(disks == 1 && n == 0)) return fail("the disk table is cut short");
        in.clear();
        starts.push_back(decode_disk_record(rec).start);
    }
    for (int n = 1; n <= disks; ++n) {
        Volume v;
        v.path = n == 1 ? file : find_volume(fs::path(file), n);
        v.limit = n == 1 ? (embedded ? kOpenEnd : d) : n == disks ? kOpenEnd : starts[n] - starts[n - 1];
        if (n > 1 && n < disks && starts[n] < starts[n - 1]) return fail("the disk table's starts go backwards");
        volumes_.push_back(v);
    }
    std::vector<uint8_t> entry(static_cast<size_t>(entry_size));
    in.seekg(static_cast<std::streamoff>(d) + static_cast<std::streamoff>(kTagSize));
    for (uint32_t i = 0; i < count; ++i) {
        in.read(reinterpret_cast<char*>(entry.data()), entry_size);
        if (!in) return fail("the directory is cut short");
        LibraryEntry e = decode_library_entry(entry.data());
        LibraryMember m;
        m.name = e.name;
        m.mark = e.mark;
        m.offset = e.offset;
        m.flags = e.packing;
        m.attr = e.attributes;
        m.packed = e.packed_size;
        m.date = e.date;
        m.time = e.time;
        m.crc = e.crc;
        m.disk = e.disk;
        m.unpacked = e.size;
        m.dir = e.dir_index;
        m.method = packing_method(m.flags);
        if (m.dir >= 1 && m.dir <= directories.size()) m.folder = pack_folder_of_record(directories[m.dir - 1], m.folder_climbs);
        members.push_back(std::move(m));
    }
    return true;
}

std::string LibraryReader::unpack(const LibraryMember& m, const std::function<bool(const char*, size_t)>& sink) {
    if (m.mark != kEntryMark) return "entry mark is not " + std::to_string(kEntryMark);
    if (m.method == 0) return "no packing method";
    if (embedded && m.disk > 1) return "disk " + std::to_string(m.disk) + " in an installer file";
    if (!select(m.disk == 0 ? 1 : m.disk, m.offset)) return "volume " + std::to_string(m.disk) + " cannot be read";
    UnpackRun r(this, &sink);
    r.left = m.packed;
    r.expected = m.unpacked;
    static thread_local std::vector<char> work(std::max<size_t>(kExplodeWorkSize, kPieceSize));
    int result = 0;  // the decoder's result by number, 0 for none or success
    if (m.unpacked != 0) {
        if (m.method == PM_Implode) {
            result = static_cast<int>(explode(r, r, work.data()));
        } else if (m.method == PM_Deflate) {
            result = static_cast<int>(inflate_raw(r, r, m.packed, work.data()));
        } else {
            while (r.written < m.unpacked) {
                unsigned want = static_cast<unsigned>(std::min<size_t>(kPieceSize, m.unpacked - r.written));
                unsigned got = r.read(work.data(), want);
                if (got == 0) break;
                if (r.write(work.data(), got) != SinkStatus::Continue) break;
            }
        }
    }
    uint32_t computed = ~r.crc;
    if (r.stopped) return "not written";
    if (r.overflow) return "unpacks to more than its size";
    if (result != 0) return "data damaged (decoder result " + std::to_string(result) + ")";
    if (r.written != m.unpacked) return "unpacks to " + std::to_string(r.written) + " bytes, not " + std::to_string(m.unpacked);
    if (m.crc != 0 && m.unpacked != 0 && computed != m.crc) {
        char text[64];
        std::snprintf(text, sizeof text, "CRC %08X, stored %08X", computed, m.crc);
        return text;
    }
    return "";
}

namespace {

bool glob(const char* p, const char* s) {
    // Iterative match with one back-track point for the latest '*'.
    const char *star = nullptr, *resume = nullptr;
    while (*s) {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p && *s != '/' && (*p == '?' || ascii_upper(*p) == ascii_upper(*s))) {
            ++p;
            ++s;
        } else if (*p == '/' && *s == '/') {
            ++p;
            ++s;
        } else if (star && *resume != '/') {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace

bool pack_member_matches(const LibraryMember& m, const std::string& pattern) {
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.size() > 1 && p.front() == '/') p.erase(0, 1);
    if (p.find('/') == std::string::npos) return glob(p.c_str(), m.name.c_str());
    return glob(p.c_str(), m.path().c_str());
}

std::vector<const LibraryMember*> pack_choose_members(const LibraryReader& lib, const std::vector<std::string>& patterns,
                                                      std::vector<std::string>& unmatched) {
    std::vector<bool> matched(patterns.size(), false);
    std::vector<const LibraryMember*> chosen;
    for (const LibraryMember& m : lib.members) {
        bool take = patterns.empty();
        for (size_t i = 0; i < patterns.size(); ++i)
            if (pack_member_matches(m, patterns[i])) take = matched[i] = true;
        if (take) chosen.push_back(&m);
    }
    for (size_t i = 0; i < patterns.size(); ++i)
        if (!matched[i]) unmatched.push_back(patterns[i]);
    return chosen;
}

std::string pack_printable(const std::string& text) { return printable_text(text); }
