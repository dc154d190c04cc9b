#pragma once
// A product folder for the library tests: drive A: holds the engine (and its library and
// script), drive C: is the target; libraries are built with quillset-pack in the test.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace library_test {

using namespace startup_e2e;

struct Product {
    TempDir tmp;
    std::string a, c, src;
    std::string screen;

    Product() {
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
                     const std::string& engine_dir = "") const {
        return finish(start_engine(script, keys, std::move(extra), engine_dir));
    }
    // The same, started and not waited for.
    Spawned start_engine(const std::string& script, const std::string& keys, std::vector<std::string> extra = {},
                         const std::string& engine_dir = "") const {
        std::string dir = engine_dir.empty() ? a : engine_dir;
        if (!script.empty()) spit(dir + "/SETUP.INF", script);
        fs::remove(screen);
        std::vector<std::string> args{"--drive=C:" + c, "--keys-text=" + keys, "--screen-log=" + screen};
        bool floppy_given = false;
        for (const auto& e : extra) floppy_given |= e.rfind("--floppy=A:", 0) == 0;
        if (!floppy_given) args.push_back("--floppy=A:" + dir);
        for (auto& e : extra) args.push_back(e);
        return spawn(dir + "/quillset", args, c);
    }
    std::string screen_text() const { return slurp(screen); }
    std::string target(const std::string& rel) const { return c + "/" + rel; }
};

// The host modification time of a file as local date and time parts.
inline std::tm local_mtime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    return tm;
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
