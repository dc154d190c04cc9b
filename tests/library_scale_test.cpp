// A large library: queueing every member by name and installing the queue take time in step with
// the member count (the directory is paged through the swap file; each name line is looked up,
// not matched against every member).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "library_support.h"
#include "test_support.h"

using namespace library_test;
using test_support::kSanitized;

namespace {

constexpr int kPerDirectory = 50;

std::string member(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.DAT", i);
    return name;
}

struct Timings {
    double queue = 0, install = 0;
};

// Builds a library of `count` small stored members, fifty to a directory, and times a run that
// only queues every member by name and one that queues and installs them.
Timings time_runs(int count, int repeats) {
    Product p(memory_folder());
    std::string manifest = "product Scale\nversion 1\ndefault-directory SCALE\nmethod stored\n";
    for (int d = 0; d < count / kPerDirectory; ++d) manifest += "directory D" + std::to_string(d) + "\n";
    std::string names;
    for (int i = 0; i < count; ++i) {
        p.source(member(i), "member " + std::to_string(i) + "\r\n");
        manifest += "file src/" + member(i) + " dir=" + std::to_string(i / kPerDirectory + 1) + "\n";
        names += member(i) + "\r\n";
    }
    RunResult built = p.library(manifest);
    EXPECT_EQ(built.code, 0) << built.err;
    std::string head = "[InstallationDirectory] := C:\\SCALE\r\nQueFiles\r\n" + names + "EndQueFiles\r\n";
    std::string tail = "PopUp Q=QUESIZE 1000\r\n";
    auto timed = [&](const std::string& script) {
        auto start = std::chrono::steady_clock::now();
        RunResult r = p.engine(script, "{Enter}");
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.code, 31) << r.out << r.err;
        EXPECT_NE(p.screen_text().find("Q=" + std::to_string(count * 2048)), std::string::npos);
        return s;
    };
    // The best of a few runs, so a moment's load on the machine does not count.
    Timings t{1e9, 1e9};
    for (int k = 0; k < repeats; ++k) {
        fs::remove_all(p.target("SCALE"));
        t.queue = std::min(t.queue, timed(head + tail + "SoLong Quietly\r\n"));
        t.install = std::min(t.install, timed(head + tail + "GetQuedFiles\r\nSoLong Quietly\r\n"));
    }
    // Every member is in place with its own contents.
    for (int i : {0, count / 2, count - 1}) {
        std::string path = p.target("SCALE/D" + std::to_string(i / kPerDirectory) + "/" + member(i));
        EXPECT_EQ(slurp(path), "member " + std::to_string(i) + "\r\n") << path;
    }
    int present = 0;
    for (int d = 0; d < count / kPerDirectory; ++d)
        for (const auto& e : fs::directory_iterator(p.target("SCALE/D" + std::to_string(d)))) {
            (void)e;
            ++present;
        }
    EXPECT_EQ(present, count);
    return t;
}

}  // namespace

TEST(LibraryScale, QueueAndInstallTimeIsLinear) {
    const int small = kSanitized ? 500 : 2000;
    const int large = small * 10;
    Timings a = time_runs(small, 3);
    Timings b = time_runs(large, 2);
    std::printf("members %d: queue %.3f s, queue and install %.3f s; members %d: %.3f s, %.3f s\n", small, a.queue,
                a.install, large, b.queue, b.install);
    EXPECT_LE(b.queue, 12 * a.queue);
    EXPECT_LE(b.install, 12 * a.install);
}
