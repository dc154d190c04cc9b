// An installation of about 2,000 files / 200 MB of mixed text and binary, deflated, by the real
// engine from a library built with quillset-pack, against `unzip -o` of a zip archive of the
// same files made with `zip` at the same level (when zip and unzip are installed; otherwise
// only the engine is measured and the comparison reports that they are missing). A second run
// installs about 1 GB and measures the engine's peak resident memory, which must stay under 32 MB.
// BM_EngineInstallWithoutSync repeats the first with fsync made a no-op in the engine process
// (bench/no_sync, preloaded), to show what syncing each new file and its directory costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/startup_e2e.h"

namespace {

using namespace startup_e2e;

// Two of the benchmarks share one generated set of files, built by the first of them to run and
// kept until the process ends; the memory benchmark builds its own larger set. In each case the
// data comes from a fixed-seed generator, goes through the library builder, and is then installed
// by a separate engine process into a directory emptied while the timer is paused. An engine run
// counts as good only with exit code 31.
constexpr int kFiles = 2000;
constexpr int kLevel = 6;

// Relies on the shell's exit status, with the output discarded. The name goes into the command
// unquoted, so it must be a plain word, as the callers' literals are.
bool have_program(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct Fixture {
    TempDir tmp;
    std::string files, engine_dir, library, zip_file;
    // Total uncompressed size, the common base for the throughput of both the engine and unzip.
    uint64_t bytes = 0;
    // Stays false when a tool is missing or zip fails, which makes BM_UnzipSameFiles skip itself.
    bool zip_ok = false;

    Fixture() {
        files = tmp / "files";
        engine_dir = tmp / "A";
        fs::create_directories(engine_dir);
        std::string manifest = "product Bench\nversion 1\ndefault-directory BENCH\nmethod deflate\nlevel " +
                               std::to_string(kLevel) + "\n";
        for (int d = 0; d < 10; ++d) {
            fs::create_directories(files + "/D" + std::to_string(d));
            manifest += "directory D" + std::to_string(d) + "\n";
        }
        // The fixed seed gives the same sizes and contents on every run, so results can be
        // compared. The unsigned product wraps modulo 2^32, which the generator depends on.
        uint32_t x = 12345;
        auto next = [&x] { return x = x * 1103515245u + 12345u; };
        static const char* const kWords[] = {"install", "library", "member", "directory", "disk",   "queue",
                                             "the",     "of",      "and",    "file",      "engine", "product"};
        for (int i = 0; i < kFiles; ++i) {
            // Sizes run from 20,000 to 179,999 bytes, about 100,000 on average, which gives
            // roughly 200 MB over 2000 files.
            size_t size = 20000 + next() % 160000;
            std::string data;
            data.reserve(size);
            bool text = i % 2 == 0;
            if (text) {
                while (data.size() < size) {
                    // The shift drops the low bits, which repeat with a short period in a
                    // generator of this kind. The divisor must match the number of entries in
                    // kWords.
                    data += kWords[(next() >> 16) % 12];
                    data += (next() >> 20) % 9 == 0 ? "\r\n" : " ";
                }
            } else {
                // Binary with some structure: runs of random bytes and repeated records.
                while (data.size() < size) {
                    uint32_t r = next();
                    // The top four bits give 0 to 15: ten of the sixteen values add one byte, the
                    // other six add a run of eight equal bytes.
                    if ((r >> 28) < 10) data += static_cast<char>(r >> 8);
                    else data.append(8, static_cast<char>(r >> 16));
                }
            }
            // The last word or run may overshoot; trimming makes the file exactly as long as the
            // size added to the byte total.
            data.resize(size);
            char name[32];
            std::snprintf(name, sizeof name, "F%04d.%s", i, text ? "TXT" : "BIN");
            // i % 10 keeps the parity of i, so even-numbered directories hold only text and
            // odd-numbered ones only binary.
            int dir = i % 10;
            spit(files + "/D" + std::to_string(dir) + "/" + name, data);
            // The dir= number counts the manifest's directory lines from 1: file 13 lies in D3 and
            // is written with dir=4.
            manifest += "file files/D" + std::to_string(dir) + "/" + name + " dir=" + std::to_string(dir + 1) + "\n";
            bytes += size;
        }
        spit(tmp / "manifest.txt", manifest);
        library = engine_dir + "/BENCH.PVL";
        // The manifest names its files relative to the temporary directory, which holds the
        // manifest and is also passed here as the builder's working directory.
        RunResult r = run(bin("quillset-pack"), {"library", tmp / "manifest.txt", library}, tmp.path, 600);
        if (r.code != 0) std::fprintf(stderr, "install_bench: quillset-pack failed: %s\n", r.err.c_str());
        fs::copy_file(bin("quillset"), engine_dir + "/quillset");
        spit(engine_dir + "/SETUP.INF", "[InstallationDirectory] := C:\\BENCH\r\nQueAllFiles\r\nGetQuedFiles NoInterruption\r\nSoLong Quietly\r\n");
        if (have_program("zip") && have_program("unzip")) {
            zip_file = tmp / "bench.zip";
            // Changing into the directory first stores the members under relative names such as
            // D3/F0013.BIN.
            std::string cmd = "cd '" + files + "' && zip -q -r -" + std::to_string(kLevel) + " '" + zip_file + "' .";
            zip_ok = std::system(cmd.c_str()) == 0;
        }
    }
};

// The files are made on the first call, which the callers place ahead of their timed loops.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Installs the 2,000 files into an empty drive C: per iteration; `sync` false preloads bench/no_sync.
void engine_install(benchmark::State& state, bool sync) {
    Fixture& f = fixture();
    std::string target = f.tmp / "C";
    std::function<void()> in_child;
    if (!sync) in_child = [] { setenv("LD_PRELOAD", QS_NO_SYNC_LIB, 1); };
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        RunResult r = finish(start(f.engine_dir + "/quillset", {"--drive=C:" + target, "--floppy=A:" + f.engine_dir, "--keys-text="},
                                   target, in_child),
                             600);
        if (r.code != 31) state.SkipWithError(("engine exit " + std::to_string(r.code) + " " + r.err).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.counters["files"] = kFiles;
    state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
    state.counters["library_MB"] = static_cast<double>(fs::file_size(f.library)) / 1e6;
}

void BM_EngineInstall(benchmark::State& state) { engine_install(state, true); }
void BM_EngineInstallWithoutSync(benchmark::State& state) { engine_install(state, false); }

void BM_UnzipSameFiles(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.zip_ok) {
        // After this call the loop below runs no iterations; it is there only to complete the
        // benchmark protocol.
        state.SkipWithError("zip or unzip not installed");
        for (auto _ : state) {
        }
        return;
    }
    std::string target = f.tmp / "U";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        // The -o option overwrites without asking, so unzip cannot stop at a prompt.
        std::string cmd = "unzip -o -q '" + f.zip_file + "' -d '" + target + "'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.counters["zip_MB"] = static_cast<double>(fs::file_size(f.zip_file)) / 1e6;
}

// About 1 GB in sixteen files of 64 MB, deflated at level 1: peak resident memory of the engine
// process (its own rusage from wait4, so the builder run before it does not count).
constexpr int kLargeFiles = 16;
constexpr size_t kLargeFileSize = 64u << 20;
constexpr double kMemoryLimitMB = 32;

void BM_EngineInstall1GBPeakMemory(benchmark::State& state) {
    TempDir tmp;
    std::string a = tmp / "A", target = tmp / "C", src = tmp / "src";
    fs::create_directories(a);
    fs::create_directories(src);
    std::string manifest = "product Large\nversion 1\ndefault-directory LARGE\nmethod deflate\nlevel 1\n";
    uint32_t x = 777;
    std::string block(1u << 20, '\0');
    for (int f = 0; f < kLargeFiles; ++f) {
        std::string name = "L" + std::to_string(f) + ".DAT";
        std::ofstream out(src + "/" + name, std::ios::binary);
        for (size_t done = 0; done < kLargeFileSize; done += block.size()) {
            for (size_t i = 0; i < block.size(); ++i) {
                x = x * 1103515245u + 12345u;
                // Mostly letters with some noise: compresses to about a third.
                block[i] = (i & 15) < 12 ? static_cast<char>('a' + (x >> 16) % 16) : static_cast<char>(x >> 24);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        manifest += "file src/" + name + "\n";
    }
    spit(tmp / "manifest.txt", manifest);
    RunResult built = run(bin("quillset-pack"), {"library", tmp / "manifest.txt", a + "/LARGE.PVL"}, tmp.path, 900);
    if (built.code != 0) {
        state.SkipWithError(("quillset-pack failed: " + built.err).c_str());
        for (auto _ : state) {
        }
        return;
    }
    fs::remove_all(src);
    fs::copy_file(bin("quillset"), a + "/quillset");
    spit(a + "/SETUP.INF", "[InstallationDirectory] := C:\\LARGE\r\nQueAllFiles\r\nGetQuedFiles NoInterruption\r\nSoLong Quietly\r\n");
    long peak_kb = 0;
    int code = -1;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        long run_kb = 0;
        code = run_measured(a + "/quillset", {"--drive=C:" + target, "--floppy=A:" + a, "--keys-text="}, target, run_kb);
        peak_kb = std::max(peak_kb, run_kb);
    }
    uint64_t installed = 0;
    for (int f = 0; f < kLargeFiles; ++f) {
        std::error_code ec;
        installed += fs::file_size(target + "/LARGE/L" + std::to_string(f) + ".DAT", ec);
    }
    double peak_mb = static_cast<double>(peak_kb) / 1024.0;
    state.counters["peak_rss_MB"] = peak_mb;
    state.counters["installed_MB"] = static_cast<double>(installed) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(installed));
    if (code != 31) state.SkipWithError(("engine exit " + std::to_string(code)).c_str());
    else if (installed != kLargeFiles * kLargeFileSize) state.SkipWithError("not every byte was installed");
    else if (peak_mb >= kMemoryLimitMB) state.SkipWithError(("peak resident memory " + std::to_string(peak_mb) + " MB").c_str());
}

}  // namespace

BENCHMARK(BM_EngineInstall1GBPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineInstallWithoutSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
