// Fuzz target: the builder's library reader (list, extract and verify) over arbitrary bytes in a
// host file: the tail or the installer file's payload trailer, the trailer block, the disk table
// and the directory are read, every member's folder and patterns are worked out, and every
// member is unpacked into a sink that only counts (the three unpackers, the CRC and size checks).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "reader.h"

#include "fuzz_support.h"

namespace {

std::string g_file;

// Letters, digits, '.', '_' and '-' (and '/' between folders when `folders`); not empty for a name.
bool plain(const std::string& text, bool folders) {
    if (!folders && text.empty()) return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || (folders && c == '/');
        if (!ok) return false;
    }
    return true;
}

void setup() {
    if (!g_file.empty()) return;
    g_file = fuzz_support::scratch_directory("pack_reader") + "/INPUT.PVL";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    LibraryReader lib;
    std::string error;
    if (!lib.open(g_file, error)) return 0;
    uint64_t bytes = 0;
    for (const LibraryMember& m : lib.members) {
        // A member of a plain name in a plain folder matches its own FOLDER/NAME.
        if (plain(m.name, false) && plain(m.folder, true) && !pack_member_matches(m, m.path())) __builtin_trap();
        (void)pack_member_matches(m, "*.T?T");
        (void)pack_member_matches(m, "*/*");
        (void)lib.unpack(m, [&](const char*, size_t n) {
            bytes += n;
            return bytes < (64u << 20);  // no more than 64 MB of output per input
        });
    }
    return 0;
}
