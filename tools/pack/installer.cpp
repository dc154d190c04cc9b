// quillset-pack installer: engine + language module + script + library -> one installer file.
//
// Layout written: the engine's bytes, the module (its "[LRMZ]" tag first), the script part
// (length byte 8, "[SCRIPT]", the scrambled text), the library part (length byte 5, "[PVL]",
// then the library file as it stands), and the 48-byte trailer at the very end: module
// position, label length and 14-byte label, 12 and the marker, then the script, library
// trailer block, library and library directory positions. Absent parts have position 0.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/ascii.h"
#include "library/library_format.h"
#include "pack.h"

namespace {

const char kUsage[] =
    "usage: quillset-pack installer --engine ENGINE [--module MODULE.LRM] [--script SCRIPT] [--no-check]\n"
    "                               [--library LIBRARY.PVL] --output OUTPUT\n"
    "\n"
    "Appends a payload to ENGINE and writes OUTPUT (made executable):\n"
    "  --module   language module; its label is \"[NAME.EXT ]\" from the file name. Without it the\n"
    "             label is \"[QSM         ]\" and the engine loads a *.LRM file beside itself.\n"
    "  --script   script, plain text or an \"Encrypted\" file from 'quillset-pack scramble';\n"
    "             stored scrambled. Without it the engine reads a script file beside itself.\n"
    "             It is checked first as 'quillset-pack check' does; one with errors is refused.\n"
    "  --no-check store the script without checking it (for tests of the engine's own reports)\n"
    "  --library  a single library file (.PVL); its directory and trailer block positions are\n"
    "             taken from its tail. Without it the engine looks for a library beside itself.\n";

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string pack_module_label(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = ascii_upper(name);
    name.resize(12, ' ');
    return "[" + name + "]";
}

bool pack_is_module(const std::string& data) { return data.size() >= 7 && data[0] == 6 && data.compare(1, 6, "[LRMZ]") == 0; }

std::string pack_payload_script(const std::string& text) {
    if (pack_is_scrambled_script(text)) return text.substr(kScrambledHeaderSize);
    return pack_scramble_bytes(text);
}

std::string pack_installer_trailer(const PayloadPositions& at) {
    // The 19-byte module record, 12, the marker, four positions.
    std::string out;
    put32(out, at.module);
    out += static_cast<char>(14);
    out += at.label;
    out += static_cast<char>(12);
    out += "934730434875";
    put32(out, at.script);
    put32(out, at.library_trailer);
    put32(out, at.library);
    put32(out, at.library_directory);
    return out;
}

bool pack_script_passes(const std::string& command, const std::string& name, const std::string& text) {
    CheckResult r = pack_check_script(name, text);
    if (r.errors == 0) return true;
    std::fprintf(stderr, "quillset-pack %s: %s has %d error%s; nothing written ('quillset-pack check %s' lists them)\n",
                 command.c_str(), name.c_str(), r.errors, r.errors == 1 ? "" : "s", name.c_str());
    return false;
}

namespace {

bool fail(const std::string& text) {
    std::fprintf(stderr, "quillset-pack installer: %s\n", text.c_str());
    return false;
}

// A library file becomes the library part: the "[PVL]" tag, then the file unchanged, so that
// member data offsets (counted from the file's start) stay valid behind the tag. The tail
// gives the directory tag position D and the trailer block position T.
bool library_part(const std::string& lib, const std::string& name, uint32_t base, std::string& part,
                  uint32_t& directory, uint32_t& trailer) {
    if (lib.size() < kLibraryTailSize + kTagSize) return fail(name + ": too short for a library");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(lib.data());
    LibraryTail tail = decode_library_tail(bytes + lib.size() - kLibraryTailSize);
    uint32_t t = tail.trailer, d = tail.directory;
    if (static_cast<uint64_t>(d) + kTagSize > lib.size() || t < d + kTagSize || t > lib.size() - kLibraryTailSize)
        return fail(name + ": the library tail does not point inside the file");
    if (bytes[d] != kDirectoryTag[0] || !directory_tag_matches(bytes + d))
        return fail(name + ": no \"[PVM]\" directory tag where the tail points");
    // A volume set cannot live in an installer file: the disk count must be 0 or 1.
    if (static_cast<size_t>(t) + kTrailerFixedSize <= lib.size()) {
        size_t dirs = trailer_directory_count(bytes + t);
        size_t disks_at = static_cast<size_t>(t) + kTrailerFixedSize + dirs * kDirectoryRecordSize;
        if (disks_at < lib.size() && bytes[disks_at] > 1)
            return fail(name + ": a library spread over several disks cannot be put in an installer file");
    }
    part.assign(kLibraryPartTag);
    part += lib;
    directory = base + static_cast<uint32_t>(kTagSize) + d;
    trailer = base + static_cast<uint32_t>(kTagSize) + t;
    return true;
}

}  // namespace

int pack_installer(const PackArgs& args) {
    std::string engine, module, script, library, output;
    bool check = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--no-check") {
            check = false;
            continue;
        }
        std::string* target = a == "--engine" ? &engine : a == "--module" ? &module : a == "--script" ? &script
                            : a == "--library" ? &library : a == "--output" ? &output : nullptr;
        if (!target || i + 1 >= args.size()) {
            std::fprintf(stderr, "quillset-pack installer: %s '%s'\n\n%s",
                         target ? "missing value after" : "unknown argument", a.c_str(), kUsage);
            return 2;
        }
        *target = args[++i];
    }
    if (engine.empty() || output.empty()) {
        std::fprintf(stderr, "quillset-pack installer: --engine and --output are required\n\n%s", kUsage);
        return 2;
    }

    std::string out;
    if (!pack_read_file(engine, out)) return 1;

    uint32_t module_pos = 0, script_pos = 0, library_pos = 0, directory_pos = 0, trailer_pos = 0;
    std::string label = "[QSM         ]";
    if (!module.empty()) {
        std::string data;
        if (!pack_read_file(module, data)) return 1;
        if (!pack_is_module(data)) {
            fail(module + ": not a language module (no \"[LRMZ]\" tag)");
            return 1;
        }
        module_pos = static_cast<uint32_t>(out.size());
        out += data;
        label = pack_module_label(module);
    }
    if (!script.empty()) {
        std::string text;
        if (!pack_read_file(script, text)) return 1;
        if (check && !pack_script_passes("installer", script, text)) return 1;
        script_pos = static_cast<uint32_t>(out.size());
        out.append("\x08[SCRIPT]", 9);
        out += pack_payload_script(text);
    }
    if (!library.empty()) {
        std::string lib, part;
        if (!pack_read_file(library, lib)) return 1;
        library_pos = static_cast<uint32_t>(out.size());
        if (!library_part(lib, library, library_pos, part, directory_pos, trailer_pos)) return 1;
        out += part;
    }
    if (out.size() + 48 > 0xFFFFFFFFull) {
        fail("the installer file would exceed 4 GB");
        return 1;
    }
    PayloadPositions at;
    at.module = module_pos;
    at.label = label;
    at.script = script_pos;
    at.library_trailer = trailer_pos;
    at.library = library_pos;
    at.library_directory = directory_pos;
    out += pack_installer_trailer(at);

    // Executable like the engine it was made from (a device or FIFO output keeps its own mode).
    struct stat st {};
    mode_t mode = 0755;
    if (::stat(engine.c_str(), &st) == 0) mode = (st.st_mode & 07777) | 0111;
    return pack_write_file(output, out, mode) ? 0 : 1;
}
