// Fuzz target: apply_patch over arbitrary patch files. The first input byte picks the old
// version's length (around the 4096-byte pieces), the rest is the patch file. Whatever the patch,
// the patch file is gone afterwards, no temporary or backup name is left, and a failed patch
// leaves the old version byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/report.h"
#include "patch/patch.h"
#include "platform/host.h"
#include "fuzz_support.h"

namespace {

std::string g_scratch;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    fuzz_support::quiet_console(session);
    if (g_scratch.empty()) {
        g_scratch = fuzz_support::scratch_directory("patch");
        fuzz_support::start_host({"fuzz", "--keys-text=", "--drive=C:" + g_scratch, "--floppy=A:", "--exec=off",
                                  "--free=C:200000"});
    }
    if (size == 0) return 0;
    static const size_t kLengths[] = {0, 1, 2, 20, 4095, 4096, 4097, 70000};
    size_t old_length = kLengths[data[0] % 8];
    std::string old_version(old_length, '\0');
    for (size_t i = 0; i < old_length; ++i) old_version[i] = static_cast<char>('a' + i % 23);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(g_scratch)) std::filesystem::remove_all(e.path(), ec);
    spit(g_scratch + "/PROG.EXE", old_version.data(), old_version.size());
    spit(g_scratch + "/PROG.PAT", reinterpret_cast<const char*>(data + 1), size - 1);
    int applied = 0;
    try {
        applied = apply_patch(session, "C:\\PROG.PAT");
    } catch (const fuzz_support::Ended&) {
        std::abort();   // the continue box answers Yes: the application never ends the program
    }
    size_t names = 0;
    for (const auto& e : std::filesystem::directory_iterator(g_scratch)) {
        ++names;
        if (e.path().filename() != "PROG.EXE") std::abort();   // a leftover patch, backup or temporary
    }
    if (names != 1) std::abort();
    if (!applied && slurp(g_scratch + "/PROG.EXE") != old_version) std::abort();
    return 0;
}
