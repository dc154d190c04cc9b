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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/inflate_raw.h"
#include "core/ascii.h"
#include "pack.h"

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

constexpr int kEntry = 59;

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

void counted(std::string& out, const std::string& text, size_t width) {
    std::string field(width, '\0');
    size_t n = std::min(text.size(), width - 1);
    field[0] = static_cast<char>(n);
    std::memcpy(&field[1], text.data(), n);
    out += field;
}


// ---- manifest --------------------------------------------------------------------------------

struct FileSpec {
    std::string source, name;
    int dir = 0;
    uint16_t groups[3] = {0, 0, 0}, depends[3] = {0, 0, 0};
    int mode = -1;              // default replacement mode; -1 = always (2)
    int attr = 0x20;
    int date = -1, time = -1;   // DOS forms; -1 = from the source file
    std::string method;         // empty = the manifest's
    bool crc = true;
    bool force_crc = false;
    uint32_t crc_value = 0;
    bool patch = false;
    int mark = 28;
    bool ascii = false;
    int line = 0;
};

struct DiskSpec {
    std::string name, label;
};

struct Manifest {
    std::string product, version, spare, default_dir;
    bool disk_id = false;
    int drive_choice = 0;
    int entry_size = kEntry;
    uint64_t disk_size = 0;
    std::string method = "implode";
    int level = 6;
    int dictionary = 4096;
    std::vector<std::string> directories;
    std::vector<DiskSpec> disks;
    std::vector<FileSpec> files;
};

bool manifest_error(const std::string& file, int line, const std::string& text) {
    std::fprintf(stderr, "quillset-pack library: %s:%d: %s\n", file.c_str(), line, text.c_str());
    return false;
}

// Splits a line into words; double quotes keep blanks inside one word.
std::vector<std::string> words_of(const std::string& line) {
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

bool parse_number(const std::string& text, uint64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end) return false;
    out = v;
    return true;
}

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
        if (item == "always") mode |= 0x02;
        else if (item == "ifnewer") mode |= 0x01;
        else if (item == "noreplace") mode |= 0x04;
        else if (item == "inquire") mode |= 0x80;
        else return false;
    }
    out = mode;
    return true;
}

bool parse_attr(const std::string& text, int& out) {
    int a = 0;
    for (char c : ascii_upper(text)) {
        if (c == 'R') a |= 0x01;
        else if (c == 'H') a |= 0x02;
        else if (c == 'S') a |= 0x04;
        else if (c == 'A') a |= 0x20;
        else if (c != '-') return false;
    }
    out = a;
    return true;
}

bool valid_dos_name(const std::string& name) {
    if (name.empty() || name.size() > 12) return false;
    size_t dot = name.find('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 32 || std::strchr("\\/:*?\"<>|+=;,[]", c)) return false;
    }
    return true;
}

bool read_manifest(const std::string& path, Manifest& m) {
    std::string text;
    if (!pack_read_file(path, text)) return false;
    std::stringstream ss(text);
    std::string line;
    int number = 0;
    while (std::getline(ss, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words_of(line);
        if (w.empty() || w[0][0] == '#') continue;
        std::string key = ascii_lower(w[0]);
        std::string rest = rest_after_keyword(line);
        uint64_t v = 0;
        if (key == "product") m.product = rest;
        else if (key == "version") m.version = rest;
        else if (key == "spare") m.spare = rest;
        else if (key == "default-directory") m.default_dir = rest;
        else if (key == "disk-id") m.disk_id = ascii_lower(rest) == "yes" || rest == "1" || ascii_lower(rest) == "on";
        else if (key == "drive-choice") {
            if (!parse_number(rest, v) || v > 255) return manifest_error(path, number, "drive-choice needs 0..255");
            m.drive_choice = static_cast<int>(v);
        } else if (key == "entry-size") {
            if (!parse_number(rest, v) || (v != 59 && v != 55)) return manifest_error(path, number, "entry-size is 59 or 55");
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
            m.directories.push_back(rest);
        } else if (key == "disk") {
            DiskSpec d;
            size_t bar = rest.find('|');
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
            f.name = ascii_upper(fs::path(w[1]).filename().string());
            for (size_t k = 2; k < w.size(); ++k) {
                size_t eq = w[k].find('=');
                if (eq == std::string::npos) return manifest_error(path, number, "expected key=value, got '" + w[k] + "'");
                std::string fk = ascii_lower(w[k].substr(0, eq)), fv = w[k].substr(eq + 1);
                bool ok = true;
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
                    if (ok) f.date = (y - 1980) * 512 + mo * 32 + d;
                } else if (fk == "time") {
                    int h, mi, s;
                    ok = std::sscanf(fv.c_str(), "%d:%d:%d", &h, &mi, &s) == 3 && h >= 0 && h < 24 && mi >= 0 && mi < 60 &&
                         s >= 0 && s < 60;
                    if (ok) f.time = h * 2048 + mi * 32 + s / 2;
                } else if (fk == "method") {
                    f.method = ascii_lower(fv);
                    ok = f.method == "stored" || f.method == "implode" || f.method == "deflate";
                } else if (fk == "crc") {
                    if (ascii_lower(fv) == "none") f.crc = false;
                    else {
                        ok = parse_number("0x" + fv, v) && v <= 0xFFFFFFFFull;
                        f.force_crc = true;
                        f.crc_value = static_cast<uint32_t>(v);
                    }
                } else if (fk == "patch") f.patch = ascii_lower(fv) == "yes";
                else if (fk == "mark") ok = parse_number(fv, v) && v <= 255 && (f.mark = static_cast<int>(v), true);
                else if (fk == "text") f.ascii = ascii_lower(fv) == "yes";
                else ok = false;
                if (!ok) return manifest_error(path, number, "bad value '" + w[k] + "'");
            }
            if (!valid_dos_name(f.name)) return manifest_error(path, number, "'" + f.name + "' is not an 8.3 file name");
            m.files.push_back(f);
        } else {
            return manifest_error(path, number, "unknown keyword '" + w[0] + "'");
        }
    }
    if (m.files.empty()) return manifest_error(path, number, "no files");
    if (m.files.size() > 65535) return manifest_error(path, number, "more than 65535 files");
    if (m.default_dir.size() > 12) return manifest_error(path, number, "default-directory longer than 12 characters");
    return true;
}

// ---- writing ---------------------------------------------------------------------------------

// The volumes of the library being written. Each is a temporary until the whole set is
// complete (commit_all); a failure anywhere leaves every old volume as it was.
struct VolumeWriter {
    std::string folder, base;    // base without extension
    bool split = false;
    std::string single_path;
    std::vector<std::unique_ptr<OutputFile>> files;  // volume n at n - 1
    int number = 0;
    uint64_t in_volume = 0;
    uint64_t stream_total = 0;
    std::vector<uint32_t> starts;  // start of each disk's data in the whole stream

    std::string volume_path(int n) const {
        if (!split) return single_path;
        char ext[16];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        return folder + "/DISK" + std::to_string(n) + "/" + base + ext;
    }
    OutputFile& current() { return *files.back(); }
    OutputFile& first() { return *files.front(); }
    bool open_next();
    bool write(const char* data, size_t size) {
        in_volume += size;
        stream_total += size;
        return current().write(data, size);
    }
    // Volumes 2 and on first, the first (which holds the directory) last.
    bool commit_all() {
        for (size_t i = 1; i < files.size(); ++i)
            if (!files[i]->commit()) return false;
        return first().commit();
    }
};

bool VolumeWriter::open_next() {
    // The first volume stays open for the directory written behind the data at the end.
    if (number >= 2 && !current().close()) return false;
    ++number;
    std::string path = volume_path(number);
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    files.push_back(std::make_unique<OutputFile>());
    if (!current().open(path)) return false;
    starts.push_back(static_cast<uint32_t>(stream_total));
    in_volume = 0;
    return true;
}

