// quillset-pack patch: old file + new file -> patch member (docs/patch-members.md).
//
// The new file is described as copies of old bytes and inserted bytes. Copies are found anywhere
// in the old file: every 16-byte block of the old file at a multiple of 16 is indexed by a hash,
// a rolling hash over the new file looks each window up, and a match is grown forward and
// backward byte by byte. After a match the builder first tries the same distance again, which
// finds the rest of a region that differs from the old one in scattered bytes.
//
// The copies then become records as the engine applies them: a record copies old bytes from
// where the previous one resumed up to its copy limit, inserts its bytes, and names where the
// next copy starts. The engine never copies the old file's last byte in a record, only in the
// final copy behind the last record (and not even there when that copy would start on it), so
// a copy that holds the last byte either ends the new file and becomes that final copy, or gives
// the byte up to the inserted bytes.
//
// The header carries both versions' lengths and CRC-32s under the checked signature, so the engine
// leaves a file that is already the new version alone and refuses one that is neither.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "core/ascii.h"
#include "pack.h"
#include "patch/patch.h"

namespace {

constexpr size_t kBlock = 16;          // indexed block of the old file
constexpr size_t kResumeMatch = 12;    // bytes that must match to resume at the last distance
constexpr uint32_t kMultiplier = 0x01000193u;
constexpr uint64_t kLargest = 0xFFFFFFF0ull;

const char kPatchUsage[] =
    "usage: quillset-pack patch [--name NAME] OLD NEW OUTPUT\n"
    "\n"
    "Writes a patch member that turns OLD into NEW when the engine installs it. NAME is the\n"
    "installed file the patch applies to (an 8.3 name; default: OLD's file name, upper-cased).\n"
    "Store OUTPUT in a library with 'patch=yes' under a member name of its own, or let the\n"
    "library build it with 'patch-from=OLD'. The engine applies it only to OLD as it is and\n"
    "leaves a file that is NEW already alone. See docs/patch-members.md.\n";

struct Copy {
    uint32_t at;      // position in the new file
    uint32_t from;    // position in the old file
    uint32_t length;
};

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t block_hash(const uint8_t* p) {
    uint32_t h = 0;
    for (size_t k = 0; k < kBlock; ++k) h = h * kMultiplier + p[k];
    return h;
}

// The copies that make up most of `neu`, in order, not overlapping in the new file.
std::vector<Copy> find_copies(const std::string& old_text, const std::string& new_text) {
    const auto* old = reinterpret_cast<const uint8_t*>(old_text.data());
    const auto* neu = reinterpret_cast<const uint8_t*>(new_text.data());
    size_t L = old_text.size(), N = new_text.size();
    std::vector<Copy> copies;
    if (L < kBlock || N < kBlock) return copies;

    size_t blocks = L / kBlock;
    int bits = 10;
    while ((size_t{1} << bits) < blocks * 2 && bits < 28) ++bits;
    std::vector<uint32_t> table(size_t{1} << bits, 0);   // old position + 1; 0 = empty
    auto slot = [&](uint32_t h) { return static_cast<size_t>((h * 0x9E3779B1u) >> (32 - bits)); };
    for (size_t b = blocks; b-- > 0;) table[slot(block_hash(old + b * kBlock))] = static_cast<uint32_t>(b * kBlock + 1);

    uint32_t top = 1;   // kMultiplier ^ (kBlock - 1), the weight of the byte that leaves the window
    for (size_t k = 1; k < kBlock; ++k) top *= kMultiplier;

    size_t i = 0, pending = 0;          // pending: first new byte not yet covered by a copy
    int64_t distance = 0;               // old position - new position of the last copy
    bool have_distance = false;
    uint32_t h = block_hash(neu);
    while (i + kBlock <= N) {
        int64_t candidate = -1;
        if (have_distance) {
            int64_t j = static_cast<int64_t>(i) + distance;
            if (j >= 0 && static_cast<uint64_t>(j) + kResumeMatch <= L && old[j] == neu[i] &&
                std::memcmp(old + j, neu + i, kResumeMatch) == 0)
                candidate = j;
        }
        if (candidate < 0) {
            uint32_t q = table[slot(h)];
            if (q != 0 && std::memcmp(old + (q - 1), neu + i, kBlock) == 0) candidate = q - 1;
        }
        if (candidate >= 0) {
            size_t from = static_cast<size_t>(candidate);
            size_t length = 0;
            while (i + length < N && from + length < L && neu[i + length] == old[from + length]) ++length;
            size_t back = 0;
            while (i - back > pending && from - back > 0 && neu[i - back - 1] == old[from - back - 1]) ++back;
            copies.push_back({static_cast<uint32_t>(i - back), static_cast<uint32_t>(from - back),
                              static_cast<uint32_t>(length + back)});
            distance = static_cast<int64_t>(from) - static_cast<int64_t>(i);
            have_distance = true;
            i += length;
            pending = i;
            if (i + kBlock <= N) h = block_hash(neu + i);
            continue;
        }
        if (i + kBlock < N) h = (h - neu[i] * top) * kMultiplier + neu[i + kBlock];
        ++i;
    }
    return copies;
}

}  // namespace

