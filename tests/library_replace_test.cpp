// Installing over files that are already there: the old version stays under its own name, byte
// for byte, until the new one is complete and right, through every failure (a damaged member, a
// full disk, a file-size limit, a kill at any moment), and nothing the engine writes under a
// temporary name outlives the next run. Pipes under a file's name never make the engine wait.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <thread>

#include "library_support.h"

using namespace library_test;

namespace {

// Every name the engine writes under a temporary name, anywhere below `root`.
std::vector<std::string> temporaries(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().rfind(".~qs", 0) == 0) found.push_back(e.path().string());
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += n + "\n";
    return s;
}

const std::string kOld = pattern_bytes(30000, 77);

// ---- failures over an existing file ------------------------------------------------------------

struct Failure {
    const char* name;
    const char* member_options;  // added to the member's manifest line
    const char* run_options;     // GetQuedFiles options
    std::string keys;
    std::vector<std::string> extra;
    rlim_t file_size_limit;      // 0: none
    bool read_only_old;
    const char* shown;           // on the screen
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class OldVersionSurvives : public ::testing::TestWithParam<Failure> {};

TEST_P(OldVersionSurvives, ByteForByte) {
    const Failure& f = GetParam();
    Product p;
    p.source("first.txt", "first\r\n");
    p.source("k.bin", pattern_bytes(200000, 3));
    p.source("last.txt", "last\r\n");
    ASSERT_EQ(p.library(std::string("product P\nversion 1\nfile src/first.txt\nfile src/k.bin method=deflate ") +
                        f.member_options + "\nfile src/last.txt\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/K.BIN"), kOld);
    if (f.read_only_old) fs::permissions(p.target("DEST/K.BIN"), fs::perms::owner_read | fs::perms::group_read);
    std::string script = std::string("[InstallationDirectory] := C:\\DEST\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles ") +
                         f.run_options + "\r\nSoLong Quietly\r\n";
    rlim_t limit = f.file_size_limit;
    std::function<void()> in_child;
    if (limit != 0)
        in_child = [limit] {
            struct rlimit rl {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        };
    RunResult r = finish(p.start_engine(script, f.keys, f.extra, "", in_child), 30);
    std::string screen = p.screen_text();
    EXPECT_NE(r.err, "timed out");
    EXPECT_LT(r.code, 128) << "ended by a signal: " << r.code;
    EXPECT_NE(screen.find(f.shown), std::string::npos) << screen;
    EXPECT_TRUE(slurp(p.target("DEST/K.BIN")) == kOld) << "the old version is damaged or gone";
    if (f.read_only_old) {
        EXPECT_EQ(fs::status(p.target("DEST/K.BIN")).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(p.target("DEST/K.01")));
    EXPECT_EQ(slurp(p.target("DEST/FIRST.TXT")), "first\r\n");
    EXPECT_TRUE(temporaries(p.c).empty()) << joined(temporaries(p.c));
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    LibraryReplace, OldVersionSurvives,
    ::testing::Values(
        Failure{"CrcErrorAnsweredYes", "crc=DEADBEEF", "", "Y", kNone, 0, false, "Crc error in extraction of C:\\DEST\\K.BIN"},
        Failure{"CrcErrorAnsweredNo", "crc=DEADBEEF", "", "N{Enter}{Enter}{Enter}", kNone, 0, false,
                "Crc error in extraction of C:\\DEST\\K.BIN"},
        Failure{"CrcErrorWithBackUp", "crc=DEADBEEF", "BackUp", "Y", kNone, 0, false, "Crc error in extraction"},
        Failure{"CrcErrorOverReadOnlyFile", "crc=DEADBEEF", "", "YY", kNone, 0, true, "Crc error in extraction"},
        Failure{"DiskFullByFreeSpace", "", "", "YY", {"--free=C:50000"}, 0, false, "Disk is full"},
        Failure{"DiskFullAnsweredNo", "", "BackUp", "N{Enter}{Enter}{Enter}", {"--free=C:50000"}, 0, false, "Disk is full"},
        Failure{"FileSizeLimit", "", "", "YY", kNone, 100000, false, "Disk is full"}),
    [](const auto& info) { return std::string(info.param.name); });

// A read-only old file is replaced once the question is answered Yes; the new version has the
// member's attributes, and a backup keeps the old bytes under the backup name.
TEST(LibraryReplace, ReadOnlyOldFileIsReplacedWithBackUp) {
    Product p;
    p.source("k.bin", pattern_bytes(5000, 3));
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/k.bin attr=H\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/K.BIN"), kOld);
    fs::permissions(p.target("DEST/K.BIN"), fs::perms::owner_read);
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles BackUp\r\nSoLong Quietly\r\n", "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(p.screen_text().find("File C:\\DEST\\K.BIN is already present."), std::string::npos) << p.screen_text();
    EXPECT_TRUE(slurp(p.target("DEST/K.BIN")) == pattern_bytes(5000, 3));
    EXPECT_NE(fs::status(p.target("DEST/K.BIN")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(slurp(p.target("DEST/K.01")) == kOld);
    // The backup has its attributes cleared, as the renamed old file had.
    EXPECT_NE(fs::status(p.target("DEST/K.01")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(temporaries(p.c).empty()) << joined(temporaries(p.c));
}

// ---- pipes where files are expected ----------------------------------------------------------------

// A named pipe under a target's name is refused as a file that cannot be opened or created, at
// once, and stays a pipe; with the replacement question off the run goes on with the next member.
TEST(LibraryReplace, PipeAsTargetIsRefusedWithoutWaiting) {
    Product p;
    p.source("pipe.txt", "pipe\r\n");
    p.source("next.txt", "next\r\n");
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/pipe.txt\nfile src/next.txt\n").code, 0);
    fs::create_directories(p.target("DEST"));
    ASSERT_EQ(mkfifo(p.target("DEST/PIPE.TXT").c_str(), 0644), 0);
    struct Case {
        const char* settings;
        const char* shown;
        bool next_installed;
    };
    for (const Case& c : {Case{"", "File C:\\DEST\\PIPE.TXT not open", false},
                          Case{"SetReplacementInquiry OFF\r\n", "creating a binary file: C:\\DEST\\PIPE.TXT", true}}) {
        SCOPED_TRACE(c.shown);
        fs::remove(p.target("DEST/NEXT.TXT"));
        RunResult r = p.engine(std::string("[InstallationDirectory] := C:\\DEST\r\n") + c.settings +
                                   "QueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                               "Y{Enter}{Enter}{Enter}", {}, "", 20);
        EXPECT_NE(r.err, "timed out");
        EXPECT_NE(p.screen_text().find(c.shown), std::string::npos) << p.screen_text();
        struct stat st {};
        ASSERT_EQ(lstat(p.target("DEST/PIPE.TXT").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(fs::exists(p.target("DEST/NEXT.TXT")), c.next_installed);
        EXPECT_TRUE(temporaries(p.c).empty()) << joined(temporaries(p.c));
    }
}

// A pipe named as a file to measure, to check, to read a script from or to log to: each gives
// its answer for a file that cannot be opened, without waiting.
struct PipeUse {
    const char* name;
    const char* lines;
    const char* shown;
};

void PrintTo(const PipeUse& u, std::ostream* os) { *os << u.name; }

class PipeIsNeverWaitedOn : public ::testing::TestWithParam<PipeUse> {};

TEST_P(PipeIsNeverWaitedOn, AnswersAsForAFileThatCannotBeOpened) {
    Product p;
    p.source("x.txt", "x\r\n");
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/x.txt\n").code, 0);
    fs::create_directories(p.target("P"));
    ASSERT_EQ(mkfifo(p.target("P/PIPE.INF").c_str(), 0644), 0);
    RunResult r = p.engine(std::string("[InstallationDirectory] := C:\\DEST\r\n") + GetParam().lines + "SoLong Quietly\r\n",
                           "{Enter}{Enter}{Enter}{Enter}", {}, "", 20);
    EXPECT_NE(r.err, "timed out");
    EXPECT_NE(p.screen_text().find(GetParam().shown), std::string::npos) << p.screen_text();
    struct stat st {};
    ASSERT_EQ(lstat(p.target("P/PIPE.INF").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    LibraryReplace, PipeIsNeverWaitedOn,
    ::testing::Values(PipeUse{"SizeOfFile", "PopUp S=SIZEOFFILE C:\\P\\PIPE.INF end\r\n", "S=0 end"},
                      PipeUse{"CrcOfFile", "PopUp C=CRCOFFILE C:\\P\\PIPE.INF end\r\n", "C=0 end"},
                      PipeUse{"LoadScript", "LoadScript C:\\P\\PIPE.INF\r\n", "unable to open script"},
                      PipeUse{"LogFile", "SetLogFileTo C:\\P\\PIPE.INF\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles\r\n",
                              "File C:\\P\\PIPE.INF not open"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- kills --------------------------------------------------------------------------------------------

struct KillFixture {
    Product p;
    std::vector<std::string> targets, old_data, new_data;
    std::string script = "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n";

    KillFixture() {
        std::string manifest = "product P\nversion 1\ndirectory SUB\n";
        static const char* const kMethods[] = {"deflate", "implode", "stored"};
        for (int i = 0; i < 16; ++i) {
            size_t size = 1000 + static_cast<size_t>(i) * 25000;
            std::string name = "f" + std::to_string(i) + ".bin";
            p.source(name, pattern_bytes(size, 100 + i));
            manifest += "file src/" + name + " method=" + kMethods[i % 3] + (i % 2 ? " dir=1" : "") + "\n";
            std::string upper = "F" + std::to_string(i) + ".BIN";
            targets.push_back(p.target(i % 2 ? "DEST/SUB/" + upper : "DEST/" + upper));
            new_data.push_back(pattern_bytes(size, 100 + i));
            old_data.push_back(pattern_bytes(size / 2 + 300, 900 + i));
        }
        EXPECT_EQ(p.library(manifest).code, 0);
    }
    void put_old_versions() const {
        fs::create_directories(p.target("DEST/SUB"));
        for (size_t i = 0; i < targets.size(); ++i) spit(targets[i], old_data[i]);
    }
    // Which version each target holds: 'o' old, 'n' new, '-' missing, '?' anything else.
    std::string versions() const {
        std::string v;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (!fs::exists(targets[i])) {
                v += '-';
                continue;
            }
            std::string data = slurp(targets[i]);
            v += data == old_data[i] ? 'o' : data == new_data[i] ? 'n' : '?';
        }
        return v;
    }
};

// Killed at random moments of an installation over older versions, every target holds exactly
// its old or its new version; the next run completes the installation and leaves no temporary.
TEST(LibraryReplace, KillAtAnyMomentLeavesOldOrNewVersions) {
    KillFixture k;
    k.put_old_versions();
    auto t0 = std::chrono::steady_clock::now();
    RunResult whole = k.p.engine(k.script, "");
    double run_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(whole.code, 31) << whole.out << whole.err << k.p.screen_text();
    ASSERT_EQ(k.versions(), std::string(k.targets.size(), 'n'));

    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(run_ms) + " ms");
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.0, run_ms);
    int mid_install = 0;
    const int kTrials = 24;
    for (int trial = 0; trial < kTrials; ++trial) {
        k.put_old_versions();
        Started s = k.p.start_engine(k.script, "");
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(moment(random) * 1000)));
        kill(s.pid, SIGKILL);
        RunResult killed = finish(s);
        std::string v = k.versions();
        EXPECT_EQ(v.find_first_not_of("on"), std::string::npos) << "trial " << trial << ": " << v;
        bool some_new = v.find('n') != std::string::npos, some_old = v.find('o') != std::string::npos;
        if ((some_new && some_old) || !temporaries(k.p.c).empty()) ++mid_install;
        (void)killed;
        RunResult next = k.p.engine(k.script, "");
        EXPECT_EQ(next.code, 31) << next.out << next.err;
        EXPECT_EQ(k.versions(), std::string(k.targets.size(), 'n')) << "trial " << trial;
        EXPECT_TRUE(temporaries(k.p.c).empty()) << "trial " << trial << "\n" << joined(temporaries(k.p.c));
    }
    std::printf("%d of %d kills landed inside the installation\n", mid_install, kTrials);
    EXPECT_GT(mid_install, 0) << "no kill landed inside the installation";
}

// What a killed run left under temporary names in the product's folders does not keep an
// uninstall from removing them.
TEST(LibraryReplace, UninstallRemovesFoldersHoldingStaleTemporaries) {
    KillFixture k;
    ASSERT_EQ(k.p.engine(k.script, "").code, 31);
    spit(k.p.target("DEST/.~qs999999999.3.tmp"), "half");
    spit(k.p.target("DEST/SUB/.~qs999999999.4.tmp"), "half");
    RunResult r = k.p.engine("[InstallationDirectory] := C:\\DEST\r\nSetInstallModeTo Uninstall\r\nQueAllFiles\r\n"
                             "GetQuedFiles\r\nSoLong Quietly\r\n", "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << k.p.screen_text();
    EXPECT_FALSE(fs::exists(k.p.target("DEST")));
}

// A log begun in the run keeps every line written before a kill; the file being written when the
// engine was killed is not under its name, and the next run clears its temporary away.
TEST(LibraryReplace, LogKeepsItsLinesAfterAKill) {
    Product p;
    p.source("small.txt", "small\r\n");
    p.source("big.bin", std::string(64u << 20, '\0'));
    ASSERT_EQ(p.library("product P\nversion 1\nlevel 1\nfile src/small.txt date=1993-03-15 time=14:05:10\n"
                        "file src/big.bin method=deflate\n").code, 0);
    fs::remove(p.src + "/big.bin");
    std::string script = "[InstallationDirectory] := C:\\DEST\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n";
    const std::string lines = "==========\r\nExtracting Files:\r\nC:\\DEST\\SMALL.TXT\r\n   3/15/93  14: 5:10  7\r\n"
                              "C:\\DEST\\BIG.BIN\r\n";
    Started s = p.start_engine(script, "");
    ASSERT_TRUE(kill_once_file_holds(s, p.target("DEST/LOGFILE"), lines))
        << "the log never showed its lines while the engine ran: " << slurp(p.target("DEST/LOGFILE"));
    EXPECT_EQ(slurp(p.target("DEST/LOGFILE")), lines);
    EXPECT_FALSE(fs::exists(p.target("DEST/BIG.BIN")));
    EXPECT_EQ(slurp(p.target("DEST/SMALL.TXT")), "small\r\n");
    // The next run appends to the same log and leaves no temporary behind.
    RunResult r = p.engine(script, "");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(p.target("DEST/LOGFILE")).rfind(lines, 0), 0u);
    EXPECT_EQ(fs::file_size(p.target("DEST/BIG.BIN")), 64u << 20);
    EXPECT_TRUE(temporaries(p.c).empty()) << joined(temporaries(p.c));
}

}  // namespace
