// The file commands at scale, by the real engine: CopyTree of a tree of 5,000 files / 300 MB from
// one mounted drive to another against `cp -r` of the same tree in the same run, the engine's peak
// resident memory for that tree and for one a tenth of its size (flat: a fixed copy buffer, no
// whole-file reads), and DeleteFiles of 5,000 to 20,000 files (linear in their count). The trees
// live in a memory folder when the machine has one, as every copied file is synced before it takes
// its name (the journal commit per file of a disk would measure the disk, not the engine).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/startup_e2e.h"

namespace {

using namespace startup_e2e;

std::string memory_base() {
    struct stat st {};
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

// A tree of `files` files in ten directories D0..D9, each holding one directory S0..S4 (the two
// remainders of a file's number go together), sizes 20 KB to 100 KB (60 KB on average): 5,000
// files make about 300 MB.
uint64_t make_tree(const std::string& root, int files) {
    std::string block(1u << 20, '\0');
    uint32_t x = 4242;
    for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    uint64_t bytes = 0;
    for (int i = 0; i < files; ++i) {
        std::string dir = root + "/D" + std::to_string(i % 10) + "/S" + std::to_string(i % 5);
        if (i < 50) fs::create_directories(dir);
        size_t size = 20000 + (static_cast<size_t>(i) * 7919u) % 80000;
        size_t at = (static_cast<size_t>(i) * 104729u) % (block.size() - size);
        char name[32];
        std::snprintf(name, sizeof name, "/F%05d.DAT", i);
        spit(dir + name, block.substr(at, size));
        bytes += size;
    }
    return bytes;
}

struct TreeFixture {
    TempDir tmp;
    std::string a, c, d;
    uint64_t bytes = 0;
    int files;
    explicit TreeFixture(int n) : tmp(memory_base()), files(n) {
        a = tmp / "A";
        c = tmp / "C";
        d = tmp / "D";
        fs::create_directories(a);
        fs::create_directories(c);
        fs::create_directories(d);
        bytes = make_tree(c + "/TREE", n);
        fs::copy_file(bin("quillset"), a + "/quillset");
        spit(a + "/SETUP.INF", "CopyTree From C:\\TREE To D:\\TREE Quietly\r\nSoLong Quietly\r\n");
    }
    // Runs the engine once; its exit code and peak resident memory in KB.
    int run_engine(long& peak_kb) const {
        return run_measured(a + "/quillset", {"--drive=C:" + c, "--drive=D:" + d, "--floppy=A:" + a, "--keys-text="}, c,
                            peak_kb);
    }
};

TreeFixture& tree(int files) {
    static TreeFixture big(5000);
    static TreeFixture small(500);
    return files == 5000 ? big : small;
}

void BM_CopyTree(benchmark::State& state) {
    TreeFixture& f = tree(static_cast<int>(state.range(0)));
    long peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.d + "/TREE");
        state.ResumeTiming();
        long kb = 0;
        int code = f.run_engine(kb);
        peak_kb = std::max(peak_kb, kb);
        if (code != 31) state.SkipWithError(("engine exit " + std::to_string(code)).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.counters["files"] = f.files;
    state.counters["tree_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

void BM_CpR(benchmark::State& state) {
    TreeFixture& f = tree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.d + "/CP");
        state.ResumeTiming();
        std::string cmd = "cp -r '" + f.c + "/TREE' '" + f.d + "/CP'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp -r failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.counters["files"] = f.files;
}

// DeleteFiles of N files in one directory: the time per file stays the same as N grows.
void BM_DeleteFiles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TempDir tmp(memory_base());
    std::string a = tmp / "A", c = tmp / "C";
    fs::create_directories(a);
    fs::copy_file(bin("quillset"), a + "/quillset");
    spit(a + "/SETUP.INF", "DeleteFiles from C:\\MANY quietly\r\n*.*\r\nEndDeleteFiles\r\nSoLong Quietly\r\n");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(c);
        fs::create_directories(c + "/MANY");
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/F%05d.TMP", i);
            spit(c + "/MANY" + name, "x");
        }
        state.ResumeTiming();
        RunResult r = run(a + "/quillset", {"--drive=C:" + c, "--floppy=A:" + a, "--keys-text="}, a, 600);
        if (r.code != 31) state.SkipWithError(("engine exit " + std::to_string(r.code)).c_str());
        state.PauseTiming();
        if (!fs::is_empty(c + "/MANY")) state.SkipWithError("files left");
        state.ResumeTiming();
    }
    state.counters["files"] = n;
    state.counters["us_per_file"] =
        benchmark::Counter(static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CopyTree)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpR)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteFiles)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
