// The text-file editing engine on its own: how files are read into lines and written back, and
// a table of edits (file before, subcommand lines, file after).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysfiles/edit.h"
#include "test_support.h"

using namespace sysfiles;

namespace {

// Drives the editing engine on bytes held in memory: parse_document splits them into a
// TextDocument, a TextEditor changes that document, and document_bytes joins it again for
// comparison. round_trip takes this path without an editor, to show that reading and writing alone
// keep the bytes. The edit helper takes it with one, and the tables and single tests after it
// state the file, the flags or the error number to expect. Editor and document live for one call,
// so no state passes from one case to the next.
std::string round_trip(const std::string& bytes) {
    TextDocument doc;
    parse_document(bytes, doc);
    return document_bytes(doc);
}

// Runs `subcommands` (one per line, "\n" apart) over `before`; the error of the first that fails.
struct Outcome {
    // Filled in even when a subcommand failed, so that a test can also check what a failure left
    // in the document.
    std::string after;
    // 0 means that the subcommands all ran; any other value ended the run at the subcommand that
    // gave it.
    int error = 0;
    bool changed = false;
    // Kept apart from error: a PATH that grows too long is still written, together with a warning
    // line.
    bool too_long = false;
};
// One editor runs all the lines, so what InSection selects still holds for the lines after it.
// env_path is the PATH value used when the text has no PATH line of its own: adding C:\APP at the
// end then writes PATH=C:\DOS;C:\APP.
Outcome edit(const std::string& before, const std::string& subcommands, FileKind kind = KIND_OTHER,
             bool new_file = false, const std::string& env_path = "C:\\DOS") {
    TextDocument doc;
    // With new_file set, `before` is not read at all; those tests pass an empty string for it.
    if (new_file) start_new_document(doc);
    else parse_document(before, doc);
    TextEditor editor(doc, kind, env_path, nullptr);
    Outcome o;
    size_t start = 0;
    // The "<=" lets the piece after the last "\n" run even when it is empty, so an empty string
    // still gives the editor one empty line. For "A\nB" (size 3) start goes 0, 2, 4, and 4 ends
    // the loop.
    while (start <= subcommands.size()) {
        size_t nl = subcommands.find('\n', start);
        // Without this, npos + 1 would wrap round to 0 and the loop would start over with the
        // first subcommand.
        if (nl == std::string::npos) nl = subcommands.size();
        o.error = editor.run(subcommands.substr(start, nl - start));
        // Leaves before start moves on, so later subcommands never run and the document stays as
        // the failing one left it.
        if (o.error) break;
        start = nl + 1;
    }
    o.after = document_bytes(doc);
    o.changed = editor.changed();
    o.too_long = editor.path_too_long();
    return o;
}

}  // namespace

// ---- reading and writing back ------------------------------------------------------------------

struct RoundTrip {
    // Becomes part of the test's name through the lambda at the end of the table, so it may hold
    // only letters, digits and underscores and must be unique in its table.
    const char* name;
    std::string bytes;
    // Differs from bytes in one case only: "A\r\nB" comes back with "\r\n" after the B, while a
    // lone "A" stays without a line end.
    std::string written;
};

class ReadAndWrite : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ReadAndWrite, KeepsTheFileAsItWas) { EXPECT_EQ(round_trip(GetParam().bytes), GetParam().written); }

