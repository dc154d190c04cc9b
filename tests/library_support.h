#pragma once
// A product folder for the library tests: drive A: holds the engine (and its library and
// script), drive C: is the target; libraries are built with quillset-pack in the test.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace library_test {

using namespace startup_e2e;

struct Product {
    TempDir tmp;
    std::string a, c, src;
    std::string screen;

    // `base`: the folder to make the product folder in (default: the system's temporary folder).
    explicit Product(const std::string& base = "") : tmp(base) {
        a = tmp / "A";
        c = tmp / "C";
        src = tmp / "src";
        fs::create_directories(a);
        fs::create_directories(c);
        fs::create_directories(src);
        fs::copy_file(bin("quillset"), a + "/quillset");
        screen = tmp / "screen.log";
    }
    void source(const std::string& name, const std::string& data) const { spit(src + "/" + name, data); }
    // Writes the manifest and builds `output` (relative to the product folder).
    RunResult library(const std::string& manifest, const std::string& output = "A/PROD.PVL") const {
        spit(tmp / "manifest.txt", manifest);
        return pack({"library", tmp / "manifest.txt", tmp / output}, tmp.path);
    }
    // Runs the engine from drive A: with `script` as SETUP.INF.
    RunResult engine(const std::string& script, const std::string& keys, std::vector<std::string> extra = {},
                     const std::string& engine_dir = "", int seconds = 60) const {
        return finish(start_engine(script, keys, extra, engine_dir), seconds);
    }
    // The same, started in the background (`in_child` runs just before the engine starts).
    Started start_engine(const std::string& script, const std::string& keys, std::vector<std::string> extra = {},
                         const std::string& engine_dir = "", const std::function<void()>& in_child = {}) const {
        std::string dir = engine_dir.empty() ? a : engine_dir;
        if (!script.empty()) spit(dir + "/SETUP.INF", script);
        fs::remove(screen);
        std::vector<std::string> args{"--drive=C:" + c, "--keys-text=" + keys, "--screen-log=" + screen};
        bool floppy_given = false;
        for (const auto& e : extra) floppy_given |= e.rfind("--floppy=A:", 0) == 0;
        if (!floppy_given) args.push_back("--floppy=A:" + dir);
        for (auto& e : extra) args.push_back(e);
        return start(dir + "/quillset", args, c, in_child);
    }
    std::string screen_text() const { return slurp(screen); }
    std::string target(const std::string& rel) const { return c + "/" + rel; }
};

// Waits (at most 30 s) until the file at `path` holds exactly `expected` while the engine `s` still
// runs, then kills it. True when it was seen so with the engine alive.
inline bool kill_once_file_holds(Started& s, const std::string& path, const std::string& expected) {
    bool seen = false, alive = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (slurp(path) == expected) {
            seen = true;
            alive = waitpid(s.pid, &status, WNOHANG) == 0;
            break;
        }
        if (waitpid(s.pid, &status, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(s.pid, SIGKILL);
    finish(s);
    return seen && alive;
}

// The host modification time of a file as local date and time parts.
inline std::tm local_mtime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    return tm;
}

// Every name below `root` with what it is: a file's permissions and bytes, a directory's
// permissions, a link's own target (links are never followed). Names under `leave_out` are not
// listed.
inline std::map<std::string, std::string> tree_snapshot(const std::string& root, const std::string& leave_out = "") {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        if (!leave_out.empty() && (rel == leave_out || rel.rfind(leave_out + "/", 0) == 0)) {
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        fs::file_status st = it->symlink_status();
        std::string perms = std::to_string(static_cast<unsigned>(st.permissions()));
        if (fs::is_symlink(st))
            out[rel] = "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st))
            out[rel] = "dir " + perms;
        else
            out[rel] = "file " + perms + " " + slurp(it->path().string());
    }
    return out;
}

// A folder on a memory file system when the machine has one (else "": the temporary folder).
// Every installed file is synced to the disk before it takes its name, which costs a disk's
// journal commit per file: tests that time the engine's own work per file run here.
inline std::string memory_folder() {
    struct stat st {};
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

inline std::string pattern_bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((i % 7 == 0) ? 'a' + (x >> 16) % 26 : (x >> 24));
    }
    return s;
}

inline std::string text_lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Line " + std::to_string(i) + " of the product's text file.\r\n";
    return s;
}

}  // namespace library_test
