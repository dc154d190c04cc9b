// The file queue end to end: long directories paged through the swap file, dependent groups,
// "to" targets, the sizing pass, the preview's test library and the header dump.
#include <gtest/gtest.h>

#include <set>

#include "library_support.h"

using namespace library_test;

// Paging and group selection are checked by comparing the files on disk with a rule computed per
// member index. The 450 members are more than the 200 from which the swap file comes into use, so
// the patterns and group 9 reach members that have to be paged back in.
TEST(LibraryQueue, LongDirectoryIsPagedThroughTheSwapFile) {
    Product p;
    std::string manifest = "product Many\nversion 1\nmethod stored\n";
    for (int i = 0; i < 450; ++i) {
        char name[16];
        // The zero padding matters to the script's wildcards: M00? matches exactly M000 to M009,
        // and M25? exactly M250 to M259.
        std::snprintf(name, sizeof name, "M%03d.DAT", i);
        p.source(name, "member " + std::to_string(i));
        manifest += std::string("file src/") + name + (i % 3 == 0 ? " groups=9" : "") + "\n";
    }
    ASSERT_EQ(p.library(manifest).code, 0);
    // Members on the first, second and third window; a group spread over all of them.
    std::string script =
        "[InstallationDirectory] := C:\\DEST\r\n"
        "QueFiles\r\nM00?.DAT\r\nM25?.DAT\r\nM449.DAT\r\nEndQueFiles\r\n"
        "QueFileGroup 9\r\n"
        "UnQueFiles\r\nM003.DAT\r\nEndUnQueFiles\r\n"
        "PopUp Q=QUESIZE T=TEMPDIRECTORY 1000\r\n"
        "GetQuedFiles\r\nSoLong Quietly\r\n";
    RunResult r = p.engine(script, "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    int installed = 0;
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d.DAT", i);
        // M003 is tested first because it belongs both to the M00? block and to group 9, and the
        // later UnQueFiles must beat both. That leaves 149 members of group 9, 6 more from M00?, 7
        // more from M25? and M449, which is 163 files.
        bool want = i != 3 && (i < 10 || (i >= 250 && i < 260) || i == 449 || i % 3 == 0);
        bool have = fs::exists(p.target(std::string("DEST/") + name));
        EXPECT_EQ(have, want) << name;
        if (have) {
            EXPECT_EQ(slurp(p.target(std::string("DEST/") + name)), "member " + std::to_string(i));
            ++installed;
        }
    }
    std::string s = p.screen_text();
    // QUESIZE counts whole units of 2048 bytes, and each of these tiny members takes one, so 163
    // files give 333824. Taking the count from the files found on disk ties the announced size to
    // what was really installed.
    EXPECT_NE(s.find("Q=" + std::to_string(installed * 2048)), std::string::npos) << s;
    EXPECT_NE(s.find("T=C:\\ISFYZQVO.TWJ"), std::string::npos) << s;
    // The work directory and its swap file are gone after the run.
    EXPECT_FALSE(fs::exists(p.target("ISFYZQVO.TWJ")));
    EXPECT_FALSE(fs::exists(p.target("AGEMOPLA")));
}

