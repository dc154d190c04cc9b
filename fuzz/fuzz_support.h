#pragma once
// Set-up the fuzz targets share: a headless host whose exit throws, a scratch directory for
// drive C:, the input cut into parts or handed out in small pieces, a small variable store and
// a fresh screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/report.h"
#include "platform/host.h"
#include "core/node.h"
#include "ui/screen.h"
#include "vars/vars.h"
#include "startup/startup.h"

namespace fuzz_support {

// What the exit interceptor throws: the run ended where the program would have.
struct Ended {};

// host::init with `args` (the program name first); ending the program throws Ended.
inline std::vector<std::string> start_host(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> rest = host::init(static_cast<int>(args.size()), argv.data());
    register_subsystems();
    host::set_exit_interceptor([](int) { throw Ended{}; });
    return rest;
}

// An empty directory made from `templ` (ending in XXXXXX), removed when the fuzzer ends. One
// a target.
inline std::string scratch_directory(const char* templ) {
    static std::string dir;
    std::vector<char> name(templ, templ + std::strlen(templ) + 1);
    if (!mkdtemp(name.data())) std::abort();
    dir = name.data();
    std::atexit([] { std::filesystem::remove_all(dir); });
    return dir;
}

// The input cut at each `separator`: always one part more than there are separators.
inline std::vector<std::string> split_input(const uint8_t* data, size_t size, char separator) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == separator) {
            parts.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// The input handed out at most `step` bytes a read, as the codecs' readers see a slow source.
struct SteppedInput {
    const uint8_t* data;
    size_t size;
    unsigned step;
    size_t at = 0;

    unsigned read(char* buffer, unsigned room) {
        size_t n = size - at;
        if (n > room) n = room;
        if (n > step) n = step;
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<unsigned>(n);
    }
};

// ---- the variable store ------------------------------------------------------------------------

// A host for the variable store's targets: drive C: is an empty scratch directory, so file tests
// never reach anything else; no program runs, and errors go nowhere.
inline void start_vars_host() {
    std::string scratch = scratch_directory("/tmp/qs_fuzz_vars_XXXXXX");
    start_host({"fuzz", "--keys-text=", "--drive=C:" + scratch, "--floppy=A:", "--exec=off"});
    g_vars_error_hook = [](int, const std::string&, bool) {};
}

// The TextArray [List], defined as a DefineVariables block defines it.
inline void define_list_array() {
    static char line0[] = "DefineVariables";
    static char line1[] = "TextArray [List]";
    static char line2[] = "EndDefineVariables";
    static LineNode n2{line2}, n1{line1}, n0{line0};
    n0.next = &n1;
    n1.next = &n2;
    define_variables(&n0, false);
}

// ---- the screen --------------------------------------------------------------------------------

// A fresh headless host reading the key script `keys` (none where it does not parse), then a
// fresh screen outside the start-up.
inline void start_screen(std::string keys) {
    std::string error;
    std::vector<host::KeyEvent> parsed;
    if (!host::parse_key_script(keys, parsed, error)) keys.clear();
    host::reset_for_tests();
    start_host({"quillset", "--keys-text=" + keys});
    reset_ui_for_tests();
    g_windows_open = false;
    initialise_screen();
    g_startup_flag = false;
}

}  // namespace fuzz_support
