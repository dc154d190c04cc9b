// A full disk while a member is written, for each packing method, whether the want of room shows
// in the free-space estimate or in the disk's own refusal of a piece (a file-size limit): the
// disk-full question comes first, then Yes gives the member up with its report and the run goes
// on with the next member, No ends the installation. The old version stays and no temporary is
// left either way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "library_support.h"

using namespace library_test;

namespace {

struct FullDisk {
    const char* name;
    const char* method;
    size_t size;            // of the member that does not fit
    const char* free;       // --free value, or "" for the drive's own
    rlim_t file_size_limit; // 0: none
    bool yes;               // the answer to the disk-full question
};

void PrintTo(const FullDisk& f, std::ostream* os) { *os << f.name; }

class DiskFullDuringAMember : public ::testing::TestWithParam<FullDisk> {};

TEST_P(DiskFullDuringAMember, AsksThenGivesTheMemberUpOrEnds) {
    const FullDisk& f = GetParam();
    const std::string old_version = pattern_bytes(30000, 77);
    Product p;
    p.source("first.txt", "first\r\n");
    p.source("big.bin", text_lines(int(f.size / 30)).substr(0, f.size));  // text, so it packs as asked
    p.source("last.txt", "last\r\n");
    ASSERT_EQ(p.library(std::string("product P\nversion 1\nfile src/first.txt\nfile src/big.bin method=") + f.method +
                        "\nfile src/last.txt\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/BIG.BIN"), old_version);
    std::vector<std::string> extra;
    if (*f.free) extra.push_back(std::string("--free=") + f.free);
    std::function<void()> in_child;
    if (rlim_t limit = f.file_size_limit)
        in_child = [limit] {
            struct rlimit rl {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        };
    const std::string script = "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n";
    RunResult r = finish(p.start_engine(script, f.yes ? "YY" : "N{Enter}{Enter}{Enter}", extra, "", in_child), 30);
    const std::string screen = p.screen_text();
    EXPECT_EQ(r.code, 31) << r.out << r.err << screen;
    size_t asked = screen.find("Disk is full");
    ASSERT_NE(asked, std::string::npos) << screen;
    if (f.yes) {
        size_t reported = screen.find("Couldn't fully extract file C:\\DEST\\BIG.BIN", asked);
        EXPECT_NE(reported, std::string::npos) << screen;
    } else {
        EXPECT_NE(screen.find("Some files were selected but not installed", asked), std::string::npos) << screen;
    }
    EXPECT_EQ(slurp(p.target("DEST/FIRST.TXT")), "first\r\n");
    EXPECT_TRUE(slurp(p.target("DEST/BIG.BIN")) == old_version) << "the old version is damaged or gone";
    EXPECT_EQ(fs::exists(p.target("DEST/LAST.TXT")), f.yes);
    for (const auto& e : fs::recursive_directory_iterator(p.c))
        EXPECT_NE(e.path().filename().string().rfind(".~qs", 0), 0u) << e.path();
}

// The free-space estimate runs out while the decoder runs; under the 100,000-byte limit these
// sizes leave the last gathered piece, written after the decoder has finished, to be refused.
INSTANTIATE_TEST_SUITE_P(
    LibraryDiskFull, DiskFullDuringAMember,
    ::testing::Values(FullDisk{"StoredByFreeSpaceYes", "stored", 200000, "C:50000", 0, true},
                      FullDisk{"ImplodeByFreeSpaceYes", "implode", 200000, "C:50000", 0, true},
                      FullDisk{"DeflateByFreeSpaceYes", "deflate", 200000, "C:50000", 0, true},
                      FullDisk{"StoredByFreeSpaceNo", "stored", 200000, "C:50000", 0, false},
                      FullDisk{"ImplodeByFreeSpaceNo", "implode", 200000, "C:50000", 0, false},
                      FullDisk{"DeflateByFreeSpaceNo", "deflate", 200000, "C:50000", 0, false},
                      FullDisk{"StoredByFileSizeLimit", "stored", 105000, "", 100000, true},
                      FullDisk{"ImplodeByFileSizeLimit", "implode", 110000, "", 100000, true},
                      FullDisk{"DeflateByFileSizeLimit", "deflate", 110000, "", 100000, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
