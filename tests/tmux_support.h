#pragma once
// Tests on a real terminal: a private tmux server (named by its command prefix, "tmux -L NAME "),
// its pane read back through a command's output, and the server ended when the test is over.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tmux_test {

// Whether tmux is on the PATH; tests skip without it.
inline bool installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The terminal description tmux itself implements, so that its key sequences match; empty when
// neither known one is present.
inline std::string terminal() {
    if (std::system("infocmp tmux-256color >/dev/null 2>&1") == 0) return "tmux-256color";
    if (std::system("infocmp screen-256color >/dev/null 2>&1") == 0) return "screen-256color";
    return "";
}

// Everything `command` writes to its standard output.
inline std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Ends the server `prefix` names; nothing happens when it is not running.
inline void kill_server(const std::string& prefix) {
    if (std::system((prefix + "kill-server >/dev/null 2>&1").c_str()) != 0) {
    }
}

// Ends the private tmux server `tmux` names, then removes `dir` (when given), as the test ends.
struct KillServer {
    std::string tmux, dir;
    ~KillServer() {
        kill_server(tmux);
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace tmux_test
