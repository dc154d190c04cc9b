#pragma once
// Running the real engine and builder for the start-up tests: a temporary product folder, the
// programs started with their output captured, and small byte helpers for installer files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace startup_e2e {

namespace fs = std::filesystem;

inline std::string bin(const std::string& name) { return std::string(QS_BIN_DIR) + "/" + name; }

struct RunResult {
    // Stays -1 after a timeout, a value no finished child can give.
    int code = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Bytes that no packing makes smaller (and that implode packs slowly).
inline std::string noise(size_t n, uint32_t seed = 7) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// A program started in the background: its process and the files that catch its output.
struct Started {
    pid_t pid = -1;
    std::string out_file, err_file;
};

// Starts `program` with `args` in `cwd`, no standard input; `in_child` runs in the child just
// before the program starts (limits, for instance).
inline Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::function<void()>& in_child = {}) {
    Started s;
    s.out_file = cwd + "/.run.out";
    s.err_file = cwd + "/.run.err";
    s.pid = fork();
    if (s.pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        int in = open("/dev/null", O_RDONLY);
        int out = open(s.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(s.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        unsetenv("TERM");
        if (in_child) in_child();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return s;
}

// Waits at most `seconds` for a spawned program (then kills it: "timed out"); the code is the
// exit status, or 128 + the signal that ended it. `status`, when given, gets the wait status.
inline RunResult finish(const Started& s, int seconds = 60, int* status_out = nullptr) {
    RunResult r;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(s.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            r.err = "timed out";
            fs::remove(s.out_file);
            fs::remove(s.err_file);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status_out) *status_out = status;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(s.out_file);
    r.err = slurp(s.err_file);
    fs::remove(s.out_file);
    fs::remove(s.err_file);
    return r;
}

// Runs `program` with `args` in `cwd`, no standard input, at most `seconds` long.
inline RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     int seconds = 60) {
    return finish(start(program, args, cwd), seconds);
}

// Runs `program` in `cwd` with its standard streams on /dev/null and no TERM, and waits; the exit
// code (-1 after a signal) and the child's peak resident memory in KB. For measurements, where
// capturing output would cost time of its own.
inline int run_measured(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                        long& peak_kb) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        unsetenv("TERM");
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh temporary folder (in `base`, by default the system's temporary folder), removed at the
// end of the test.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& base = "") {
        std::string tmpl = ((base.empty() ? fs::temp_directory_path() : fs::path(base)) / "qs-startup-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        path = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline RunResult pack(const std::vector<std::string>& args, const std::string& cwd) {
    return run(bin("quillset-pack"), args, cwd);
}

// Builds an installer file: the bare engine plus the given parts (empty = absent). With `check`
// clear the script is stored without the builder's check (tests of the engine's own reports).
inline RunResult make_installer(const std::string& output, const std::string& module, const std::string& script,
                                const std::string& cwd, const std::string& library = "", bool check = true) {
    std::vector<std::string> a{"installer", "--engine", bin("quillset-bare")};
    if (!check) a.push_back("--no-check");
    if (!module.empty()) a.insert(a.end(), {"--module", module});
    if (!script.empty()) a.insert(a.end(), {"--script", script});
    if (!library.empty()) a.insert(a.end(), {"--library", library});
    a.insert(a.end(), {"--output", output});
    return pack(a, cwd);
}

inline uint32_t le32(const std::string& s, size_t at) {
    // Going through uint8_t stops a signed char such as 0xFF from spreading its sign over the
    // upper bytes. The caller ensures that at + 3 lies inside `s`.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

inline void put32(std::string& s, uint32_t v) {
    // Low byte first: 300 is appended as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 48-byte trailer as the builder writes it.
inline std::string trailer(uint32_t module, const std::string& label, uint32_t script, uint32_t lib_trailer,
                           uint32_t library, uint32_t directory) {
    std::string t;
    put32(t, module);
    t += static_cast<char>(14);
    std::string l = label;
    // Pads or cuts the label to 14 bytes, which keeps the marker at offset 20, 28 bytes before the
    // end.
    l.resize(14, ' ');
    t += l;
    t += static_cast<char>(12);
    t += "934730434875";
    put32(t, script);
    put32(t, lib_trailer);
    put32(t, library);
    put32(t, directory);
    return t;
}

// Position of "needle" nearest the end of `s`.
inline size_t rfind(const std::string& s, const std::string& needle) { return s.rfind(needle); }

}  // namespace startup_e2e
