// Text-file examination: the value forms over the bytes of real-looking AUTOEXEC.BAT, CONFIG.SYS
// and INI files with their oddities (no final line end, long lines, Ctrl-Z, comments, case, tabs).
#include <gtest/gtest.h>

#include <string>

#include "sysfiles/sysfiles.h"

using namespace sysfiles;

namespace {

// Hands whole file contents, held as strings, to two readers and compares what they return.
// examine_bytes takes a value form, an operand and a flag for disabled lines, and gives its answer
// as text; active_drivers takes a list of names and gives one flag for each. The sample files come
// first because the table of forms points at them, and line numbers in the expected results count
// from 1 in these strings. Short texts written inside the later tests cover single rules about
// PATH lines and settings.
const std::string kConfig =
    "FILES=20\r\n"
    "BUFFERS=30\r\n"
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
    "  files = 30\r\n"
    "DEVICEHIGH=C:\\DOS\\EMM386.EXE NOEMS\r\n"
    "FILESX=5\r\n"
    "REM DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF\r\n"
    "\tshell=c:\\command.com /p  \r\n";

const std::string kAutoexec =
    "@ECHO OFF\r\n"
    "PATHS=nothing\r\n"
    "  PATH=C:\\INDENTED\r\n"
    "SET PATH=C:\\DOS;C:\\WINDOWS\r\n"
    "path c:\\later\r\n"
    "SET PATH=A=B\r\n"
    "\x1A";

struct FormCase {
    const char* name;
    // Points at one of the file-level strings, so many cases share a text without copying it; the
    // string must live until the tests have run.
    const std::string* file;
    ExamineForm form;
    // Empty for the forms that take no operand, such as the line count and the PATH line number.
    std::string operand;
    bool include_disabled;
    // Text for every form, numbers included: a number form that finds nothing gives "0", the
    // others an empty string.
    std::string result;
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, GiveTheValue) {
    const FormCase& c = GetParam();
    EXPECT_EQ(examine_bytes(c.form, c.operand, c.include_disabled, *c.file), c.result);
}

const std::string kThreeLines = "one\r\ntwo\r\nthree";
const std::string kLong = "A=" + std::string(300, 'x') + "\r\nB=1\r\n";
const std::string kHuge = std::string(5000, 'y') + "\r\nPATH=C:\\AFTER\r\nLAST=2\r\n";
const std::string kIni = "[Windows]\r\nLoad = app.exe\r\n\r\n; comment\r\n[Ports]\r\nCOM1:=9600,n,8,1";

INSTANTIATE_TEST_SUITE_P(
    SysfilesExamine, Forms,
    ::testing::Values(
        FormCase{"LineOne", &kConfig, FORM_LINE, "1", false, "FILES=20"},
        FormCase{"LineFourKeepsLeadingBlanks", &kConfig, FORM_LINE, "4", false, "  files = 30"},
        FormCase{"LineTrailingBlanksRemoved", &kConfig, FORM_LINE, "8", false, "\tshell=c:\\command.com /p"},
        FormCase{"LineZeroIsEmpty", &kConfig, FORM_LINE, "0", false, ""},
        FormCase{"LineNotANumberIsEmpty", &kConfig, FORM_LINE, "x", false, ""},
        FormCase{"LastLineWithoutCr", &kThreeLines, FORM_LINE, "3", false, "three"},
        FormCase{"LineBeyondTheEnd", &kThreeLines, FORM_LINE, "4", false, ""},
        FormCase{"CountWithoutFinalCr", &kThreeLines, FORM_TEXT_LINE_COUNT, "", false, "2"},
        FormCase{"CountConfig", &kConfig, FORM_TEXT_LINE_COUNT, "", false, "8"},
        FormCase{"NumberWithHimem", &kConfig, FORM_LINE_NUMBER_WITH, "(DEVICE, HIMEM.SYS)", false, "3"},
        FormCase{"NumberWithHimemIncludingDisabled", &kConfig, FORM_LINE_NUMBER_WITH, "(DEVICE,HIMEM.SYS)", true, "7"},
        FormCase{"DevicePrefixMatchesDeviceHigh", &kConfig, FORM_LINE_WITH, "(device,emm386)", false,
                 "DEVICEHIGH=C:\\DOS\\EMM386.EXE NOEMS"},
        FormCase{"NoMatchGivesZero", &kConfig, FORM_LINE_NUMBER_WITH, "(DEVICE,ANSI.SYS)", false, "0"},
        FormCase{"NoMatchGivesEmpty", &kConfig, FORM_LINE_WITH, "(DEVICE,ANSI.SYS)", false, ""},
        FormCase{"EmptyListMatchesNothing", &kConfig, FORM_LINE_NUMBER_WITH, "()", false, "0"},
        FormCase{"SettingSkipsBlanksFirstCounts", &kConfig, FORM_SETTING_FOR, "files", false, "20"},
        FormCase{"SettingNeedsBlankOrEqualsAfterName", &kConfig, FORM_SETTING_FOR, "FILESX", false, "5"},
        FormCase{"SettingMissing", &kConfig, FORM_SETTING_FOR, "STACKS", false, ""},
        FormCase{"SettingWithTabIndent", &kConfig, FORM_SETTING_FOR, "SHELL", false, "c:\\command.com /p"},
        FormCase{"SettingInIniWithBlanks", &kIni, FORM_SETTING_FOR, "load", false, "app.exe"},
        FormCase{"SettingOnTheLastLineWithoutCr", &kIni, FORM_SETTING_FOR, "COM1:", false, "9600,n,8,1"},
        FormCase{"PathLineLastOneCounts", &kAutoexec, FORM_PATH_LINE_NUMBER, "", false, "5"},
        FormCase{"PathLineNoneGivesZero", &kConfig, FORM_PATH_LINE_NUMBER, "", false, "0"},
        FormCase{"CtrlZAtTheEndIsNoLine", &kAutoexec, FORM_TEXT_LINE_COUNT, "", false, "6"},
        FormCase{"LongLineWhole", &kLong, FORM_SETTING_FOR, "A", false, std::string(300, 'x')},
        FormCase{"LinesBehindAVeryLongLineAreSeen", &kHuge, FORM_PATH_LINE_NUMBER, "", false, "2"},
        FormCase{"CountBehindAVeryLongLine", &kHuge, FORM_TEXT_LINE_COUNT, "", false, "3"},
        FormCase{"ResultCutAt499", &kHuge, FORM_LINE, "1", false, std::string(499, 'y')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysfilesExamine, PathStatementLines) {
    auto number = [](const std::string& text) { return examine_bytes(FORM_PATH_LINE_NUMBER, "", false, text); };
    EXPECT_EQ(number("PATHS=X\r\n"), "0");
    EXPECT_EQ(number("  PATH=C:\\DOS\r\n"), "0");
    EXPECT_EQ(number("SET PATH=C:\\DOS;C:\\WIN\r\n"), "1");
    EXPECT_EQ(number("SET PATH=A=B\r\n"), "0");
    // Small letters and blanks around the equals sign are accepted here, and no kind of file has
    // to be named for that.
    EXPECT_EQ(number("X\r\nset path = c:\\os2\r\n"), "2");
    EXPECT_EQ(number("X\r\nPATH C:\\DOS"), "2");
}

TEST(SysfilesExamine, SettingForNeedsTheWholeNameAndAnEquals) {
    // The first line's name runs on after FILES and the second has no equals sign, so the third
    // gives the value.
    EXPECT_EQ(examine_bytes(FORM_SETTING_FOR, "FILES", false, "FILESX=5\r\nFILES\r\n  FILES = 30\r\n"), "30");
    // An empty value is still a match: the search ends at the first line and does not go on to the
    // 9.
    EXPECT_EQ(examine_bytes(FORM_SETTING_FOR, "FILES", false, "FILES=\r\nFILES=9\r\n"), "");
}

}  // namespace

// RejectActiveDevices' reading of CONFIG.SYS: which driver names a DEVICE= line loads.
struct DeviceLineCase {
    const char* name;
    std::string config;
    // Compared as a whole, so it needs one flag for each name passed to active_drivers, in the
    // same order.
    std::vector<bool> active;  // for HIMEM, EMM386, ANSI
};

class ActiveDrivers : public ::testing::TestWithParam<DeviceLineCase> {};

TEST_P(ActiveDrivers, AreTheNamesOfDeviceLines) {
    // The names are passed without extension, while the lines hold HIMEM.SYS or EMM386.EXE, often
    // behind a directory.
    EXPECT_EQ(active_drivers(GetParam().config, {"HIMEM", "EMM386", "ANSI"}), GetParam().active);
}

// In the case with the long line, "DEVICE=", 250 letters and a blank fill 258 characters, so
// ANSI.SYS starts at the 259th, past the 255 that are looked at, and its flag stays false.
INSTANTIATE_TEST_SUITE_P(
    SysfilesExamine, ActiveDrivers,
    ::testing::Values(
        DeviceLineCase{"DeviceAndBlankEquals", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE = C:\\DOS\\EMM386.EXE\r\n",
                       {true, true, false}},
        DeviceLineCase{"CaseAndBlanksReduced", "  device   =  c:\\dos\\ansi.sys\r\n", {false, false, true}},
        DeviceLineCase{"DeviceHighAndRemAreNotLooked", "DEVICEHIGH=EMM386.EXE\r\nREM DEVICE=ANSI.SYS\r\n",
                       {false, false, false}},
        DeviceLineCase{"LastLineWithoutCr", "FILES=30\r\nDEVICE=HIMEM.SYS", {true, false, false}},
        DeviceLineCase{"OnlyTheFirst255Characters", "DEVICE=" + std::string(250, 'x') + " ANSI.SYS\r\n",
                       {false, false, false}},
        DeviceLineCase{"EmptyFile", "", {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });
