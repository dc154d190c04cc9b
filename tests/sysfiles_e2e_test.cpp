// System files end to end: the real engine edits text files and boot files on drive C:, asks the
// boot-file questions, keeps backups and example copies, and examines files for script values.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "library_support.h"

using namespace library_test;

namespace {

// Every name the engine writes under a temporary name, anywhere below `root`.
std::vector<std::string> temporaries(const std::string& root) {
    // The match at position 0 means a name only counts when it begins with the prefix; "a.~qs"
    // would not. An empty result is what the callers want to see, and the paths are kept so that a
    // caller can show them.
    std::vector<std::string> found;
    // The iterator goes down into subfolders, so a temporary left in C:\APP is found as well as
    // one in the root. It throws when `root` does not exist, which fails the test instead of
    // passing as "nothing left".
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().rfind(".~qs", 0) == 0) found.push_back(e.path().string());
    return found;
}

// Script lines joined with CR LF.
std::string lines(std::initializer_list<const char*> l) {
    // The last line gets its CR LF too, so results can be joined with + and still form whole
    // script lines: {"A", "B"} gives "A\r\nB\r\n". An empty list gives an empty string.
    std::string s;
    for (const char* x : l) s += std::string(x) + "\r\n";
    return s;
}

// The search is case-sensitive and an empty `part` counts as found, so a check needs real text to
// mean anything.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Ends right after the Wallpaper line with no blank line behind it. A section added by an edit is
// therefore expected directly after this text, and `std::string(kWinIni) + ...` describes the
// result exactly.
const char kWinIni[] = "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n";

}  // namespace

// ---- ModifyTextFile: a table of edits with their backups ----------------------------------------

struct BlockCase {
    // Used as the last part of the gtest name, so it has to be unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string setup;                 // script lines before the block
    std::string first_line;            // the block's first line
    // Each line needs its own CR LF, because the closing EndModifyTextFile is appended directly
    // behind this text.
    std::string body;                  // subcommand lines
    // A name may hold a folder, as in APP/APP.INI; the test makes the folder first.
    std::vector<std::pair<std::string, std::string>> before;  // files on C: before
    // Only the files named here are checked. Since "" stands for a missing file, a file that
    // should exist with no bytes cannot be expressed in this table.
    std::vector<std::pair<std::string, std::string>> after;   // files on C: after ("" = absent)
};

// Holds no state of its own: every case makes a fresh Product in the test body, so numbered
// backups from one case cannot shift the numbers in the next.
class TextFileBlocks : public ::testing::TestWithParam<BlockCase> {};

// Puts the case's files on C:, runs one ModifyTextFile block through the real engine, then
// compares the files on disk byte for byte. Exact comparison matters here because line ends, the
// final Ctrl-Z and blank lines behind sections are part of what is tested.
TEST_P(TextFileBlocks, LeaveTheFilesExpected) {
    const BlockCase& c = GetParam();
    Product p;
    for (const auto& [name, data] : c.before) {
        // The files sit in subfolders in some cases, and writing would fail without the parent;
        // for a name in the root this changes nothing.
        fs::create_directories(fs::path(p.target(name)).parent_path());
        spit(p.target(name), data);
    }
    std::string script = c.setup + c.first_line + "\r\n" + c.body + "EndModifyTextFile\r\nSoLong Quietly\r\n";
    // No keys are supplied, so a case may not need any answer. That is why blocks which make a
    // backup carry Quietly here.
    RunResult r = p.engine(script, "");
    // 31 is expected after a normal end, but also after a run stopped by an unknown subcommand, so
    // this code alone does not show that the edit was made. The file comparison below does.
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    for (const auto& [name, data] : c.after) {
        if (data.empty()) {
            EXPECT_FALSE(fs::exists(p.target(name))) << name;
        } else {
            EXPECT_EQ(slurp(p.target(name)), data) << name;
        }
    }
    // Whatever the case did, including changing nothing at all, no file with the temporary prefix
    // may remain on C:.
    EXPECT_TRUE(temporaries(p.c).empty());
}

