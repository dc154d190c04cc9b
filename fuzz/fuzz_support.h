#pragma once
// Set-up the fuzz targets share: a headless host whose exit throws, a scratch directory for
// drive C:, the input cut into parts or handed out in small pieces, a small variable store and
// a fresh screen.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/report.h"
#include "platform/host.h"
#include "core/node.h"
#include "ui/screen.h"
#include "vars/vars.h"
#include "startup/startup.h"
#include "core/session.h"

namespace fuzz_support {

// A session as engine_main makes one: every subsystem's state record in it.
struct FuzzSession : Session {
    FuzzSession() { create_session_states(*this); }
};

// The session's reports write nowhere and read 'Y' for every key.
inline void quiet_console(Session& session) {
    session.console = {[](std::string_view) {}, []() -> uint16_t { return 'Y'; }};
}

// What the exit interceptor throws: the run ended where the program would have.
struct Ended {};

// host::init with `args` (the program name first); ending the program throws Ended.
inline std::vector<std::string> start_host(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> rest = host::init(static_cast<int>(args.size()), argv.data());
    host::set_exit_interceptor([](int) { throw Ended{}; });
    return rest;
}

// This fuzzer process's own empty directory, TMP/qs-fuzz-TARGET-PID, removed when the process
// exits. A fuzzer that ends without exit handlers (a crash, a time-out, an interrupt) leaves its
// directory; the next fuzzer of the same target removes every one whose process has gone.
inline std::string scratch_directory(const std::string& target) {
    namespace fs = std::filesystem;
    static std::string dir;
    if (!dir.empty()) return dir;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const std::string prefix = "qs-fuzz-" + target + "-";
    for (const auto& e : fs::directory_iterator(base, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
    dir = (base / (prefix + std::to_string(getpid()))).string();
    fs::remove_all(dir, ec);
    if (!fs::create_directory(dir, ec)) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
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

// The variable store's errors, dropped.
struct NoVarsErrors final : VarsErrors {
    void error(Session&, int, const std::string&, bool) override {}
};

// A session for the variable store's targets: its errors go nowhere.
struct VarsSession : FuzzSession {
    VarsSession() { set_port<VarsErrors>(std::make_unique<NoVarsErrors>()); }
};

// A host for the variable store's targets: drive C: is an empty scratch directory, so file tests
// never reach anything else; no program runs.
inline void start_vars_host(const std::string& target) {
    std::string scratch = scratch_directory(target);
    start_host({"fuzz", "--keys-text=", "--drive=C:" + scratch, "--floppy=A:", "--exec=off"});
}

// The TextArray [List], defined as a DefineVariables block defines it.
inline void define_list_array(Session& session) {
    static char line0[] = "DefineVariables";
    static char line1[] = "TextArray [List]";
    static char line2[] = "EndDefineVariables";
    static LineNode n2{line2}, n1{line1}, n0{line0};
    n0.next = &n1;
    n1.next = &n2;
    define_variables(session, &n0, false);
}

// ---- the screen --------------------------------------------------------------------------------

// A fresh headless host reading the key script `keys` (none where it does not parse), then a
// fresh screen outside the start-up, with `session`'s start-up options.
inline void start_screen(Session& session, std::string keys) {
    std::string error;
    std::vector<host::KeyEvent> parsed;
    if (!host::parse_key_script(keys, parsed, error)) keys.clear();
    host::reset_for_tests();
    start_host({"quillset", "--keys-text=" + keys});
    create_ui_state(session);  // a fresh screen
    initialise_screen(session);
    ui_of(session).startup_flag = false;
}

}  // namespace fuzz_support
