#pragma once
// Host-layer test fixture: a temporary directory tree, the host alone (no tables above it)
// started with given options, and exit turned into an exception.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "test_support.h"

namespace platform_test {

namespace fs = std::filesystem;

using test_support::Ended;

// A file that can't be opened reads as an empty string, not an error. The tmux tests rely on this
// when they poll for a file that another process has yet to write.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

class HostTest : public ::testing::Test {
protected:
    std::string tmp;

    void SetUp() override {
        char templ[] = "/tmp/qs-platform-XXXXXX";
        char* d = mkdtemp(templ);
        ASSERT_NE(d, nullptr);
        tmp = fs::canonical(d).string();
        host::reset_for_tests();
        test_support::intercept_exit();
    }
    void TearDown() override {
        host::set_critical_handler(nullptr, nullptr);
        host::set_exit_hook(nullptr);
        test_support::stop_host();
        std::error_code ec;
        // Read-only directories left by a test must not stop the clean-up.
        for (auto it = fs::recursive_directory_iterator(tmp, ec); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(tmp, ec);
    }
    std::string path(const std::string& rel) const { return tmp + "/" + rel; }
    std::string mkdir(const std::string& rel) {
        fs::create_directories(path(rel));
        return path(rel);
    }
    // host::init with the options; returns the engine's arguments. Exit 2 comes back as Ended.
    std::vector<std::string> start(std::vector<std::string> options) {
        options.insert(options.begin(), "quillset");
        return test_support::start_host(std::move(options));
    }
    // Code that start() ends with, 0 when it returns.
    int start_code(std::vector<std::string> options) {
        try {
            testing::internal::CaptureStderr();
            start(std::move(options));
            last_stderr = testing::internal::GetCapturedStderr();
            return 0;
        } catch (const Ended& e) {
            last_stderr = testing::internal::GetCapturedStderr();
            return e.code;
        }
    }
    std::string last_stderr;
};

// A real host in a death test's child: no interceptor; the exit hook says it ran on stderr.
inline void start_real_host() {
    host::reset_for_tests();
    host::set_exit_interceptor(nullptr);
    std::vector<std::string> args{"quillset", "--keys-text=a"};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    host::init(2, argv.data());
    host::set_exit_hook([] { std::fputs("hook ran\n", stderr); });
}

}  // namespace platform_test
