// What a killed builder leaves beside its output, through the built quillset-pack: the next build
// of the same output removes those temporaries; the temporary of a builder that is still running,
// and names of other forms, stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.find(".qsp-") != std::string::npos) found.push_back(n);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A folder with a quick manifest and a slow one, both building out/OUT.PVL.
struct Builds {
    TempDir tmp;
    Builds() {
        spit(tmp / "a.txt", "member a\r\n");
        spit(tmp / "big.txt", noise(40u << 20));
        spit(tmp / "quick.manifest", "product P\nversion 1\nfile a.txt\n");
        spit(tmp / "slow.manifest", "product P\nversion 1\nmethod implode\nfile a.txt\nfile big.txt\n");
        fs::create_directories(tmp / "out");
    }
    Started start_slow() const { return start(bin("quillset-pack"), {"library", "slow.manifest", "out/OUT.PVL"}, tmp.path); }
    RunResult quick() const { return pack({"library", "quick.manifest", "out/OUT.PVL"}, tmp.path); }
    // Waits until a builder's temporary other than those in `known` is beside the output.
    std::string new_temporary(const std::vector<std::string>& known) const {
        for (int i = 0; i < 5000; ++i) {
            for (const auto& n : temporaries_in(tmp / "out"))
                if (std::find(known.begin(), known.end(), n) == known.end()) return n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "";
    }
    // Waits until the builder holds the lock of its temporary `name` (it takes it just after making
    // the file, so a test that stops the builder at once could otherwise find it unlocked).
    bool held_by_builder(const std::string& name) const {
        for (int i = 0; i < 5000; ++i) {
            int fd = open((tmp / ("out/" + name)).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
            close(fd);
            if (!free) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

}  // namespace

// A builder killed while it writes leaves its temporary; the next build of the same output takes
// it away. The temporary of a builder still at work (held in the middle of its work while the
// next build runs) stays, and that builder finishes and puts its output in place; so does a
// leftover whose lock some process holds. A name of another form, or another output's temporary,
// is not the builder's to remove.
TEST(PackLeftovers, NextBuildRemovesAKilledBuildersTemporaryOnly) {
    Builds b;
    std::vector<std::string> kept = {".OTHER.PVL.qsp-Ab12Cd", ".OUT.PVL.qsp-Held01", ".OUT.PVL.qsp-notes",
                                     ".OUT.PVL.qsp-notes.txt"};
    for (const auto& n : kept) spit(b.tmp / ("out/" + n), "not a leftover of a killed build of OUT.PVL");
    int held = open((b.tmp / "out/.OUT.PVL.qsp-Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    Started killed = b.start_slow();
    std::string left = b.new_temporary(kept);
    ASSERT_FALSE(left.empty());
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    int status = 0;
    finish(killed, 60, &status);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(b.tmp / ("out/" + left)));

    Started live = b.start_slow();
    std::vector<std::string> known = kept;
    known.push_back(left);
    std::string working = b.new_temporary(known);
    ASSERT_FALSE(working.empty());
    ASSERT_TRUE(b.held_by_builder(working));
    ASSERT_EQ(kill(live.pid, SIGSTOP), 0);
    kept.push_back(working);
    std::sort(kept.begin(), kept.end());

    RunResult r = b.quick();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(temporaries_in(b.tmp / "out"), kept);
    EXPECT_LT(fs::file_size(b.tmp / "out/OUT.PVL"), 10000u);  // the quick build's output

    ASSERT_EQ(kill(live.pid, SIGCONT), 0);
    RunResult slow = finish(live, 120);
    EXPECT_EQ(slow.code, 0) << slow.err;
    EXPECT_GT(fs::file_size(b.tmp / "out/OUT.PVL"), 1000000u);  // the slow build's output
    kept.erase(std::find(kept.begin(), kept.end(), working));
    EXPECT_EQ(temporaries_in(b.tmp / "out"), kept);
    close(held);
}
