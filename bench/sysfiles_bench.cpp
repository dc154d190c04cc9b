// ModifyTextFile with 20 subcommands on an INI-style file of 100,000 lines and of ten times as
// many: the editing engine alone (read, edit, write in memory), and the real engine end to end on
// a drive, with its peak resident memory against the file's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "../tests/startup_e2e.h"
#include "sysfiles/edit.h"

namespace {

using namespace startup_e2e;

// Sections of 20 lines: a header, 18 settings, a blank line.
std::string ini_file(int lines) {
    std::string s;
    s.reserve(static_cast<size_t>(lines) * 28);
    for (int i = 0; i < lines; ++i) {
        int section = i / 20, row = i % 20;
        if (row == 0) s += "[Section" + std::to_string(section) + "]\r\n";
        else if (row == 19) s += "\r\n";
        else s += "key" + std::to_string(row) + "=value " + std::to_string(i) + "\r\n";
    }
    s += "PATH=C:\\DOS;C:\\WINDOWS\r\nFILES=20\r\n";
    return s;
}

const char* const kSubcommands[] = {
    "InSection [Section3]",
    "AddOrChangeLineWith (key4) \"key4=changed\" At End",
    "AddOrChangeLineWith (newkey) \"newkey=1\" At End",
    "InsertAtLine 2 \"inserted=1\"",
    "DeleteLine 5",
    "InSection [Section2500]",
    "AddOrChangeLineWith (key7) \"key7=x\" At Beginning",
    "Replace value 50001 WITH value fifty thousand and one",
    "InSection [NoSuchSection]",
    "AddOrChangeLineWith (fresh) \"fresh=yes\" At End",
    "DeleteSection [Section10]",
    "InSection []",
    "AddPathComponent C:\\APP At End",
    "DeletePathComponent C:\\WINDOWS",
    "SetFilesToAtLeast 40",
    "SetBuffersToAtLeast 20",
    "InsertAtLine end \"; end of file\"",
    "Replace key18=value 99 WITH key18=other",
    "InSection [Section4999]",
    "AddOrChangeLineWith (key1, value) \"key1=last\" At End",
};

void BM_EditEngine(benchmark::State& state) {
    std::string bytes = ini_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sysfiles::TextDocument doc;
        sysfiles::parse_document(bytes, doc);
        sysfiles::TextEditor editor(doc, sysfiles::KIND_OTHER, "C:\\DOS", nullptr);
        for (const char* s : kSubcommands)
            if (editor.run(s) != 0) state.SkipWithError("subcommand failed");
        std::string out = sysfiles::document_bytes(doc);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_EditEngine)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// VmHWM of process `pid` once it runs the engine (0 before its exec, or when it is gone).
long engine_high_water_kb(pid_t pid) {
    std::string status = slurp("/proc/" + std::to_string(pid) + "/status");
    if (status.find("Name:\tquillset\n") == std::string::npos) return 0;
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// The real engine: one ModifyTextFile block over C:\BIG.INI; peak resident memory of the run.
void BM_ModifyTextFileEndToEnd(benchmark::State& state) {
    TempDir tmp;
    std::string a = tmp / "A", c = tmp / "C";
    fs::create_directories(a);
    fs::create_directories(c);
    fs::copy_file(bin("quillset"), a + "/quillset");
    std::string script = "ModifyTextFile C:\\BIG.INI Quietly NoBackup\r\n";
    for (const char* s : kSubcommands) script += std::string(s) + "\r\n";
    script += "EndModifyTextFile\r\nSoLong Quietly\r\n";
    spit(a + "/SETUP.INF", script);
    std::string bytes = ini_file(static_cast<int>(state.range(0)));
    long peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        spit(c + "/BIG.INI", bytes);
        state.ResumeTiming();
        Started s = start(a + "/quillset", {"--drive=C:" + c, "--floppy=A:" + a, "--keys-text="}, c);
        int status = 0;
        // The high-water mark of the engine's own memory (after exec), read while it runs.
        while (waitpid(s.pid, &status, WNOHANG) == 0) {
            peak_kb = std::max(peak_kb, engine_high_water_kb(s.pid));
            usleep(200);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 31) state.SkipWithError("engine failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_ModifyTextFileEndToEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