// Two backup schemes appear in the table. By default the extension is a number and the next free
// one is taken: with WIN.01 present, the old WIN.INI goes to WIN.02 and WIN.01 keeps "older".
// After SetBackupModeTo bak there is a single APP.BAK, whose "stale" content is replaced by the
// old "x=1". NoBackup leaves an existing .BAK as it was. A backup appears only if the bytes
// differ, so replacing "x=1" by "x=1" makes none.
INSTANTIATE_TEST_SUITE_P(
    SysfilesE2e, TextFileBlocks,
    ::testing::Values(
        BlockCase{"SectionAddedWithSequentialBackup", "", "ModifyTextFile C:\\WIN.INI Quietly",
                  "InSection [Ports]\r\nAddOrChangeLineWith (COM1:) \"COM1:=9600,n,8,1\" At End\r\n",
                  {{"WIN.INI", kWinIni}},
                  {{"WIN.INI", std::string(kWinIni) + "[Ports]\r\nCOM1:=9600,n,8,1\r\n\r\n"}, {"WIN.01", kWinIni}}},
        BlockCase{"ExistingBackupCountsOn", "", "ModifyTextFile C:\\WIN.INI Quietly",
                  "Replace (None) WITH C:\\ARCH.BMP\r\n", {{"WIN.INI", kWinIni}, {"WIN.01", "older"}},
                  {{"WIN.01", "older"}, {"WIN.02", kWinIni}}},
        BlockCase{"BakModeReplacesTheOldBak", "SetBackupModeTo bak\r\n", "ModifyTextFile c:\\\\app\\\\app.ini Quietly",
                  "InsertAtLine 1 \"; edited\"\r\n", {{"APP/APP.INI", "x=1\r\n"}, {"APP/APP.BAK", "stale"}},
                  {{"APP/APP.INI", "; edited\r\nx=1\r\n"}, {"APP/APP.BAK", "x=1\r\n"}}},
        BlockCase{"NoBackupMakesNone", "", "ModifyTextFile C:\\APP.INI NoBackup Quietly", "DeleteLine 1\r\n",
                  {{"APP.INI", "a\r\nb\r\n"}}, {{"APP.INI", "b\r\n"}, {"APP.01", ""}}},
        BlockCase{"NoBackupKeepsAnOldBak", "SetBackupModeTo bak\r\n", "ModifyTextFile C:\\APP.INI NoBackup Quietly",
                  "DeleteLine 1\r\n", {{"APP.INI", "a\r\nb\r\n"}, {"APP.BAK", "old backup"}},
                  {{"APP.INI", "b\r\n"}, {"APP.BAK", "old backup"}}},
        BlockCase{"NothingChangedLeavesNoBackup", "", "ModifyTextFile C:\\APP.INI Quietly",
                  "SetFilesToAtLeast 8\r\nAddPathComponent C:\\APP At End\r\n",
                  {{"APP.INI", "FILES=30\r\nPATH=C:\\APP\r\n"}}, {{"APP.INI", "FILES=30\r\nPATH=C:\\APP\r\n"}, {"APP.01", ""}}},
        // The line is replaced by itself: the bytes come out the same, so nothing counts as changed.
        BlockCase{"SameBytesLeaveNoBackup", "", "ModifyTextFile C:\\APP.INI Quietly",
                  "AddOrChangeLineWith (x) \"x=1\" At End\r\n", {{"APP.INI", "x=1\r\ny=2\r\n"}},
                  {{"APP.INI", "x=1\r\ny=2\r\n"}, {"APP.01", ""}}},
        // Without a backup the notice names the file for a moment and waits for no key.
        BlockCase{"NoticeWithoutBackupWaitsForNoKey", "", "ModifyTextFile C:\\APP.INI NoBackup", "DeleteLine end\r\n",
                  {{"APP.INI", "a\r\nb\r\n"}}, {{"APP.INI", "a\r\n"}, {"APP.01", ""}}},
        BlockCase{"ANewFileIsCreated", "", "ModifyTextFile C:\\NEW.CFG Quietly",
                  "InSection [Main]\r\nAddOrChangeLineWith (Dir) \"Dir=C:\\NEW\" At End\r\n",
                  {}, {{"NEW.CFG", "[Main]\r\nDir=C:\\NEW\r\n\r\n"}, {"NEW.01", ""}}},
        BlockCase{"ExpandedArgumentsAndOptionsInAnyCase", "[String1] := C:\\PROD\r\n",
                  "ModifyTextFile C:\\AUTOEXEC.TXT quietly NOBACKUP",
                  "AddPathComponent [String1] At End\r\nInsertAtLine end \"SET PROD=[String1]\"\r\n",
                  {{"AUTOEXEC.TXT", "PATH C:\\DOS"}},
                  {{"AUTOEXEC.TXT", "PATH C:\\DOS;C:\\PROD\r\nSET PROD=C:\\PROD\r\n"}}},
        BlockCase{"CtrlZAndLineFeedsKept", "", "ModifyTextFile C:\\UNIX.INI Quietly NoBackup",
                  "InSection [b]\r\nAddOrChangeLineWith (k) \"k=2\" At End\r\n",
                  {{"UNIX.INI", "[a]\nk=1\n[b]\nk=1\n\x1A"}}, {{"UNIX.INI", "[a]\nk=1\n[b]\nk=2\n\x1A"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The block has no Quietly, so the notice is shown, and because a backup was made it waits for a
// key; the single {Enter} is for that. On screen the backup's name is followed by a full stop,
// which the check for "C:\\WIN.01." includes.
TEST(SysfilesE2e, NoticeNamesTheFileAndItsBackup) {
    Product p;
    spit(p.target("WIN.INI"), kWinIni);
    RunResult r = p.engine(lines({"ModifyTextFile C:\\WIN.INI", "InSection [Desktop]",
                                  "AddOrChangeLineWith (Wallpaper) \"Wallpaper=C:\\A.BMP\" At End",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "{Enter}");
    EXPECT_EQ(r.code, 31) << r.err;
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "We saved a backup copy of")) << screen;
    EXPECT_TRUE(has(screen, "C:\\WIN.INI")) << screen;
    EXPECT_TRUE(has(screen, "C:\\WIN.01.")) << screen;
    // Only the changed line is looked for, ending in CR LF, which also shows that nothing of the
    // old "(None)" was left behind it.
    EXPECT_TRUE(has(slurp(p.target("WIN.INI")), "Wallpaper=C:\\A.BMP\r\n"));
}

// The flag is asked twice: before any edit, where it must be clear, and after the edit of A.TXT,
// where it must be set. The in-progress flag is asked only after the block has closed and must
// then be clear.
TEST(SysfilesE2e, TextFileModifiedAndTheInProgressFlag) {
    Product p;
    spit(p.target("A.TXT"), "x\r\n");
    // The results go through string variables into OUT.TXT, since the test can see files but not
    // the engine's variables. All flags are read before OUT.TXT is edited, because that edit is
    // itself a text file change.
    std::string script = lines({"If TEXTFILEMODIFIED", "[String2] := early", "EndIf",
                                "ModifyTextFile C:\\A.TXT Quietly NoBackup", "InsertAtLine 1 \"y\"",
                                "EndModifyTextFile", "If TEXTFILEMODIFIED", "[String1] := yes", "EndIf",
                                "If MODIFYTEXTFILEINPROGRESS", "[String3] := still", "EndIf",
                                "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                "InsertAtLine end \"[String1]|[String2]|[String3]\"", "EndModifyTextFile",
                                "SoLong Quietly"});
    RunResult r = p.engine(script, "");
    EXPECT_EQ(r.code, 31) << r.err;
    // The bars keep empty values visible: String1 is "yes", while String2 and String3 were not
    // assigned and expand to nothing, which gives "yes||".
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "yes||\r\n");
}

// ---- the user's file is never lost -----------------------------------------------------------------

TEST(SysfilesE2e, AFileThatCannotBeReadIsLeftAlone) {
    // The engine must report the read error and, when told to go on, write neither the file nor a
    // backup. An unreadable file treated as an empty one would lose the user's content.
    Product p;
    // Unreadable by permissions, or (for a user who reads everything) a directory under the name.
    bool as_directory = geteuid() == 0;
    // Permission bits do not stop root from reading, so under root the read is made to fail by a
    // directory in the file's place. The file inside it then serves as the content that must
    // survive.
    if (as_directory) {
        fs::create_directories(p.target("LOCKED.INI"));
        spit(p.target("LOCKED.INI/inside"), "secret=1\r\n");
    } else {
        spit(p.target("LOCKED.INI"), "secret=1\r\n");
        fs::permissions(p.target("LOCKED.INI"), fs::perms::none);
    }
    // The "Y" answers the question that follows the read error, so the run goes on and reaches its
    // normal end.
    RunResult r = p.engine(lines({"ModifyTextFile C:\\LOCKED.INI Quietly", "InsertAtLine 1 \"x\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "Y");
    // The rights have to come back before the comparison below, as this process could not read the
    // file either.
    if (!as_directory) fs::permissions(p.target("LOCKED.INI"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(r.code, 31) << r.err;
    EXPECT_TRUE(has(p.screen_text(), "reading a file C:\\LOCKED.INI")) << p.screen_text();
    EXPECT_EQ(slurp(p.target(as_directory ? "LOCKED.INI/inside" : "LOCKED.INI")), "secret=1\r\n");
    EXPECT_FALSE(fs::exists(p.target("LOCKED.01")));
}

// The limit on file size stands in for a full disk: a write fails part of the way through. The
// failure must show as a write error, with the old file whole, the backup gone and no temporary
// left.
TEST(SysfilesE2e, AFullDiskLeavesTheOriginalAndNoBackup) {
    Product p;
    // 4000 lines of 11 characters plus the digits of the counter come to 58,890 bytes, well above
    // the limit of 20,000, so the rewritten file cannot fit.
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "key" + std::to_string(i) + "=value\r\n";
    spit(p.target("BIG.INI"), big);
    // Passed on to start_engine instead of being called here. A process that writes past
    // RLIMIT_FSIZE is sent SIGXFSZ, which ends it unless the signal is ignored or handled, so the
    // expected exit code also needs the engine to survive that signal.
    std::function<void()> limit = [] {
        struct rlimit rl {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &rl);
    };
    RunResult r = finish(p.start_engine(lines({"ModifyTextFile C:\\BIG.INI Quietly", "InsertAtLine 1 \"[top]\"",
                                               "EndModifyTextFile", "SoLong Quietly"}),
                                        "Y", {}, "", limit),
                         30);
    EXPECT_EQ(r.code, 31) << r.err;
    EXPECT_TRUE(has(p.screen_text(), "writing a file C:\\BIG.INI")) << p.screen_text();
    // Compared inside EXPECT_TRUE, so a failure reports only that the contents differ and does not
    // print two strings of 58,890 bytes each.
    EXPECT_TRUE(slurp(p.target("BIG.INI")) == big);
    EXPECT_FALSE(fs::exists(p.target("BIG.01")));
    EXPECT_TRUE(temporaries(p.c).empty());
}

// The valid InsertAtLine stands before the bad line, yet the file must come out unchanged: edits
// of a block may not reach the disk until the whole block has been accepted.
TEST(SysfilesE2e, AnUnknownSubcommandStopsTheRunAndLeavesTheFile) {
    Product p;
    spit(p.target("APP.INI"), "a=1\r\n");
    RunResult r = p.engine(lines({"ModifyTextFile C:\\APP.INI Quietly", "InsertAtLine 1 \"[top]\"", "Frobnicate all",
                                  "EndModifyTextFile", "[QUILLSETExitCode] := 7", "SoLong Quietly"}),
                           "{Enter}");
    // The script would set the exit code to 7 after the block. Getting 31 shows that the run
    // stopped at the bad subcommand and did not go on with the next command.
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_TRUE(has(p.screen_text(), "2010")) << p.screen_text();
    EXPECT_EQ(slurp(p.target("APP.INI")), "a=1\r\n");
    EXPECT_FALSE(fs::exists(p.target("APP.01")));
    EXPECT_TRUE(temporaries(p.c).empty());
}

// Two things are checked together: the content does change, "a=1" to "a=2", and the file that
// stands there afterwards still has no write permission for its owner. A rewrite that put a new
// file in place with default rights would fail the second check.
TEST(SysfilesE2e, AReadOnlyFileIsRewrittenAndStaysReadOnly) {
    Product p;
    spit(p.target("RO.INI"), "a=1\r\n");
    // This replaces the whole mode and does not merely remove one bit, so only owner and group may
    // read the file and nobody may write it.
    fs::permissions(p.target("RO.INI"), fs::perms::owner_read | fs::perms::group_read);
    RunResult r = p.engine(lines({"ModifyTextFile C:\\RO.INI Quietly NoBackup", "Replace 1 WITH 2",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err;
    EXPECT_EQ(slurp(p.target("RO.INI")), "a=2\r\n");
    EXPECT_EQ(fs::status(p.target("RO.INI")).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Kills the engine at several moments of a rewrite and accepts just two contents for the file: all
// old or all new. Which of them turns up depends on the speed of the machine, so the test asserts
// neither in particular.
TEST(SysfilesE2e, AKillLeavesTheOldFileOrTheNewOne) {
    std::string big;
    // The 200,000 lines come to 6,888,890 bytes, which makes the rewrite long enough for a kill to
    // land in the middle of it.
    for (int i = 0; i < 200000; ++i) big += "LINE" + std::to_string(i) + "=some value of the line\r\n";
    // The delays are not tied to particular steps of the engine. A new Product for each one keeps
    // the leftovers of one kill out of the next round.
    for (int delay_ms : {5, 20, 60, 150}) {
        Product p;
        spit(p.target("BIG.INI"), big);
        Started s = p.start_engine(lines({"ModifyTextFile C:\\BIG.INI Quietly", "Replace value WITH VALUE",
                                          "EndModifyTextFile", "SoLong Quietly"}),
                                   "");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // SIGKILL cannot be caught, so the engine gets no chance to tidy up; what is on disk at
        // this moment is what a power cut or crash of the program would leave to the user.
        kill(s.pid, SIGKILL);
        finish(s, 30);
        std::string now = slurp(p.target("BIG.INI"));
        bool old_one = now == big;
        // "value" and "VALUE" have the same length, so a complete new file has the old size.
        // Looking at the first line and the last one, number 199999, rules out a file that is new
        // at one end and old at the other.
        bool new_one = now.size() == big.size() && has(now, "LINE0=some VALUE of the line\r\n") &&
                       has(now, "LINE199999=some VALUE of the line\r\n");
        EXPECT_TRUE(old_one || new_one) << "after " << delay_ms << " ms the file is neither";
        // A kill may come before the backup exists, so its absence is accepted. If it is there
        // under its final name it must be complete, as a partial copy would look like a usable
        // backup.
        if (fs::exists(p.target("BIG.01"))) {
            EXPECT_TRUE(slurp(p.target("BIG.01")) == big);
        }
        // Besides the file and its backup only an unfinished temporary may be left ...
        for (const auto& e : fs::directory_iterator(p.c)) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "BIG.INI" || name == "BIG.01" || name.rfind(".~qs", 0) == 0) << name;
        }
        // ... and the next run that writes in the folder takes it away.
        RunResult again = p.engine(lines({"ModifyTextFile C:\\BIG.INI Quietly NoBackup", "InsertAtLine 1 \"[top]\"",
                                          "EndModifyTextFile", "SoLong Quietly"}),
                                   "");
        EXPECT_EQ(again.code, 31) << again.err;
        EXPECT_TRUE(temporaries(p.c).empty()) << "after " << delay_ms << " ms";
    }
}

// ---- boot files -----------------------------------------------------------------------------------

namespace {
// The PATH line already has one component, which makes the position visible: C:\APP added at the
// beginning gives C:\APP;C:\DOS, added at the end C:\DOS;C:\APP.
const char kAutoexec[] = "@ECHO OFF\r\nPATH=C:\\DOS\r\n";
// HIMEM and EMM386 are loaded by DEVICE= lines and SMARTDRV by DEVICEHIGH=, which the
// RejectActiveDevices tests depend on. FILES=20 is low enough for each SetFilesToAtLeast used with
// this text to raise it, and there is no BUFFERS line.
const char kConfigSys[] = "FILES=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\DOS\\EMM386.EXE\r\n"
                          "DEVICEHIGH=C:\\DOS\\SMARTDRV.EXE\r\n";
// Has neither Quietly nor NoBackup, so a change brings a notice that waits for a key. A second run
// finds C:\APP in PATH and changes nothing.
const std::string kAutoexecBlock = lines({"ModifyAutoexecBat", "AddPathComponent C:\\APP At Beginning",
                                          "EndModifyAutoexecBat"});
// Results into C:\FLAGS.TXT: AUTOEXECBATMODIFIED, CONFIGSYSMODIFIED, then AUTOEXECNAME.
const std::string kReportFlags = lines({"[String1] := no", "If AUTOEXECBATMODIFIED", "[String1] := yes", "EndIf",
                                        "[String2] := no", "If CONFIGSYSMODIFIED", "[String2] := yes", "EndIf",
                                        "ModifyTextFile C:\\FLAGS.TXT Quietly NoBackup",
                                        "InsertAtLine end \"[String1] [String2] AUTOEXECNAME\"",
                                        "EndModifyTextFile"});
}  // namespace

// One answer to the menu and everything that must follow from it: the real file, the example file,
// the flags and the backup.
struct ModeCase {
    const char* name;
    std::string menu_keys;     // the answer to the mode menu
    std::string later_keys;    // boot drive and file questions, notices
    std::string autoexec;      // AUTOEXEC.BAT afterwards
    std::string example;       // AUTOEXEC.EXM afterwards ("" = absent)
    // The line that kReportFlags writes, without its CR LF. The third word is the path the engine
    // gives for the file, which becomes the .EXM name in example mode.
    std::string flags;
    // Whether AUTOEXEC.01 must exist afterwards; it is compared both ways, so an unwanted backup
    // fails too.
    bool backup;
    std::string setup = "";    // script lines before the blocks
};

// An empty fixture, there only to carry the parameter; the product folders belong to the test
// body.
class ModeMenu : public ::testing::TestWithParam<ModeCase> {};

// Runs the same AUTOEXEC.BAT block twice and gives the menu one answer, then checks the files and
// the flags the script reported.
TEST_P(ModeMenu, DecidesWhatHappensToTheBootFiles) {
    const ModeCase& c = GetParam();
    Product p;
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    // With two equal blocks, asking the questions again or adding the path again would show: the
    // keys cover one round only, and the expected PATH holds C:\APP once.
    RunResult r = p.engine(c.setup + kAutoexecBlock + kAutoexecBlock + kReportFlags + "SoLong Quietly\r\n",
                           c.menu_keys + c.later_keys);
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "HOW SHALL WE HANDLE IT?"));
    EXPECT_TRUE(has(screen, "C:\\AUTOEXEC.BAT"));
    EXPECT_FALSE(has(screen, "C:\\CONFIG.SYS")) << "only the files the script changes are listed";
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), c.autoexec);
    // The missing example file is checked as strictly as its content, so a mode that edits the
    // real file may not leave an .EXM beside it.
    if (c.example.empty()) {
        EXPECT_FALSE(fs::exists(p.target("AUTOEXEC.EXM")));
    } else {
        EXPECT_EQ(slurp(p.target("AUTOEXEC.EXM")), c.example);
    }
    EXPECT_EQ(fs::exists(p.target("AUTOEXEC.01")), c.backup);
    EXPECT_EQ(slurp(p.target("FLAGS.TXT")), c.flags + "\r\n");
}

// The number of {Down} keys picks the entry: none for modify, one for example files, two for
// bypass. The later keys shrink with the work to be done: modify needs three, example mode two
// because no backup notice comes, and bypass none because no file has to be located. The flags are
// "yes" only for modify, although after Esc the real file is edited and backed up as well.
INSTANTIATE_TEST_SUITE_P(
    SysfilesE2e, ModeMenu,
    ::testing::Values(
        // Menu, then the boot drive and the file question, then the backup notice of the first change.
        ModeCase{"Modify", "{Enter}", "{Enter}{Enter}{Enter}", "@ECHO OFF\r\nPATH=C:\\APP;C:\\DOS\r\n", "",
                 "yes no C:\\AUTOEXEC.BAT", true},
        ModeCase{"ExampleFiles", "{Down}{Enter}", "{Enter}{Enter}", kAutoexec, "@ECHO OFF\r\nPATH=C:\\APP;C:\\DOS\r\n",
                 "no no C:\\AUTOEXEC.EXM", false},
        ModeCase{"Bypass", "{Down}{Down}{Enter}", "", kAutoexec, "", "no no C:\\AUTOEXEC.BAT", false},
        // Esc leaves the mode undecided: the real file is edited, its modified flag stays clear.
        ModeCase{"EscapeEditsWithoutTheFlag", "{Esc}", "{Enter}{Enter}{Enter}", "@ECHO OFF\r\nPATH=C:\\APP;C:\\DOS\r\n",
                 "", "no no C:\\AUTOEXEC.BAT", true, "SetAllowEscape ON\r\n"},
        // A preview asks where the files are, then changes none of them.
        ModeCase{"PreviewLocatesThenBypasses", "{Enter}", "{Enter}{Enter}", kAutoexec, "", "no no C:\\AUTOEXEC.BAT",
                 false, "SetInstallModeTo Preview\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each boot-file block edits its own file on the boot drive, lists only that file in the mode menu
// and sets its own modified flag.
struct BootBlockCase {
    const char* name;
    std::string block;     // keyword of the block; "End" + it closes it
    std::string file;      // in the root of C:
    std::string flag;      // the built-in that reports the change
    std::string path_of;   // the built-in that names the file
    // Full paths of the other boot files. They must not appear anywhere on the screen, which shows
    // that the menu lists only what the script is going to change.
    std::vector<std::string> not_listed;
};

// Empty, like the other fixtures here; each case starts with one boot file in an otherwise fresh
// C:.
class BootBlocks : public ::testing::TestWithParam<BootBlockCase> {};

// Builds the same script for each of the three boot files from the keyword, the flag and the name
// in the case, so a block that touched the wrong file or set the wrong flag would show in OUT.TXT.
TEST_P(BootBlocks, EditTheirOwnFile) {
    const BootBlockCase& c = GetParam();
    Product p;
    spit(p.target(c.file), "REM old\r\n");
    // The c_str() pointers come from temporary strings. They stay valid because temporaries live
    // until the end of the full expression, and lines() copies the text before that. Storing the
    // list in a variable first would leave dangling pointers.
    RunResult r = p.engine(lines({(c.block + " Quietly").c_str(), "InsertAtLine end \"REM added\"",
                                  ("End" + c.block).c_str(), "[String1] := no", ("If " + c.flag).c_str(),
                                  "[String1] := yes", "EndIf", "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                  ("InsertAtLine end \"[String1] " + c.path_of + "\"").c_str(), "EndModifyTextFile",
                                  "SoLong Quietly"}),
                           "{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "HOW SHALL WE HANDLE IT?")) << screen;
    for (const std::string& other : c.not_listed) EXPECT_FALSE(has(screen, other)) << other;
    EXPECT_EQ(slurp(p.target(c.file)), "REM old\r\nREM added\r\n");
    // The backup keeps the stem and changes the extension: CONFIG.SYS gives the stem CONFIG and so
    // the backup CONFIG.01.
    std::string stem = c.file.substr(0, c.file.find('.'));
    EXPECT_EQ(slurp(p.target(stem + ".01")), "REM old\r\n");
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "yes C:\\" + c.file + "\r\n");
}

// AUTOEXEC.BAT and CONFIG.SYS are each reported by a flag named after the file, while the change
// of STARTUP.CMD is read from BOOTFILESMODIFIED. The three Enters in the test answer the menu, the
// boot drive and the file question; Quietly leaves no notice to confirm.
INSTANTIATE_TEST_SUITE_P(
    SysfilesE2e, BootBlocks,
    ::testing::Values(BootBlockCase{"Autoexec", "ModifyAutoexecBat", "AUTOEXEC.BAT", "AUTOEXECBATMODIFIED",
                                    "AUTOEXECNAME", {"C:\\CONFIG.SYS", "C:\\STARTUP.CMD"}},
                      BootBlockCase{"Config", "ModifyConfigSys", "CONFIG.SYS", "CONFIGSYSMODIFIED", "CONFIGNAME",
                                    {"C:\\AUTOEXEC.BAT", "C:\\STARTUP.CMD"}},
                      BootBlockCase{"Startup", "ModifyStartupCmd", "STARTUP.CMD", "BOOTFILESMODIFIED", "STARTUPNAME",
                                    {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The mode and NoSysFileConfirmation are set beforehand, so neither the menu nor a file question
// comes up. The one {Enter} is left for the closing message, which appears because SoLong stands
// without Quietly.
TEST(SysfilesE2e, ModifiedBootFileRemindsToReboot) {
    Product p;
    spit(p.target("CONFIG.SYS"), kConfigSys);
    RunResult r = p.engine(lines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyConfigSys Quietly",
                                  "SetFilesToAtLeast 40", "EndModifyConfigSys", "SoLong"}),
                           "{Enter}");
    EXPECT_EQ(r.code, 31) << r.err;
    EXPECT_TRUE(has(p.screen_text(), "Please remember to reboot your computer.")) << p.screen_text();
    EXPECT_TRUE(has(slurp(p.target("CONFIG.SYS")), "FILES=40\r\n"));
    // Quietly suppresses the notice but not the backup: only NoBackup does that.
    EXPECT_EQ(slurp(p.target("CONFIG.01")), kConfigSys);
}

// Two drives are present and both boot files lie on D:. With no keys at all the run must take the
// drive from [BootDrive], edit both files there and not create an AUTOEXEC.BAT on C:.
TEST(SysfilesE2e, NoConfirmationUsesTheBootDriveWithoutAQuestion) {
    Product p;
    TempDir d;
    spit(d / "AUTOEXEC.BAT", kAutoexec);
    spit(d / "CONFIG.SYS", kConfigSys);
    RunResult r = p.engine(lines({"[BootDrive] := D", "NoSysFileConfirmation", "SetModifyModeTo MODIFY",
                                  "ModifyAutoexecBat Quietly NoBackup", "AddPathComponent C:\\APP At End",
                                  "EndModifyAutoexecBat", "ModifyConfigSys Quietly NoBackup",
                                  "SetBuffersToAtLeast 20", "EndModifyConfigSys", "SoLong Quietly"}),
                           "", {"--drive=D:" + d.path});
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(d / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH=C:\\DOS;C:\\APP\r\n");
    // The file had no BUFFERS line, so "at least 20" has to add one here and not raise an existing
    // value.
    EXPECT_TRUE(has(slurp(d / "CONFIG.SYS"), "BUFFERS=20\r\n"));
    EXPECT_FALSE(fs::exists(p.target("AUTOEXEC.BAT")));
}

// The user may put another path in place of the offered one. The first attempt names a drive that
// does not exist, which must lead to a question and a new attempt, not to the end of the run.
TEST(SysfilesE2e, TheFileQuestionTakesAnotherPath) {
    Product p;
    fs::create_directories(p.target("BOOT"));
    spit(p.target("BOOT/AUTOEXEC.BAT"), kAutoexec);
    // The boot drive as offered; the path typed anew: a drive that is missing first, then a right one.
    std::string erase;
    // 15 is the length of "C:\AUTOEXEC.BAT", the path offered first. "Q:\AUTOEXEC.BAT" is just as
    // long, so the same keys clear the field again on the second attempt.
    for (int i = 0; i < 15; ++i) erase += "{Backspace}";
    RunResult r = p.engine(lines({"SetModifyModeTo MODIFY", "ModifyAutoexecBat Quietly NoBackup",
                                  "InsertAtLine 1 \"REM x\"", "EndModifyAutoexecBat", "SoLong Quietly"}),
                           "{Enter}" + erase + "Q:\\AUTOEXEC.BAT{Enter}Y" + erase + "C:\\BOOT\\AUTOEXEC.BAT{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_TRUE(has(p.screen_text(), "Drive Q isn't present.  Try another?")) << p.screen_text();
    EXPECT_EQ(slurp(p.target("BOOT/AUTOEXEC.BAT")), std::string("REM x\r\n") + kAutoexec);
    // The edit must land in the chosen file only; the path that was offered at first is not
    // created.
    EXPECT_FALSE(fs::exists(p.target("AUTOEXEC.BAT")));
}

// The file name decides, not the folder: C:\WHATEVER does not exist, yet the block brings up the
// boot-file menu and questions and finally edits CONFIG.SYS in the root.
TEST(SysfilesE2e, ModifyTextFileNamingABootFileAsksLikeTheBootBlock) {
    Product p;
    spit(p.target("CONFIG.SYS"), kConfigSys);
    RunResult r = p.engine(lines({"ModifyTextFile C:\\WHATEVER\\CONFIG.SYS Quietly NoBackup", "SetFilesToAtLeast 30",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_TRUE(has(p.screen_text(), "HOW SHALL WE HANDLE IT?"));
    EXPECT_TRUE(has(slurp(p.target("CONFIG.SYS")), "FILES=30\r\n"));
}

// With NoClone the example starts empty and not as a copy, so the .EXM holds the one inserted line
// and none of AUTOEXEC.BAT's text.
TEST(SysfilesE2e, ExampleFileWithNoCloneHoldsTheBlockLinesAlone) {
    Product p;
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    RunResult r = p.engine(lines({"SetModifyModeTo EXAMPLE", "NoSysFileConfirmation",
                                  "ModifyAutoexecBat Quietly NoClone", "InsertAtLine end \"SET APP=C:\\APP\"",
                                  "EndModifyAutoexecBat", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("AUTOEXEC.EXM")), "SET APP=C:\\APP\r\n");
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), kAutoexec);
}

// The first block must replace the stale example by a fresh copy of AUTOEXEC.BAT, and the second
// must go on with that copy. Copying again at the second block would lose C:\APP from the PATH
// line.
TEST(SysfilesE2e, ExampleFileStartsAsACopyOfTheBootFile) {
    Product p;
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    spit(p.target("AUTOEXEC.EXM"), "stale example\r\n");
    RunResult r = p.engine(lines({"SetModifyModeTo EXAMPLE", "NoSysFileConfirmation", "ModifyAutoexecBat Quietly",
                                  "AddPathComponent C:\\APP At End", "EndModifyAutoexecBat",
                                  "ModifyAutoexecBat Quietly", "InsertAtLine end \"SET APP=1\"",
                                  "EndModifyAutoexecBat", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("AUTOEXEC.EXM")), "@ECHO OFF\r\nPATH=C:\\DOS;C:\\APP\r\nSET APP=1\r\n");
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), kAutoexec);
    EXPECT_FALSE(fs::exists(p.target("AUTOEXEC.01")));
}

// The error number is looked for in the screen text and in the program's output together, so the
// test does not depend on which of the two shows it.
TEST(SysfilesE2e, SetModifyModeToRefusesOtherWords) {
    Product p;
    RunResult r = p.engine(lines({"SetModifyModeTo SOMETIMES", "SoLong Quietly"}), "{Enter}");
    EXPECT_TRUE(has(p.screen_text() + r.out, "2116")) << r.out << p.screen_text();
}

TEST(SysfilesE2e, SetModifyModeToUndecidedAsksTheMenuAgain) {
    Product p;
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    // The block ends with a plain inserted line, so each run of it that takes effect adds one more
    // "REM x". Counting these lines shows how many of the three blocks edited the file.
    const std::string block = lines({"ModifyAutoexecBat Quietly NoBackup", "InsertAtLine end \"REM x\"",
                                     "EndModifyAutoexecBat"});
    // Bypass at the first menu; the second block asks again and is told to modify.
    RunResult r = p.engine(block + block + "SetModifyModeTo undecided\r\n" + block + "SoLong Quietly\r\n",
                           "{Down}{Down}{Enter}{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    // The first two blocks share the answer "bypass" and change nothing. Only the one after the
    // reset edits, so "REM x" stands there once and not three times.
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), std::string(kAutoexec) + "REM x\r\n");
}

// Only the first block carries NoInquiry. The second has just Quietly, and still no key is
// available for it, so the file located by the first block has to be used again without a
// question.
TEST(SysfilesE2e, NoInquiryAsksNothingAndEditsTheBootDrivesFile) {
    Product p;
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    // No menu, no boot drive or file question: the only keys are for the notice of the change.
    RunResult r = p.engine(lines({"ModifyAutoexecBat NoInquiry NoBackup", "AddPathComponent C:\\APP At End",
                                  "EndModifyAutoexecBat", "ModifyAutoexecBat Quietly", "InsertAtLine end \"REM 2\"",
                                  "EndModifyAutoexecBat"}) +
                               kReportFlags + "SoLong Quietly\r\n",
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_FALSE(has(screen, "HOW SHALL WE HANDLE IT?")) << screen;
    EXPECT_FALSE(has(screen, "true boot drive")) << screen;
    EXPECT_FALSE(has(screen, "We need to examine")) << screen;
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), "@ECHO OFF\r\nPATH=C:\\DOS;C:\\APP\r\nREM 2\r\n");
    // The mode was never decided, so the change sets no modified flag.
    EXPECT_EQ(slurp(p.target("FLAGS.TXT")), "no no C:\\AUTOEXEC.BAT\r\n");
}

// Drive A: is a floppy, so the engine has to ask for the diskette before it can look for the file.
// The mode is set in the script, which means none of the three Enters is for the menu.
TEST(SysfilesE2e, ARemovableBootDriveAsksForTheDiskette) {
    Product p;
    spit(p.a + "/AUTOEXEC.BAT", kAutoexec);
    RunResult r = p.engine(lines({"[BootDrive] := A", "SetModifyModeTo MODIFY", "ModifyAutoexecBat Quietly NoBackup",
                                  "AddPathComponent A:\\APP At End", "EndModifyAutoexecBat", "SoLong Quietly"}),
                           "{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_TRUE(has(p.screen_text(), "Please place your boot diskette into drive A now")) << p.screen_text();
    // The result is read from the folder behind A:, and the added component is on A: as well, so
    // an edit of the wrong drive's file could not match.
    EXPECT_EQ(slurp(p.a + "/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH=C:\\DOS;A:\\APP\r\n");
}

TEST(SysfilesE2e, TheFileQuestionRefusesAPathThatIsNoFullPath) {
    Product p;
    spit(p.target("CONFIG.SYS"), kConfigSys);
    std::string erase;
    // 13 is the length of "C:\CONFIG.SYS", the offered path, so the field is empty before the new
    // text is typed.
    for (int i = 0; i < 13; ++i) erase += "{Backspace}";
    // Boot drive; a path without its root; the box; the offered path taken as it stands.
    RunResult r = p.engine(lines({"SetModifyModeTo MODIFY", "ModifyConfigSys Quietly NoBackup", "SetFilesToAtLeast 50",
                                  "EndModifyConfigSys", "SoLong Quietly"}),
                           "{Enter}" + erase + "C:CONFIG.SYS{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "Please choose a full path")) << screen;
    // Counts how often the question's text appears in the screen text. Searching on from `at + 1`
    // moves past the last hit, without which the loop would not end.
    size_t questions = 0;
    for (size_t at = screen.find("We need to examine"); at != std::string::npos;
         at = screen.find("We need to examine", at + 1))
        ++questions;
    // One question before the refusal and at least one after it. More are accepted, since the
    // point is only that the user is asked again.
    EXPECT_GE(questions, 2u) << screen;
    EXPECT_TRUE(has(slurp(p.target("CONFIG.SYS")), "FILES=50\r\n"));
}

// The name is asked for before the block runs, and must be the one the block then uses. WIN.01 is
// taken, so both arrive at WIN.02. The path is given in lower case and comes back in upper case.
TEST(SysfilesE2e, BackupNameForNamesTheBackupTheBlockMakes) {
    Product p;
    spit(p.target("WIN.INI"), kWinIni);
    spit(p.target("WIN.01"), "older");
    RunResult r = p.engine(lines({"[String1] := BACKUPNAMEFOR c:\\win.ini", "ModifyTextFile C:\\WIN.INI Quietly",
                                  "DeleteSection [Desktop]", "EndModifyTextFile",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup", "InsertAtLine end \"[String1]\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "C:\\WIN.02\r\n");
    EXPECT_EQ(slurp(p.target("WIN.02")), kWinIni);
    EXPECT_EQ(slurp(p.target("WIN.01")), "older");
}

// WIN.INI counts as modified only while the boot files' mode is MODIFY; other files always set
// TEXTFILEMODIFIED.
struct FlagCase {
    const char* name;
    // Script lines in front of the block, each with its CR LF; empty leaves the mode undecided.
    std::string setup;
    std::string flags;   // WININIMODIFIED, TEXTFILEMODIFIED
};

// Empty fixture; the two cases differ only in whether the script sets the mode first.
class ChangeFlags : public ::testing::TestWithParam<FlagCase> {};

// Makes the same edit of WIN.INI in both cases. The flags are copied into String1 and String2
// before OUT.TXT is written, because that edit would set TEXTFILEMODIFIED and hide the answer.
TEST_P(ChangeFlags, FollowTheKindOfFileAndTheMode) {
    Product p;
    spit(p.target("WIN.INI"), kWinIni);
    RunResult r = p.engine(GetParam().setup + lines({"ModifyTextFile C:\\WIN.INI Quietly NoBackup",
                                                     "InSection [Ports]", "AddOrChangeLineWith (COM1:) \"COM1:=9600\" At End",
                                                     "EndModifyTextFile", "[String1] := no", "If WININIMODIFIED",
                                                     "[String1] := yes", "EndIf", "[String2] := no",
                                                     "If TEXTFILEMODIFIED", "[String2] := yes", "EndIf",
                                                     "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                                     "InsertAtLine end \"[String1] [String2]\"", "EndModifyTextFile",
                                                     "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), GetParam().flags + "\r\n");
    // The edit itself must happen in both cases; the mode affects the flag, not the change to
    // WIN.INI.
    EXPECT_TRUE(has(slurp(p.target("WIN.INI")), "[Ports]\r\nCOM1:=9600\r\n"));
}

// In both rows the second word is "no": a change of WIN.INI does not count as an ordinary text
// file change, even when WININIMODIFIED stays clear because the mode is undecided.
INSTANTIATE_TEST_SUITE_P(SysfilesE2e, ChangeFlags,
                         ::testing::Values(FlagCase{"ModeUndecided", "", "no no"},
                                           FlagCase{"ModeModify", "SetModifyModeTo MODIFY\r\n", "yes no"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Joins the two halves of a typical installation: files from a library go to C:\APP, and the same
// [InstallationDirectory] is then expanded into the PATH line of AUTOEXEC.BAT.
TEST(SysfilesE2e, AnInstallerThatAddsItsDirectoryToThePath) {
    Product p;
    p.source("app.exe", "MZ program\r\n");
    // Stops the test at once if the library cannot be built, since the engine would then have no
    // files to install and the later failures would mislead.
    ASSERT_EQ(p.library("product App\nversion 1.0\ndefault-directory APP\nfile src/app.exe\n").code, 0);
    spit(p.target("AUTOEXEC.BAT"), kAutoexec);
    // Menu (modify), boot drive, file question, the notice with its backup, the reboot reminder.
    RunResult r = p.engine(lines({"[InstallationDirectory] := C:\\APP", "QueAllFiles", "GetQuedFiles",
                                  "ModifyAutoexecBat", "AddPathComponent [InstallationDirectory] At End",
                                  "EndModifyAutoexecBat", "SoLong"}),
                           "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_EQ(slurp(p.target("APP/APP.EXE")), "MZ program\r\n");
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), "@ECHO OFF\r\nPATH=C:\\DOS;C:\\APP\r\n");
    EXPECT_EQ(slurp(p.target("AUTOEXEC.01")), kAutoexec);
    EXPECT_TRUE(has(screen, "We saved a backup copy of")) << screen;
    EXPECT_TRUE(has(screen, "Please remember to reboot your computer.")) << screen;
}

struct DeviceCase {
    const char* name;
    std::string drivers;
    std::string keys;
    // Whether the warning about active drivers must appear; the negative cases fail if it does.
    bool asked;
    // 7 when the script goes on to its exit code line after the block, 31 when the user's answer
    // ends the run before it.
    int code;
};

// Empty fixture; CONFIG.SYS is written anew for each case.
class RejectDevices : public ::testing::TestWithParam<DeviceCase> {};

// The script names drivers it cannot work with, and the engine compares them with the DEVICE=
// lines of CONFIG.SYS. Only names found there are shown, and the user decides whether to go on.
TEST_P(RejectDevices, ListsTheActiveDriversOnly) {
    const DeviceCase& c = GetParam();
    Product p;
    spit(p.target("CONFIG.SYS"), kConfigSys);
    RunResult r = p.engine("NoSysFileConfirmation\r\nRejectActiveDevices\r\n" + c.drivers +
                               "EndRejectActiveDevices\r\n[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n",
                           c.keys);
    std::string screen = p.screen_text();
    EXPECT_EQ(r.code, c.code) << r.err << screen;
    EXPECT_EQ(has(screen, "activated by your"), c.asked) << screen;
    if (c.asked) {
        // The five blanks are the indent of the first column, so this matches the list entry and
        // not some other mention of the driver. The case that names it as "emm386" expects
        // capitals too.
        EXPECT_TRUE(has(screen, "     EMM386"));
        EXPECT_FALSE(has(screen, "SMARTDRV")) << "DEVICEHIGH= lines are not looked at";
    }
}

// In the first two rows EMM386 is active: "Y" lets the script reach exit code 7, and "N" quits
// with 31. SMARTDRV is named in three rows but stands only in a DEVICEHIGH= line, so by itself it
// brings no question. A block without any names passes silently as well.
INSTANTIATE_TEST_SUITE_P(
    SysfilesE2e, RejectDevices,
    ::testing::Values(DeviceCase{"ActiveOneAnsweredYes", "emm386\r\nSMARTDRV\r\n", "Y", true, 7},
                      DeviceCase{"ActiveOneAnsweredNoQuits", "EMM386\r\nSMARTDRV\r\n", "N{Enter}{Enter}{Enter}", true, 31},
                      DeviceCase{"NoneActive", "SMARTDRV\r\nMOUSE\r\n", "", false, 7},
                      DeviceCase{"EmptyBlock", "", "", false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysfilesE2e, RejectActiveDevicesShowsNamesBeyondTheTenthInASecondColumn) {
    Product p;
    // The second line has blanks around the equals sign and must still count as an active driver.
    spit(p.target("CONFIG.SYS"), "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE = C:\\DOS\\EMM386.EXE\r\n");
    std::string drivers = "HIMEM\r\n";
    // Adds NONE1 to NONE10, which are not in CONFIG.SYS. With HIMEM in front they fill indexes 0
    // to 10, so EMM386 gets index 11.
    for (int i = 1; i < 11; ++i) drivers += "NONE" + std::to_string(i) + "\r\n";
    drivers += "EMM386\r\n";
    RunResult r = p.engine("NoSysFileConfirmation\r\nRejectActiveDevices\r\n" + drivers +
                               "EndRejectActiveDevices\r\n[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n",
                           "Y");
    EXPECT_EQ(r.code, 7) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "     HIMEM")) << screen;
    // The twelfth name (index 11) goes to the second line, after its 5 + 17 blanks.
    EXPECT_TRUE(has(screen, std::string(22, ' ') + "EMM386")) << screen;
    // Names that are not active leave their place blank and do not close up the list; that is why
    // EMM386 is preceded by blanks where NONE1 would stand.
    EXPECT_FALSE(has(screen, "NONE")) << screen;
}

TEST(SysfilesE2e, RejectActiveDevicesRefusesAConfigSysOf64KOrMore) {
    Product p;
    std::string big = "DEVICE=C:\\DOS\\EMM386.EXE\r\n";
    while (big.size() < 65536) big += "REM " + std::string(60, '-') + "\r\n";
    spit(p.target("CONFIG.SYS"), big);
    RunResult r = p.engine("NoSysFileConfirmation\r\nRejectActiveDevices\r\nEMM386\r\n"
                           "EndRejectActiveDevices\r\n[QUILLSETExitCode] := 7\r\nSoLong Quietly\r\n",
                           "Y");
    // The run is not ended by the refusal: it goes on behind the block and sets its own exit code.
    EXPECT_EQ(r.code, 7) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "Too many lines in text file.")) << screen;
    EXPECT_FALSE(has(screen, "activated by your")) << screen;
}

// ---- examination ------------------------------------------------------------------------------------

TEST(SysfilesE2e, ExaminedValuesLandInVariables) {
    // The last line has no line end, one FILES line is indented and in lower case, and one DEVICE
    // line is disabled by REM. Each of these is there for one of the values read below.
    Product p;
    spit(p.target("CONFIG.TXT"), "FILES=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n  files = 30\r\nREM DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
                                 "PATH=C:\\DOS");
    // The values are collected in variables first and written out in one line at the end, after
    // the file has been forgotten. The second ForgetTextFile in a row must do no harm.
    std::string script = lines({
        "[String1] := LineWith (DEVICE)",  // no file examined yet: an ordinary text
        "ExamineTextFile C:\\CONFIG.TXT",
        "[String2] := LineNumberWith (DEVICE, HIMEM.SYS)",
        "[String3] := LineNumberWith (DEVICE, HIMEM.SYS) IncludeDisabled",
        "[String4] := SettingFor FILES",
        "[String5] := TextLineCount",
        "[String6] := Line 5",
        "[String7] := PathLineNumber",
        "ForgetTextFile",
        "ForgetTextFile",
        "[String8] := TextLineCount",
        "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
        "InsertAtLine end \"[String1]|[String2]|[String3]|[String4]|[String5]|[String6]|[String7]|[String8]\"",
        "EndModifyTextFile",
        "SoLong Quietly"});
    RunResult r = p.engine(script, "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "LineWith (DEVICE)|2|4|20|4|PATH=C:\\DOS|5|TextLineCount\r\n");
}

// The file is examined once, before the edit. The count goes from 1 to 2 and the new setting "b"
// is found without a second ExamineTextFile, so a block has to bring the examined text up to date.
TEST(SysfilesE2e, ExaminationSeesTheEditsOfABlock) {
    Product p;
    spit(p.target("A.INI"), "a=1\r\n");
    RunResult r = p.engine(lines({"ExamineTextFile C:\\A.INI", "[Number1] := TextLineCount",
                                  "ModifyTextFile C:\\A.INI Quietly NoBackup", "InsertAtLine end \"b=2\"",
                                  "EndModifyTextFile", "[Number2] := TextLineCount", "[String1] := SettingFor b",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                  "InsertAtLine end \"[Number1] [Number2] [String1]\"", "EndModifyTextFile",
                                  "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "1 2 2\r\n");
}

// After "Y" the run goes on with nothing read. LineNumberWith then gives 0, the value for "not
// found", and not its own words as it would if no file had been examined at all.
TEST(SysfilesE2e, AMissingExaminedFileAsksToContinue) {
    Product p;
    RunResult r = p.engine(lines({"ExamineTextFile C:\\NONE.TXT", "[String1] := LineNumberWith (X)",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup", "InsertAtLine end \"[String1]\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "Y");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_TRUE(has(p.screen_text(), "reading a file C:\\NONE.TXT")) << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "0\r\n");
}

// A path confirmed for an ExamineTextFile is not kept, while one confirmed for a block is. So two
// examinations and the block ask for the path, and the examination after the block does not.
TEST(SysfilesE2e, ExaminingABootFileAsksItsPathUntilABlockLocatedIt) {
    Product p;
    spit(p.target("CONFIG.SYS"), kConfigSys);
    // Boot drive once; the CONFIG.SYS path at each ExamineTextFile until the block has located it.
    RunResult r = p.engine(lines({"ExamineTextFile CONFIG.SYS", "ExamineTextFile CONFIG.SYS", "SetModifyModeTo MODIFY",
                                  "ModifyConfigSys Quietly NoBackup", "SetFilesToAtLeast 30", "EndModifyConfigSys",
                                  "ExamineTextFile CONFIG.SYS", "[String1] := SettingFor FILES",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup", "InsertAtLine end \"[String1]\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "{Enter}{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    size_t questions = 0;
    for (size_t at = screen.find("We need to examine"); at != std::string::npos;
         at = screen.find("We need to examine", at + 1))
        ++questions;
    // An exact count, unlike a mere minimum: together with the one boot drive question the three
    // path questions use up the four Enters.
    EXPECT_EQ(questions, 3u) << screen;
    // The original holds FILES=20, so 30 shows that the last examination read the file the block
    // had edited.
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "30\r\n");
}
