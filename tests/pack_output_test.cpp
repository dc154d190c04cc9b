// The builder's output files, through the built quillset-pack: a failure at any point leaves
// the old output byte for byte and no temporary; a device, FIFO or symbolic link given as the
// output is written through, never replaced; a directory, block device or dangling link is
// refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// A folder with sources, manifests and an old output for every case.
struct Builder {
    TempDir tmp;
    Builder() {
        spit(tmp / "a.txt", "member a\r\n");
        spit(tmp / "b.txt", "member b\r\n");
        spit(tmp / "one.manifest", "product P\nversion 1\nfile a.txt\nfile b.txt\n");
        spit(tmp / "msgs.msg", "@language English\n@title P\n@0\nZero\n@1\nOne\n");
    }
    RunResult pack_(const std::vector<std::string>& args) const { return pack(args, tmp.path); }
};

// ---- failures keep the old output ---------------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Prepares the case in `b`; returns the command line (run by /bin/sh in the folder).
    std::string (*prepare)(Builder& b);
    const char* message;  // part of what the builder says on standard error
};

std::string pack_bin() { return bin("quillset-pack"); }

const FailureCase kFailures[] = {
    {"MissingMemberAfterTheOutputIsOpen",
     [](Builder& b) {
         spit(b.tmp / "bad.manifest", "product P\nversion 1\nfile a.txt\nfile missing.txt\n");
         return pack_bin() + " library bad.manifest out/OUT.PVL";
     },
     "cannot open missing.txt"},
    {"FileSizeLimit",
     [](Builder& b) {
         spit(b.tmp / "big.txt", noise(300000));
         spit(b.tmp / "big.manifest", "product P\nversion 1\nmethod stored\nfile big.txt\n");
         return "ulimit -f 100; exec " + pack_bin() + " library big.manifest out/OUT.PVL";
     },
     "cannot write out/OUT.PVL: File too large"},
    {"ModuleOutputFolderMissing",
     [](Builder&) { return pack_bin() + " lrm msgs.msg nowhere/OUT.LRM"; }, "cannot create a temporary beside"},
};

class PackFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PackFailure, OldOutputStaysAndNoTemporaryIsLeft) {
    const FailureCase& c = GetParam();
    Builder b;
    fs::create_directories(b.tmp / "out");
    spit(b.tmp / "out/OUT.PVL", "the old output");
    std::string command = c.prepare(b);
    RunResult r = run("/bin/sh", {"-c", command}, b.tmp.path);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(slurp(b.tmp / "out/OUT.PVL"), "the old output");
    EXPECT_EQ(names_in(b.tmp / "out"), std::vector<std::string>{"OUT.PVL"});
}

