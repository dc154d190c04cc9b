// Fetching messages from the English module: a short line with a value, a long wrapped message,
// the module load itself, and upper-casing a path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/lrm_format.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"

namespace {

// Compiles the English message source into a module once, keeps it in memory, and hands it to the
// session's loader through a read callback, so no benchmark times file access. A source that does
// not parse or build aborts the process. The fetch benchmarks must load the module into their
// session first.
struct Bytes {
    std::string data;
    size_t at = 0;
};

// Gives fewer bytes near the end and then 0, still returning true, so running out is not reported
// as a failure.
bool bytes_read(void* buffer, size_t count, size_t& got, void* param) {
    auto& b = *static_cast<Bytes*>(param);
    got = std::min(count, b.data.size() - b.at);
    std::memcpy(buffer, b.data.data() + b.at, got);
    b.at += got;
    return true;
}

const std::string& english_module() {
    static const std::string module = [] {
        std::ifstream in(std::string(QS_SOURCE_DIR) + "/lang/english.msg", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        lrm::Source src;
        std::string error, out;
        if (!lrm::parse_source(ss.str(), src, error) || !lrm::build_module(src, out, error)) std::abort();
        return out;
    }();
    return module;
}

void load_english(Session& session) {
    // Copies the shared module and starts at offset 0, so BM_LoadModule's time includes this copy.
    Bytes b{english_module()};
    load_language_module_from(session, bytes_read, &b, false);
}

void BM_LoadModule(benchmark::State& state) {
    Session session;
    for (auto _ : state) load_english(session);
}
BENCHMARK(BM_LoadModule);

void BM_FetchShortLine(benchmark::State& state) {
    Session session;
    load_english(session);
    for (auto _ : state) benchmark::DoNotOptimize(fetch_message(session, 76, {"1234"}));
}
BENCHMARK(BM_FetchShortLine);

void BM_FetchWrapped(benchmark::State& state) {
    Session session;
    load_english(session);
    set_message_wrap_width(session, 76);  // both frames drawn
    const std::string path = "C:\\A VERY LONG DIRECTORY\\WITH MANY\\LEVELS OF NESTING\\AND A FILE NAME.TXT";
    // Each path has 72 characters, so the pair with its space has 145 and cannot fit a width of
    // 76.
    for (auto _ : state) benchmark::DoNotOptimize(fetch_message(session, 21, {path + " " + path}));
}
BENCHMARK(BM_FetchWrapped);

void BM_UpperCaseText(benchmark::State& state) {
    std::string text = "c:\\programme\\b\x81ro\\d\x84tei.txt and some more text to upper-case";
    Session session;   // its case table: the engine's own
    for (auto _ : state) {
        // upper_case_text changes its argument in place, so each iteration needs a fresh
        // lower-case copy.
        std::string t = text;
        upper_case_text(session, t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_UpperCaseText);

}  // namespace