void dos_datetime_of(const std::string& path, uint16_t& date, uint16_t& time) {
    struct stat st {};
    date = (1993 - 1980) * 512 + 1 * 32 + 1;
    time = 0;
    if (::stat(path.c_str(), &st) != 0) return;
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    date = static_cast<uint16_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
    time = static_cast<uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
}

}  // namespace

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
    fs::path manifest_dir = fs::path(args[0]).parent_path();
    const std::string& output = args[1];

    VolumeWriter vw;
    vw.split = m.disk_size != 0;
    vw.single_path = output;
    fs::path op(output);
    vw.folder = op.parent_path().empty() ? "." : op.parent_path().string();
    vw.base = ascii_upper(op.stem().string());
    if (!vw.open_next()) return 1;

    std::string entries;
    for (const FileSpec& f : m.files) {
        fs::path src = fs::path(f.source).is_absolute() ? fs::path(f.source) : manifest_dir / f.source;
        std::string method = f.method.empty() ? m.method : f.method;
        std::ifstream in(src, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quillset-pack: cannot open %s: %s\n", src.string().c_str(), std::strerror(errno));
            return 1;
        }
        uint8_t flags = method == "implode" ? 0x10 : method == "deflate" ? 0x42 : 0x08;
        if (f.patch) flags |= 0x04;
        uint16_t date = 0, time = 0;
        dos_datetime_of(src.string(), date, time);
        if (f.date >= 0) date = static_cast<uint16_t>(f.date);
        if (f.time >= 0) time = static_cast<uint16_t>(f.time);

        // A member starts on the volume that still has room for its first byte.
        if (vw.split && vw.in_volume >= m.disk_size && !vw.open_next()) return 1;
        uint8_t disk = static_cast<uint8_t>(vw.number);
        uint32_t offset = static_cast<uint32_t>(vw.in_volume);
        uint64_t packed_size = 0;
        // Packed bytes go out as they are made, across volume limits.
        auto put_packed = [&](const char* data, size_t size) {
            packed_size += size;
            size_t at = 0;
            while (at < size) {
                size_t room = vw.split ? static_cast<size_t>(m.disk_size - vw.in_volume) : size - at;
                if (room == 0) {
                    if (!vw.open_next()) return false;
                    continue;
                }
                size_t n = std::min(room, size - at);
                if (!vw.write(data + at, n)) return false;
                at += n;
            }
            return true;
        };
        // Stored and deflated members are read, checked and packed a piece at a time; the implode
        // encoder works on the whole member.
        uint64_t size = 0;
        uint32_t running_crc = 0xFFFFFFFFu;
        if (method == "implode") {
            std::string data;
            if (!pack_read_file(src.string(), data)) return 1;
            if (data.size() > 0xFFFFFFF0ull) {
                std::fprintf(stderr, "quillset-pack library: %s is too large\n", src.string().c_str());
                return 1;
            }
            size = data.size();
            running_crc = crc32_update(running_crc, data.data(), data.size());
            std::string packed = implode_buffer(data, f.ascii ? ImplodeLiterals::Ascii : ImplodeLiterals::Binary, m.dictionary);
            if (!put_packed(packed.data(), packed.size())) return 1;
        } else {
            RawDeflater deflater(m.level);
            RawDeflater::Sink sink = put_packed;
            if (method == "deflate" && !deflater.ready()) {
                std::fprintf(stderr, "quillset-pack library: cannot set up the deflate encoder\n");
                return 1;
            }
            std::vector<char> piece(1u << 20);
            for (;;) {
                in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                size_t got = static_cast<size_t>(in.gcount());
                if (got == 0) break;
                size += got;
                if (size > 0xFFFFFFF0ull) {
                    std::fprintf(stderr, "quillset-pack library: %s is too large\n", src.string().c_str());
                    return 1;
                }
                running_crc = crc32_update(running_crc, piece.data(), got);
                bool ok = method == "deflate" ? deflater.feed(std::string_view(piece.data(), got), sink)
                                              : put_packed(piece.data(), got);
                if (!ok) return 1;
            }
            if (in.bad()) {
                std::fprintf(stderr, "quillset-pack: cannot read %s: %s\n", src.string().c_str(), std::strerror(errno));
                return 1;
            }
            if (method == "deflate" && !deflater.finish(sink)) return 1;
        }
        uint32_t crc = f.force_crc ? f.crc_value : (f.crc && size != 0 ? ~running_crc : 0);
        if (vw.stream_total > 0x7FFFFFF0ull) {
            std::fprintf(stderr, "quillset-pack library: the library exceeds 2 GB\n");
            return 1;
        }
        if (vw.number > 255) {
            std::fprintf(stderr, "quillset-pack library: more than 255 disks\n");
            return 1;
        }
        std::string e;
        e += static_cast<char>(f.mark);
        put32(e, offset);
        e += static_cast<char>(flags);
        std::string name(13, '\0');
        std::memcpy(&name[0], f.name.data(), f.name.size());
        e += name;
        e += static_cast<char>(f.attr);
        put32(e, static_cast<uint32_t>(packed_size));
        put16(e, date);
        put16(e, time);
        put32(e, crc);
        e += '\0';
        e += static_cast<char>(disk);
        e += '\0';
        put32(e, static_cast<uint32_t>(size));
        for (uint16_t g : f.groups) put16(e, g);
        for (uint16_t g : f.depends) put16(e, g);
        put16(e, static_cast<uint32_t>(f.dir));
        e += static_cast<char>(f.mode < 0 ? 0x02 : f.mode);
        e += '\0';
        if (m.entry_size == 59) e.append(4, '\0');
        entries += e;
    }
    int volumes = vw.number;
    // The directory goes on the first volume, behind its data.
    uint32_t data_end = 0;
    if (volumes == 1) {
        data_end = static_cast<uint32_t>(vw.in_volume);
    } else {
        if (!vw.current().close()) return 1;
        data_end = vw.starts[1];
    }
    std::string tail;
    uint32_t d = data_end;
    tail.append("\x05[PVM]", 6);
    tail += entries;
    uint32_t t = d + static_cast<uint32_t>(tail.size());
    std::string product;
    counted(product, m.product, 81);
    counted(product, m.version, 81);
    counted(product, m.spare, 81);
    product += static_cast<char>(m.disk_id ? 1 : 0);
    product += static_cast<char>(m.drive_choice);
    put16(product, 0);
    put16(product, 0);
    counted(product, ascii_upper(m.default_dir), 14);
    tail += product;
    tail.append(107, '\0');
    put16(tail, static_cast<uint32_t>(m.directories.size()));
    for (const std::string& dir : m.directories) counted(tail, dir, 88);
    tail += static_cast<char>(volumes);
    std::vector<DiskSpec> disks = m.disks;
    for (int n = static_cast<int>(disks.size()); n < volumes; ++n) disks.push_back({"Disk " + std::to_string(n + 1), ""});
    for (int n = 0; n < volumes; ++n) {
        std::string rec;
        counted(rec, disks[n].name, 83);
        counted(rec, disks[n].label, 26);
        put32(rec, vw.starts[n]);
        put32(rec, 0);
        tail += rec;
    }
    put32(tail, 0);
    put32(tail, t);
    put32(tail, 0);
    put32(tail, d);
    if (!vw.first().write(tail) || !vw.commit_all()) return 1;
    if (m.disk_id) {
        for (int n = 1; n <= volumes; ++n) {
            std::string folder = vw.split ? vw.folder + "/DISK" + std::to_string(n) : vw.folder;
            std::string id = m.product + "\r\n" + m.version + "\r\n" + disks[n - 1].name + "\r\n";
            if (!pack_write_file(folder + "/DISK.ID", id)) return 1;
        }
    }
    return 0;
}