INSTANTIATE_TEST_SUITE_P(Paths, PackFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// A volume set that fails on its third volume leaves every old volume as it was: none of the
// new set is put in place before all of it is written.
TEST(PackFailureSet, VolumeSetIsPutInPlaceWhole) {
    Builder b;
    std::string manifest = "product P\nversion 1\nmethod stored\ndisk-size 1100\n";
    for (int i = 0; i < 3; ++i) {
        spit(b.tmp / ("m" + std::to_string(i) + ".dat"), noise(1000));
        manifest += "file m" + std::to_string(i) + ".dat\n";
    }
    spit(b.tmp / "set.manifest", manifest);
    ASSERT_EQ(b.pack_({"library", "set.manifest", "set/PROD.PVL"}).code, 0);
    std::vector<std::string> old;
    for (int n = 1; n <= 3; ++n) old.push_back(slurp(b.tmp / ("set/DISK" + std::to_string(n) + "/PROD.00" + std::to_string(n))));
    ASSERT_FALSE(old[2].empty());

    spit(b.tmp / "m0.dat", noise(990));  // the new set differs from the old one
    spit(b.tmp / "broken.manifest", manifest + "file missing.dat\n");
    RunResult r = b.pack_({"library", "broken.manifest", "set/PROD.PVL"});
    EXPECT_EQ(r.code, 1) << r.err;
    for (int n = 1; n <= 3; ++n) {
        std::string disk = b.tmp / ("set/DISK" + std::to_string(n));
        std::string name = "PROD.00" + std::to_string(n);
        EXPECT_EQ(slurp(disk + "/" + name), old[n - 1]) << name;
        EXPECT_EQ(names_in(disk), std::vector<std::string>{name});
    }
}

// A signal while the builder works: the temporary goes, the old output stays, the builder ends
// by the signal.
class PackSignal : public ::testing::TestWithParam<int> {};

TEST_P(PackSignal, TemporaryIsRemoved) {
    const int sig = GetParam();
    Builder b;
    spit(b.tmp / "big.txt", noise(40u << 20));
    spit(b.tmp / "big.manifest", "product P\nversion 1\nmethod implode\nfile a.txt\nfile big.txt\n");
    fs::create_directories(b.tmp / "out");
    spit(b.tmp / "out/OUT.PVL", "the old output");
    Started s = start(pack_bin(), {"library", "big.manifest", "out/OUT.PVL"}, b.tmp.path);
    bool temporary = false;
    for (int i = 0; i < 5000 && !temporary; ++i) {
        temporary = names_in(b.tmp / "out").size() > 1;
        if (!temporary) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(temporary);
    ASSERT_EQ(kill(s.pid, sig), 0);
    int status = 0;
    RunResult r = finish(s, 60, &status);
    ASSERT_TRUE(WIFSIGNALED(status)) << r.code << r.err;  // not done before the signal came
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(slurp(b.tmp / "out/OUT.PVL"), "the old output");
    EXPECT_EQ(names_in(b.tmp / "out"), std::vector<std::string>{"OUT.PVL"});
}

INSTANTIATE_TEST_SUITE_P(Signals, PackSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

// ---- targets that are not regular files ----------------------------------------------------------------

// Every sub-command that writes a file, with OUTPUT as its target.
std::vector<std::vector<std::string>> writers(const std::string& output) {
    return {
        {"library", "one.manifest", output},
        {"lrm", "msgs.msg", output},
        {"scramble", "a.txt", output},
        {"installer", "--engine", bin("quillset-bare"), "--module", bin("ENGLISH.LRM"), "--output", output},
        {"build", "one.manifest", "-o", output, "--quiet"},
    };
}

// The builder's own device nodes stand for /dev/null and /dev/full: a builder that replaced
// its target would replace only these. Skipped where device nodes cannot be made.
bool make_char_device(const std::string& path, unsigned minor) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

TEST(PackTarget, CharacterDeviceIsWrittenThroughAndKeepsItsMode) {
    Builder b;
    std::string null_device = b.tmp / "null";
    if (!make_char_device(null_device, 3)) GTEST_SKIP() << "cannot make device nodes here";
    struct stat before {};
    ASSERT_EQ(stat(null_device.c_str(), &before), 0);
    for (const auto& args : writers("null")) {
        RunResult r = b.pack_(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        struct stat after {};
        ASSERT_EQ(stat(null_device.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << args[0];
        EXPECT_EQ(after.st_mode, before.st_mode) << args[0];
        EXPECT_EQ(after.st_rdev, before.st_rdev) << args[0];
    }
    EXPECT_EQ(names_in(b.tmp.path), (std::vector<std::string>{"a.txt", "b.txt", "msgs.msg", "null", "one.manifest"}));
}

TEST(PackTarget, FullDeviceFailsWithAMessage) {
    Builder b;
    if (!make_char_device(b.tmp / "full", 7)) GTEST_SKIP() << "cannot make device nodes here";
    RunResult r = b.pack_({"library", "one.manifest", "full"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write full: No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_character_file(b.tmp / "full"));
}

// A FIFO's reader gets exactly the bytes a regular output holds; the FIFO stays a FIFO.
TEST(PackTarget, FifoIsWrittenThrough) {
    Builder b;
    std::string fifo = b.tmp / "OUT";
    for (const auto& args : writers("OUT")) {
        ASSERT_EQ(b.pack_(args).code, 0) << args[0];
        std::string expected = slurp(fifo);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reading end is open before the builder starts (the reader thread may start late),
        // and a writing end is held until the builder is done, so the reader never waits for a
        // writer that does not come and sees the end only after the builder's last byte.
        int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(read_end, 0);
        int hold = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(hold, 0);
        ASSERT_EQ(fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) & ~O_NONBLOCK), 0);
        std::string got;
        std::thread reader([&] {
            char buf[65536];
            ssize_t n;
            while ((n = read(read_end, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        });
        RunResult r = b.pack_(args);
        close(hold);
        reader.join();
        close(read_end);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        EXPECT_TRUE(got == expected) << args[0] << ": " << got.size() << " bytes, " << expected.size() << " expected";
        EXPECT_TRUE(fs::is_fifo(fifo)) << args[0];
        fs::remove(fifo);
    }
}

// The link stays a link; the file it names gets the new contents (the installer its run bits).
TEST(PackTarget, SymbolicLinkIsWrittenThrough) {
    Builder b;
    fs::create_directories(b.tmp / "real");
    for (const auto& args : writers("link")) {
        spit(b.tmp / "real/FILE", "the old output");
        fs::create_symlink("real/FILE", b.tmp / "link");
        RunResult r = b.pack_(args);
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        EXPECT_TRUE(fs::is_symlink(b.tmp / "link")) << args[0];
        EXPECT_EQ(fs::read_symlink(b.tmp / "link"), "real/FILE") << args[0];
        std::string now = slurp(b.tmp / "real/FILE");
        EXPECT_NE(now, "the old output") << args[0];
        EXPECT_FALSE(now.empty()) << args[0];
        EXPECT_EQ(names_in(b.tmp / "real"), std::vector<std::string>{"FILE"}) << args[0];
        if (args[0] == "installer") {
            EXPECT_NE(fs::status(b.tmp / "real/FILE").permissions() & fs::perms::owner_exec, fs::perms::none);
        }
        fs::remove(b.tmp / "link");
    }
}

struct RefusedCase {
    const char* name;
    bool (*make)(const std::string& path);  // false: the case cannot be made here
    const char* message;
};

const RefusedCase kRefused[] = {
    {"Directory", [](const std::string& p) { return fs::create_directory(p); }, "OUT is a directory; it is not replaced"},
    {"DanglingLink",
     [](const std::string& p) {
         fs::create_symlink("nothing-here", p);
         return true;
     },
     "cannot follow the symbolic link OUT"},
    // A block device of a number no driver has: refused before it is opened.
    {"BlockDevice", [](const std::string& p) { return mknod(p.c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0; },
     "OUT is a block device; it is not replaced"},
};

class PackRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PackRefused, TargetIsLeftAlone) {
    const RefusedCase& c = GetParam();
    Builder b;
    if (!c.make(b.tmp / "OUT")) GTEST_SKIP() << "cannot make the target here";
    struct stat before {};
    ASSERT_EQ(lstat((b.tmp / "OUT").c_str(), &before), 0);
    for (const auto& args : writers("OUT")) {
        RunResult r = b.pack_(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << args[0] << ": " << r.err;
        struct stat after {};
        ASSERT_EQ(lstat((b.tmp / "OUT").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << args[0];
        EXPECT_EQ(after.st_ino, before.st_ino) << args[0];
    }
    EXPECT_EQ(names_in(b.tmp.path), (std::vector<std::string>{"OUT", "a.txt", "b.txt", "msgs.msg", "one.manifest"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

}  // namespace
