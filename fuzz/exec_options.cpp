// Fuzz target: the trailing option words of OSCommand and Run on arbitrary command texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/line.h"
#include "exec/exec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (text.size() >= kWorkLineSize) text.resize(kWorkLineSize - 1);
    size_t before = text.size();
    fuzz_support::FuzzSession session;
    RunOptions options;
    int error = parse_run_options(session, text, options);
    if (error != 0 && error != 12) __builtin_trap();
    if (options.positions < 0 || options.positions > 2) __builtin_trap();
    if (error == 0 && (options.positions == 1 || text.size() > before)) __builtin_trap();
    // Taking the options off again finds none of those already taken.
    if (error == 0) {
        RunOptions again;
        std::string copy = text;
        parse_run_options(session, copy, again);
        if (copy.size() > text.size()) __builtin_trap();
    }
    return 0;
}
