// Text files as DOS reads them, end to end through the real engine: a file's text ends at its
// first Ctrl-Z, so edits and examination see only the lines before it and everything from the
// Ctrl-Z on is written back as it was; and DeletePathComponent's result in every position of a
// PATH line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_support.h"

using namespace library_test;

namespace {

std::string lines(std::initializer_list<std::string> l) {
    std::string s;
    for (const std::string& x : l) s += x + "\r\n";
    return s;
}

std::string bytes(const char* text, size_t size) { return std::string(text, size); }

// What follows the Ctrl-Z of the AUTOEXEC.BAT below: NUL bytes, as a file padded to its
// allocation leaves them.
const std::string kNuls(64, '\0');

// Runs one ModifyTextFile block over C:\EDIT.TXT holding `before`; the file afterwards.
std::string edited(Product& p, const std::string& before, const std::string& body) {
    spit(p.target("EDIT.TXT"), before);
    RunResult r = p.engine("ModifyTextFile C:\\EDIT.TXT Quietly NoBackup\r\n" + body +
                               "EndModifyTextFile\r\nSoLong Quietly\r\n",
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    return slurp(p.target("EDIT.TXT"));
}

}  // namespace

// ---- Ctrl-Z -----------------------------------------------------------------------------------------

TEST(SysfilesTextFiles, ALineAddedToAutoexecGoesBeforeItsCtrlZ) {
    Product p;
    const std::string tail = "\x1A" + kNuls;
    spit(p.target("AUTOEXEC.BAT"), "@ECHO OFF\r\n" + tail);
    RunResult r = p.engine(lines({"SetModifyModeTo MODIFY", "NoSysFileConfirmation", "ModifyAutoexecBat Quietly",
                                  "AddOrChangeLineWith (SET, APPDIR=) \"SET APPDIR=C:\\APP\" At End",
                                  "EndModifyAutoexecBat", "[String1] := no", "If AUTOEXECBATMODIFIED",
                                  "[String1] := yes", "EndIf", "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                  "InsertAtLine end \"[String1]\"", "EndModifyTextFile", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), "@ECHO OFF\r\nSET APPDIR=C:\\APP\r\n" + tail);
    EXPECT_EQ(slurp(p.target("AUTOEXEC.01")), "@ECHO OFF\r\n" + tail);
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "yes\r\n");
}

// Each edit works on the lines before the first Ctrl-Z; a line behind it neither matches nor
// changes, and the Ctrl-Z with all that follows it comes out byte for byte.
struct CtrlZCase {
    const char* name;
    std::string before;
    std::string body;   // subcommand lines
    std::string after;
};

void PrintTo(const CtrlZCase& c, std::ostream* os) { *os << c.name; }

class CtrlZEdits : public ::testing::TestWithParam<CtrlZCase> {};

TEST_P(CtrlZEdits, KeepTheTailAndLeaveItsLinesAlone) {
    const CtrlZCase& c = GetParam();
    Product p;
    EXPECT_EQ(edited(p, c.before, c.body), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    SysfilesTextFiles, CtrlZEdits,
    ::testing::Values(
        CtrlZCase{"MatchOnlyBehindTheCtrlZAddsBeforeIt", "@ECHO OFF\r\n\x1ASET APPDIR=C:\\OLD\r\n",
                  "AddOrChangeLineWith (SET, APPDIR=) \"SET APPDIR=C:\\APP\" At End\r\n",
                  "@ECHO OFF\r\nSET APPDIR=C:\\APP\r\n\x1ASET APPDIR=C:\\OLD\r\n"},
        CtrlZCase{"ChangeTouchesOnlyTheLineBeforeTheCtrlZ", "SET APPDIR=C:\\A\r\n\x1A\r\nSET APPDIR=C:\\B\r\n",
                  "AddOrChangeLineWith (SET, APPDIR=) \"SET APPDIR=C:\\APP\" At End\r\n",
                  "SET APPDIR=C:\\APP\r\n\x1A\r\nSET APPDIR=C:\\B\r\n"},
        CtrlZCase{"OnlyLineWithoutEndBeforeTheCtrlZ", bytes("@ECHO OFF\x1A\0\0", 12), "InsertAtLine end \"REM x\"\r\n",
                  bytes("@ECHO OFF\r\nREM x\r\n\x1A\0\0", 21)},
        // Nothing before the Ctrl-Z: the text is empty, as that of an empty file, and the first
        // line added is the first line of the file.
        CtrlZCase{"NoTextBeforeTheCtrlZ", bytes("\x1A\0\0\0", 4),
                  "AddOrChangeLineWith (SET, APPDIR=) \"SET APPDIR=C:\\APP\" At End\r\n",
                  bytes("SET APPDIR=C:\\APP\r\n\x1A\0\0\0", 23)},
        CtrlZCase{"AnEmptyFile", "", "InsertAtLine end \"X\"\r\n", "X\r\n"},
        CtrlZCase{"InsertAtALineBeyondTheText", "A\r\n\x1A" "B\r\nC\r\n", "InsertAtLine 3 \"X\"\r\n",
                  "A\r\nX\r\n\x1A" "B\r\nC\r\n"},
        CtrlZCase{"DeleteTheLastLineOfTheText", "A\r\nB\r\n\x1A" "C\r\n", "DeleteLine end\r\n", "A\r\n\x1A" "C\r\n"},
        CtrlZCase{"ReplaceStopsAtTheCtrlZ", "A=OLD\r\n\x1A" "OLD\r\n", "Replace OLD WITH NEW\r\n",
                  "A=NEW\r\n\x1A" "OLD\r\n"},
        CtrlZCase{"APathLineBehindTheCtrlZIsNone", "PATH=C:\\DOS\r\n\x1A\r\nPATH=C:\\WIN\r\n",
                  "AddPathComponent C:\\APP At End\r\n", "PATH=C:\\DOS;C:\\APP\r\n\x1A\r\nPATH=C:\\WIN\r\n"},
        CtrlZCase{"FilesBehindTheCtrlZIsNotRaised", "FILES=30\r\n\x1A\r\nFILES=10\r\n", "SetFilesToAtLeast 40\r\n",
                  "FILES=40\r\n\x1A\r\nFILES=10\r\n"},
        CtrlZCase{"ASectionBehindTheCtrlZIsNotFound", "[a]\r\nk=1\r\n\x1A[Ports]\r\nCOM1:=x\r\n",
                  "InSection [Ports]\r\nAddOrChangeLineWith (COM1:) \"COM1:=9600\" At End\r\n",
                  "[a]\r\nk=1\r\n[Ports]\r\nCOM1:=9600\r\n\r\n\x1A[Ports]\r\nCOM1:=x\r\n"},
        CtrlZCase{"DeletingASectionKeepsTheTail", "[a]\r\nk=1\r\n[b]\r\nm=2\r\n\x1A[c]\r\n", "DeleteSection [b]\r\n",
                  "[a]\r\nk=1\r\n\x1A[c]\r\n"},
        CtrlZCase{"SeveralCtrlZKeptAsTheyStand", "A\r\n\x1A\x1A" "B\x1A\r\n", "InsertAtLine end \"X\"\r\n",
                  "A\r\nX\r\n\x1A\x1A" "B\x1A\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that matches only behind the Ctrl-Z changes nothing: the file keeps its bytes and its
// date, and no backup is left.
TEST(SysfilesTextFiles, NothingBeforeTheCtrlZToDeleteLeavesTheFile) {
    Product p;
    const std::string before = "PATH=C:\\DOS\r\n\x1A\r\nPATH=C:\\APP;C:\\DOS\r\nSET X=OLD\r\n";
    spit(p.target("EDIT.TXT"), before);
    RunResult r = p.engine(lines({"ModifyTextFile C:\\EDIT.TXT Quietly", "DeletePathComponent C:\\APP",
                                  "Replace X=OLD WITH X=NEW", "EndModifyTextFile", "[String1] := no",
                                  "If TEXTFILEMODIFIED", "[String1] := yes", "EndIf",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup", "InsertAtLine end \"[String1]\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("EDIT.TXT")), before);
    EXPECT_FALSE(fs::exists(p.target("EDIT.01")));
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "no\r\n");
}

// The value forms read the text up to its first Ctrl-Z as well, so a line number they give is one
// the editing subcommands count the same way.
TEST(SysfilesTextFiles, ExaminationEndsAtTheCtrlZ) {
    Product p;
    spit(p.target("CONFIG.TXT"), "FILES=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n\x1A" + kNuls +
                                     "\r\nPATH=C:\\JUNK\r\nDEVICE=C:\\JUNK\\HIMEM.SYS\r\nBUFFERS=9\r\n");
    RunResult r = p.engine(lines({"ExamineTextFile C:\\CONFIG.TXT", "[String1] := TextLineCount",
                                  "[String2] := LineNumberWith (DEVICE, HIMEM.SYS)",
                                  "[String3] := LineNumberWith (HIMEM.SYS) IncludeDisabled",
                                  "[String4] := PathLineNumber", "[String5] := SettingFor BUFFERS",
                                  "[String6] := LineWith (DEVICE)", "[String7] := Line 4", "ForgetTextFile",
                                  "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                  "InsertAtLine end \"[String1]|[String2]|[String3]|[String4]|[String5]|[String6]|"
                                  "[String7]|\"",
                                  "EndModifyTextFile", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "2|2|2|0||DEVICE=C:\\DOS\\HIMEM.SYS||\r\n");
}

// ---- DeletePathComponent ------------------------------------------------------------------------------

// The directory goes and the line is tidied: ";" right after the "=" (or the blanks after PATH)
// go, runs of ";" become one; a ";" that ends the line stays.
struct PathCase {
    const char* name;
    std::string before;
    std::string directory;
    std::string after;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DeletePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DeletePath, RemovesTheDirectoryAndTidies) {
    const PathCase& c = GetParam();
    Product p;
    EXPECT_EQ(edited(p, c.before, "DeletePathComponent " + c.directory + "\r\n"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    SysfilesTextFiles, DeletePath,
    ::testing::Values(
        PathCase{"LastOfSetPathKeepsItsSemicolon", "SET PATH=%PATH%;C:\\DOS\r\n", "C:\\DOS", "SET PATH=%PATH%;\r\n"},
        PathCase{"LastOfEqualsForm", "PATH=C:\\DOS;C:\\APP\r\nECHO\r\n", "c:\\app", "PATH=C:\\DOS;\r\nECHO\r\n"},
        PathCase{"LastFollowedByASemicolon", "PATH=C:\\DOS;C:\\APP;\r\n", "C:\\APP", "PATH=C:\\DOS;\r\n"},
        PathCase{"First", "PATH=C:\\APP;C:\\DOS\r\n", "C:\\APP", "PATH=C:\\DOS\r\n"},
        PathCase{"Middle", "PATH=C:\\DOS;C:\\APP;C:\\WIN\r\n", "C:\\APP", "PATH=C:\\DOS;C:\\WIN\r\n"},
        PathCase{"Only", "PATH=C:\\APP\r\n", "C:\\APP", "PATH=\r\n"},
        PathCase{"BlankFormLast", "PATH C:\\DOS;C:\\APP\r\n", "C:\\APP", "PATH C:\\DOS;\r\n"},
        PathCase{"BlankFormFirst", "PATH C:\\APP;C:\\DOS\r\n", "C:\\APP", "PATH C:\\DOS\r\n"},
        PathCase{"BlankFormMiddle", "path c:\\dos;c:\\app;c:\\win\r\n", "C:\\APP", "path c:\\dos;c:\\win\r\n"},
        PathCase{"BlankFormOnly", "PATH C:\\APP\r\n", "C:\\APP", "PATH \r\n"},
        PathCase{"BlanksAroundTheEquals", "@path = c:\\app;c:\\dos\r\n", "C:\\APP", "@path = c:\\dos\r\n"},
        PathCase{"OnlyTheFirstOccurrence", "PATH=C:\\APP;C:\\DOS;C:\\APP\r\n", "C:\\APP", "PATH=C:\\DOS;C:\\APP\r\n"},
        PathCase{"ALongerNameStays", "PATH=C:\\APP2;C:\\APP\r\n", "C:\\APP", "PATH=C:\\APP2;\r\n"},
        PathCase{"TheDirectorysOwnSemicolonsAndBackslashRuns", "PATH=C:\\DOS;C:\\APP\r\n", ";C:\\\\APP;",
                 "PATH=C:\\DOS;\r\n"},
        PathCase{"OnlyLineWithoutLineEnd", "PATH=C:\\DOS;C:\\APP", "C:\\APP", "PATH=C:\\DOS;"},
        PathCase{"EveryPathLine", "PATH=C:\\APP;C:\\DOS\r\nSET PATH=%PATH%;C:\\APP\r\n", "C:\\APP",
                 "PATH=C:\\DOS\r\nSET PATH=%PATH%;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });
