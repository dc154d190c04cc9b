// Media verification end to end: VerifyCorrectMedia, InstallSeries and SetCurrentMediaTo against
// the host's media sets (--floppy with several media, --label, {Disk A n} in the key script), as
// the library's own volume switch meets them.
#include <gtest/gtest.h>

#include "library_support.h"
#include "test_support.h"

using namespace library_test;

namespace {

// Each line, the last one too, gets its own CR LF. An empty string therefore becomes a blank
// script line, which the SetCurrentMediaTo test uses to leave one command out.
std::string script(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Drive A: with two media (the engine's folder, then DISK2), drive B: with one (BDISK).
struct Media {
    // Declared before the folder names because the constructor body builds both of them from
    // p.tmp.
    Product p;
    std::string disk2, bdisk;
    Media() {
        disk2 = p.tmp / "DISK2";
        bdisk = p.tmp / "BDISK";
        fs::create_directories(disk2);
        fs::create_directories(bdisk);
    }
    // Builds the host options for both drives. Folders and labels are colon-separated lists
    // matched by position: with labels_a "DISK1:DISK2" the engine's folder carries DISK1 and the
    // DISK2 folder carries DISK2. An empty label string leaves the whole --label option out, so
    // the media of that drive have no label.
    std::vector<std::string> mounts(const std::string& labels_a, const std::string& label_b = "") const {
        std::vector<std::string> m{"--floppy=A:" + p.a + ":" + disk2, "--floppy=B:" + bdisk};
        if (!labels_a.empty()) m.push_back("--label=A:" + labels_a);
        if (!label_b.empty()) m.push_back("--label=B:" + label_b);
        return m;
    }
};

struct VerifyCase {
    const char* name;
    std::string line;      // the VerifyCorrectMedia line
    std::string labels_a;  // labels of A's two media ("" none)
    std::string label_b;
    std::vector<std::pair<std::string, std::string>> files;  // "DISK2/NAME" or "A/NAME" or "B/NAME"
    // Played in order: {Disk A 2} puts the second medium into A:, and the key after it answers the
    // dialog. A case that reaches the PopUp needs one more {Enter} at the end to close it.
    std::string keys;
    std::string drive;      // the install-from drive after it ("" when the run quits)
    bool prompt;            // the insert-disk dialog was shown
};
// GoogleTest finds this by argument lookup and prints the case name and script line on failure
// instead of the raw bytes of the struct.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name << ": " << c.line; }

class VerifyMedia : public ::testing::TestWithParam<VerifyCase> {};

// Runs the one line under test, followed by a PopUp that shows the install-from drive. The PopUp
// text on the screen proves both that the script went on and which drive was set.
TEST_P(VerifyMedia, ChecksTheDiskAndSetsTheDrive) {
    const VerifyCase& c = GetParam();
    Media m;
    for (const auto& [rel, data] : c.files) {
        // The part before the slash picks the folder and the rest is the file name:
        // "DISK2/PART2.DAT" becomes PART2.DAT in the folder of A's second medium. A prefix other
        // than DISK2/ or B/ lands in the engine's folder, so a mistyped one goes unnoticed here.
        std::string dir = rel.rfind("DISK2/", 0) == 0 ? m.disk2 : rel.rfind("B/", 0) == 0 ? m.bdisk : m.p.a;
        spit(dir + "/" + rel.substr(rel.find('/') + 1), data);
    }
    RunResult r = m.p.engine(script({c.line, "PopUp Drive=[InstallFromDrive].", "SoLong Quietly"}), c.keys,
                             m.mounts(c.labels_a, c.label_b));
    std::string s = m.p.screen_text();
    // The cases that quit or stop with an error also end with 31, so the exit code cannot tell
    // them from a success; the screen checks below do that.
    EXPECT_EQ(r.code, 31) << r.out << r.err << s;
    if (c.drive.empty()) {
        EXPECT_EQ(s.find("Drive="), std::string::npos) << s;
    } else {
        // The closing dot pins the end of the value, so "Drive=A." does not match a longer value
        // that begins with A.
        EXPECT_NE(s.find("Drive=" + c.drive + "."), std::string::npos) << s;
    }
    // Compared in both directions: a dialog that appears without need fails the case just as a
    // missing one does.
    EXPECT_EQ(s.find("Please insert the following disk") != std::string::npos, c.prompt) << s;
}

// In "{Disk A 2}{Enter}{Enter}" the first Enter answers the insert-disk dialog and the second
// closes the PopUp; "B{Enter}{Enter}" does the same after naming drive B. The case name becomes
// part of the test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Media, VerifyMedia,
    ::testing::Values(
        VerifyCase{"TheRightLabelAsksNothing", "VerifyCorrectMedia A VOLUMELABEL=DISK1", "DISK1:DISK2", "", {}, "{Enter}", "A",
                   false},
        VerifyCase{"ALabelIsComparedAsAPrefix", "VerifyCorrectMedia A VOLUMELABEL = disk1", "DISK1BACKUP:DISK2", "", {},
                   "{Enter}", "A", false},
        VerifyCase{"TheOtherDiskIsAskedFor", "VerifyCorrectMedia A Program Disk 2 VOLUMELABEL=DISK2", "DISK1:DISK2", "", {},
                   "{Disk A 2}{Enter}{Enter}", "A", true},
        VerifyCase{"ADiskWithoutALabelFails", "VerifyCorrectMedia A VOLUMELABEL=DISK1", "", "", {}, "{Esc}Y{Enter}", "A",
                   true},
        VerifyCase{"EscapeThenNoQuits", "VerifyCorrectMedia A VOLUMELABEL=DISK9", "DISK1:DISK2", "", {}, "{Esc}N", "", true},
        VerifyCase{"AFileOnTheDisk", "VerifyCorrectMedia A FILENAME=SETUP.EXE", "", "", {{"A/SETUP.EXE", "x"}}, "{Enter}",
                   "A", false},
        VerifyCase{"AFileOnTheSecondDisk", "VerifyCorrectMedia A FILENAME=PART2.DAT VOLUMELABEL=DISK2", "DISK1:DISK2", "",
                   {{"DISK2/PART2.DAT", "x"}}, "{Disk A 2}{Enter}{Enter}", "A", true},
        VerifyCase{"AnotherDriveNamedInTheDialog", "VerifyCorrectMedia A FILENAME=ON_B.DAT", "", "", {{"B/ON_B.DAT", "x"}},
                   "B{Enter}{Enter}", "B", true},
        VerifyCase{"NeitherLabelNorFileTakesTheAnswer", "VerifyCorrectMedia A Program Disk", "", "", {}, "B{Enter}{Enter}",
                   "B", true},
        VerifyCase{"VolumeLabelWithoutEqualsIsError116", "VerifyCorrectMedia A VOLUMELABEL DISK1", "DISK1", "", {},
                   "{Enter}", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A product of two libraries: the first on the engine's disk, the second (NEXT.PVL) named with
// `next_on`: "A" beside the engine, "DISK2" on A's second medium.
struct Series {
    Media m;
    // A next_on other than "A" puts NEXT.PVL on DISK2. The checks are EXPECT because ASSERT macros
    // return from the function, which a constructor does not allow.
    explicit Series(const std::string& next_on) {
        m.p.source("first.txt", "first\r\n");
        m.p.source("second.txt", "second\r\n");
        EXPECT_EQ(m.p.library("product First\nversion 1\nfile src/first.txt\n").code, 0);
        std::string next = next_on == "A" ? "A/NEXT.PVL" : "DISK2/NEXT.PVL";
        EXPECT_EQ(m.p.library("product Second\nversion 1\nfile src/second.txt\n", next).code, 0);
    }
};

}  // namespace

// The first QueAllFiles queues FIRST.TXT from the first library. The GetQuedFiles right after
// InstallSeries would install it if the queue had survived, so its absence at the end is the
// proof. The key script is empty, so a prompt would find no answer.
TEST(Media, InstallSeriesBesideTheEngineDropsTheOldQueue) {
    Series s("A");
    RunResult r = s.m.p.engine(script({"[InstallationDirectory] := C:\\PROD", "QueAllFiles", "InstallSeries NEXT.PVL",
                                       "GetQuedFiles", "QueAllFiles", "GetQuedFiles", "SoLong Quietly"}),
                               "", s.m.mounts(""));
    EXPECT_EQ(r.code, 31) << r.out << r.err << s.m.p.screen_text();
    EXPECT_EQ(slurp(s.m.p.target("PROD/SECOND.TXT")), "second\r\n");
    EXPECT_FALSE(fs::exists(s.m.p.target("PROD/FIRST.TXT")));
}

// The series name is given without its extension and still finds NEXT.PVL. The quoted PROMPTFOR
// text takes the place of the library name in the dialog.
TEST(Media, InstallSeriesAsksForTheNextDiskAndMovesTheEngineDirectory) {
    Series s("DISK2");
    RunResult r = s.m.p.engine(script({"[InstallationDirectory] := C:\\PROD", "InstallSeries PROMPTFOR \"second disk\" NEXT",
                                       "QueAllFiles", "GetQuedFiles", "PopUp Dir=[InstallFromDirectory].", "SoLong Quietly"}),
                               "{Disk A 2}{Enter}{Enter}", s.m.mounts(""));
    std::string screens = s.m.p.screen_text();
    EXPECT_EQ(r.code, 31) << r.out << r.err << screens;
    EXPECT_NE(screens.find("Please insert the second disk"), std::string::npos) << screens;
    EXPECT_NE(screens.find("disk into drive A."), std::string::npos) << screens;
    EXPECT_EQ(slurp(s.m.p.target("PROD/SECOND.TXT")), "second\r\n");
}

// The library asked for lies on B: the user names the drive, and the engine directory moves there.
TEST(Media, InstallSeriesOnAnotherDrive) {
    Series s("A");
    // Moving the library away from the engine's folder forces the prompt. Without PROMPTFOR the
    // dialog asks for the library by its file name.
    fs::rename(s.m.p.a + "/NEXT.PVL", s.m.bdisk + "/NEXT.PVL");
    RunResult r = s.m.p.engine(script({"[InstallationDirectory] := C:\\PROD", "InstallSeries NEXT.PVL", "QueAllFiles",
                                       "GetQuedFiles", "PopUp Drive=[InstallFromDrive] Dir=[InstallFromDirectory].",
                                       "SoLong Quietly"}),
                               "B{Enter}{Enter}", s.m.mounts(""));
    std::string screens = s.m.p.screen_text();
    EXPECT_EQ(r.code, 31) << r.out << r.err << screens;
    EXPECT_NE(screens.find("Please insert the NEXT.PVL"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Drive=B Dir=B:\\."), std::string::npos) << screens;
    EXPECT_EQ(slurp(s.m.p.target("PROD/SECOND.TXT")), "second\r\n");
}

// InstallSeries compares the whole label (dots removed), where VerifyCorrectMedia takes a prefix.
TEST(Media, InstallSeriesComparesTheWholeLabel) {
    // NEXT.PVL lies beside the engine, so only the label can cause a prompt. The wanted DISK1 is a
    // prefix of DISK1BACKUP and would pass under the rule of VerifyCorrectMedia.
    Series s("A");
    RunResult r = s.m.p.engine(script({"SetAllowEscape On", "InstallSeries VOLUMELABEL=DISK1 NEXT.PVL",
                                       "CreateFile C:\\ESCAPED", "SoLong Quietly"}),
                               "{Esc}", s.m.mounts("DISK1BACKUP:DISK2"));
    EXPECT_EQ(r.code, 31) << r.out << r.err << s.m.p.screen_text();
    EXPECT_NE(s.m.p.screen_text().find("Please insert the NEXT.PVL"), std::string::npos);
    // The file is made by the line after InstallSeries, so it shows that Escape passed over the
    // command and did not end the script.
    EXPECT_TRUE(fs::exists(s.m.p.target("ESCAPED")));
    // Without its dot DISK.1BACKUP equals the label DISK1BACKUP, so this run must get through with
    // no keys at all.
    r = s.m.p.engine(script({"InstallSeries VOLUMELABEL=DISK.1BACKUP NEXT.PVL", "[InstallationDirectory] := C:\\PROD",
                             "QueAllFiles", "GetQuedFiles", "SoLong Quietly"}),
                     "", s.m.mounts("DISK1BACKUP:DISK2"));
    EXPECT_EQ(r.code, 31) << r.out << r.err << s.m.p.screen_text();
    EXPECT_EQ(slurp(s.m.p.target("PROD/SECOND.TXT")), "second\r\n");
}

// On a fixed drive a missing series library is error 24 at once, without a prompt; with escape
// allowed it is passed over.
TEST(Media, InstallSeriesOnAFixedDrive) {
    Product p;
    std::string dir = p.c + "/SETUP";
    fs::create_directories(dir);
    // The engine runs from a copy below C:, which makes the install-from drive a fixed one instead
    // of the floppy A:.
    fs::copy_file(bin("quillset"), dir + "/quillset");
    RunResult r = p.engine(script({"InstallSeries MISSING", "SoLong Quietly"}), "{Enter}", {"--floppy=A:"}, dir);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // The screen shows the error number plus 2000, so error 24 reads 2024.
    EXPECT_NE(p.screen_text().find("Error Code 2024"), std::string::npos) << p.screen_text();
    EXPECT_EQ(p.screen_text().find("Please insert"), std::string::npos);
    // No keys are supplied: neither an error notice nor a prompt may wait here, and AFTER shows
    // that the next line ran.
    r = p.engine(script({"SetAllowEscape On", "InstallSeries MISSING", "CreateFile C:\\AFTER", "SoLong Quietly"}), "",
                 {"--floppy=A:"}, dir);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_TRUE(fs::exists(p.c + "/AFTER"));
}

struct SyntaxCase {
    const char* name;
    std::string line;
    const char* code;
};
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.line; }
class MediaSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// A syntax error must stop the script, so the CreateFile on the next line leaves no file. The
// Enter answers the error notice.
TEST_P(MediaSyntax, ReportsItsError) {
    Product p;
    RunResult r = p.engine(script({GetParam().line, "CreateFile C:\\AFTER", "SoLong Quietly"}), "{Enter}");
    EXPECT_NE(p.screen_text().find(GetParam().code), std::string::npos) << p.screen_text();
    EXPECT_FALSE(fs::exists(p.c + "/AFTER"));
}

// LONGERNAME.PVL has 10 + 1 + 3 = 14 characters, over the limit of twelve. NEXT.LIB has only
// eight, so there it is the extension that is refused.
INSTANTIATE_TEST_SUITE_P(
    Media, MediaSyntax,
    ::testing::Values(SyntaxCase{"SeriesNameOverTwelve", "InstallSeries LONGERNAME.PVL", "Error Code 2116"},
                      SyntaxCase{"SeriesOtherExtension", "InstallSeries NEXT.LIB", "Error Code 2116"},
                      SyntaxCase{"SeriesEmptyLabel", "InstallSeries VOLUMELABEL= NEXT", "Error Code 2116"},
                      SyntaxCase{"CurrentMediaMissing", "SetCurrentMediaTo", "Error Code 2011"},
                      SyntaxCase{"CurrentMediaZero", "SetCurrentMediaTo 0", "Error Code 2011"},
                      SyntaxCase{"VerifyWithoutDrive", "VerifyCorrectMedia", "Error Code 2011"}),
    [](const auto& info) { return std::string(info.param.name); });

// SetCurrentMediaTo 2 with disk 2 in the drive: GetQuedFiles of a member on disk 2 asks for no
// disk and reads the second volume. Without it the engine asks for disk 2 (the keys run out).
TEST(Media, SetCurrentMediaToSpeaksForTheDiskInTheDrive) {
    Product p;
    p.source("one.bin", pattern_bytes(20000, 1));
    p.source("two.bin", pattern_bytes(5000, 2));
    // Stored members keep their size: the 20000 bytes of one.bin use up the disk-size of 20000,
    // and two.bin after it falls on disk 2. In a disk line, the text before the bar is what the
    // prompt shows and the word after it names the output folder.
    ASSERT_EQ(p.library("product Two Disks\nversion 1\ndisk-size 20000\nmethod stored\n"
                        "disk Disk One | DISK1\ndisk Disk Two | DISK2\nfile src/one.bin\nfile src/two.bin\n",
                        "vol/PROD.001").code, 0);
    std::string d1 = p.tmp / "vol/DISK1", d2 = p.tmp / "vol/DISK2";
    ASSERT_TRUE(fs::exists(d2 + "/PROD.002"));
    // The engine has to lie on disk 1 beside the first volume, since both runs start it from that
    // folder.
    fs::copy_file(bin("quillset"), d1 + "/quillset");
    std::vector<std::string> mounts{"--floppy=A:" + d1 + ":" + d2, "--label=A:DISK1:DISK2"};
    // Both runs share the same keys. PressAnyKey is the point where they swap in disk 2 and press
    // Enter, after the queueing and before GetQuedFiles, so nothing is left to answer a later
    // prompt.
    auto run = [&](bool tell) {
        return p.engine(script({"[InstallationDirectory] := C:\\DEST", "QueFiles", "two.bin", "EndQueFiles", "PressAnyKey",
                                tell ? "SetCurrentMediaTo 2" : "", "GetQuedFiles", "SoLong Quietly"}),
                        "{Disk A 2}{Enter}", mounts, d1);
    };
    RunResult r = run(true);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(p.screen_text().find("Please insert the Disk Two"), std::string::npos) << p.screen_text();
    // A plain comparison keeps 5000 binary bytes out of the failure message.
    EXPECT_TRUE(slurp(p.target("DEST/TWO.BIN")) == pattern_bytes(5000, 2));
    // Clears the first run's TWO.BIN so that the second run starts from the same state.
    fs::remove_all(p.target("DEST"));
    r = run(false);
    // 254 is the exit code when the engine waits for a key and the key script has run out, here at
    // the prompt for disk 2.
    EXPECT_EQ(r.code, 254);
    EXPECT_NE(p.screen_text().find("Please insert the Disk Two"), std::string::npos) << p.screen_text();
}
