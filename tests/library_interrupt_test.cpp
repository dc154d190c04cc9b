// Interrupting an installation on a real terminal: build/quillset runs in a private tmux server
// while it unpacks about 200 MB (or copies as much with CopyFiles); a key brings the stop
// question, Ctrl-X the quit confirmation.
// Headless key scripts never report a waiting key, so only a terminal can show this. Skipped
// when tmux (or a terminal description for it) is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "library_support.h"
#include "tmux_support.h"

using namespace library_test;

namespace {

constexpr int kFiles = 40;
constexpr size_t kFileSize = 5u << 20;

std::string member(int i) { return "BIG" + std::to_string(i) + ".DAT"; }

// The contents of member i: text with some noise, so it deflates but takes a while to unpack.
std::string contents(int i) {
    std::string s(kFileSize, '\0');
    uint32_t x = 99991u * static_cast<uint32_t>(i + 1);
    for (size_t k = 0; k < s.size(); ++k) {
        x = x * 1103515245u + 12345u;
        s[k] = (k & 7) < 6 ? static_cast<char>('a' + (x >> 16) % 20) : static_cast<char>(x >> 24);
    }
    return s;
}

class LibraryInterrupt : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!tmux_test::installed()) return;
        product_ = new Product;
        std::string manifest = "product Big\nversion 1\ndefault-directory BIG\nmethod deflate\nlevel 1\n";
        for (int i = 0; i < kFiles; ++i) {
            product_->source(member(i), contents(i));
            manifest += "file src/" + member(i) + "\n";
        }
        RunResult r = product_->library(manifest);
        built_ = r.code == 0;
        fs::remove_all(product_->src);
        spit(product_->a + "/SETUP.INF",
             "[InstallationDirectory] := C:\\BIG\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles\r\n"
             "[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n");
    }
    static void TearDownTestSuite() {
        delete product_;
        product_ = nullptr;
    }
    void SetUp() override {
        if (!product_) GTEST_SKIP() << "tmux is not installed";
        if (tmux_test::terminal().empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
        ASSERT_TRUE(built_);
        fs::remove_all(product_->c);
        fs::create_directories(product_->c);
        fs::remove(code_file());
    }
    static std::string code_file() { return product_->tmp / "code"; }

    // Starts the engine on the terminal and waits for the progress window.
    void start(const tmux_test::Server& tmux) {
        const Product& p = *product_;
        ASSERT_TRUE(tmux.start("cd " + p.c + "; TERM=" + tmux.term + " " + p.a + "/quillset --drive=C:" + p.c +
                               " --floppy=A:" + p.a + " 2>/dev/null; echo \\$? > " + code_file() + "; sleep 30"));
        std::string s = tmux.wait_for("Press a key to interrupt.");
        ASSERT_NE(s.find("Press a key to interrupt."), std::string::npos) << s;
    }
    // The engine's exit code (-1 when it has not ended within the time). Closing notices that
    // wait for a key get Enter.
    int exit_code(const tmux_test::Server& tmux) {
        for (int i = 0; i < 3000 && !fs::exists(code_file()); ++i) {
            usleep(10000);
            if (i % 100 != 99) continue;
            std::string pane = tmux.pane();
            if (pane.find("Press a key to continue.") != std::string::npos) tmux.keys("Enter");
        }
        usleep(20000);
        std::string s = slurp(code_file());
        return s.empty() ? -1 : std::atoi(s.c_str());
    }
    // The members in place; every file under the target directory is a complete member (no
    // half-written file and no temporary is left).
    int complete_members() {
        int count = 0;
        std::string dir = product_->target("BIG");
        if (!fs::exists(dir)) return 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name == "LOGFILE") continue;
            bool known = false;
            for (int i = 0; i < kFiles && !known; ++i) {
                if (name != member(i)) continue;
                known = true;
                EXPECT_EQ(fs::file_size(e.path()), kFileSize) << name;
                EXPECT_TRUE(slurp(e.path().string()) == contents(i)) << name << " differs";
            }
            EXPECT_TRUE(known) << "unexpected file " << name;
            if (known) ++count;
        }
        return count;
    }
    std::string log() { return slurp(product_->target("BIG/LOGFILE")); }

    static Product* product_;
    static bool built_;
};
Product* LibraryInterrupt::product_ = nullptr;
bool LibraryInterrupt::built_ = false;

TEST_F(LibraryInterrupt, KeyAsksToStopAndNoGoesOn) {
    tmux_test::Server tmux("goon");
    ASSERT_NO_FATAL_FAILURE(start(tmux));
    ASSERT_TRUE(tmux.keys("x"));
    std::string s = tmux.wait_for("Do you wish to stop installing?");
    ASSERT_NE(s.find("Do you wish to stop installing?"), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("N"));
    EXPECT_EQ(exit_code(tmux), 7);
    EXPECT_EQ(complete_members(), kFiles);
    EXPECT_EQ(log().find("User Aborted"), std::string::npos) << log();
}

TEST_F(LibraryInterrupt, KeyAndYesStopsTheRunAsUserAborted) {
    tmux_test::Server tmux("stop");
    ASSERT_NO_FATAL_FAILURE(start(tmux));
    ASSERT_TRUE(tmux.keys("x"));
    std::string s = tmux.wait_for("Do you wish to stop installing?");
    ASSERT_NE(s.find("Do you wish to stop installing?"), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("Y"));
    // The run ends, the script goes on with the next line.
    EXPECT_EQ(exit_code(tmux), 7);
    EXPECT_LT(complete_members(), kFiles);
    EXPECT_NE(log().find("     User Aborted"), std::string::npos) << log();
}