// Texts holding NUL bytes are built with an explicit length, 5 for A, NUL, B, CR, LF, because a
// plain literal would end at the NUL. "\x1A" "B" is written as two literals because a hex escape
// takes in every hex digit after it, and B is one.
INSTANTIATE_TEST_SUITE_P(
    SysfilesEdit, ReadAndWrite,
    ::testing::Values(
        RoundTrip{"CrLfLines", "A\r\nB\r\n", "A\r\nB\r\n"},
        RoundTrip{"BareLfLines", "A\nB\n", "A\nB\n"},
        RoundTrip{"MixedLineEndsKeptPerLine", "A\r\nB\nC\r\n", "A\r\nB\nC\r\n"},
        RoundTrip{"LastLineWithoutEndGetsOne", "A\r\nB", "A\r\nB\r\n"},
        RoundTrip{"OnlyLineWithoutEndStaysSo", "A", "A"},
        RoundTrip{"EmptyFile", "", ""},
        RoundTrip{"FinalCtrlZKept", "A\r\nB\r\n\x1A", "A\r\nB\r\n\x1A"},
        RoundTrip{"CtrlZInsideKeptWithAllAfterIt", std::string("A\x1A" "B\r\n"), std::string("A\x1A" "B\r\n")},
        RoundTrip{"LoneCrStaysInTheLine", "A\rB\r\n", "A\rB\r\n"},
        RoundTrip{"LongLineStaysWhole", std::string(3000, 'x') + "\r\n", std::string(3000, 'x') + "\r\n"},
        RoundTrip{"NulBytesKept", std::string("A\0B\r\n", 5), std::string("A\0B\r\n", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysfilesEdit, ReadsInPiecesOfAnySize) {
    // The 24 counts the NUL at the end: 5 + 4 + 7 for the three lines, 1 for the Ctrl-Z, 6 for
    // "four\r\n" and 1 for the NUL.
    std::string bytes = std::string("one\r\ntwo\nthree\r\n\x1A" "four\r\n\0", 24);
    // The steps put the borders between pieces in different places. With 4 the first piece is
    // "one\r" and the second starts with "\n", so the reader has to remember a CR from one feed to
    // the next.
    for (size_t step = 1; step <= 4; ++step) {
        TextDocument doc;
        LineReader r(doc);
        // min keeps the last piece inside the string. 24 divides evenly by 1, 2, 3 and 4, so it
        // only takes effect if the text or the steps change.
        for (size_t i = 0; i < bytes.size(); i += step) r.feed(bytes.data() + i, std::min(step, bytes.size() - i));
        // A piece does not show that it is the last one, so finish() has to come after the final
        // feed and before the document is read.
        r.finish();
        EXPECT_EQ(document_bytes(doc), bytes) << "pieces of " << step;
        // "four" is no line: the text ends at the Ctrl-Z, and the bytes from there on are kept
        // outside doc.lines, though document_bytes writes them out again.
        EXPECT_EQ(doc.lines.size(), 3u);
    }
}

TEST(SysfilesEdit, NewLinesTakeTheFilesFirstLineEnd) {
    // The first line's bare LF decides, although the line directly above the new one ends in CR
    // LF.
    EXPECT_EQ(edit("A\nB\r\n", "InsertAtLine end \"C\"").after, "A\nB\r\nC\n");
    EXPECT_EQ(edit("A\r\nB\n", "InsertAtLine end \"C\"").after, "A\r\nB\nC\r\n");
}

TEST(SysfilesEdit, ALineAddedAfterTheOnlyLineWithoutEndDoesNotJoinIt) {
    // There is no line end in the file to copy, so both the old line and the new one get CR LF.
    // Without an end added to "A" the result would read "AB".
    EXPECT_EQ(edit("A", "InsertAtLine end \"B\"").after, "A\r\nB\r\n");
    EXPECT_EQ(edit("A", "AddOrChangeLineWith (B) \"B=1\" At End").after, "A\r\nB=1\r\n");
}

// ---- the table of edits ------------------------------------------------------------------------

struct EditCase {
    const char* name;
    std::string before;
    std::string subcommands;
    std::string after;
    // Matters for PATH lines: the one case that passes KIND_CONFIG has blanks around the equals
    // sign of its SET PATH line.
    FileKind kind = KIND_OTHER;
    // Cases that expect false must also spell out KIND_OTHER, since the fields are filled by
    // position.
    bool changed = true;
};

class Edits : public ::testing::TestWithParam<EditCase> {};

// The checks are EXPECTs, so a failing case shows its error number, its text and its flag
// together.
TEST_P(Edits, GiveTheFileExpected) {
    const EditCase& c = GetParam();
    Outcome o = edit(c.before, c.subcommands, c.kind);
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.after, c.after);
    // Checked separately from the bytes: a subcommand that finds nothing to do, such as
    // AddPathComponent for a directory already listed, must leave the flag false.
    EXPECT_EQ(o.changed, c.changed);
}

// The only ANSI.SYS line stands behind REM, so the result depends on IncludeDisabled. The empty
// last line shows that At End means after the last line with text.
const char kConfig[] = "FILES=20\r\nBUFFERS=10,8\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nREM DEVICE=C:\\DOS\\ANSI.SYS\r\n\r\n";
// The first two sections end in a blank line and the last one does not, so the cases can tell
// adding before that blank line from adding at the very end of the file.
const char kIni[] = "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n\r\n[Ports]\r\nCOM1:=2400,n,8,1\r\n";

INSTANTIATE_TEST_SUITE_P(
    SysfilesEdit, Edits,
    ::testing::Values(
        // AddOrChangeLineWith
        EditCase{"ChangeReplacesEveryMatchingLine", "DEVICE=C:\\OLD\\ANSI.SYS\r\nX\r\ndevice = ansi.sys /x\r\n",
                 "AddOrChangeLineWith (DEVICE, ANSI.SYS) \"DEVICE=C:\\DOS\\ANSI.SYS\" At End",
                 "DEVICE=C:\\DOS\\ANSI.SYS\r\nX\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n"},
        EditCase{"AddAtEndGoesAfterTheLastNonEmptyLine", "A\r\nB\r\n\r\n\r\n",
                 "AddOrChangeLineWith (DEVICE, ANSI.SYS) \"DEVICE=C:\\DOS\\ANSI.SYS\" At End",
                 "A\r\nB\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n\r\n\r\n"},
        EditCase{"AddAtBeginning", "A\r\n", "AddOrChangeLineWith (X) \"X=1\" At Beginning", "X=1\r\nA\r\n"},
        EditCase{"DisabledLineLeftAlone", kConfig, "AddOrChangeLineWith (DEVICE,ANSI.SYS) \"DEVICE=ANSI.SYS\" At End",
                 "FILES=20\r\nBUFFERS=10,8\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nREM DEVICE=C:\\DOS\\ANSI.SYS\r\n"
                 "DEVICE=ANSI.SYS\r\n\r\n"},
        EditCase{"IncludeDisabledReplacesTheRemLine", kConfig,
                 "AddOrChangeLineWith (DEVICE,ANSI.SYS) \"DEVICE=ANSI.SYS\" At End IncludeDisabled",
                 "FILES=20\r\nBUFFERS=10,8\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=ANSI.SYS\r\n\r\n"},
        EditCase{"WordsMatchIgnoringCaseAndLeadingBlanks", "  device=c:\\dos\\ansi.sys\r\n",
                 "AddOrChangeLineWith (DEVICE,\"ANSI.SYS\",) \"DEVICE=ANSI.SYS\" At End", "DEVICE=ANSI.SYS\r\n"},
        EditCase{"InsideASectionOnly", kIni, "InSection [Ports]\nAddOrChangeLineWith (load) \"load=x\" At End",
                 "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n\r\n[Ports]\r\nCOM1:=2400,n,8,1\r\n"
                 "load=x\r\n"},
        EditCase{"AddInAMiddleSectionBeforeItsBlankLine", kIni,
                 "InSection [windows]\nAddOrChangeLineWith (Beep) \"Beep=yes\" At End",
                 "[windows]\r\nload=\r\nrun=\r\nBeep=yes\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n\r\n[Ports]\r\n"
                 "COM1:=2400,n,8,1\r\n"},
        // PATH
        EditCase{"AddPathAtBeginningAfterEquals", "PATH=C:\\DOS\r\n", "AddPathComponent C:\\APP At Beginning",
                 "PATH=C:\\APP;C:\\DOS\r\n"},
        EditCase{"AddPathAtBeginningWithoutEquals", "PATH C:\\DOS\r\n", "AddPathComponent C:\\APP At Beginning",
                 "PATH C:\\APP;C:\\DOS\r\n"},
        EditCase{"AddPathAtEnd", "@ECHO OFF\r\nSET PATH=C:\\DOS;\r\n", "AddPathComponent c:\\\\app at end",
                 "@ECHO OFF\r\nSET PATH=C:\\DOS;c:\\app\r\n"},
        EditCase{"AddPathChangesTheLastPathLine", "PATH=C:\\A\r\nPATH=C:\\B\r\nECHO\r\n",
                 "AddPathComponent C:\\APP At End", "PATH=C:\\A\r\nPATH=C:\\B;C:\\APP\r\nECHO\r\n"},
        EditCase{"AddPathAlreadyThereChangesNothing", "PATH=C:\\APP;C:\\DOS\r\n", "AddPathComponent c:\\app At Beginning",
                 "PATH=C:\\APP;C:\\DOS\r\n", KIND_OTHER, false},
        EditCase{"AddPathPrefixOfAnotherIsAdded", "PATH=C:\\APP2\r\n", "AddPathComponent C:\\APP At End",
                 "PATH=C:\\APP2;C:\\APP\r\n"},
        EditCase{"AddPathWithoutPathLineUsesTheEnvironment", "@ECHO OFF\r\n", "AddPathComponent C:\\APP At End",
                 "@ECHO OFF\r\nPATH=C:\\DOS;C:\\APP\r\n"},
        EditCase{"AddPathTidiesSemicolons", "PATH=;;C:\\DOS;;C:\\W\r\n", "AddPathComponent C:\\APP At End",
                 "PATH=C:\\DOS;C:\\W;C:\\APP\r\n"},
        EditCase{"PathsFollowedByAnotherEqualsIsNoPathLine", "SET PATH=X=Y\r\n", "AddPathComponent C:\\APP At End",
                 "SET PATH=X=Y\r\nPATH=C:\\DOS;C:\\APP\r\n"},
        EditCase{"ConfigKnowsSetPathWithBlank", "SET PATH = C:\\OS2\r\n", "AddPathComponent C:\\APP At End",
                 "SET PATH = C:\\OS2;C:\\APP\r\n", KIND_CONFIG},
        EditCase{"DeletePathComponentAtStart", "PATH=C:\\APP;C:\\DOS\r\n", "DeletePathComponent C:\\APP",
                 "PATH=C:\\DOS\r\n"},
        EditCase{"DeletePathComponentAtEnd", "PATH=C:\\DOS;c:\\app\r\n", "DeletePathComponent C:\\APP;",
                 "PATH=C:\\DOS;\r\n"},
        EditCase{"DeletePathComponentLeavesALongerName", "PATH=C:\\APP2;C:\\DOS\r\n", "DeletePathComponent C:\\APP",
                 "PATH=C:\\APP2;C:\\DOS\r\n", KIND_OTHER, false},
        // lines by number
        EditCase{"InsertAtLineTwo", "A\r\nB\r\n", "InsertAtLine 2 \"X\"", "A\r\nX\r\nB\r\n"},
        EditCase{"InsertAtLineZeroIsTheFirst", "A\r\n", "InsertAtLine 0 X Y", "X Y\r\nA\r\n"},
        EditCase{"InsertAtLineBeyondTheEndAppends", "A\r\nB\r\n", "InsertAtLine 9 \"X\"", "A\r\nB\r\nX\r\n"},
        EditCase{"InsertAtLineEnd", "A\r\nB\r\n", "InsertAtLine end \"X\"", "A\r\nB\r\nX\r\n"},
        EditCase{"InsertAtLineInASectionCountsFromItsStart", kIni, "InSection [Desktop]\nInsertAtLine 1 \"X=1\"",
                 "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nX=1\r\nWallpaper=(None)\r\n\r\n[Ports]\r\n"
                 "COM1:=2400,n,8,1\r\n"},
        EditCase{"DeleteLineTwo", "A\r\nB\r\nC\r\n", "DeleteLine 2", "A\r\nC\r\n"},
        EditCase{"DeleteLineBeginning", "A\r\nB\r\n", "DeleteLine beginning\nDeleteLine beginning", ""},
        EditCase{"DeleteLineEnd", "A\r\nB\r\n", "DeleteLine END", "A\r\n"},
        EditCase{"DeleteLineZeroDeletesNothing", "A\r\n", "DeleteLine 0", "A\r\n", KIND_OTHER, false},
        // BUFFERS and FILES
        EditCase{"BuffersRaisedKeepsWhatFollows", "BUFFERS=10,8\r\nBUFFERS = 30\r\n", "SetBuffersToAtLeast 20",
                 "BUFFERS=20,8\r\nBUFFERS = 30\r\n"},
        EditCase{"BuffersThreeDigitsMeans99", "BUFFERS=10\r\n", "SetBuffersToAtLeast 200", "BUFFERS=99\r\n"},
        EditCase{"BuffersAddedBeforeTheLastLine", "A\r\nB\r\n", "SetBuffersToAtLeast 15", "A\r\nBUFFERS=15\r\nB\r\n"},
        EditCase{"FilesBelowEightDemandsEight", "FILES=5\r\n", "SetFilesToAtLeast 5", "FILES=8\r\n"},
        EditCase{"FilesCutAfterEquals", "files = 20 ; old\r\n", "SetFilesToAtLeast 40", "files =40\r\n"},
        EditCase{"FilesCappedAt255", "FILES=30\r\n", "SetFilesToAtLeast 999", "FILES=255\r\n"},
        EditCase{"FilesHighEnoughUnchanged", "FILES=60\r\n", "SetFilesToAtLeast 40", "FILES=60\r\n", KIND_OTHER, false},
        // sections
        EditCase{"InSectionAppendsAMissingSection", "[A]\r\nx=1\r\n", "InSection [Ports]\nAddOrChangeLineWith (COM1) \"COM1:=9600\" At End",
                 "[A]\r\nx=1\r\n[Ports]\r\nCOM1:=9600\r\n\r\n"},
        EditCase{"InSectionHeaderOnTheLastLine", "[A]\r\n[B]", "InSection [b]\nInsertAtLine 1 \"y=2\"",
                 "[A]\r\n[B]\r\ny=2\r\n\r\n"},
        EditCase{"InSectionEmptyBracketsIsTheWholeFile", kIni, "InSection [Ports]\nInSection []\nInsertAtLine 1 \";top\"",
                 std::string(";top\r\n") + kIni},
        EditCase{"DeleteSectionUpToTheNext", kIni, "DeleteSection [Desktop]",
                 "[windows]\r\nload=\r\nrun=\r\n\r\n[Ports]\r\nCOM1:=2400,n,8,1\r\n"},
        EditCase{"DeleteSectionAtTheEnd", kIni, "DeleteSection [Ports]",
                 "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n\r\n"},
        EditCase{"DeleteSectionMissingRemovesNothing", kIni, "DeleteSection [None]", kIni, KIND_OTHER, false},
        // Replace
        EditCase{"ReplaceFirstInEachLine", "c:\\old\\a c:\\old\\b\r\nC:\\OLD\r\n", "Replace C:\\OLD WITH D:\\NEW",
                 "D:\\NEW\\a c:\\old\\b\r\nD:\\NEW\r\n"},
        EditCase{"ReplaceQuotedTextHoldingWith", "go with me\r\n", "Replace \"with me\" with \"alone\"",
                 "go alone\r\n"},
        EditCase{"ReplaceRunsPastSectionBoundaries", kIni, "InSection [Desktop]\nReplace 2400 WITH 9600",
                 "[windows]\r\nload=\r\nrun=\r\n\r\n[Desktop]\r\nWallpaper=(None)\r\n\r\n[Ports]\r\nCOM1:=9600,n,8,1\r\n"},
        EditCase{"EmptySubcommandLinesSkipped", "A\r\n", "\n   \n", "A\r\n", KIND_OTHER, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- new files -----------------------------------------------------------------------------------

TEST(SysfilesEdit, NewFileGetsTheLinesInOrder) {
    // The third subcommand runs last but asks for the beginning, so C=1 ends up above A and B.
    Outcome o = edit("", "InsertAtLine 1 \"A\"\nInsertAtLine end \"B\"\nAddOrChangeLineWith (C) \"C=1\" At Beginning",
                     KIND_OTHER, true);
    EXPECT_EQ(o.after, "C=1\r\nA\r\nB\r\n");
    EXPECT_TRUE(o.changed);
}

TEST(SysfilesEdit, NewFileWithASection) {
    // The new section brings its header and a closing blank line; k=v goes between the two.
    EXPECT_EQ(edit("", "InSection [X]\nAddOrChangeLineWith (k) \"k=v\" At End", KIND_OTHER, true).after,
              "[X]\r\nk=v\r\n\r\n");
}

// ---- PATH length ---------------------------------------------------------------------------------

TEST(SysfilesEdit, PathLongerThanTheLimitGetsTheWarningLine) {
    // "C:\" and 100 letters make 103 characters. With "PATH=" before and ";C:\LONGNAME\APP" after,
    // the line has 5 + 103 + 16 = 124, over the limit of 122 even before its line end is counted.
    std::string dirs = "C:\\" + std::string(100, 'D');
    Outcome o = edit("PATH=" + dirs + "\r\nECHO\r\n", "AddPathComponent C:\\LONGNAME\\APP At End");
    EXPECT_TRUE(o.too_long);
    // The warning goes above the PATH line here, where another line follows PATH; when PATH is the
    // last line it goes below.
    EXPECT_EQ(o.after, "echo *** WARNING! Path length exceeds OS limit! ***\r\nPATH=" + dirs +
                           ";C:\\LONGNAME\\APP\r\nECHO\r\n");
    // Exactly at the limit (122 with the line end): no warning.
    std::string exact = "PATH=" + std::string(116 - 7, 'E');
    // The line end counts as one character: 5 + 109 for the old line, 7 for ";C:\APP" and 1 for
    // the end make 122, which is still allowed.
    Outcome ok = edit(exact + "\r\n", "AddPathComponent C:\\APP At End");
    EXPECT_FALSE(ok.too_long) << ok.after;
}

TEST(SysfilesEdit, TheLimitCountsTheLineEndAnOnlyLineLacks) {
    // 122 characters and no line end: with its line end the line would hold 123.
    Outcome o = edit("PATH=C:\\" + std::string(109, 'D'), "AddPathComponent C:\\A At Beginning");
    EXPECT_TRUE(o.too_long) << o.after;
    // One letter less: 8 + 108 + 5 = 121 characters, and 122 with the line end, so this one fits.
    Outcome ok = edit("PATH=C:\\" + std::string(108, 'D'), "AddPathComponent C:\\A At Beginning");
    EXPECT_FALSE(ok.too_long) << ok.after;
}

TEST(SysfilesEdit, LongPathOnTheLastLineWarnsAfterIt) {
    // 8 + 110 characters, and 7 for ";C:\APP", make 125, well over the limit.
    Outcome o = edit("PATH=C:\\" + std::string(110, 'D') + "\r\n", "AddPathComponent C:\\APP At End");
    EXPECT_TRUE(o.too_long);
    // The searched text runs across the line border, so it is found only if the warning comes
    // directly after the changed PATH line.
    EXPECT_NE(o.after.find(";C:\\APP\r\necho *** WARNING!"), std::string::npos) << o.after;
}

// ---- errors ----------------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::string subcommand;
    int error;
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Each case holds a single subcommand, so an unchanged text shows that the mistake is found before
// the document is touched.
TEST_P(Errors, ReportTheirNumberAndChangeNothing) {
    Outcome o = edit("FILES=20\r\n", GetParam().subcommand);
    EXPECT_EQ(o.error, GetParam().error);
    EXPECT_EQ(o.after, "FILES=20\r\n");
}

std::string too_many_words() {
    std::string s = "AddOrChangeLineWith (";
    // W0 to W100 are 101 words, one more than the 100 allowed. The comma after the last word adds
    // nothing, as empty items are not counted.
    for (int i = 0; i < 101; ++i) s += "W" + std::to_string(i) + ",";
    // The rest of the subcommand is well formed, so the number of words is the only thing left to
    // refuse.
    return s + ") \"X\" At End";
}

// The numbers fall into groups: 10 for a subcommand name that is not known, 200 for one whose
// parts are missing or malformed, 117 for a count that is absent or has a character that is no
// digit, and 102 for a section name without both brackets.
INSTANTIATE_TEST_SUITE_P(
    SysfilesEdit, Errors,
    ::testing::Values(
        ErrorCase{"UnknownSubcommand", "ChangeEverything", 10},
        ErrorCase{"NoClosingParenthesis", "AddOrChangeLineWith (A \"x\" At End", 200},
        ErrorCase{"NoQuotedLine", "AddOrChangeLineWith (A) x At End", 200},
        ErrorCase{"NoAtBeginningOrEnd", "AddOrChangeLineWith (A) \"x\"", 200},
        ErrorCase{"MoreThan100Words", too_many_words(), 200},
        ErrorCase{"AddPathWithoutAt", "AddPathComponent C:\\APP", 200},
        ErrorCase{"AddPathAtSomewhere", "AddPathComponent C:\\APP At Middle", 200},
        ErrorCase{"DeleteLineWithoutPosition", "DeleteLine", 200},
        ErrorCase{"InsertAtLineBadPosition", "InsertAtLine second \"x\"", 200},
        ErrorCase{"BuffersNotANumber", "SetBuffersToAtLeast x", 117},
        ErrorCase{"BuffersSecondNotADigit", "SetBuffersToAtLeast 2x", 117},
        ErrorCase{"FilesThirdNotADigit", "SetFilesToAtLeast 12x", 117},
        ErrorCase{"FilesEmpty", "SetFilesToAtLeast", 117},
        ErrorCase{"SectionWithoutBrackets", "InSection Ports", 102},
        ErrorCase{"DeleteSectionUnclosed", "DeleteSection [Ports", 102},
        ErrorCase{"ReplaceWithoutWith", "Replace A B", 200},
        ErrorCase{"ReplaceNothing", "Replace WITH B", 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysfilesEdit, MatchWordsTrimmedUnquotedAndCounted) {
    std::vector<std::string> w;
    ASSERT_TRUE(parse_match_words("(device, \"ansi.sys\" ,,)", w));
    // The extra parentheses keep the comma between the two words from splitting the macro's
    // arguments. The expected words are in capitals and the two empty items are gone.
    EXPECT_EQ(w, (std::vector<std::string>{"DEVICE", "ANSI.SYS"}));
    std::string hundred = "(";
    // The same word a hundred times: repeats are not merged, so each one counts towards the limit.
    for (int i = 0; i < 100; ++i) hundred += "w,";
    // w still holds the two words from the first call. The size of 100 checked next shows that a
    // call replaces the old contents and does not add to them.
    ASSERT_TRUE(parse_match_words(hundred + ")", w));
    EXPECT_EQ(w.size(), 100u);
    // The 101st word makes the whole list fail; it is not cut down to the first 100.
    EXPECT_FALSE(parse_match_words(hundred + "w)", w));
}
