// What the engine removes, end to end: tree removal and uninstall take symbolic links as links
// (never what they lead to), and the work directory goes at exit only when the run made it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library_support.h"
#include "test_support.h"

using namespace library_test;

namespace {

// Drive C: holding the user's own files, and a folder beside the drive that links lead to.
struct Drive {
    Product p;
    std::string outside;
    Drive() {
        outside = p.tmp / "outside";
        spit(outside + "/SECRET.TXT", "secret");
        fs::create_directories(p.c + "/DATA");
        spit(p.c + "/DATA/IMPORTANT.TXT", "important");
        chmod((p.c + "/DATA/IMPORTANT.TXT").c_str(), 0444);
        spit(p.c + "/DATA/NOTES.TXT", "notes");
        spit(p.c + "/KEEP.TXT", "keep");
    }
    void link(const std::string& target, const std::string& rel) const {
        ASSERT_EQ(symlink(target.c_str(), (p.c + "/" + rel).c_str()), 0) << rel;
    }
    bool gone(const std::string& rel) const { return !fs::exists(fs::symlink_status(p.c + "/" + rel)); }
};

// A folder full of links: up to its parent, to the drive's root, out of the drive (relative and
// absolute), to a directory and to a read-only file of the user's, and to nowhere.
void fill_with_links(const Drive& d, const std::string& folder) {
    fs::create_directories(d.p.c + "/" + folder + "/SUB");
    spit(d.p.c + "/" + folder + "/OWN.TXT", "own");
    chmod((d.p.c + "/" + folder + "/OWN.TXT").c_str(), 0444);
    spit(d.p.c + "/" + folder + "/SUB/DEEP.TXT", "deep");
    d.link("..", folder + "/UP");
    d.link("../..", folder + "/SUB/BACK");
    d.link("../../outside", folder + "/OUT");
    d.link(d.outside, folder + "/ABSOLUTE");
    d.link("../DATA", folder + "/DATA");
    d.link("../DATA/IMPORTANT.TXT", folder + "/IMP.LNK");
    d.link("NOWHERE", folder + "/SUB/GONE");
}

}  // namespace

