// Patches of a 10 MB binary with 1% of its bytes changed in scattered runs: the builder's time and
// the patch member's size after the library's deflate, against `xdelta3 -e -9` for the same pair
// (when xdelta3 is installed); the engine's application of the patch against `cp` of the file.
// Everything runs in a memory folder where the machine has one, so that syncing the new version
// costs what it costs on a fast disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/library_support.h"
#include "../tests/test_support.h"
#include "core/report.h"
#include "patch/patch.h"
#include "vars/vars.h"
#include "core/session.h"

namespace {

using namespace library_test;

constexpr size_t kSize = 10u << 20;

bool have_program(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// An executable-like old version: runs of random bytes, repeated records and text.
std::string old_binary() {
    std::string s;
    s.reserve(kSize);
    uint32_t x = 2024;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    while (s.size() < kSize) {
        uint32_t r = next();
        switch (r >> 30) {
        case 0: for (int k = 0; k < 64; ++k) s += static_cast<char>(next() >> 24); break;
        case 1: s.append(16, static_cast<char>(r >> 8)); break;
        case 2: s += "call  dword ptr [ebp+08h] ; record " + std::to_string(r % 1000) + "\r\n"; break;
        default: for (int k = 0; k < 32; ++k) s += static_cast<char>((next() >> 24) & 0x1F); break;
        }
    }
    s.resize(kSize);
    return s;
}

// 1% of the bytes changed, in runs of 1 to 16 bytes at random places.
std::string changed_binary(std::string s) {
    uint32_t x = 99;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    size_t changed = 0;
    while (changed < kSize / 100) {
        size_t at = (static_cast<size_t>(next()) << 8 ^ next()) % (kSize - 16);
        size_t run = 1 + (next() >> 16) % 16;
        for (size_t k = 0; k < run; ++k) s[at + k] = static_cast<char>(s[at + k] ^ (1 + (next() >> 24) % 255));
        changed += run;
    }
    return s;
}

struct Fixture {
    TempDir tmp{memory_folder()};
    std::string old_path, new_path, patch_path, delta_path;
    bool xdelta = have_program("xdelta3");

    Fixture() {
        old_path = tmp / "OLD.BIN";
        new_path = tmp / "new.bin";
        patch_path = tmp / "OLD.PAT";
        delta_path = tmp / "old.xd3";
        std::string old_version = old_binary();
        spit(old_path, old_version);
        spit(new_path, changed_binary(old_version));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PackPatch10MB(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        RunResult r = run(bin("quillset-pack"), {"patch", f.old_path, f.new_path, f.patch_path}, f.tmp.path, 600);
        if (r.code != 0) state.SkipWithError(r.err.c_str());
    }
    // The member as a library stores it: deflated at level 9.
    spit(f.tmp / "m.txt", "product B\nversion 1\nmethod deflate\nlevel 9\nfile OLD.PAT patch=yes\n");
    run(bin("quillset-pack"), {"library", f.tmp / "m.txt", f.tmp / "B.PVL"}, f.tmp.path, 600);
    std::string lib = slurp(f.tmp / "B.PVL");
    uint32_t d = startup_e2e::le32(lib, lib.size() - 4);
    state.counters["patch_KB"] = static_cast<double>(fs::file_size(f.patch_path)) / 1024;
    state.counters["member_KB"] = static_cast<double>(startup_e2e::le32(lib, d + 6 + 20)) / 1024;
}

void BM_Xdelta3Encode10MB(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.xdelta) {
        state.SkipWithError("xdelta3 not installed");
        for (auto _ : state) {
        }
        return;
    }
    std::string cmd = "xdelta3 -e -9 -f -s '" + f.old_path + "' '" + f.new_path + "' '" + f.delta_path + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("xdelta3 failed");
    state.counters["delta_KB"] = static_cast<double>(fs::file_size(f.delta_path)) / 1024;
}

// The engine's patch application (in-process, over a mounted drive) against cp of the new file.
void BM_ApplyPatch10MB(benchmark::State& state) {
    Fixture& f = fixture();
    run(bin("quillset-pack"), {"patch", f.old_path, f.new_path, f.patch_path}, f.tmp.path, 600);
    std::string drive = f.tmp / "C";
    fs::create_directories(drive);
    test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + drive, "--floppy=A:", "--exec=off"});
    Session session;
    session.console = {[](std::string_view) {}, []() -> uint16_t { return 'Y'; }};
    create_vars_state(session);
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(f.old_path, drive + "/OLD.BIN", fs::copy_options::overwrite_existing);
        fs::copy_file(f.patch_path, drive + "/OLD.PAT", fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (apply_patch(session, "C:\\OLD.PAT") != 1) state.SkipWithError("the patch was not applied");
    }
    test_support::stop_host();
    if (slurp(drive + "/OLD.BIN") != slurp(f.new_path)) state.SkipWithError("the new version differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CopyFile10MB(benchmark::State& state) {
    Fixture& f = fixture();
    std::string cmd = "cp '" + f.new_path + "' '" + (f.tmp / "copy.bin") + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_PackPatch10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Xdelta3Encode10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ApplyPatch10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CopyFile10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
