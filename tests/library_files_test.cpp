// The file and directory commands end to end: CopyFiles, CopyTree, DeleteFiles, DeleteDirectory,
// ConcatenateFile, AppendFile, BrowseFile and CreateFile through the real engine, with the files
// they leave, their screens and their error codes; copies that fail or are killed never lose the
// old target; nothing reaches outside the mounted drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "library_support.h"
#include "test_support.h"

using namespace library_test;

namespace {

// Ends each line with CR LF, the last one included, so results can be joined end to end: a case's
// script followed by "SoLong Quietly\r\n", or two script() texts in a row, still gives one command
// per line. An empty list gives an empty text.
std::string script(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Compared by content with the expected data, so no case can expect a file that really holds this
// text.
constexpr const char* kAbsent = "<absent>";

// One row of the tables below. It is filled by position, so the order of the fields is the order
// of the values in each row, and a new field belongs at the end with a default, as not_on_screen
// has. GoogleTest builds the test's name from the name field, so it must hold letters and digits
// and be unique within its table.
struct FileCase {
    const char* name;
    // Lists files only; their parent directories are made on the way. A case that needs a
    // directory therefore names a file inside it, as "DST/A.TXT/INSIDE" does to make DST/A.TXT a
    // directory.
    std::vector<std::pair<std::string, std::string>> before;  // files below C: (A: for "A/...")
    std::string script;
    // Keys for the run, in order: plain characters such as Y stand for themselves and named keys
    // are in braces, such as {Enter}.
    std::string keys;
    // Only the names listed here are looked at; another file the engine leaves does not fail the
    // case. With an empty list the exit code and the screens decide alone.
    std::vector<std::pair<std::string, std::string>> after;   // kAbsent: no such name
    // Searched as a plain, case-sensitive part of the whole screen text, so leading blanks count:
    // "  FIRST.TXT" finds the indented name in the list of copied files, not the same name
    // elsewhere.
    std::string screen;                                       // "" or a text the screens show
    std::string not_on_screen = "";
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages; without it the parameter would be shown as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: each case builds a fresh Product in the test body, so the cases do
// not see each other's files and can run in any order.
class FileCommand : public ::testing::TestWithParam<FileCase> {};

// Writes the case's files, runs the engine once on its script and keys, then compares exit code,
// files and screens. The checks are EXPECT, not ASSERT, so one failing case reports all its
// differences at once.
TEST_P(FileCommand, LeavesTheseFilesAndScreens) {
    const FileCase& c = GetParam();
    Product p;
    for (const auto& [rel, data] : c.before) {
        // A name that begins with "A/" lies below the product folder, beside the host directory of
        // C:, and any other name lies below C:. The prefix also lets a case look outside the
        // drives: "A/../ESCAPE" is an ESCAPE directly in the product folder, where a destination
        // that climbed out could land.
        std::string path = rel.rfind("A/", 0) == 0 ? p.tmp / rel : p.c + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        spit(path, data);
    }
    // The closing command gives scripts that run to their end a defined exit. Exit code 31 is also
    // expected when an error box or a No ends the run earlier, so the code alone does not tell the
    // two apart; the files and screens do.
    RunResult r = p.engine(c.script + "SoLong Quietly\r\n", c.keys);
    std::string screens = p.screen_text();
    EXPECT_EQ(r.code, 31) << r.out << r.err << screens;
    for (const auto& [rel, data] : c.after) {
        std::string path = rel.rfind("A/", 0) == 0 ? p.tmp / rel : p.c + "/" + rel;
        if (data == kAbsent) {
            // symlink_status looks at the name itself. Plain exists() would follow a link and call
            // a dangling one absent, although the name is still in the directory.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << rel << "\n" << screens;
        } else {
            EXPECT_EQ(slurp(path), data) << rel << "\n" << screens;
        }
    }
    if (!c.screen.empty()) {
        EXPECT_NE(screens.find(c.screen), std::string::npos) << c.screen << "\n" << screens;
    }
    if (!c.not_on_screen.empty()) {
        EXPECT_EQ(screens.find(c.not_on_screen), std::string::npos) << c.not_on_screen;
    }
}

// "line 1\r\n" .. "line N\r\n".
std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// The content of each file is its own letter in lower case, so a target's content tells which
// source it came from. Three .TXT files, one .DAT and one file in SUB let a pattern match several
// files, one file, or a file in a subdirectory.
const std::vector<std::pair<std::string, std::string>> kSource = {
    {"SRC/A.TXT", "a"}, {"SRC/B.TXT", "b"}, {"SRC/C.TXT", "c"}, {"SRC/D.DAT", "d"}, {"SRC/SUB/E.TXT", "e"}};

// In the first case *.TXT matches A, B and C, all written to ONE.TXT in turn, so "c" remains.
// Where a row ends with CreateFile C:\AFTER, that file shows that Y at the message let the script
// go on. Error numbers in the case names appear on the screen with 2000 added: 116 is shown as
// 2116. Uninstall turns the same block into a deletion of the targets, under their "as" names. A
// ".." at the root of a drive stays at the root, so C:\..\..\ESCAPE becomes C:\ESCAPE.
INSTANTIATE_TEST_SUITE_P(
    CopyFiles, FileCommand,
    ::testing::Values(
        FileCase{"AsNameOnThreeMatchesKeepsTheLast", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\DST", "*.TXT as ONE.TXT", "EndCopyFiles"}), "",
                 {{"DST/ONE.TXT", "c"}, {"DST/A.TXT", kAbsent}}, "Copying files from C:\\SRC\\ to C:\\DST\\"},
        FileCase{"PatternsAndSubdirectoryPatterns", kSource,
                 script({"CopyFiles from c:\\src\\ to c:\\dst", "*.DAT", "SUB\\*.TXT", "A.TXT as FIRST.TXT", "EndCopyFiles"}), "",
                 {{"DST/D.DAT", "d"}, {"DST/E.TXT", "e"}, {"DST/FIRST.TXT", "a"}, {"DST/B.TXT", kAbsent}}, "  FIRST.TXT"},
        FileCase{"NoArgumentsFromTheEngineToTheInstallationDirectory", {{"A/README.TXT", "readme"}},
                 script({"[InstallationDirectory] := C:\\PROD", "CopyFiles", "README.TXT", "EndCopyFiles"}), "",
                 {{"PROD/README.TXT", "readme"}}, "Copying files from A:\\ to C:\\PROD\\"},
        FileCase{"ToAloneCopiesFromTheEngineDirectory", {{"A/README.TXT", "readme"}},
                 script({"CopyFiles to C:\\OUT", "README.TXT", "EndCopyFiles"}), "", {{"OUT/README.TXT", "readme"}}, ""},
        FileCase{"QuietlyShowsNothing", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\DST quietly", "A.TXT", "EndCopyFiles"}), "",
                 {{"DST/A.TXT", "a"}}, "", "Copying files"},
        FileCase{"MissingFileAsksAndGoesOn", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\DST", "NONE.TXT", "A.TXT", "EndCopyFiles", "CreateFile C:\\AFTER"}), "Y",
                 {{"DST/A.TXT", "a"}, {"AFTER", ""}}, "file NONE.TXT not available"},
        FileCase{"MissingSourceDirectory", kSource,
                 script({"CopyFiles from C:\\NOWHERE to C:\\DST", "A.TXT", "EndCopyFiles", "CreateFile C:\\AFTER"}), "Y",
                 {{"DST/A.TXT", kAbsent}, {"AFTER", ""}}, "Invalid source directory C:\\NOWHERE"},
        FileCase{"AbsentDestinationDrive", kSource,
                 script({"CopyFiles from C:\\SRC to Q:\\DST", "A.TXT", "EndCopyFiles"}), "Y", {}, "Drive Q is not present."},
        FileCase{"ADestinationNameOverTwelveCharacters", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\VERYLONGDIRNAME", "A.TXT", "EndCopyFiles", "CreateFile C:\\AFTER"}), "Y",
                 {{"AFTER", ""}}, "Invalid destination directory C:\\VERYLONGDIRNAME"},
        FileCase{"ATargetThatIsADirectory", {{"SRC/A.TXT", "a"}, {"DST/A.TXT/INSIDE", "i"}},
                 script({"CopyFiles from C:\\SRC to C:\\DST", "A.TXT", "EndCopyFiles", "CreateFile C:\\AFTER"}), "Y",
                 {{"DST/A.TXT/INSIDE", "i"}, {"AFTER", ""}}, "creating a binary file: C:\\DST\\A.TXT"},
        FileCase{"LptFiveIsADirectory", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\LPT5", "A.TXT", "EndCopyFiles"}), "", {{"LPT5/A.TXT", "a"}}, ""},
        FileCase{"AWordAfterThePatternIsError116", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\DST", "A.TXT to B.TXT", "EndCopyFiles"}), "{Enter}",
                 {{"DST/A.TXT", kAbsent}}, "Error Code 2116"},
        FileCase{"NeitherFromNorToIsError11", kSource, script({"CopyFiles C:\\SRC", "A.TXT", "EndCopyFiles"}), "{Enter}",
                 {{"DST/A.TXT", kAbsent}}, "Error Code 2011"},
        FileCase{"ToWithoutADirectoryIsError11", kSource,
                 script({"CopyFiles from C:\\SRC to", "A.TXT", "EndCopyFiles"}), "{Enter}", {}, "Error Code 2011"},
        FileCase{"PreviewShowsNamesAndCopiesNothing", kSource,
                 script({"SetInstallModeTo Preview", "CopyFiles from C:\\SRC to C:\\DST", "A.TXT", "EndCopyFiles"}), "",
                 {{"DST/A.TXT", kAbsent}}, "  A.TXT"},
        FileCase{"UninstallDeletesWhatWouldHaveBeenCopied",
                 {{"SRC/A.TXT", "a"}, {"DST/A.TXT", "a"}, {"DST/RENAMED.TXT", "b"}, {"DST/KEEP.TXT", "k"}},
                 script({"SetInstallModeTo Uninstall", "CopyFiles from C:\\SRC to C:\\DST", "A.TXT", "B.TXT as RENAMED.TXT",
                         "EndCopyFiles"}), "",
                 {{"DST/A.TXT", kAbsent}, {"DST/RENAMED.TXT", kAbsent}, {"DST/KEEP.TXT", "k"}, {"SRC/A.TXT", "a"}},
                 "Deleting the following files from c:\\dst\\:"},
        FileCase{"TheDestinationCannotClimbOutOfTheDrive", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\..\\..\\ESCAPE", "A.TXT", "EndCopyFiles"}), "",
                 {{"ESCAPE/A.TXT", "a"}, {"A/../ESCAPE", kAbsent}}, ""},
        FileCase{"ThePatternsCannotClimbOutOfTheDrive", kSource,
                 script({"CopyFiles from C:\\SRC to C:\\DST", "..\\..\\..\\..\\*.*", "EndCopyFiles"}), "",
                 {{"DST/A.TXT", kAbsent}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Without arguments the block works on [InstallationDirectory], and when that is not set it
// deletes nothing rather than falling back to the current directory or the root. *.* in the root
// of a fixed drive asks first: N ends the whole script, which the absent NOT.RUN shows, while Y
// deletes the root's files and leaves SUB/KEEP.TXT, because the pattern does not reach into
// subdirectories.
INSTANTIATE_TEST_SUITE_P(
    DeleteFiles, FileCommand,
    ::testing::Values(
        FileCase{"PatternsFromADirectory", {{"OLD/A.BAK", "a"}, {"OLD/B.BAK", "b"}, {"OLD/KEEP.TXT", "k"}},
                 script({"DeleteFiles from C:\\OLD", "*.BAK", "EndDeleteFiles"}), "",
                 {{"OLD/A.BAK", kAbsent}, {"OLD/B.BAK", kAbsent}, {"OLD/KEEP.TXT", "k"}}, "  c:\\old\\A.BAK"},
        FileCase{"TheInstallationDirectoryWithoutArguments", {{"PROD/X.TMP", "x"}, {"PROD/Y.DAT", "y"}},
                 script({"[InstallationDirectory] := C:\\PROD", "DeleteFiles", "*.TMP", "EndDeleteFiles"}), "",
                 {{"PROD/X.TMP", kAbsent}, {"PROD/Y.DAT", "y"}}, ""},
        FileCase{"NoArgumentsAndNoInstallationDirectoryDoNothing", {{"X.TMP", "x"}},
                 script({"DeleteFiles", "*.*", "EndDeleteFiles"}), "", {{"X.TMP", "x"}}, ""},
        FileCase{"QuietlyShowsNoNames", {{"OLD/A.BAK", "a"}},
                 script({"DeleteFiles from C:\\OLD quietly", "*.BAK", "EndDeleteFiles"}), "", {{"OLD/A.BAK", kAbsent}}, "",
                 "c:\\old\\A.BAK"},
        FileCase{"ATextWithoutFromIsError11", {{"OLD/A.BAK", "a"}},
                 script({"DeleteFiles C:\\OLD", "*.BAK", "EndDeleteFiles"}), "{Enter}", {{"OLD/A.BAK", "a"}}, "Error Code 2011"},
        FileCase{"AllFilesOfAFixedRootAskFirstAndNoEnds", {{"ROOT.TXT", "r"}},
                 script({"DeleteFiles from C:\\", "*.*", "EndDeleteFiles", "CreateFile C:\\NOT.RUN"}), "N",
                 {{"ROOT.TXT", "r"}, {"NOT.RUN", kAbsent}}, "of fixed drive C."},
        FileCase{"AllFilesOfAFixedRootOnYes", {{"ROOT.TXT", "r"}, {"SUB/KEEP.TXT", "k"}},
                 script({"DeleteFiles from C:\\", "*.*", "EndDeleteFiles"}), "Y",
                 {{"ROOT.TXT", kAbsent}, {"SUB/KEEP.TXT", "k"}}, "We're ready to delete all files in the root directory"},
        FileCase{"PreviewDeletesNothing", {{"OLD/A.BAK", "a"}},
                 script({"SetInstallModeTo Preview", "DeleteFiles from C:\\OLD", "*.BAK", "EndDeleteFiles"}), "",
                 {{"OLD/A.BAK", "a"}}, "  c:\\old\\A.BAK"}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory that holds files is removed only after the question, and the answer decides: Y
// removes the directory with its contents, N leaves both. Preview must not even ask, so that case
// has no keys and checks that the question is not on the screen.
INSTANTIATE_TEST_SUITE_P(
    DeleteDirectory, FileCommand,
    ::testing::Values(
        FileCase{"AsksAndErasesOnYes", {{"OLD/A.TXT", "a"}}, script({"DeleteDirectory C:\\OLD"}), "Y",
                 {{"OLD", kAbsent}}, "Directory C:\\OLD contains files.  Remove it and erase contents?"},
        FileCase{"NoKeepsTheFiles", {{"OLD/A.TXT", "a"}}, script({"DeleteDirectory C:\\OLD"}), "N", {{"OLD/A.TXT", "a"}}, ""},
        FileCase{"WithoutArgumentIsError144", {}, script({"DeleteDirectory"}), "{Enter}", {}, "Error Code 2144"},
        FileCase{"PreviewDoesNothing", {{"OLD/A.TXT", "a"}},
                 script({"SetInstallModeTo Preview", "DeleteDirectory C:\\OLD"}), "", {{"OLD/A.TXT", "a"}}, "",
                 "contains files"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text mode cuts at the first Ctrl-Z (1A): "one", Ctrl-Z and "two", Ctrl-Z give two plain lines
// and no mark at the end. The binary texts are built with explicit lengths because they hold a
// zero byte, which would otherwise end them. The expected one is written as two literals, since
// "\0" directly followed by "2" would be read as the single octal escape \02. Its length is 3 + 2
// = 5. Appending a file to itself doubles it once and must end.
INSTANTIATE_TEST_SUITE_P(
    ConcatenateFile, FileCommand,
    ::testing::Values(
        FileCase{"TextDropsTheFirstCtrlZ", {{"ONE.TXT", "one\r\n\x1A"}, {"TWO.TXT", "two\r\n\x1A"}},
                 script({"ConcatenateFile C:\\TWO.TXT to C:\\ONE.TXT"}), "", {{"ONE.TXT", "one\r\ntwo\r\n"}}, ""},
        FileCase{"BinaryKeepsEveryByte", {{"ONE.BIN", std::string("1\x1A\0", 3)}, {"TWO.BIN", std::string("2\x1A", 2)}},
                 script({"ConcatenateFile C:\\TWO.BIN to C:\\ONE.BIN binary"}), "",
                 {{"ONE.BIN", std::string("1\x1A\0" "2\x1A", 5)}}, ""},
        FileCase{"ASourceOntoItself", {{"ONE.TXT", "one\r\n"}}, script({"ConcatenateFile C:\\ONE.TXT TO C:\\ONE.TXT"}), "",
                 {{"ONE.TXT", "one\r\none\r\n"}}, ""},
        FileCase{"AMissingFileIsError60", {{"ONE.TXT", "one"}}, script({"ConcatenateFile C:\\NONE.TXT TO C:\\ONE.TXT"}),
                 "{Enter}", {{"ONE.TXT", "one"}}, "Error Code 2060"},
        FileCase{"WithoutToIsError116", {{"ONE.TXT", "one"}}, script({"ConcatenateFile C:\\ONE.TXT C:\\TWO.TXT"}),
                 "{Enter}", {}, "Error Code 2116"}),
    [](const auto& info) { return std::string(info.param.name); });

// The old text is taken up to its first Ctrl-Z. As "old line" has no line end there, one is put in
// before the new line. The two characters \n in a script line become a line break, so "\nsecond"
// gives an empty line and then "second". An empty block does not even create the file. The limits
// are tested from both sides for lines, 499 kept and 500 refused, and at exactly 65536 bytes for
// the file; a refused append leaves the old content as it was.
INSTANTIATE_TEST_SUITE_P(
    AppendFile, FileCommand,
    ::testing::Values(
        FileCase{"AMissingFileGetsJustTheLines", {},
                 script({"AppendFile C:\\NEW.TXT", "first", "\\nsecond", "EndAppendFile"}), "",
                 {{"NEW.TXT", "first\r\n\r\nsecond\r\n"}}, ""},
        FileCase{"AfterTheTextUpToItsCtrlZ", {{"OLD.TXT", "old line\x1A\x1A\0junk"}},
                 script({"[String1] := expanded", "AppendFile C:\\OLD.TXT", "[String1] line", "EndAppendFile"}), "",
                 {{"OLD.TXT", "old line\r\nexpanded line\r\n"}}, ""},
        FileCase{"AnEmptyBlockDoesNothing", {}, script({"AppendFile C:\\NEW.TXT", "EndAppendFile"}), "", {{"NEW.TXT", kAbsent}}, ""},
        FileCase{"WithoutAFileIsError11", {}, script({"AppendFile", "line", "EndAppendFile"}), "{Enter}", {}, "Error Code 2011"},
        FileCase{"ALineOf499CharactersIsKept", {}, script({"AppendFile C:\\NEW.TXT", std::string(499, 'l'), "EndAppendFile"}),
                 "", {{"NEW.TXT", std::string(499, 'l') + "\r\n"}}, ""},
        FileCase{"ALineOf500CharactersIsError199", {{"OLD.TXT", "old\r\n"}},
                 script({"AppendFile C:\\OLD.TXT", std::string(500, 'l'), "EndAppendFile"}), "{Enter}",
                 {{"OLD.TXT", "old\r\n"}}, "Error Code 2199"},
        FileCase{"AFileOf64KIsError73", {{"BIG.TXT", std::string(65536, 'x')}},
                 script({"AppendFile C:\\BIG.TXT", "line", "EndAppendFile"}), "{Enter}",
                 {{"BIG.TXT", std::string(65536, 'x')}}, "Error Code 2073"}),
    [](const auto& info) { return std::string(info.param.name); });

// The attribute values are the DOS bits: 02 hidden, 04 system, 06 both. The exclusions apply to
// files, so a hidden SUB is still walked. Copying SRC into SRC\SUB\COPY must not copy the copy
// again, hence no COPY below COPY\SUB. For the length limit, C:\DST has 6 characters and each
// level adds 9: six levels make 60 and are copied, the seventh makes 69, over 65, and is left out
// with a message, after which the script goes on.
INSTANTIATE_TEST_SUITE_P(
    CopyTree, FileCommand,
    ::testing::Values(
        FileCase{"EveryLevel", kSource, script({"CopyTree From C:\\SRC To C:\\DST"}), "",
                 {{"DST/A.TXT", "a"}, {"DST/D.DAT", "d"}, {"DST/SUB/E.TXT", "e"}}, "C:\\DST\\SUB"},
        FileCase{"ShowDirectoriesOnlyListsNoFiles", kSource, script({"CopyTree From C:\\SRC To C:\\DST ShowDirectoriesOnly"}),
                 "", {{"DST/SUB/E.TXT", "e"}}, "C:\\DST\\SUB", "  E.TXT"},
        FileCase{"QuietlyListsNothing", kSource, script({"CopyTree From C:\\SRC To C:\\DST Quietly"}), "",
                 {{"DST/SUB/E.TXT", "e"}}, "", "C:\\DST\\SUB"},
        FileCase{"ExcludeHiddenFiles", kSource,
                 script({"SetFileAttrTo 02 for C:\\SRC\\B.TXT", "CopyTree From C:\\SRC To C:\\DST ExcludeHiddenFiles"}), "",
                 {{"DST/A.TXT", "a"}, {"DST/B.TXT", kAbsent}}, ""},
        FileCase{"ExcludeSystemFiles", kSource,
                 script({"SetFileAttrTo 04 for C:\\SRC\\B.TXT", "CopyTree From C:\\SRC To C:\\DST ExcludeSystemFiles"}), "",
                 {{"DST/A.TXT", "a"}, {"DST/B.TXT", kAbsent}}, ""},
        FileCase{"AHiddenDirectoryIsWalkedWhileHiddenFilesAreLeftOut", kSource,
                 script({"SetFileAttrTo 02 for C:\\SRC\\SUB", "SetFileAttrTo 02 for C:\\SRC\\B.TXT",
                         "CopyTree From C:\\SRC To C:\\DST ExcludeHiddenFiles"}),
                 "", {{"DST/A.TXT", "a"}, {"DST/B.TXT", kAbsent}, {"DST/SUB/E.TXT", "e"}}, ""},
        FileCase{"HiddenAndSystemFilesByDefault", kSource,
                 script({"SetFileAttrTo 06 for C:\\SRC\\B.TXT", "CopyTree From C:\\SRC To C:\\DST"}), "",
                 {{"DST/B.TXT", "b"}}, ""},
        FileCase{"IntoItselfEnds", kSource, script({"CopyTree From C:\\SRC To C:\\SRC\\SUB\\COPY"}), "",
                 {{"SRC/SUB/COPY/A.TXT", "a"}, {"SRC/SUB/COPY/SUB/E.TXT", "e"}, {"SRC/SUB/COPY/SUB/COPY", kAbsent}}, ""},
        FileCase{"ADirectoryPastSixtyFiveCharactersIsLeftOut",
                 {{"SRC/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/F.TXT", "f"},
                  {"SRC/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/G.TXT", "g"}},
                 script({"CopyTree From C:\\SRC To C:\\DST", "CreateFile C:\\AFTER"}), "Y",
                 {{"DST/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/F.TXT", "f"},
                  {"DST/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG", kAbsent}, {"AFTER", ""}},
                 "Invalid destination directory C:\\DST\\AAAAAAAA\\BBBBBBBB"},
        FileCase{"AnUnknownWordIsError116", kSource, script({"CopyTree From C:\\SRC To C:\\DST Loudly"}), "{Enter}",
                 {{"DST", kAbsent}}, "Error Code 2116"},
        FileCase{"WithoutToIsError116", kSource, script({"CopyTree From C:\\SRC C:\\DST"}), "{Enter}", {{"DST", kAbsent}},
                 "Error Code 2116"}),
    [](const auto& info) { return std::string(info.param.name); });

// Most rows only look at the screens, since browsing leaves no files. The window takes either no
// corners or two @xy pairs; a single pair is error 13, shown as 2013. A missing file and one of
// 65513 bytes both give the reading error, and after Y the script goes on, as AFTER shows for the
// missing one. The 2001-line file gets Y for its message and then {Esc}.
INSTANTIATE_TEST_SUITE_P(
    BrowseFile, FileCommand,
    ::testing::Values(
        FileCase{"ShowsTheLinesInItsCorners", {{"README.TXT", "first line\r\nsecond line\r\n"}},
                 script({"BrowseFile C:\\README.TXT @xy(5,5) @xy(60,20) UseHeader \"Read me first\""}), "{Esc}", {},
                 "second line"},
        FileCase{"EndShowsTheLastLine", {{"LONG.TXT", numbered_lines(40)}}, script({"BrowseFile C:\\LONG.TXT"}),
                 "{End}{Esc}", {}, "line 40"},
        FileCase{"TheDefaultHeaderNamesTheKeys", {{"LONG.TXT", numbered_lines(40)}}, script({"BrowseFile C:\\LONG.TXT"}),
                 "{Esc}", {}, "PgUp PgDn Home End Esc"},
        FileCase{"TwoThousandLinesAreTooMany", {{"HUGE.TXT", numbered_lines(2001)}}, script({"BrowseFile C:\\HUGE.TXT"}),
                 "Y{Esc}", {}, "Too many lines in text file."},
        FileCase{"OneCornerIsError13", {{"README.TXT", "x"}}, script({"BrowseFile C:\\README.TXT @xy(5,5)"}), "{Enter}", {},
                 "Error Code 2013"},
        FileCase{"MaxXYIsError13", {{"README.TXT", "x"}}, script({"BrowseFile C:\\README.TXT MaxXY(5,5)"}), "{Enter}", {},
                 "Error Code 2013"},
        FileCase{"AMissingFileIsReadingAFile", {}, script({"BrowseFile C:\\NONE.TXT", "CreateFile C:\\AFTER"}), "Y",
                 {{"AFTER", ""}}, "reading a file C:\\NONE.TXT"},
        FileCase{"A64KFileIsTooLong", {{"BIG.TXT", std::string(65513, 'x')}}, script({"BrowseFile C:\\BIG.TXT"}), "Y", {},
                 "reading a file C:\\BIG.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// An error box (59 and 216, shown as 2059 and 2216) is closed with {Enter}, whereas the failed
// rename asks and Y lets the script go on to create AFTER. SIZEOFFILE gives 0 for a missing file
// instead of an error, so the pop-up reads S=10 N=0 for the ten digits and the absent name.
INSTANTIATE_TEST_SUITE_P(
    OtherFileCommands, FileCommand,
    ::testing::Values(
        FileCase{"CreateFileMakesTheDirectories", {}, script({"CreateFile C:\\A\\B\\NEW.TXT"}), "", {{"A/B/NEW.TXT", ""}}, ""},
        FileCase{"CreateFileOnADirectoryIsError59", {{"DIR/X", "x"}}, script({"CreateFile C:\\DIR"}), "{Enter}",
                 {{"DIR/X", "x"}}, "Error Code 2059"},
        FileCase{"ChangeDirectoryToAnAbsentDriveIsError216", {}, script({"ChangeDirectoryTo Q:\\DATA"}), "{Enter}", {},
                 "Error Code 2216"},
        FileCase{"RenameFileOfAMissingFile", {}, script({"RenameFile C:\\NONE.TXT to NEW.TXT", "CreateFile C:\\AFTER"}), "Y",
                 {{"NEW.TXT", kAbsent}, {"AFTER", ""}}, "renaming a file"},
        FileCase{"SizeOfFile", {{"TEN.TXT", "0123456789"}},
                 script({"PopUp S=SIZEOFFILE C:\\TEN.TXT N=SIZEOFFILE C:\\NONE.TXT"}), "{Enter}", {}, "S=10 N=0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the owner's write bit from the mode instead of trying access(), which would succeed for
// root on a read-only file too. A path that cannot be examined counts as not writable.
bool writable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

}  // namespace

// The copy attribute: by default each target gets its source's attributes; SetCopyAttrTo 0 gives
// none; a read-only target is replaced only after the question, and No keeps it.
TEST(FileCommands, CopyAttributeAndReadOnlyTargets) {
    // Three engine runs share this one Product, so the files of each run are the starting point of
    // the next.
    Product p;
    fs::create_directories(p.c + "/SRC");
    spit(p.c + "/SRC/RO.TXT", "read-only source");
    // Takes the write bits away only after the content is written; the engine sees the missing
    // write permission as the read-only attribute.
    chmod((p.c + "/SRC/RO.TXT").c_str(), 0444);
    // The order inside the script matters: the copy to KEEP runs while the default is in force,
    // and SetCopyAttrTo 0 then affects only the copy to PLAIN.
    RunResult r = p.engine(script({"CopyFiles from C:\\SRC to C:\\KEEP", "RO.TXT", "EndCopyFiles", "SetCopyAttrTo 0",
                                   "CopyFiles from C:\\SRC to C:\\PLAIN", "RO.TXT", "EndCopyFiles", "SoLong Quietly"}),
                           "");
    // Stops here on failure, since both later runs need the read-only KEEP/RO.TXT that this one
    // makes.
    ASSERT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_FALSE(writable(p.c + "/KEEP/RO.TXT"));
    EXPECT_TRUE(writable(p.c + "/PLAIN/RO.TXT"));
    // KEEP\RO.TXT is read-only now: No to message 42 keeps it, Yes replaces it.
    chmod((p.c + "/SRC/RO.TXT").c_str(), 0644);
    // New content of the source lets the checks tell a kept target ("read-only source") from a
    // replaced one ("newer source").
    spit(p.c + "/SRC/RO.TXT", "newer source");
    // The same script serves both answers. N has to come first: after Y the target already holds
    // the new content, and a refusal could no longer be seen.
    std::string copy = script({"CopyFiles from C:\\SRC to C:\\KEEP", "RO.TXT", "EndCopyFiles", "SoLong Quietly"});
    r = p.engine(copy, "N");
    EXPECT_EQ(r.code, 31);
    EXPECT_NE(p.screen_text().find("File C:\\KEEP\\RO.TXT is read-only.  Replace it?"), std::string::npos) << p.screen_text();
    EXPECT_EQ(slurp(p.c + "/KEEP/RO.TXT"), "read-only source");
    r = p.engine(copy, "Y");
    EXPECT_EQ(r.code, 31);
    EXPECT_EQ(slurp(p.c + "/KEEP/RO.TXT"), "newer source");
}

// The log: the separator, the heading and each name, for CopyFiles with logging on.
TEST(FileCommands, CopyFilesWritesItsLogLines) {
    Product p;
    fs::create_directories(p.c + "/SRC");
    spit(p.c + "/SRC/A.TXT", "a");
    // The installation directory is set before logging is switched on because the log is written
    // there, as PROD\LOGFILE.
    RunResult r = p.engine(script({"[InstallationDirectory] := C:\\PROD", "Logging On", "CopyFiles from C:\\SRC to C:\\DST",
                                   "A.TXT", "EndCopyFiles", "SoLong Quietly"}),
                           "");
    ASSERT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // Compares the whole file, so an extra or a missing line fails too: separator, heading, the
    // name indented by two blanks, and an empty line that closes the block.
    EXPECT_EQ(slurp(p.c + "/PROD/LOGFILE"), "==========\r\nCopying files from C:\\SRC\\ to C:\\DST\\\r\n  A.TXT\r\n\r\n");
}

// COPYFILESINPROGRESS holds while a CopyFiles block runs (seen by a key procedure that runs in
// the block's continue box) and not after it.
TEST(FileCommands, CopyFilesInProgressOnlyDuringTheBlock) {
    Product p;
    fs::create_directories(p.c + "/SRC");
    // SRC is left empty, so NONE.TXT brings up the continue box in the middle of the block. There
    // {F2} runs Probe, which appends "during", and Y goes on. The direct Do Probe after the block
    // then appends "outside". Both calls run the same procedure and write to the same file, so its
    // two lines also prove the order.
    RunResult r = p.engine(script({"LetButton <F2> Do Probe", "CopyFiles from C:\\SRC to C:\\DST", "NONE.TXT",
                                   "EndCopyFiles", "Do Probe", "SoLong Quietly", "Procedure Probe",
                                   "If COPYFILESINPROGRESS", "AppendFile C:\\SEEN.TXT", "during", "EndAppendFile",
                                   "Else", "AppendFile C:\\SEEN.TXT", "outside", "EndAppendFile", "EndIf", "Exit",
                                   "EndProcedure"}),
                           "{F2}Y");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.c + "/SEEN.TXT"), "during\r\noutside\r\n") << p.screen_text();
}

// CopyFiles to lpt2 prints the file on the second printer.
TEST(FileCommands, CopyFilesToAPrinter) {
    Product p;
    fs::create_directories(p.c + "/SRC");
    spit(p.c + "/SRC/PRINT.TXT", "printed text\r\n");
    std::string printer = p.tmp / "lpt2.out";
    // The options connect the second printer to a host file and give the machine two parallel
    // ports. The name is recognised in lower case as well. LPT5, by contrast, is an ordinary
    // directory in the CopyFiles table.
    RunResult r = p.engine(script({"CopyFiles from C:\\SRC to lpt2", "PRINT.TXT", "EndCopyFiles", "SoLong Quietly"}), "",
                           {"--printer=2:" + printer, "--machine=lpt=2"});
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(printer), "printed text\r\n");
    // A printer name must not also be taken as a directory on C:.
    EXPECT_FALSE(fs::exists(p.c + "/lpt2"));
}

// A copy, concatenation or append that cannot be completed never costs the old target: a full
// disk, a write-protected medium (its critical error answered with Esc).
struct FailCase {
    const char* name;
    // An "@" in an option stands for the product folder, whose path is not known until the test
    // runs. The first one in each option is replaced.
    std::vector<std::string> options;
    // Must end in a backslash, because the scripts put the file name directly after it:
    // "%DBIG.DAT" becomes D:\BIG.DAT.
    std::string destination;  // DOS directory of the target
    // Must be the same place that the option mounts as the drive, since the test writes and checks
    // the old target here, past the engine.
    std::string host_dir;     // its host directory below the product folder
    std::string keys;
    // An empty text also switches off the check for AFTER, as the script never gets that far.
    std::string screen;     // "" when the run ends in the critical-error box
    // The command's lines, "%D" standing for the destination; "" copies BIG.DAT there.
    std::string lines = "";
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
class FailedCopy : public ::testing::TestWithParam<FailCase> {};

// Puts a short old target on the drive, lets the command fail there, and checks that the target is
// unchanged and alone in its directory. The same body serves copies, concatenations and appends;
// only the script lines and the options differ.
TEST_P(FailedCopy, KeepsTheOldTarget) {
    const FailCase& c = GetParam();
    Product p;
    fs::create_directories(p.c + "/SRC");
    // 200,000 bytes are four times the 50,000 that the full-disk cases leave free.
    spit(p.c + "/SRC/BIG.DAT", pattern_bytes(200000, 3));
    fs::create_directories(p.tmp / c.host_dir);
    spit(p.tmp / (c.host_dir + "/BIG.DAT"), "the old target");
    std::vector<std::string> options = c.options;
    for (auto& o : options)
        if (size_t at = o.find('@'); at != std::string::npos) o.replace(at, 1, p.tmp.path);
    std::string lines = c.lines.empty() ? script({"CopyFiles from C:\\SRC to %D", "BIG.DAT", "EndCopyFiles"}) : c.lines;
    // Starts again from the front after every replacement, so a destination must not contain "%D"
    // itself or the loop would not end.
    for (size_t at; (at = lines.find("%D")) != std::string::npos;) lines.replace(at, 2, c.destination);
    // AFTER goes to C:, which is neither full nor write-protected, so it depends only on whether
    // the script goes on.
    RunResult r = p.engine(lines + script({"CreateFile C:\\AFTER", "SoLong Quietly"}), c.keys, options);
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    // A plain comparison keeps a failure short; EXPECT_EQ would print the file, which could be
    // 200,000 bytes of binary data.
    EXPECT_TRUE(slurp(p.tmp / (c.host_dir + "/BIG.DAT")) == "the old target");
    // These cases answer the message with Y and go on, so both the message and the file made after
    // it must be there.
    if (!c.screen.empty()) {
        EXPECT_NE(p.screen_text().find(c.screen), std::string::npos) << p.screen_text();
        EXPECT_TRUE(fs::exists(p.c + "/AFTER"));
    }
    // Nothing half-written is left beside it.
    for (const auto& e : fs::directory_iterator(p.tmp / c.host_dir)) EXPECT_EQ(e.path().filename(), "BIG.DAT");
}

// The copy and the binary concatenation fail with 50,000 bytes free. The text cases need zero: the
// appended line is only 24 characters and CR LF, 26 bytes, and would fit in any realistic space.
// On the write-protected disk R tries again, the error returns, and {Esc} ends the run, so no
// screen text is expected.
INSTANTIATE_TEST_SUITE_P(
    FileCommands, FailedCopy,
    ::testing::Values(FailCase{"DiskFull", {"--drive=D:@/D", "--free=D:50000"}, "D:\\", "D", "Y",
                               "Error on drive D.  Disk is full."},
                      FailCase{"ReadOnlyMediumAbortedInTheCriticalBox", {"--floppy=B:@/B", "--readonly=B"}, "B:\\", "B",
                               "R{Esc}", ""},
                      FailCase{"ConcatenateBinaryOnAFullDisk", {"--drive=D:@/D", "--free=D:50000"}, "D:\\", "D", "Y",
                               "Error on drive D.  Disk is full.",
                               script({"ConcatenateFile C:\\SRC\\BIG.DAT TO %DBIG.DAT BINARY"})},
                      FailCase{"ConcatenateTextOnAFullDisk", {"--drive=D:@/D", "--free=D:0"}, "D:\\", "D", "Y",
                               "Error on drive D.  Disk is full.", script({"ConcatenateFile C:\\SRC\\BIG.DAT TO %DBIG.DAT"})},
                      FailCase{"AppendOnAFullDisk", {"--drive=D:@/D", "--free=D:0"}, "D:\\", "D", "Y",
                               "Error on drive D.  Disk is full.",
                               script({"AppendFile %DBIG.DAT", "a line that does not fit", "EndAppendFile"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Each file of a tree must fit in the free space the drive reports, not all of them together: with
// 50,000 bytes free (the drive says so however much is written), two files of 30,000 go over and
// one of 60,000 is refused with the full-disk message, the tree's other files still copied.
TEST(FileCommands, EachFileOfATreeIsBoundedByTheDrivesFreeSpace) {
    // Together the three small files take 90,000 bytes, more than the 50,000 reported, so an
    // engine that added up the tree or counted down the space would wrongly refuse one of them.
    Product p;
    fs::create_directories(p.c + "/TREE/SUB");
    spit(p.c + "/TREE/A.DAT", pattern_bytes(30000, 1));
    spit(p.c + "/TREE/SUB/B.DAT", pattern_bytes(30000, 2));
    spit(p.c + "/TREE/SUB/BIG.DAT", pattern_bytes(60000, 3));
    spit(p.c + "/TREE/SUB/C.DAT", pattern_bytes(30000, 4));
    fs::create_directories(p.tmp / "D");
    // The single Y answers the message for BIG.DAT; the other files must not ask anything.
    RunResult r = p.engine(script({"CopyTree From C:\\TREE To D:\\TREE Quietly", "SoLong Quietly"}), "Y",
                           {"--drive=D:" + (p.tmp / "D"), "--free=D:50000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(p.screen_text().find("Error on drive D.  Disk is full."), std::string::npos) << p.screen_text();
    EXPECT_EQ(slurp(p.tmp / "D/TREE/A.DAT"), pattern_bytes(30000, 1));
    EXPECT_EQ(slurp(p.tmp / "D/TREE/SUB/B.DAT"), pattern_bytes(30000, 2));
    EXPECT_EQ(slurp(p.tmp / "D/TREE/SUB/C.DAT"), pattern_bytes(30000, 4));
    EXPECT_FALSE(fs::exists(p.tmp / "D/TREE/SUB/BIG.DAT"));
    // No name beginning with a dot may remain, so the refused file leaves no hidden temporary copy
    // behind.
    for (const auto& e : fs::directory_iterator(p.tmp / "D/TREE/SUB")) EXPECT_NE(e.path().filename().string()[0], '.');
}

// A copy to a drive whose disk was taken out goes through the critical-error box: Esc ends the
// engine with the old target whole on the disk; a key after the disk is back retries and copies.
TEST(FileCommands, ACopyToAnEmptyDrive) {
    // Both answers start from a new Product with the same disk, so the retry cannot profit from
    // anything the aborted run left.
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retried" : "aborted");
        Product p;
        fs::create_directories(p.c + "/SRC");
        spit(p.c + "/SRC/NEW.DAT", "the new target");
        std::string disk = p.tmp / "BDISK";
        fs::create_directories(disk);
        spit(disk + "/NEW.DAT", "the old target");
        // PressAnyKey gives the key list a point to act before the copy starts: {Disk B 0} takes
        // the disk out and x lets the script go on. The copy then meets the empty drive. {Disk B
        // 1}R puts the disk back and retries, while {Esc} gives up.
        RunResult r = p.engine(script({"PressAnyKey", "CopyFiles from C:\\SRC to B:\\", "NEW.DAT", "EndCopyFiles",
                                       "CreateFile C:\\AFTER", "SoLong Quietly"}),
                               std::string("{Disk B 0}x") + (retry ? "{Disk B 1}R" : "{Esc}"), {"--floppy=B:" + disk});
        EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
        EXPECT_EQ(slurp(disk + "/NEW.DAT"), retry ? "the new target" : "the old target");
        // AFTER separates the two ways out, as the exit code is 31 in both: it exists only if the
        // script went on past the copy.
        EXPECT_EQ(fs::exists(p.c + "/AFTER"), retry);
        std::string screens = p.screen_text();
        EXPECT_NE(screens.find("To quit trying, press <Esc>."), std::string::npos) << screens;
        // Holds for both answers: neither the aborted nor the completed copy may leave a second
        // name on the disk.
        for (const auto& e : fs::directory_iterator(disk)) EXPECT_EQ(e.path().filename(), "NEW.DAT");
    }
}

// A copy killed half-way leaves the old target whole under its name.
TEST(FileCommands, AKilledCopyLeavesTheOldTarget) {
    Product p(memory_folder());
    fs::create_directories(p.c + "/SRC");
    fs::create_directories(p.c + "/DST");
    // 64 << 20 is 67,108,864 bytes, enough to make the copy last while the loop below looks for
    // it.
    spit(p.c + "/SRC/HUGE.DAT", std::string(64 << 20, 'n'));
    spit(p.c + "/DST/HUGE.DAT", "the old target");
    // Returns while the engine is still running; the process id in s is what lets the test kill it
    // in mid-copy.
    Started s = p.start_engine(script({"CopyFiles from C:\\SRC to C:\\DST", "HUGE.DAT", "EndCopyFiles", "SoLong Quietly"}), "");
    // Kill it once the temporary copy exists and holds some bytes.
    bool seen = false;
    // Up to 2000 looks with a pause of 1 ms after each miss, so at least about two seconds before
    // giving up. The loop also ends quietly if the copy was never caught.
    for (int i = 0; i < 2000 && !seen; ++i) {
        for (const auto& e : fs::directory_iterator(p.c + "/DST"))
            if (e.path().filename() != "HUGE.DAT" && fs::file_size(e.path()) > 0) seen = true;
        if (!seen) usleep(1000);
    }
    // SIGKILL cannot be handled, so the engine gets no chance to tidy up or restore anything. The
    // old target can survive only if the copy was being written under another name.
    kill(s.pid, SIGKILL);
    finish(s);
    // Comes after the kill and finish because GTEST_SKIP leaves the test at once. A copy that was
    // not caught proves nothing either way, so it counts as skipped and not as failed.
    if (!seen) GTEST_SKIP() << "the copy ended before it could be caught";
    EXPECT_EQ(slurp(p.c + "/DST/HUGE.DAT"), "the old target");
}

// Links: CopyTree copies what a link inside the drive leads to (a file), never walks into a
// linked directory (no loop, nothing outside), and DeleteFiles / DeleteDirectory delete links as
// links and never through them.
TEST(FileCommands, LinksStayLinks) {
    // Four links cover the cases: to a file inside the drive, to a directory and a file outside
    // it, and back up to the parent directory.
    Product p;
    std::string outside = p.tmp / "outside";
    fs::create_directories(outside);
    spit(outside + "/SECRET.TXT", "secret");
    fs::create_directories(p.c + "/SRC/SUB");
    spit(p.c + "/SRC/A.TXT", "a");
    spit(p.c + "/DATA.TXT", "data");
    // A relative target is resolved from the link's own directory, so this leads from SRC to
    // DATA.TXT in the root of C:. In the same way ".." in SUB leads back to SRC and would make an
    // endless tree if it were followed.
    ASSERT_EQ(symlink("../DATA.TXT", (p.c + "/SRC/INSIDE.TXT").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (p.c + "/SRC/OUT").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/SECRET.TXT").c_str(), (p.c + "/SRC/SECRET.TXT").c_str()), 0);
    ASSERT_EQ(symlink("..", (p.c + "/SRC/SUB/LOOP").c_str()), 0);
    // Taken before the run, so the comparison at the end catches any change outside the drive, not
    // just the loss of SECRET.TXT.
    auto outside_before = tree_snapshot(outside);
    // CopyTree has to come first, since DeleteFiles then removes the names in SRC. OUT leads to a
    // directory, so it is left for DeleteDirectory.
    RunResult r = p.engine(script({"CopyTree From C:\\SRC To C:\\DST", "DeleteFiles from C:\\SRC", "*.*", "EndDeleteFiles",
                                   "DeleteDirectory C:\\SRC\\OUT", "SoLong Quietly"}),
                           "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.c + "/DST/A.TXT"), "a");
    EXPECT_EQ(slurp(p.c + "/DST/INSIDE.TXT"), "data");
    // The target is a file of its own with the data in it, not a second link to DATA.TXT.
    EXPECT_FALSE(fs::is_symlink(p.c + "/DST/INSIDE.TXT"));
    // Checked without following links, so a copied link would be noticed even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.c + "/DST/SECRET.TXT")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.c + "/DST/OUT")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.c + "/DST/SUB/LOOP")));
    // SUB is still made, although its only entry is the link that was left out.
    EXPECT_TRUE(fs::is_directory(p.c + "/DST/SUB"));
    // Deleting the link INSIDE.TXT took away the name in SRC and left the file it led to.
    EXPECT_EQ(slurp(p.c + "/DATA.TXT"), "data");
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.c + "/SRC/INSIDE.TXT")));
    EXPECT_EQ(tree_snapshot(outside), outside_before);
}
