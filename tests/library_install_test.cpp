// The library end to end: libraries built with quillset-pack, installed, listed, extracted,
// previewed and removed by the real engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "library_support.h"
#include "ui_test_support.h"

using namespace library_test;

namespace {

// The order of the file lines is the order of the directory entries, and the tests below address
// entries by that index, 0 for README.TXT to 4 for OTHER.TXT. dir=1 is SUB, which lies below the
// installation directory; dir=2 starts with a backslash and is taken from the root of the drive.
// Groups 5 and 7 hold one member each, so the queue tests can pick them out.
const char kManifest[] =
    "product SuperThing\n"
    "version 1.0\n"
    "default-directory SUPER\n"
    "directory SUB\n"
    "directory \\OTHER\\PLACE\n"
    "file src/readme.txt date=1993-03-15 time=14:05:10\n"
    "file src/data.bin method=stored attr=RA date=1994-12-01 time=08:00:00\n"
    "file src/nums.txt method=deflate dir=1 groups=5 date=2000-01-01 time=00:00:00\n"
    "file src/empty.dat date=1995-06-30 time=23:59:58 attr=H\n"
    "file src/other.txt dir=2 groups=7 date=1996-02-29 time=12:30:00\n";

// Has to run before the library is built from kManifest, which names these five files. Their sizes
// are 13, 50000, the length of text_lines(3000), 0 and 7; the listing, log and queue tests repeat
// these numbers, so a changed content means changing those too.
void fill_sources(const Product& p) {
    p.source("readme.txt", "hello world\r\n");
    p.source("data.bin", pattern_bytes(50000, 1));
    p.source("nums.txt", text_lines(3000));
    p.source("empty.dat", "");
    p.source("other.txt", "other\r\n");
}

// Logging is switched on before the queue is fetched, so that each file installed gets its log
// lines. Runs that reach the closing SoLong Quietly are expected to end with code 31.
const char kInstallAll[] =
    "[InstallationDirectory] := C:\\DEST\r\n"
    "Logging ON\r\n"
    "QueAllFiles\r\n"
    "GetQuedFiles\r\n"
    "SoLong Quietly\r\n";

}  // namespace

// Rebuilds the whole listing by hand and looks for it in the output as one block, so column
// widths, order and line breaks all count.
TEST(LibraryInstall, MapListingMatchesTheLayout) {
    Product p;
    fill_sources(p);
    ASSERT_EQ(p.library(kManifest).code, 0);
    RunResult r = run(p.a + "/quillset", {"-F", "PROD.PVL", "--drive=C:" + p.c, "--keys-text="}, p.c);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string lib = slurp(p.a + "/PROD.PVL");
    // Packed sizes come from the encoders; take them from the entries.
    uint32_t d = le32(lib, lib.size() - 4);
    // Entry i starts 6 tag bytes plus i times 59 after the directory offset d; its packed size is
    // the little-endian word at offset 20. For i = 2 that is d + 6 + 118 + 20 = d + 144. The CRC,
    // used below, is at offset 28. These offsets hold for the long entries built here; short ones
    // are 55 bytes apart.
    auto packed = [&](int i) { return le32(lib, d + 6 + i * 59 + 20); };
    char rows[5][120];
    // The CRC of the 13 bytes "hello world\r\n" is written out as a fixed value, so the builder's
    // checksum is tested too; the rows for the other files with contents take theirs from the
    // entry.
    std::snprintf(rows[0], sizeof rows[0], "A--- %9u %9u 03-15-93 14:05:10 38e6c41a README.TXT", 13u, packed(0));
    std::snprintf(rows[1], sizeof rows[1], "AR-- %9u %9u 12-01-94 08:00:00 %08x DATA.BIN", 50000u, packed(1),
                  le32(lib, d + 6 + 1 * 59 + 28));
    // The listing prints the year as years since 1900, so 2000 comes out as 100 and the date is
    // one character wider than in the other rows. The name carries the directory from the member's
    // record.
    std::snprintf(rows[2], sizeof rows[2], "A--- %9zu %9u 01-01-100 00:00:00 %08x SUB\\NUMS.TXT", text_lines(3000).size(),
                  packed(2), le32(lib, d + 6 + 2 * 59 + 28));
    // An empty member has CRC zero. The manifest's attr=H replaces the default archive attribute,
    // so H stands alone.
    std::snprintf(rows[3], sizeof rows[3], "--H- %9u %9u 06-30-95 23:59:58 00000000 EMPTY.DAT", 0u, packed(3));
    std::snprintf(rows[4], sizeof rows[4], "A--- %9u %9u 02-29-96 12:30:00 %08x \\OTHER\\PLACE\\OTHER.TXT", 7u, packed(4),
                  le32(lib, d + 6 + 4 * 59 + 28));
    std::string rule(77, '=');
    std::string expected = "\nMAP OF PVL A:\\PROD.PVL\nPRODUCT: SuperThing 1.0\nPVL VERSION:  5.XXz\n"
                           "\nATTR ORIG_SIZE  ARC_SIZE   DATE     TIME     CRC    FILENAME\n" + rule;
    uint32_t total = 0, total_packed = 0;
    for (int i = 0; i < 5; ++i) {
        expected += std::string("\n") + rows[i];
        // The packed total is summed from the entries, since it depends on the encoders, while the
        // total of original sizes is known from the sources.
        total_packed += packed(i);
    }
    total = 13 + 50000 + static_cast<uint32_t>(text_lines(3000).size()) + 0 + 7;
    char sums[80];
    std::snprintf(sums, sizeof sums, "\n     %9u %9u  %d Files", total, total_packed, 5);
    expected += "\n" + rule + sums + "\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out << "\n--- expected ---\n" << expected;
}