bool build_patch(const std::string& old_text, const std::string& new_text, const std::string& name,
                 std::string& out, std::string& error) {
    if (!pack_valid_dos_name(name)) {
        error = "'" + name + "' is not an 8.3 file name";
        return false;
    }
    if (old_text.size() > kLargest || new_text.size() > kLargest) {
        error = "files of more than 4 GB cannot be patched";
        return false;
    }
    const uint32_t L = static_cast<uint32_t>(old_text.size());
    const uint32_t N = static_cast<uint32_t>(new_text.size());
    std::vector<Copy> copies = find_copies(old_text, new_text);

    // The old file's last byte: only the final copy can carry it.
    bool final_copy = false;
    Copy last{};
    if (!copies.empty()) {
        Copy& c = copies.back();
        if (static_cast<uint64_t>(c.from) + c.length == L && static_cast<uint64_t>(c.at) + c.length == N &&
            c.length >= 2) {
            final_copy = true;
            last = c;
            copies.pop_back();
        }
    }
    for (Copy& c : copies)
        if (static_cast<uint64_t>(c.from) + c.length == L) --c.length;   // the byte goes to the inserted bytes
    copies.erase(std::remove_if(copies.begin(), copies.end(), [](const Copy& c) { return c.length == 0; }),
                 copies.end());

    out.clear();
    // The checked signature: the engine holds the file to patch to the four values that follow.
    out.append(kPatchCheckedSignature, kPatchSignatureSize);
    put32(out, L);
    put32(out, N);
    put32(out, L ? crc32_of(old_text.data(), L) : 0);
    put32(out, N ? crc32_of(new_text.data(), N) : 0);
    std::string padded = ascii_upper(name);
    padded.resize(12, ' ');
    out += padded;

    // One record per copy, with the new bytes that follow it; a first record for the bytes in
    // front of the first copy (or when the first copy does not start at the old file's start).
    uint32_t end_of_new = final_copy ? last.at : N;
    uint32_t end_resume = final_copy ? last.from : L;
    auto record = [&](uint32_t copy_limit, uint32_t insert_from, uint32_t insert_to, uint32_t resume) {
        put32(out, copy_limit);
        put32(out, insert_to - insert_from);
        out.append(new_text, insert_from, insert_to - insert_from);
        put32(out, resume);
    };
    uint32_t first_at = copies.empty() ? end_of_new : copies.front().at;
    if (copies.empty() || first_at != 0 || copies.front().from != 0)
        record(0, 0, first_at, copies.empty() ? end_resume : copies.front().from);
    for (size_t k = 0; k < copies.size(); ++k) {
        const Copy& c = copies[k];
        bool more = k + 1 < copies.size();
        uint32_t next_at = more ? copies[k + 1].at : end_of_new;
        record(c.from + c.length, c.at + c.length, next_at, more ? copies[k + 1].from : end_resume);
    }
    return true;
}

std::string patch_from_problem(const std::string& patch_from, const std::string& member) {
    std::string patched = ascii_upper(std::filesystem::path(patch_from).filename().string());
    if (!pack_valid_dos_name(patched)) return "patch-from: '" + patched + "' is not an 8.3 file name";
    if (patched == ascii_upper(member)) return "a patch member needs a name of its own (name=...), not " + patched;
    return std::string();
}

bool make_patch_member(const std::string& patch_from, const std::filesystem::path& manifest_dir, std::string& data) {
    namespace fs = std::filesystem;
    fs::path old_path = fs::path(patch_from).is_absolute() ? fs::path(patch_from) : manifest_dir / patch_from;
    std::string old_data, patch, error;
    if (!pack_read_file(old_path.string(), old_data)) return false;
    if (!build_patch(old_data, data, ascii_upper(old_path.filename().string()), patch, error)) {
        std::fprintf(stderr, "quillset-pack library: %s: %s\n", old_path.string().c_str(), error.c_str());
        return false;
    }
    data.swap(patch);
    return true;
}

int pack_patch(const PackArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kPatchUsage, stdout);
        return 0;
    }
    std::vector<std::string> files;
    std::string name;
    bool named = false;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--name" && k + 1 < args.size()) {
            name = args[++k];
            named = true;
        } else if (args[k].rfind("--name=", 0) == 0) {
            name = args[k].substr(7);
            named = true;
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.size() != 3) {
        std::fputs(kPatchUsage, stderr);
        return 2;
    }
    if (!named) name = std::filesystem::path(files[0]).filename().string();
    name = ascii_upper(name);
    std::string old_text, new_text, out, error;
    if (!pack_read_file(files[0], old_text) || !pack_read_file(files[1], new_text)) return 1;
    if (!build_patch(old_text, new_text, name, out, error)) {
        std::fprintf(stderr, "quillset-pack patch: %s%s\n", error.c_str(),
                     named ? "" : " (give the installed file's name with --name)");
        return 1;
    }
    return pack_write_file(files[2], out) ? 0 : 1;
}