// ---- verify ----------------------------------------------------------------------------------

namespace {

struct VerifyReader {
    std::vector<std::string> volumes;   // path of volume n at n - 1
    std::vector<uint32_t> limits;       // data bytes of each volume
    std::ifstream in;
    int current = 0;
    uint32_t position = 0;
    uint32_t left = 0;                  // packed bytes of the member not yet delivered
    // output check
    uint32_t expected = 0, written = 0;
    uint32_t crc = 0xFFFFFFFFu;
    bool overflow = false;

    bool open(int n, uint32_t at) {
        if (n < 1 || n > static_cast<int>(volumes.size())) return false;
        if (n != current) {
            in.close();
            in.clear();
            in.open(volumes[n - 1], std::ios::binary);
            if (!in) return false;
            current = n;
        }
        in.clear();
        in.seekg(at);
        position = at;
        return static_cast<bool>(in);
    }
    size_t read(char* buf, size_t count) {
        size_t total = 0;
        while (count > 0 && current >= 1) {
            uint32_t limit = limits[current - 1];
            size_t room = position < limit ? limit - position : 0;
            size_t n = std::min(count, room);
            if (n > 0) {
                in.read(buf + total, static_cast<std::streamsize>(n));
                size_t got = static_cast<size_t>(in.gcount());
                position += static_cast<uint32_t>(got);
                total += got;
                count -= got;
                if (got < n) break;
            }
            if (count == 0) break;
            if (!open(current + 1, 0)) break;
        }
        return total;
    }
};

unsigned verify_read(char* buffer, unsigned* size, void* param) {
    auto* r = static_cast<VerifyReader*>(param);
    unsigned want = std::min<uint32_t>(*size, r->left);
    if (want == 0) return 0;
    size_t got = r->read(buffer, want);
    r->left -= static_cast<uint32_t>(got);
    return static_cast<unsigned>(got);
}

// Stops the decoder once the member yields more than its unpacked size.
int verify_write(char* buffer, unsigned* size, void* param) {
    auto* r = static_cast<VerifyReader*>(param);
    if (r->overflow) return 1;
    if (static_cast<uint64_t>(r->written) + *size > r->expected) {
        r->overflow = true;
        return 1;
    }
    r->written += *size;
    r->crc = crc32_update(r->crc, reinterpret_cast<const uint8_t*>(buffer), *size);
    return 0;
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

int pack_verify(const PackArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kVerifyUsage, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs(kVerifyUsage, stderr);
        return 2;
    }
    const std::string& path = args[0];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quillset-pack verify: cannot open %s\n", path.c_str());
        return 2;
    }
    in.seekg(0, std::ios::end);
    uint64_t length = static_cast<uint64_t>(in.tellg());
    auto fail = [&](const std::string& text) {
        std::fprintf(stderr, "quillset-pack verify: %s: %s\n", path.c_str(), text.c_str());
        return 2;
    };
    if (length < 16 + 6) return fail("too short for a library");
    uint8_t tail[16];
    in.seekg(static_cast<std::streamoff>(length - 16));
    in.read(reinterpret_cast<char*>(tail), 16);
    uint32_t t = get32(tail + 4), d = get32(tail + 12);
    uint32_t base = 0;
    bool embedded = false;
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
                base = lb + 6;
                embedded = true;
            } else if (t < d + 6 || t > length) {
                return fail("an installer file without a library");
            }
        }
        in.clear();
    }
    if (t < d + 6 || t > length || d > length) return fail("the library tail does not point inside the file");
    uint32_t l = t - d - 6;
    int size = l % 59 == 0 ? 59 : l % 55 == 0 ? 55 : 0;
    if (size == 0) return fail("the directory length fits no entry size");
    uint32_t count = l / static_cast<uint32_t>(size);
    if (count == 0) return fail("no members");
    char tag[6];
    in.seekg(d);
    in.read(tag, 6);
    if (!in || !equal_nocase(std::string_view(tag + 1, 5), "[PVM]")) return fail("no [PVM] tag");
    // Trailer: directories, then the disk table.
    in.seekg(static_cast<std::streamoff>(t) + 263 + 107);
    uint8_t two[2] = {0, 0};
    in.read(reinterpret_cast<char*>(two), 2);
    uint32_t dirs = get16(two);
    in.seekg(static_cast<std::streamoff>(dirs * 88), std::ios::cur);
    uint8_t disks = 0;
    in.read(reinterpret_cast<char*>(&disks), 1);
    if (!in) return fail("the trailer block is cut short");
    if (disks == 0) disks = 1;
    std::vector<uint32_t> starts;
    for (int n = 0; n < disks; ++n) {
        uint8_t rec[117] = {};
        in.read(reinterpret_cast<char*>(rec), 117);
        if (!in && !(disks == 1 && n == 0)) return fail("the disk table is cut short");
        in.clear();
        starts.push_back(get32(rec + 109));
    }
    VerifyReader r;
    for (int n = 1; n <= disks; ++n) {
        r.volumes.push_back(n == 1 ? path : find_volume(fs::path(path), n));
        uint32_t limit = n == 1 ? (embedded ? 0x7FFFFFFFu : d) : n == disks ? 0x7FFFFFFFu : starts[n] - starts[n - 1];
        if (n < disks && n > 1) limit = starts[n] - starts[n - 1];
        r.limits.push_back(limit);
    }
    std::vector<char> work(kExplodeWorkSize);
    std::vector<uint8_t> entry(static_cast<size_t>(size));
    int damaged = 0;
    for (uint32_t i = 0; i < count; ++i) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(d) + 6 + static_cast<std::streamoff>(i) * size);
        in.read(reinterpret_cast<char*>(entry.data()), size);
        if (!in) return fail("the directory is cut short");
        const uint8_t* e = entry.data();
        std::string name(reinterpret_cast<const char*>(e + 6), strnlen(reinterpret_cast<const char*>(e + 6), 12));
        uint32_t offset = get32(e + 1), packed = get32(e + 20), crc = get32(e + 28), unpacked = get32(e + 35);
        uint8_t flags = e[5], disk = e[33];
        int method = 0;
        if (flags & 0x02) method = 3;
        if (flags & (0x10 | 0x20 | 0x80)) method = 2;
        if (flags & 0x08) method = 1;
        std::string problem;
        if (e[0] != 28) problem = "entry mark is not 28";
        else if (method == 0) problem = "no packing method";
        else if (embedded && disk > 1) problem = "disk " + std::to_string(disk) + " in an installer file";
        else if (!r.open(disk == 0 ? 1 : disk, base + offset)) problem = "volume " + std::to_string(disk) + " cannot be read";
        if (problem.empty()) {
            r.left = packed;
            r.expected = unpacked;
            r.written = 0;
            r.crc = 0xFFFFFFFFu;
            r.overflow = false;
            int result = 0;  // the decoder's result by number, 0 for none or success
            if (unpacked != 0) {
                if (method == 2)
                    result = static_cast<int>(explode(verify_read, verify_write, work.data(), &r));
                else if (method == 3)
                    result = static_cast<int>(inflate_raw(verify_read, verify_write, &r, packed, work.data()));
                else {
                    while (r.written < unpacked) {
                        unsigned want = static_cast<unsigned>(std::min<size_t>(work.size(), unpacked - r.written));
                        unsigned got = verify_read(work.data(), &want, &r);
                        if (got == 0) break;
                        if (verify_write(work.data(), &got, &r) != 0) break;
                    }
                }
            }
            uint32_t computed = ~r.crc;
            if (r.overflow) problem = "unpacks to more than its size";
            else if (result != 0) problem = "data damaged (decoder result " + std::to_string(result) + ")";
            else if (r.written != unpacked) problem = "unpacks to " + std::to_string(r.written) + " bytes, not " + std::to_string(unpacked);
            else if (crc != 0 && unpacked != 0 && computed != crc) {
                char text[64];
                std::snprintf(text, sizeof text, "CRC %08X, stored %08X", computed, crc);
                problem = text;
            }
        }
        if (!problem.empty()) {
            ++damaged;
            std::fprintf(stdout, "DAMAGED %s: %s\n", name.c_str(), problem.c_str());
        }
    }
    if (damaged) {
        std::fprintf(stdout, "%d of %u members damaged\n", damaged, count);
        return 1;
    }
    std::fprintf(stdout, "%u members sound\n", count);
    return 0;
}