TEST(LibraryInstall, InstallsEveryMethodWithDatesAttributesAndLog) {
    Product p;
    fill_sources(p);
    ASSERT_EQ(p.library(kManifest).code, 0);
    RunResult r = p.engine(kInstallAll, "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/README.TXT")), "hello world\r\n");
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and not 50000 bytes of
    // contents.
    EXPECT_TRUE(slurp(p.target("DEST/DATA.BIN")) == pattern_bytes(50000, 1)) << p.target("DEST/DATA.BIN");
    EXPECT_TRUE(slurp(p.target("DEST/SUB/NUMS.TXT")) == text_lines(3000)) << p.target("DEST/SUB/NUMS.TXT");
    EXPECT_TRUE(fs::exists(p.target("DEST/EMPTY.DAT")));
    EXPECT_EQ(fs::file_size(p.target("DEST/EMPTY.DAT")), 0u);
    EXPECT_EQ(slurp(p.target("OTHER/PLACE/OTHER.TXT")), "other\r\n");
    // The manifest's date and time are taken as local time, so the file's time is read back as
    // local too. std::tm counts years from 1900 and months from 0, hence the additions.
    std::tm t = local_mtime(p.target("DEST/README.TXT"));
    EXPECT_EQ(t.tm_year + 1900, 1993);
    EXPECT_EQ(t.tm_mon + 1, 3);
    EXPECT_EQ(t.tm_mday, 15);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 5);
    EXPECT_EQ(t.tm_sec, 10);
    // Read-only: no write permission on the host.
    EXPECT_EQ(fs::status(p.target("DEST/DATA.BIN")).permissions() & fs::perms::owner_write, fs::perms::none);
    // README.TXT has no read-only attribute and must stay writable, which shows that the check on
    // DATA.BIN is not met by every installed file.
    EXPECT_NE(fs::status(p.target("DEST/README.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
    // The log pads numbers with blanks, and a zero hour, minute or second is printed as blanks
    // altogether: 08:00:00 becomes " 8:  :  " and midnight is just the two colons. The year is
    // again counted from 1900, so 2000 is 100.
    std::string expected_log =
        "==========\r\nExtracting Files:\r\n"
        "C:\\DEST\\README.TXT\r\n   3/15/93  14: 5:10  13\r\n"
        "C:\\DEST\\DATA.BIN\r\n  12/ 1/94   8:  :    50000\r\n"
        "C:\\DEST\\SUB\\NUMS.TXT\r\n   1/ 1/100    :  :    " + std::to_string(text_lines(3000).size()) + "\r\n"
        "C:\\DEST\\EMPTY.DAT\r\n   6/30/95  23:59:58  0\r\n"
        "C:\\OTHER\\PLACE\\OTHER.TXT\r\n   2/29/96  12:30:    7\r\n";
    EXPECT_EQ(slurp(p.target("DEST/LOGFILE")), expected_log);
    // No temporary names are left behind.
    for (const auto& e : fs::recursive_directory_iterator(p.c))
        EXPECT_EQ(e.path().filename().string().find(".qs"), std::string::npos) << e.path();

    // A second run appends a second block (DATA.BIN is read-only: the question is answered Yes).
    r = p.engine(kInstallAll, "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // The second block is the same as the first because the log shows the members' dates and
    // sizes, not the time of the run.
    EXPECT_EQ(slurp(p.target("DEST/LOGFILE")), expected_log + expected_log);
}

TEST(LibraryInstall, QueueCommandsAndBuiltIns) {
    Product p;
    fill_sources(p);
    ASSERT_EQ(p.library(kManifest).code, 0);
    // QUESIZE counts 2048-byte units; SIZEOFGROUP sums a group; the library built-ins answer.
    std::string script =
        "[InstallationDirectory] := C:\\DEST\r\n"
        "QueFiles\r\n"
        "README.*\r\n"
        "*.BIN\r\n"
        "EndQueFiles\r\n"
        "PopUp Q=QUESIZE G=SIZEOFGROUP 5 D=DISKCOUNT C=CRCOFLIBRARYFILE readme.txt\r\n"
        "QueFileGroup 7\r\n"
        "PopUp R=QUESIZE\r\n"
        "UnQueFiles\r\n"
        "DATA.BIN\r\n"
        "EndUnQueFiles\r\n"
        "If FILEISINLIBRARY NUMS.?XT\r\n"
        "PopUp yes-in-library\r\n"
        "EndIf\r\n"
        "If FILEISINLIBRARY NOPE.TXT\r\n"
        "PopUp wrongly-in-library\r\n"
        "EndIf\r\n"
        "GetQuedFiles\r\n"
        "SoLong Quietly\r\n";
    // One Enter for each of the three boxes expected: the two with sizes and the one for the name
    // that is in the library.
    RunResult r = p.engine(script, "{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    std::string s = p.screen_text();
    uint32_t nums = static_cast<uint32_t>(text_lines(3000).size());
    // Rounds up to whole 2048-byte units, as the queue does: adding 2047 before the division lifts
    // any part unit to a full one.
    uint32_t g5 = (nums + 2047) / 2048 * 2048;
    // README.TXT's 13 bytes take one unit, 2048; DATA.BIN's 50000 bytes take 25 units, 51200. The
    // sum of the rounded sizes is expected, not the rounded sum.
    EXPECT_NE(s.find("Q=" + std::to_string(2048 + 51200)), std::string::npos) << s;
    EXPECT_NE(s.find("G=" + std::to_string(g5)), std::string::npos) << s;
    // The blank after the 1 keeps a count such as 10 from matching.
    EXPECT_NE(s.find("D=1 "), std::string::npos) << s;
    EXPECT_NE(s.find("C=38E6C41A"), std::string::npos) << s;
    // Queueing group 7 adds OTHER.TXT, whose 7 bytes again count as a full unit.
    EXPECT_NE(s.find("R=" + std::to_string(2048 + 51200 + 2048)), std::string::npos) << s;
    EXPECT_NE(s.find("yes-in-library"), std::string::npos);
    EXPECT_EQ(s.find("wrongly-in-library"), std::string::npos);
    EXPECT_TRUE(fs::exists(p.target("DEST/README.TXT")));
    EXPECT_TRUE(fs::exists(p.target("OTHER/PLACE/OTHER.TXT")));
    // DATA.BIN was queued by *.BIN and taken out again by UnQueFiles, so it must not be installed.
    EXPECT_FALSE(fs::exists(p.target("DEST/DATA.BIN")));
    // NUMS.TXT was measured by SIZEOFGROUP and found by FILEISINLIBRARY, but neither of these puts
    // a member in the queue.
    EXPECT_FALSE(fs::exists(p.target("DEST/SUB/NUMS.TXT")));
}

TEST(LibraryInstall, ExtractModeInstallsMatchingMembersHere) {
    Product p;
    fill_sources(p);
    ASSERT_EQ(p.library(kManifest).code, 0);
    // Without a mount option the host's current directory is drive C:, current.
    fs::create_directories(p.c + "/WORK");
    // The words after the library are name patterns, one with a wildcard and one exact. The run
    // starts in WORK, which thus becomes the place members without a directory record are written
    // to.
    RunResult r = run(p.a + "/quillset", {"-X", "A:PROD.PVL", "*.TXT", "EMPTY.DAT", "--keys-text="}, p.c + "/WORK");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(p.c + "/WORK/README.TXT"), "hello world\r\n");
    EXPECT_TRUE(fs::exists(p.c + "/WORK/EMPTY.DAT"));
    // DATA.BIN fits neither pattern.
    EXPECT_FALSE(fs::exists(p.c + "/WORK/DATA.BIN"));
    // Members with their own directory records still go where the records say.
    EXPECT_TRUE(slurp(p.c + "/WORK/SUB/NUMS.TXT") == text_lines(3000)) << p.c + "/WORK/SUB/NUMS.TXT";
}

TEST(LibraryInstall, PreviewWritesNothingAndUninstallRemoves) {
    Product p;
    fill_sources(p);
    ASSERT_EQ(p.library(kManifest).code, 0);
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nSetInstallModeTo Preview\r\nQueAllFiles\r\n"
                           "GetQuedFiles\r\nSoLong Quietly\r\n", "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // Preview must not even create the directories.
    EXPECT_FALSE(fs::exists(p.target("DEST")));
    EXPECT_FALSE(fs::exists(p.target("OTHER")));

    // A real installation comes first, so that the uninstall run has files to remove.
    r = p.engine(kInstallAll, "");
    ASSERT_TRUE(fs::exists(p.target("DEST/README.TXT")));
    // A file the library knows nothing of, put there to see what happens to it when the
    // installation directory is removed.
    spit(p.target("DEST/MINE.TXT"), "kept?");
    r = p.engine("[InstallationDirectory] := C:\\DEST\r\nSetInstallModeTo Uninstall\r\nQueAllFiles\r\n"
                 "GetQuedFiles\r\nSoLong Quietly\r\n", "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_FALSE(fs::exists(p.target("DEST/README.TXT")));
    // This member lies outside the installation directory, so it has to be removed by way of its
    // own directory record.
    EXPECT_FALSE(fs::exists(p.target("OTHER/PLACE/OTHER.TXT")));
    // The installation directory goes with everything in it.
    EXPECT_FALSE(fs::exists(p.target("DEST")));
}

TEST(LibraryInstall, ReplacementModes) {
    Product p;
    p.source("a.txt", "new a\r\n");
    p.source("b.txt", "new b\r\n");
    p.source("c.txt", "new c\r\n");
    p.source("d.txt", "new d\r\n");
    p.source("e.txt", "new e\r\n");
    // Each member has a different rule for a file that is already there. Only a.txt needs a date,
    // one well in the past, because its rule compares dates.
    ASSERT_EQ(p.library("product P\nversion 1\n"
                        "file src/a.txt mode=ifnewer date=1995-01-01 time=10:00:00\n"
                        "file src/b.txt mode=noreplace\n"
                        "file src/c.txt mode=always\n"
                        "file src/d.txt mode=always+inquire\n"
                        "file src/e.txt mode=always+inquire\n").code, 0);
    fs::create_directories(p.target("DEST"));
    // Written just now, so these files carry today's date; all five members meet an existing file.
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) spit(p.target(std::string("DEST/") + n), "old");
    // A.TXT is newer than the member (today): kept.
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                           "NY");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/A.TXT")), "old");
    EXPECT_EQ(slurp(p.target("DEST/B.TXT")), "old");
    EXPECT_EQ(slurp(p.target("DEST/C.TXT")), "new c\r\n");
    // Of the five members only D.TXT and E.TXT ask, in library order, so the keys "NY" give N to
    // the first and Y to the second.
    EXPECT_EQ(slurp(p.target("DEST/D.TXT")), "old");       // answered N
    EXPECT_EQ(slurp(p.target("DEST/E.TXT")), "new e\r\n");  // answered Y
    EXPECT_NE(p.screen_text().find("is already present"), std::string::npos);

    // With the replacement inquiry off, even noreplace replaces.
    r = p.engine("[InstallationDirectory] := C:\\DEST\r\nSetReplacementInquiry Off\r\nQueAllFiles\r\nGetQuedFiles\r\n"
                 "SoLong Quietly\r\n", "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/B.TXT")), "new b\r\n");
    // A.TXT was kept by the first run and is still newer than the member, so its replacement here
    // shows that switching the inquiry off overrides ifnewer as well.
    EXPECT_EQ(slurp(p.target("DEST/A.TXT")), "new a\r\n");
}

TEST(LibraryInstall, VolumeSetAsksForEachDiskAndChecksIdentity) {
    Product p;
    p.source("one.bin", pattern_bytes(30000, 2));
    p.source("two.txt", text_lines(2000));
    p.source("three.bin", pattern_bytes(20000, 3));
    // The stored members alone make 50000 bytes, more than two disks of 20000 can hold, so the set
    // has at least three volumes and one.bin runs over a disk boundary. A fourth disk name is
    // given in case the set needs it.
    ASSERT_EQ(p.library("product Super Thing\nversion 2.0\ndisk-size 20000\ndisk-id yes\nmethod stored\n"
                        "disk Setup Disk 1 | SETUPDISK01\ndisk Setup Disk 2 | SETUPDISK02\ndisk Setup Disk 3 | SETUPDISK03\n"
                        "disk Setup Disk 4 | SETUPDISK04\n"
                        "file src/one.bin\nfile src/two.txt method=deflate\nfile src/three.bin\n",
                        "vol/PROD.001").code, 0);
    std::vector<std::string> disks;
    // The number of disks depends on how well two.txt packs, so the directories are counted until
    // one is missing, and the option strings below are built from that count.
    for (int n = 1; fs::exists(p.tmp / ("vol/DISK" + std::to_string(n))); ++n) disks.push_back(p.tmp / ("vol/DISK" + std::to_string(n)));
    ASSERT_GE(disks.size(), 3u);
    ASSERT_TRUE(fs::exists(disks[2] + "/PROD.003"));
    ASSERT_TRUE(fs::exists(disks[1] + "/DISK.ID"));
    EXPECT_EQ(pack({"verify", disks[0] + "/PROD.001"}, p.tmp.path).code, 0);
    // The engine is started from the first disk, as it would be from a real setup floppy.
    fs::copy_file(bin("quillset"), disks[0] + "/quillset");
    // Labels of eleven characters are compared as DOS reports them (with a dot after the eighth).
    // Disk 2's identity file with LF line ends, other letter case and doubled blanks still fits.
    spit(disks[1] + "/DISK.ID", "super  thing\n\n2.0\nSETUP disk 2\n");
    // A disk whose identity file names the wrong disk comes before disk 3: the prompt comes back.
    std::string wrong = p.tmp / "vol/WRONG";
    fs::create_directories(wrong);
    spit(wrong + "/DISK.ID", "Super Thing\r\n2.0\r\nSetup Disk 9\r\n");
    // Position in this list is the number used in a {Disk A n} key: 1 and 2 are the real disks, 3
    // is the wrong one, and the real disk 3 comes fourth.
    std::string floppy = "--floppy=A:" + disks[0] + ":" + disks[1] + ":" + wrong;
    // The wrong disk, third in the list, is given the label SETUPDISK03 that disk 3 should have,
    // so its identity file is the one thing that can give it away.
    std::string labels = "--label=A:SETUPDISK01:SETUPDISK02:SETUPDISK03";
    std::string keys = "{Disk A 2}{Enter}{Disk A 3}{Enter}";
    // From the third disk on, numbers are shifted by one by the wrong disk: disk n sits at
    // position n + 1. With three disks the keys insert 2, 3 and 4, and the labels read 01, 02, 03,
    // 03.
    for (size_t n = 3; n <= disks.size(); ++n) {
        floppy += ":" + disks[n - 1];
        labels += ":SETUPDISK0" + std::to_string(n);
        keys += "{Disk A " + std::to_string(n + 1) + "}{Enter}";
    }
    const char* script = "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n";
    RunResult r = p.engine(script, keys, {floppy, labels}, disks[0]);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_TRUE(slurp(p.target("DEST/ONE.BIN")) == pattern_bytes(30000, 2));
    EXPECT_TRUE(slurp(p.target("DEST/TWO.TXT")) == text_lines(2000));
    EXPECT_TRUE(slurp(p.target("DEST/THREE.BIN")) == pattern_bytes(20000, 3));
    std::string s = p.screen_text();
    // Disk 2 must be asked for exactly once, as its differently written identity file still fits,
    // and disk 3 twice, as the wrong disk is turned away first.
    size_t first2 = s.find("Please insert the Setup Disk 2");
    ASSERT_NE(first2, std::string::npos) << s;
    EXPECT_EQ(s.find("Please insert the Setup Disk 2", first2 + 1), std::string::npos) << "disk 2 refused";
    size_t first3 = s.find("Please insert the Setup Disk 3");
    ASSERT_NE(first3, std::string::npos);
    EXPECT_NE(s.find("Please insert the Setup Disk 3", first3 + 1), std::string::npos) << "wrong disk accepted";

    // A wrong label is refused too: the prompt keeps coming until the keys run out.
    fs::remove_all(p.target("DEST"));
    floppy = "--floppy=A:" + disks[0];
    for (size_t n = 2; n <= disks.size(); ++n) floppy += ":" + disks[n - 1];
    labels = "--label=A:SETUPDISK01:OTHER";
    for (size_t n = 3; n <= disks.size(); ++n) labels += ":SETUPDISK0" + std::to_string(n);
    // Disk 2 now carries the label OTHER. The second Enter tries the same disk once more, and with
    // no keys left the run ends with 254 instead of 31.
    r = p.engine(script, "{Disk A 2}{Enter}{Enter}", {floppy, labels}, disks[0]);
    EXPECT_EQ(r.code, 254) << "the wrong label must keep asking";
}

TEST(LibraryInstall, DiskFullAbandonsTheMember) {
    Product p;
    p.source("small.txt", "small\r\n");
    p.source("big.bin", pattern_bytes(200000, 4));
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/small.txt\nfile src/big.bin method=deflate\n").code, 0);
    // 50000 free bytes are enough for small.txt but not for the 200000 of big.bin, so the disk
    // fills up while the second member is being written. What was written of it must be gone
    // afterwards, while the first member stays.
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                           "YY", {"--free=C:50000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/SMALL.TXT")), "small\r\n");
    EXPECT_FALSE(fs::exists(p.target("DEST/BIG.BIN")));
    EXPECT_NE(p.screen_text().find("Disk is full"), std::string::npos);
    // No: the installation ends.
    fs::remove_all(p.target("DEST"));
    // The same run from an empty target, now with N to the question; the Enter is for the message
    // about files that were not installed.
    r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n", "N{Enter}",
                 {"--free=C:50000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(p.screen_text().find("Some files were selected but not installed"), std::string::npos);
    EXPECT_FALSE(fs::exists(p.target("DEST/BIG.BIN")));
}

TEST(LibraryInstall, DamagedMembersFailWithoutLeavingFiles) {
    Product p;
    p.source("good.txt", text_lines(100));
    p.source("badcrc.txt", text_lines(50));
    p.source("long.txt", text_lines(80));
    p.source("broken.txt", text_lines(400));
    // Three kinds of damage in one library. badcrc.txt gets it here through a false CRC on sound
    // data; the entry of long.txt and the data of broken.txt are altered in the finished file
    // below.
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/good.txt\nfile src/badcrc.txt crc=DEADBEEF\n"
                        "file src/long.txt method=deflate\nfile src/broken.txt\n").code, 0);
    std::string lib = slurp(p.a + "/PROD.PVL");
    uint32_t d = le32(lib, lib.size() - 4);
    // LONG.TXT claims fewer bytes than it unpacks to.
    size_t size_at = d + 6 + 2 * 59 + 35;
    uint32_t shorter = le32(lib, size_at) - 100;
    // Writes the number back low byte first, the order in which le32 reads it.
    for (int b = 0; b < 4; ++b) lib[size_at + b] = static_cast<char>(shorter >> (8 * b));
    // BROKEN.TXT's data is overwritten in the middle.
    uint32_t off = le32(lib, d + 6 + 3 * 59 + 1), packed = le32(lib, d + 6 + 3 * 59 + 20);
    // Forty bytes from a third of the way into the packed data are overwritten. Directory and tail
    // are untouched, so the library still opens and just this member fails.
    for (uint32_t i = packed / 3; i < packed / 3 + 40; ++i) lib[off + i] = static_cast<char>(0xFF);
    spit(p.a + "/PROD.PVL", lib);

    // The verifier ends with 1 when the library can be read but members are bad, and with 2,
    // further down, when no usable library is found. It names the bad members and leaves GOOD.TXT
    // out.
    RunResult v = pack({"verify", p.a + "/PROD.PVL"}, p.tmp.path);
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    EXPECT_EQ(v.out.find("GOOD.TXT"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("BADCRC.TXT"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("LONG.TXT"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("BROKEN.TXT"), std::string::npos) << v.out;

    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nLogging ON\r\nQueAllFiles\r\nGetQuedFiles\r\n"
                           "SoLong Quietly\r\n", "YYY");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // The sound member is installed in spite of the three failures after it.
    EXPECT_TRUE(slurp(p.target("DEST/GOOD.TXT")) == text_lines(100)) << p.target("DEST/GOOD.TXT");
    EXPECT_FALSE(fs::exists(p.target("DEST/BADCRC.TXT")));
    EXPECT_FALSE(fs::exists(p.target("DEST/LONG.TXT")));
    EXPECT_FALSE(fs::exists(p.target("DEST/BROKEN.TXT")));
    std::string s = p.screen_text();
    EXPECT_NE(s.find("Crc error in extraction of C:\\DEST\\BADCRC.TXT"), std::string::npos) << s;
    EXPECT_NE(s.find("Couldn't fully extract file C:\\DEST\\LONG.TXT"), std::string::npos) << s;
    // The CRC error line closes the log: nothing more is logged in that run.
    std::string log = slurp(p.target("DEST/LOGFILE"));
    EXPECT_NE(log.find("C:\\DEST\\BADCRC.TXT\r\n     CRC Error\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("LONG.TXT"), std::string::npos) << log;

    // A library cut short is refused by the engine and the verifier alike.
    spit(p.a + "/PROD.PVL", lib.substr(0, lib.size() / 2));
    // Cutting the file in half takes away the tail, and with it the only pointer to the directory,
    // so neither program can find the members.
    EXPECT_EQ(pack({"verify", p.a + "/PROD.PVL"}, p.tmp.path).code, 2);
    r = p.engine("QueAllFiles\r\nSoLong Quietly\r\n", "{Enter}");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(p.screen_text().find("Error Code 22"), std::string::npos) << p.screen_text() << r.out;
}

TEST(LibraryInstall, LibraryInsideTheInstallerFile) {
    Product p;
    p.source("inside.txt", text_lines(500));
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/inside.txt method=deflate\n", "lib/P.PVL").code, 0);
    std::string dir = p.tmp / "inst";
    fs::create_directories(dir);
    spit(p.tmp / "setup.txt", "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n");
    // Engine, language file, script and library are joined into one file, so the library's offsets
    // no longer count from the start of the file it lies in.
    RunResult b = make_installer(dir + "/quillset", bin("ENGLISH.LRM"), p.tmp / "setup.txt", p.tmp.path, p.tmp / "lib/P.PVL");
    ASSERT_EQ(b.code, 0) << b.err;
    // The verifier has to find the library in the executable; the plain engine on the next line
    // has none and gives 2.
    EXPECT_EQ(pack({"verify", dir + "/quillset"}, p.tmp.path).code, 0);
    EXPECT_EQ(pack({"verify", bin("quillset")}, p.tmp.path).code, 2);  // no library in it
    // Started from the installer's directory, where no separate library was placed, so the member
    // can come from the built-in one alone.
    RunResult r = p.engine("", "", {}, dir);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_TRUE(slurp(p.target("DEST/INSIDE.TXT")) == text_lines(500)) << p.target("DEST/INSIDE.TXT");
}

TEST(LibraryInstall, PathCharactersInMemberNamesStayInside) {
    Product p;
    p.source("x.txt", "x");
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/x.txt name=XXXXXXXX.TXT\n").code, 0);
    std::string lib = slurp(p.a + "/PROD.PVL");
    uint32_t d = le32(lib, lib.size() - 4);
    std::memcpy(&lib[d + 6 + 6], "..\\..\\X.TXT", 11);
    spit(p.a + "/PROD.PVL", lib);
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\\IN\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                           "Y");
    EXPECT_FALSE(fs::exists(p.target("X.TXT")));
    EXPECT_FALSE(fs::exists(p.tmp / "X.TXT"));
    EXPECT_FALSE(fs::exists(p.target("DEST/IN/X.TXT")));
}

TEST(LibraryInstall, BackUpKeepsTheOldFileAndEqualDatesSkipIfNewer) {
    Product p;
    p.source("k.txt", "new k\r\n");
    p.source("s.txt", "new s\r\n");
    // The seconds are even because member times go in steps of two seconds; an odd value could not
    // be matched exactly by the file time set below.
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/k.txt\n"
                        "file src/s.txt mode=ifnewer date=1999-09-09 time=09:09:08\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/K.TXT"), "old k");
    spit(p.target("DEST/S.TXT"), "old s");
    // S.TXT gets exactly the member's date and time: not newer, so it stays.
    std::tm tm{};
    // std::tm again: years from 1900 and months from 0, so 8 is September.
    tm.tm_year = 1999 - 1900;
    tm.tm_mon = 8;
    tm.tm_mday = 9;
    tm.tm_hour = 9;
    tm.tm_min = 9;
    tm.tm_sec = 8;
    // Minus one lets mktime work out whether summer time applies on that day; a wrong guess would
    // move the file's time by an hour and the dates would no longer be equal.
    tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    fs::last_write_time(p.target("DEST/S.TXT"),
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles BackUp\r\nSoLong Quietly\r\n", "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/K.TXT")), "new k\r\n");
    // The old file keeps its base name and has its extension replaced by a number: K.TXT becomes
    // K.01.
    EXPECT_EQ(slurp(p.target("DEST/K.01")), "old k");
    EXPECT_EQ(slurp(p.target("DEST/S.TXT")), "old s");
    // An unknown option word is error 116.
    r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles Loudly\r\nSoLong Quietly\r\n", "{Enter}");
    EXPECT_NE(p.screen_text().find("Error Code 2116"), std::string::npos) << p.screen_text();
}

TEST(LibraryInstall, OtherEncodingsAndShortEntries) {
    Product p;
    p.source("t.txt", text_lines(700));
    p.source("b.bin", pattern_bytes(40000, 9));
    p.source("s.bin", pattern_bytes(3000, 5));
    // Covers what the other tests leave at the defaults: 55-byte entries, a dictionary of 1024 and
    // the text setting, next to a binary and a stored member.
    ASSERT_EQ(p.library("product P\nversion 1\nentry-size 55\ndictionary 1024\n"
                        "file src/t.txt text=yes\nfile src/b.bin\nfile src/s.bin method=stored\n").code, 0);
    EXPECT_EQ(pack({"verify", p.a + "/PROD.PVL"}, p.tmp.path).code, 0);
    const char* script = "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n";
    RunResult r = p.engine(script, "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_TRUE(slurp(p.target("DEST/T.TXT")) == text_lines(700));
    EXPECT_TRUE(slurp(p.target("DEST/B.BIN")) == pattern_bytes(40000, 9));
    EXPECT_TRUE(slurp(p.target("DEST/S.BIN")) == pattern_bytes(3000, 5));

    // The stored member, the last one, claims more data than the library holds: it fails at
    // the end of the data instead of reading the directory as file contents.
    fs::remove_all(p.target("DEST"));
    std::string lib = slurp(p.a + "/PROD.PVL");
    uint32_t d = le32(lib, lib.size() - 4);
    // Offset 20 holds the packed size and 35 the original size. Both grow by 5000, from 3000 to
    // 8000, so the stored member's two sizes still agree and the error can show up only when the
    // data runs out.
    for (size_t field : {size_t{20}, size_t{35}}) {
        // Entries are 55 bytes apart here, so the third starts 110 bytes after the tag.
        size_t at = d + 6 + 2 * 55 + field;
        uint32_t v = le32(lib, at) + 5000;
        for (int b = 0; b < 4; ++b) lib[at + b] = static_cast<char>(v >> (8 * b));
    }
    spit(p.a + "/PROD.PVL", lib);
    r = p.engine(script, "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(p.screen_text().find("Couldn't fully extract file C:\\DEST\\S.BIN"), std::string::npos) << p.screen_text();
    EXPECT_FALSE(fs::exists(p.target("DEST/S.BIN")));
    // A member before the damaged one is installed as usual.
    EXPECT_TRUE(slurp(p.target("DEST/T.TXT")) == text_lines(700));
}

namespace {

// The names of the files being installed, as the first progress window shows them when the
// question about the fourth file comes up.
struct NameCase {
    // Put after GetQuedFiles in the script; an empty text runs the command without an option.
    const char* option;
    // Each text is compared with the start of its row, so a row may be given in part. The blank
    // after the last name in a row checks that nothing follows it directly.
    std::vector<std::string> rows;  // the window's first inside rows, from its left frame
};

class ProgressNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgressNames, FollowTheTextCursorOfTheFirstWindow) {
    Product p;
    // The first three files are new and install without a question; d.txt asks because an old
    // D.TXT is put in place. By then the window shows exactly three names.
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) p.source(n, std::string("new ") + n + "\r\n");
    ASSERT_EQ(p.library("product P\nversion 1\n"
                        "file src/a.txt\nfile src/b.txt\nfile src/c.txt\n"
                        "file src/d.txt mode=always+inquire\n").code, 0);
    fs::create_directories(p.target("INSTALL/PROGRAMS/SUITE"));
    spit(p.target("INSTALL/PROGRAMS/SUITE/D.TXT"), "old");
    RunResult r = p.engine(std::string("[InstallationDirectory] := C:\\INSTALL\\PROGRAMS\\SUITE\r\nQueAllFiles\r\n"
                                       "GetQuedFiles ") + GetParam().option + "\r\nSoLong Quietly\r\n",
                           "Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("INSTALL/PROGRAMS/SUITE/D.TXT")), "new d.txt\r\n");
    std::vector<std::string> question;
    // Goes through all the snapshots and keeps the last one that shows the question, when the
    // three names have been written.
    for (const auto& shot : ui_test::read_snapshots(p.screen))
        for (const std::string& line : shot)
            if (line.find("is already present") != std::string::npos) question = shot;
    ASSERT_FALSE(question.empty()) << p.screen_text();
    // The first window's top frame is on screen row 6 (0-based), its left frame in column 3.
    const std::vector<std::string>& want = GetParam().rows;
    // Row 6 is the top frame, so the first inside row is 7.
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string& line = question[7 + i];
        // The frame character takes three bytes in UTF-8. The search gives a byte position, so
        // adding 3 steps over the frame to the first cell inside.
        size_t side = line.find("\u2502");
        ASSERT_NE(side, std::string::npos) << line;
        EXPECT_EQ(line.substr(side + 3, want[i].size()), want[i]) << "row " << i << "\n" << p.screen_text();
    }
}

// Two blanks and the 26 characters of the directory. With a name such as A.TXT that makes 33
// cells, so two names take 66 and the third starts the next row, unless OnePerLine gives each its
// own.
const std::string kName = "  C:\\INSTALL\\PROGRAMS\\SUITE\\";

// The last argument names the cases. Googletest does not accept an empty name, so the case without
// an option is called Default.
INSTANTIATE_TEST_SUITE_P(
    Options, ProgressNames,
    ::testing::Values(NameCase{"", {kName + "A.TXT" + kName + "B.TXT ", kName + "C.TXT "}},
                      // The question box covers the third row from its seventh cell on.
                      NameCase{"OnePerLine", {kName + "A.TXT ", kName + "B.TXT ", "  C:\\I"}}),
    [](const auto& info) { return std::string(*info.param.option ? info.param.option : "Default"); });

}  // namespace