TEST(Removal, TreeRemovalTakesLinksAsLinks) {
    Drive d;
    fill_with_links(d, "ZAPP");
    d.link("DATA", "ALIAS");  // a tree named by a link: the link goes, the tree stays
    auto drive = tree_snapshot(d.p.c, "ZAPP");
    drive.erase("ALIAS");
    auto outside = tree_snapshot(d.outside);
    RunResult r = d.p.engine("RemoveDirectoryTree C:\\ZAPP\r\nRemoveDirectoryTree C:\\ALIAS\r\nSoLong Quietly\r\n", "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << d.p.screen_text();
    EXPECT_TRUE(d.gone("ZAPP"));
    EXPECT_TRUE(d.gone("ALIAS"));
    EXPECT_EQ(tree_snapshot(d.p.c), drive);
    EXPECT_EQ(tree_snapshot(d.outside), outside);
}

// A root spelled through "..", or without its drive, is still a root: the question comes first,
// and No keeps everything.
TEST(Removal, EverySpellingOfARootAsksFirst) {
    Drive d;
    auto drive = tree_snapshot(d.p.c);
    for (const char* root : {"C:\\DATA\\..", "C:\\DATA\\SUB\\..\\..\\.", "\\", "DATA\\.."}) {
        RunResult r = d.p.engine(std::string("RemoveDirectoryTree ") + root + "\r\nSoLong Quietly\r\n", "N");
        EXPECT_EQ(r.code, 31) << root << r.out << r.err;
        EXPECT_NE((r.out + d.p.screen_text()).find("all files in the root directory"), std::string::npos) << root;
        EXPECT_EQ(tree_snapshot(d.p.c), drive) << root;
    }
}

TEST(Removal, UninstallTakesLinksInTheProductFolderAsLinks) {
    Drive d;
    d.p.source("readme.txt", "readme\r\n");
    d.p.source("prog.exe", "program");
    ASSERT_EQ(d.p.library("product Links\nversion 1\nfile src/readme.txt\nfile src/prog.exe\n").code, 0);
    RunResult r = d.p.engine("[InstallationDirectory] := C:\\PRODUCT\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n", "");
    ASSERT_EQ(r.code, 31) << r.out << r.err << d.p.screen_text();
    ASSERT_EQ(slurp(d.p.c + "/PRODUCT/README.TXT"), "readme\r\n");
    fill_with_links(d, "PRODUCT");
    // A member's own name turned into a link to a read-only file of the user's.
    fs::remove(d.p.c + "/PRODUCT/PROG.EXE");
    d.link("../DATA/IMPORTANT.TXT", "PRODUCT/PROG.EXE");
    auto drive = tree_snapshot(d.p.c, "PRODUCT");
    auto outside = tree_snapshot(d.outside);
    r = d.p.engine("[InstallationDirectory] := C:\\PRODUCT\r\nSetInstallModeTo Uninstall\r\nQueAllFiles\r\n"
                   "GetQuedFiles\r\nSoLong Quietly\r\n", "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << d.p.screen_text();
    EXPECT_TRUE(d.gone("PRODUCT"));
    EXPECT_EQ(tree_snapshot(d.p.c), drive);
    EXPECT_EQ(tree_snapshot(d.outside), outside);
}

// SwapDir= naming a directory: one that was there keeps every file of its own (read-only ones
// too) and stays; one the run made goes at exit. The work directory is used by a library of
// more than 200 members (its swap file) or by TEMPDIRECTORY.
struct SwapCase {
    const char* name;
    const char* swap_dir;  // as given on the command line
    const char* host_dir;  // the directory below C:'s root it names ("" = the root)
    bool exists;           // the directory and the user's files are there before the run
    bool big_library;      // false: only TEMPDIRECTORY uses it
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name << ": SwapDir=" << c.swap_dir << " (C:/" << c.host_dir << ")" << (c.exists ? ", there before" : ", new")
        << (c.big_library ? ", library of 250 members" : ", TEMPDIRECTORY only");
}

class SwapDir : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapDir, RemovesOnlyWhatTheRunMade) {
    const SwapCase& c = GetParam();
    Drive d;
    std::string dir = std::string(c.host_dir).empty() ? d.p.c : d.p.c + "/" + c.host_dir;
    if (c.exists) {
        fs::create_directories(dir + "/NESTED");
        spit(dir + "/USER.DOC", "user's document");
        spit(dir + "/LOCKED.DOC", "read-only document");
        chmod((dir + "/LOCKED.DOC").c_str(), 0444);
        spit(dir + "/NESTED/MORE.DOC", "more");
    }
    std::string manifest = "product Swap\nversion 1\nmethod stored\n";
    int members = c.big_library ? 250 : 3;
    for (int i = 0; i < members; ++i) {
        std::string name = "M" + std::to_string(1000 + i) + ".DAT";
        d.p.source(name, "member " + std::to_string(i));
        manifest += "file src/" + name + "\n";
    }
    ASSERT_EQ(d.p.library(manifest).code, 0);
    auto before = tree_snapshot(d.p.c);
    std::string swap = std::string(c.swap_dir) + "\\SWAPFILE.HDR";
    std::string script = "QueAllFiles\r\nPopUp T=TEMPDIRECTORY 1000\r\nIf FILEEXISTS " + swap +
                         "\r\nPopUp swap-file-in-place\r\nEndIf\r\nSoLong Quietly\r\n";
    RunResult r = d.p.engine(script, "{Enter}{Enter}", {std::string("SwapDir=") + c.swap_dir});
    EXPECT_EQ(r.code, 31) << r.out << r.err << d.p.screen_text();
    std::string screens = d.p.screen_text();
    EXPECT_NE(screens.find(std::string("T=") + c.swap_dir), std::string::npos) << screens;
    EXPECT_EQ(screens.find("swap-file-in-place") != std::string::npos, c.big_library) << screens;
    if (c.exists) {
        EXPECT_EQ(tree_snapshot(d.p.c), before);  // the directory and all it held, as it was
    } else {
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_EQ(tree_snapshot(d.p.c), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Removal, SwapDir,
    ::testing::Values(SwapCase{"ExistingDirectory", "C:\\TEMP", "TEMP", true, true},
                      SwapCase{"ExistingDirectoryForTempDirectory", "C:\\TEMP", "TEMP", true, false},
                      SwapCase{"DriveRoot", "C:\\", "", true, true},
                      SwapCase{"RootThroughDotDot", "C:\\DATA\\..", "", true, true},
                      SwapCase{"NewDirectory", "C:\\NEWWORK", "NEWWORK", false, true},
                      SwapCase{"NewDirectoryForTempDirectory", "C:\\NEWWORK", "NEWWORK", false, false}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return test_support::name_from_words(info.param.name); });
