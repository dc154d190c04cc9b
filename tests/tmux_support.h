#pragma once
// Tests on a real terminal: a private tmux server running one session, keys sent to it, its pane
// read back as a person sees it, and the server ended when the test is over.
#include <unistd.h>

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

// A private tmux server "qs-NAME-PID", ended (and `dir` removed, when given) when it goes.
class Server {
public:
    explicit Server(const std::string& name, std::string dir = "")
        : prefix("tmux -L qs-" + name + "-" + std::to_string(getpid()) + " "), term(terminal()), dir_(std::move(dir)) {}
    ~Server() {
        if (std::system((prefix + "kill-server >/dev/null 2>&1").c_str()) != 0) {
        }
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string prefix;  // "tmux -L NAME ", the start of every command to this server
    const std::string term;    // terminal(), for the TERM of the program under test

    // A detached session of `cols` x `rows` cells running `shell_command`.
    bool start(const std::string& shell_command, int cols = 80, int rows = 25) const {
        std::string cmd = prefix + "new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                          " \"" + shell_command + "\"";
        return std::system(cmd.c_str()) == 0;
    }
    // send-keys with `keys` as written (tmux key names, or quoted text).
    bool keys(const std::string& keys) const { return std::system((prefix + "send-keys " + keys).c_str()) == 0; }
    // The pane's text; with `colours` its attributes as escape sequences too.
    std::string pane(bool colours = false) const { return capture(prefix + "capture-pane -p" + (colours ? " -e" : "")); }
    // Waits up to `seconds` for `text` on the pane; returns the last capture.
    std::string wait_for(const std::string& text, int seconds = 10) const {
        std::string s;
        for (int i = 0; i < seconds * 50; ++i) {
            s = pane();
            if (s.find(text) != std::string::npos) break;
            usleep(20000);
        }
        return s;
    }

private:
    std::string dir_;
};

}  // namespace tmux_test
