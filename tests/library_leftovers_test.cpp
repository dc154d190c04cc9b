// What earlier runs left, end to end through the real engine: the temporaries of a killed run go
// from the installation and log directories at the start of the run, whether or not a file is
// made there (a live writer's stay); a SWAPFILE.HDR of the user's in a SwapDir= directory is never
// replaced or removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "library_support.h"

using namespace library_test;

namespace {

// Takes an open-file-description write lock on `path`, as a writer at work holds on its
// temporary; the descriptor (and the lock) lives until it is closed.
int hold_lock(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The members go to a subdirectory and the log already exists, so the run makes no file in the
// installation directory or in the log's: their stale temporaries go all the same, at the start.
// A temporary whose lock a writer holds stays, though no process has the id in its name.
TEST(Leftovers, StaleTemporariesGoFromTheInstallationAndLogDirectories) {
    Product p;
    p.source("a.txt", "member a\r\n");
    ASSERT_EQ(p.library("product P\nversion 1\ndirectory SUB\nfile src/a.txt dir=1\n").code, 0);
    fs::create_directories(p.target("DEST"));
    fs::create_directories(p.target("LOGS"));
    spit(p.target("LOGS/INSTALL.LOG"), "earlier lines\r\n");
    std::vector<int> locks;
    for (const char* dir : {"DEST", "LOGS"}) {
        spit(p.target(std::string(dir) + "/.~qs999999999.1.tmp"), "left by a killed run");
        spit(p.target(std::string(dir) + "/.~qs999999998.2.tmp"), "a writer at work");
        locks.push_back(hold_lock(p.target(std::string(dir) + "/.~qs999999998.2.tmp")));
        ASSERT_GE(locks.back(), 0);
    }
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nSetLogFileTo C:\\LOGS\\INSTALL.LOG\r\nLogging ON\r\n"
                           "QueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n", "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/SUB/A.TXT")), "member a\r\n");
    EXPECT_EQ(slurp(p.target("LOGS/INSTALL.LOG")).rfind("earlier lines\r\n==========\r\n", 0), 0u);
    for (const char* dir : {"DEST", "LOGS"}) {
        EXPECT_FALSE(fs::exists(p.target(std::string(dir) + "/.~qs999999999.1.tmp"))) << dir;
        EXPECT_EQ(slurp(p.target(std::string(dir) + "/.~qs999999998.2.tmp")), "a writer at work") << dir;
    }
    for (int fd : locks) close(fd);
}

// A SWAPFILE.HDR in a SwapDir= directory that was there is the user's: a library long enough to
// need the swap file stops with error 104 and the file stays byte for byte. In the engine's own
// work directory an old one is a killed run's: it is replaced, and the directory goes at exit.
TEST(Leftovers, UsersSwapFileInSwapDirStays) {
    Product p;
    std::string manifest = "product Swap\nversion 1\nmethod stored\n";
    for (int i = 0; i < 250; ++i) {
        std::string name = "M" + std::to_string(1000 + i) + ".DAT";
        p.source(name, "member " + std::to_string(i));
        manifest += "file src/" + name + "\n";
    }
    ASSERT_EQ(p.library(manifest).code, 0);
    const std::string script = "QueAllFiles\r\nPopUp queued=QUESIZE\r\nSoLong Quietly\r\n";

    fs::create_directories(p.target("TEMP"));
    spit(p.target("TEMP/SWAPFILE.HDR"), "the user's own file");
    RunResult r = p.engine(script, "{Enter}{Enter}", {"SwapDir=C:\\TEMP"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string screens = p.screen_text();
    EXPECT_NE(screens.find("Error Code 2104"), std::string::npos) << screens;
    EXPECT_EQ(screens.find("queued="), std::string::npos) << screens;
    EXPECT_EQ(slurp(p.target("TEMP/SWAPFILE.HDR")), "the user's own file");

    fs::create_directories(p.target("ISFYZQVO.TWJ"));
    spit(p.target("ISFYZQVO.TWJ/SWAPFILE.HDR"), "left by a killed run");
    r = p.engine(script, "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_NE(p.screen_text().find("queued=512000"), std::string::npos) << p.screen_text();
    EXPECT_FALSE(fs::exists(p.target("ISFYZQVO.TWJ")));
}