TEST_F(LibraryInterrupt, CtrlXAsksToQuit) {
    {
        tmux_test::Server tmux("quitno");
        ASSERT_NO_FATAL_FAILURE(start(tmux));
        ASSERT_TRUE(tmux.keys("C-x"));
        std::string s = tmux.wait_for("Please confirm that you wish to quit installing.");
        ASSERT_NE(s.find("Please confirm that you wish to quit installing."), std::string::npos) << s;
        ASSERT_TRUE(tmux.keys("N"));
        EXPECT_EQ(exit_code(tmux), 7);
        EXPECT_EQ(complete_members(), kFiles);
    }
    fs::remove_all(product_->c);
    fs::create_directories(product_->c);
    fs::remove(code_file());
    {
        tmux_test::Server tmux("quityes");
        ASSERT_NO_FATAL_FAILURE(start(tmux));
        ASSERT_TRUE(tmux.keys("C-x"));
        std::string s = tmux.wait_for("Please confirm that you wish to quit installing.");
        ASSERT_NE(s.find("Please confirm that you wish to quit installing."), std::string::npos) << s;
        ASSERT_TRUE(tmux.keys("Y"));
        // Quitting ends the program at once: the script's exit code line never runs.
        EXPECT_EQ(exit_code(tmux), 31);
        EXPECT_LT(complete_members(), kFiles);
        // The log keeps what was written before the quit.
        EXPECT_NE(log().find("Extracting Files:"), std::string::npos) << log();
    }
}

// CopyFiles on a terminal: a key during the copies asks whether to stop. No goes on; Yes and
// then No at the quit question gives up the file being copied (no part of it is left) and the
// copies go on with the next one.
class CopyInterrupt : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
        if (tmux_test::terminal().empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
        fs::create_directories(p_.c + "/SRC");
        for (int i = 0; i < kFiles; ++i) spit(p_.c + "/SRC/" + member(i), contents(i));
        spit(p_.a + "/SETUP.INF", "SetAllowExit On\r\nCopyFiles from C:\\SRC to C:\\DST\r\n*.DAT\r\nEndCopyFiles\r\n"
                                  "[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n");
    }
    std::string code_file() const { return p_.tmp / "code"; }
    void start(const tmux_test::Server& tmux) {
        ASSERT_TRUE(tmux.start("cd " + p_.c + "; TERM=" + tmux.term + " " + p_.a + "/quillset --drive=C:" + p_.c +
                               " --floppy=A:" + p_.a + " 2>/dev/null; echo \\$? > " + code_file() + "; sleep 30"));
        std::string s = tmux.wait_for("Copying files from");
        ASSERT_NE(s.find("Copying files from"), std::string::npos) << s;
    }
    int exit_code() const {
        for (int i = 0; i < 3000 && !fs::exists(code_file()); ++i) usleep(10000);
        usleep(20000);
        std::string s = slurp(code_file());
        return s.empty() ? -1 : std::atoi(s.c_str());
    }
    // Every file in C:\DST is a whole copy of its source; their count.
    int complete_copies() {
        int count = 0;
        for (const auto& e : fs::directory_iterator(p_.c + "/DST")) {
            std::string name = e.path().filename().string();
            bool known = false;
            for (int i = 0; i < kFiles && !known; ++i) {
                if (name != member(i)) continue;
                known = true;
                EXPECT_TRUE(slurp(e.path().string()) == contents(i)) << name << " differs";
            }
            EXPECT_TRUE(known) << "unexpected file " << name;
            if (known) ++count;
        }
        return count;
    }
    Product p_;
};

TEST_F(CopyInterrupt, KeyAsksToStopAndNoGoesOn) {
    tmux_test::Server tmux("copygoon");
    ASSERT_NO_FATAL_FAILURE(start(tmux));
    ASSERT_TRUE(tmux.keys("x"));
    std::string s = tmux.wait_for("Do you wish to stop installing?");
    ASSERT_NE(s.find("Do you wish to stop installing?"), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("N"));
    EXPECT_EQ(exit_code(), 7);
    EXPECT_EQ(complete_copies(), kFiles);
}

TEST_F(CopyInterrupt, YesThenNoGivesUpOneFile) {
    tmux_test::Server tmux("copyskip");
    ASSERT_NO_FATAL_FAILURE(start(tmux));
    ASSERT_TRUE(tmux.keys("x"));
    std::string s = tmux.wait_for("Do you wish to stop installing?");
    ASSERT_NE(s.find("Do you wish to stop installing?"), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("Y"));
    s = tmux.wait_for("Please confirm that you wish to quit installing.");
    ASSERT_NE(s.find("Please confirm that you wish to quit installing."), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("N"));
    EXPECT_EQ(exit_code(), 7);
    EXPECT_EQ(complete_copies(), kFiles - 1);
}

}  // namespace

// Ending the installation from inside the run (here: No to the disk-full question) keeps the log
// written so far under its own name, and leaves no temporary behind. Needs no terminal.
TEST(LibraryQuit, NewLogKeepsItsLinesWhenTheInstallationEnds) {
    Product p;
    p.source("small.txt", "small\r\n");
    p.source("big.bin", pattern_bytes(200000, 4));
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/small.txt\nfile src/big.bin method=deflate\n").code, 0);
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles\r\n"
                           "[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n",
                           "N{Enter}", {"--free=C:50000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    std::string log = slurp(p.target("DEST/LOGFILE"));
    EXPECT_NE(log.find("Extracting Files:\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("C:\\DEST\\SMALL.TXT\r\n"), std::string::npos) << log;
    EXPECT_EQ(slurp(p.target("DEST/SMALL.TXT")), "small\r\n");
    for (const auto& e : fs::directory_iterator(p.target("DEST"))) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "LOGFILE" || name == "SMALL.TXT") << name;
    }
}