// Only A.TXT is named in the script, yet B and C must follow it, because group 2 pulls in B and
// B's own dependency pulls in C. All three go to the block's target. SIZED is relative and lands
// below the installation directory, while C:\ELSEWHERE is taken as it stands.
TEST(LibraryQueue, DependentGroupsTargetsAndSizing) {
    Product p;
    p.source("a.txt", "a");
    p.source("b.txt", "b");
    p.source("c.txt", "c");
    p.source("d.txt", std::string(5000, 'd'));
    p.source("e.txt", "e");
    ASSERT_EQ(p.library("product P\nversion 1\n"
                        "file src/a.txt groups=1 depends=2\n"
                        "file src/b.txt groups=2 depends=3\n"
                        "file src/c.txt groups=3\n"
                        "file src/d.txt groups=4\n"
                        "file src/e.txt groups=5\n").code, 0);
    fs::create_directories(p.target("DEST/SIZED"));
    // The old file has to exist before the run, since the sizing pass credits its space. Its 3000
    // bytes occupy 2 units of 2048 and the new 5000 bytes occupy 3, so D.TXT adds 1 unit to the 4
    // of the other files.
    spit(p.target("DEST/SIZED/D.TXT"), std::string(3000, 'x'));
    std::string script =
        "[InstallationDirectory] := C:\\DEST\r\n"
        "QueFiles to CHAIN\r\nA.TXT\r\nEndQueFiles\r\n"
        "QueFileGroup 4 to SIZED\r\n"
        "QueFileGroup 5 to C:\\ELSEWHERE\r\n"
        "PopUp N=REQUIREDSPACEFORINSTALL\r\n"
        "GetQuedFiles\r\nSoLong Quietly\r\n";
    RunResult r = p.engine(script, "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("DEST/CHAIN/A.TXT")), "a");
    EXPECT_EQ(slurp(p.target("DEST/CHAIN/B.TXT")), "b");
    EXPECT_EQ(slurp(p.target("DEST/CHAIN/C.TXT")), "c");
    EXPECT_EQ(slurp(p.target("DEST/SIZED/D.TXT")), std::string(5000, 'd'));
    EXPECT_EQ(slurp(p.target("ELSEWHERE/E.TXT")), "e");
    // Four new files of one unit each; D.TXT needs one unit more than the file it replaces.
    EXPECT_NE(p.screen_text().find("N=" + std::to_string(5 * 2048)), std::string::npos) << p.screen_text();
}

// No library is built here, so the names matching FILE_0?.PRG can come only from the engine's own
// simulated library. Preview mode must still get through queueing and GetQuedFiles without
// creating the destination directory.
TEST(LibraryQueue, PreviewWithoutLibraryWalksTheTestLibrary) {
    Product p;
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nSetInstallModeTo Preview\r\nQueFiles\r\nFILE_0?.PRG\r\n"
                           "EndQueFiles\r\nPopUp Q=QUESIZE D=DISKCOUNT\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                           "{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    std::string s = p.screen_text();
    EXPECT_NE(s.find("No PVL is available."), std::string::npos) << s;
    EXPECT_NE(s.find("D=1"), std::string::npos) << s;
    EXPECT_FALSE(fs::exists(p.target("DEST")));
    // The simulated library is removed at the end.
    EXPECT_FALSE(fs::exists(p.a + "/ADFETSDF.MRI"));
}

TEST(LibraryQueue, HeaderDumpAndMapOfAFiftyFiveByteLibrary) {
    Product p;
    p.source("a.txt", "a");
    p.source("b.txt", "b");
    ASSERT_EQ(p.library("product Old\nversion 4\nentry-size 55\nfile src/a.txt groups=3,12\nfile src/b.txt\n").code, 0);
    // The engine is run directly instead of through the fixture's script helper, because this case
    // needs its own switches. The header dump is read back from the folder passed as the last
    // argument.
    RunResult r = run(p.a + "/quillset", {"-F", "PROD.PVL", "-DG5", "--drive=C:" + p.c, "--keys-text="}, p.c);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_NE(r.out.find("PVL VERSION:  4.XXz"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  2 Files"), std::string::npos) << r.out;
    std::string dump = slurp(p.c + "/VETCH.HDR");
    // Each group number is right-aligned in three columns and followed by a space, so 3 and 12
    // print as "  3  12 ". A member without groups keeps the bare label, as B.TXT shows.
    EXPECT_NE(dump.find("\r\nA.TXT \r\nGroups:   3  12 \r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\r\nB.TXT \r\nGroups: \r\n"), std::string::npos) << dump;
}

TEST(LibraryQueue, BadLibrariesReportTheirErrors) {
    Product p;
    p.source("a.txt", "a");
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/a.txt\n").code, 0);
    std::string good = slurp(p.a + "/PROD.PVL");
    // The last four bytes of the library hold the directory's offset, low byte first. The six-byte
    // tag starts at that offset and the entries follow it, up to the offset T stored 12 bytes
    // before the end of the file.
    uint32_t d = le32(good, good.size() - 4);
    // A null code marks an image that must still load and list its one member; otherwise it is the
    // error text expected in the output.
    struct Case {
        const char* what;
        std::string bytes;
        const char* code;
    };
    std::string lower = good;
    // The byte at d itself is left alone; the five after it are lowered. The inner cast is needed
    // because tolower is undefined for negative char values.
    for (int i = 1; i <= 5; ++i) lower[d + i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[d + i])));
    std::string no_tag = good;
    no_tag[d + 2] = 'X';
    std::string odd = good;  // the tail's T one byte further: 60 entry bytes fit no size
    // The single entry normally spans 59 bytes, so moving T by one makes the directory 60 bytes
    // long without touching the entry itself.
    uint32_t t = le32(odd, odd.size() - 12) + 1;
    // Writing T back byte by byte, lowest first, keeps the file format independent of the host's
    // byte order.
    for (int b = 0; b < 4; ++b) odd[odd.size() - 12 + b] = static_cast<char>(t >> (8 * b));
    std::string none = good;  // T right behind the tag: no members
    uint32_t t0 = d + 6;
    for (int b = 0; b < 4; ++b) none[none.size() - 12 + b] = static_cast<char>(t0 >> (8 * b));
    const Case cases[] = {
        {"lower-case tag", lower, nullptr},
        {"no tag", no_tag, "Error Code 2235"},
        {"odd directory length", odd, "Error Code 2247"},
        {"no members", none, "Error Code 2049"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same library file, which is why the variants are all derived
        // from the copy held in memory.
        spit(p.a + "/PROD.PVL", c.bytes);
        RunResult r = run(p.a + "/quillset", {"-F", "PROD.PVL", "--drive=C:" + p.c, "--keys-text={Enter}"}, p.c);
        if (c.code) EXPECT_NE(r.out.find(c.code), std::string::npos) << c.what << "\n" << r.out;
        else EXPECT_NE(r.out.find("  1 Files"), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST(LibraryQueue, SizingPassAsksOnceForTheRealRun) {
    Product p;
    p.source("q.txt", std::string(100, 'q'));
    p.source("r.txt", std::string(100, 'r'));
    // The inquire mode makes the engine ask before replacing a file that exists, so both old files
    // must be in place before the run.
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/q.txt mode=always+inquire\nfile src/r.txt mode=always+inquire\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/Q.TXT"), "old q");
    spit(p.target("DEST/R.TXT"), "old r");
    // Q: Yes, R: No, both asked by the sizing pass; the installation asks nothing more.
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nPopUp N=REQUIREDSPACEFORINSTALL\r\n"
                           "GetQuedFiles\r\nSoLong Quietly\r\n", "YN{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // Q swaps 5 bytes for 100, one unit either way, and R is declined, so neither adds space. The
    // space after the zero makes sure the whole number is matched.
    EXPECT_NE(p.screen_text().find("N=0 "), std::string::npos) << p.screen_text();
    // The keys hold no second pair of answers, so these two results show that the Yes and the No
    // given during sizing were carried over to the installation.
    EXPECT_EQ(slurp(p.target("DEST/Q.TXT")), std::string(100, 'q'));
    EXPECT_EQ(slurp(p.target("DEST/R.TXT")), "old r");
}

// The sizing pass only adds up: on a volume set it asks for no disk, with logging on it writes no
// log, and what the real run then installs and logs is unchanged.
TEST(LibraryQueue, SizingPassAsksForNoDiskAndWritesNoLog) {
    Product p;
    p.source("one.bin", pattern_bytes(25000, 2));  // on to disk 2, where two.bin starts
    p.source("two.bin", pattern_bytes(15000, 3));
    ASSERT_EQ(p.library("product Super Thing\nversion 2.0\ndisk-size 20000\nmethod stored\n"
                        "disk Setup Disk 1 | SETUPDISK01\ndisk Setup Disk 2 | SETUPDISK02\n"
                        "disk Setup Disk 3 | SETUPDISK03\nfile src/one.bin\nfile src/two.bin\n",
                        "vol/PROD.001").code, 0);
    std::vector<std::string> disks;
    // The 40000 stored bytes already fill two disks of 20000 before any directory data, so the
    // disks are counted from the folders present, and the options below are built to match.
    for (int n = 1; fs::exists(p.tmp / ("vol/DISK" + std::to_string(n))); ++n)
        disks.push_back(p.tmp / ("vol/DISK" + std::to_string(n)));
    ASSERT_GE(disks.size(), 2u);
    fs::copy_file(bin("quillset"), disks[0] + "/quillset");
    std::string floppy = "--floppy=A:" + disks[0], labels = "--label=A:SETUPDISK01";
    std::string keys = "{Enter}";  // the PopUp
    // Disk 1 is already in the drive, so swaps start at 2. With three disks the keys become
    // {Enter}{Disk A 2}{Enter}{Disk A 3}{Enter}; the PopUp's key must come first because the
    // sizing happens before any disk change.
    for (size_t n = 2; n <= disks.size(); ++n) {
        floppy += ":" + disks[n - 1];
        labels += ":SETUPDISK0" + std::to_string(n);
        keys += "{Disk A " + std::to_string(n) + "}{Enter}";
    }
    RunResult r = p.engine("[InstallationDirectory] := C:\\DEST\r\nLogging ON\r\nQueAllFiles\r\n"
                           "PopUp N=REQUIREDSPACEFORINSTALL\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                           keys, {floppy, labels}, disks[0]);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    std::string s = p.screen_text();
    // Sizes are rounded up per file: 25000 bytes need 13 units and 15000 need 8, giving 43008.
    // Rounding the 40000 bytes together would give only 20 units.
    EXPECT_NE(s.find("N=" + std::to_string((13 + 8) * 2048)), std::string::npos) << s;
    // Disk 2 is asked for once, by the real run, after the PopUp.
    size_t popup = s.find("N="), prompt = s.find("Please insert the Setup Disk 2");
    // This has to stop the test on failure, since the search from prompt + 1 would otherwise wrap
    // round to the start of the text.
    ASSERT_NE(prompt, std::string::npos) << s;
    EXPECT_LT(popup, prompt) << s;
    EXPECT_EQ(s.find("Please insert the Setup Disk 2", prompt + 1), std::string::npos) << s;
    EXPECT_TRUE(slurp(p.target("DEST/ONE.BIN")) == pattern_bytes(25000, 2));
    EXPECT_TRUE(slurp(p.target("DEST/TWO.BIN")) == pattern_bytes(15000, 3));
    std::string log = slurp(p.target("DEST/LOGFILE"));
    size_t first = log.find("Extracting Files:");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Extracting Files:", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("C:\\DEST\\TWO.BIN\r\n"), std::string::npos) << log;
}

// Names out of library order, spread over three windows, repeated, with a name that matches
// nothing between them: the same members are queued, to the block's target, with their dependent
// groups, as in order, and the question about the missing name is asked in its place.
TEST(LibraryQueue, NamesOutOfOrderQueueTheSameMembers) {
    Product p;
    std::string manifest = "product Many\nversion 1\nmethod stored\n";
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d.DAT", i);
        p.source(name, "member " + std::to_string(i));
        // Group 7 has nine members, M025, M075 and so on up to M425. M120 is outside the group and
        // depends on it, so naming M120 must bring in all nine.
        manifest += std::string("file src/") + name + (i % 50 == 25 ? " groups=7" : i == 120 ? " depends=7" : "") + "\n";
    }
    ASSERT_EQ(p.library(manifest).code, 0);
    std::string script =
        "[InstallationDirectory] := C:\\DEST\r\n"
        "QueFiles to C:\\OUT\r\nM449.DAT\r\nM003.DAT\r\nM300.DAT\r\nNOSUCH.DAT\r\nM003.DAT\r\nM120.DAT\r\nm001.dat\r\n"
        "EndQueFiles\r\n"
        "PopUp Q=QUESIZE 1000\r\nGetQuedFiles\r\nSoLong Quietly\r\n";
    // Y answers the question about NOSUCH.DAT so that queueing goes on with the names after it,
    // and {Enter} closes the PopUp.
    RunResult r = p.engine(script, "Y{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // Five distinct names are expected although M003.DAT is listed twice, and m001.dat must match
    // regardless of case. With the nine of group 7 that makes 14 files, so the queue size shown is
    // 28672.
    std::set<int> want{449, 3, 300, 120, 1};
    for (int i = 25; i < 450; i += 50) want.insert(i);
    int installed = 0;
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d.DAT", i);
        bool have = fs::exists(p.target(std::string("OUT/") + name));
        EXPECT_EQ(have, want.count(i) == 1) << name;
        if (have) {
            EXPECT_EQ(slurp(p.target(std::string("OUT/") + name)), "member " + std::to_string(i));
        }
        installed += have;
    }
    // The dependent members must follow the block's target too; one sent to the default
    // installation directory would create DEST.
    EXPECT_FALSE(fs::exists(p.target("DEST")));
    std::string s = p.screen_text();
    EXPECT_NE(s.find("NOSUCH.DAT"), std::string::npos) << s;
    EXPECT_NE(s.find("Q=" + std::to_string(installed * 2048)), std::string::npos) << s;
}
