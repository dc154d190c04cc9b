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
        // A member always matches its own FOLDER/NAME.
        if (!m.name.empty() && m.name.find('*') == std::string::npos && m.name.find('?') == std::string::npos &&
            !pack_member_matches(m, m.path()))
            __builtin_trap();
        (void)pack_member_matches(m, "*.T?T");
        (void)pack_member_matches(m, "*/*");
        (void)lib.unpack(m, [&](const char*, size_t n) {
            bytes += n;
            return bytes < (64u << 20);  // no more than 64 MB of output per input
        });
    }
    return 0;
}
