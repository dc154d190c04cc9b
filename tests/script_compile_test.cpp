// The compile pass: tokens, block data lines, If levels, InCase cases, directives, and the
// compile errors with their numbers and lines.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "script/sample.h"
#include "script_test_support.h"
#include "ui/screen.h"
#include "vars/register.h"

namespace {

// Puts scripts through compile_script and checks the token, If level, case number and flags left
// on each node, with the errors reported on the way. A test hands its lines to compile, which
// builds the node list, runs the pass and gives -1 if the pass returned or the exit code if it
// ended the run. The fixture holds the current list in head, while the compile state, variables
// and reports outlive a single compile. Tests that loop over tables therefore reset these before
// each row. Later tests take the list from the real reader instead, to cover both stages, their
// running time and their shared progress bar.
class CompileTest : public ScriptTest {
protected:
    // The list the fixture owns and releases. A test that takes over a list from the reader must
    // clear the reader's own pointers to it, as ReadAndCompileTogether does, so that it has one
    // owner.
    LineNode* head = nullptr;

    void TearDown() override {
        // The nodes and texts were allocated through session, so they go before the base class
        // takes its own things down.
        release_script_list(head);
        ScriptTest::TearDown();
    }

    // A node list as the reader makes it (lines already trimmed; "" is an empty line).
    LineNode* build(const std::vector<std::string>& lines) {
        // Drops the list of an earlier compile, so that a test may compile several times and
        // list() walks only the newest lines.
        release_script_list(head);
        LineNode* tail = nullptr;
        int number = 0;
        for (const std::string& l : lines) {
            LineNode* n = append_node(session, head, tail);
            n->token = TK_NotCompiled;
            // The node's number counts from 0. After the increment, number counts from 1, and that
            // is what register_line_variables gets: the first line has 0 in its node and 1 in the
            // register call.
            n->line = number++;
            // An empty line still takes a node and a number, but gets no text and registers no
            // variables.
            if (!l.empty()) {
                // The extra zeroed byte ends the string, since memcpy copies the characters alone:
                // "Beep" takes 5 bytes.
                n->text = static_cast<char*>(allocate_zeroed(session, l.size() + 1));
                std::memcpy(n->text, l.data(), l.size());
                // Each text is an allocation of its own here, so each node owns one. The reader
                // packs many texts into a block and marks only the first.
                n->owns_block = 1;
                register_line_variables(session, n->text, number);
            }
        }
        return head;
    }
    std::vector<LineNode*> list() const {
        std::vector<LineNode*> out;
        for (LineNode* n = head; n; n = n->next) out.push_back(n);
        return out;
    }
    std::vector<int> tokens() const {
        std::vector<int> out;
        for (LineNode* n : list()) out.push_back(n->token);
        return out;
    }
    // What the last compile's pass found.
    CompileResult found;
    // Compiles; returns the exit code, or -1 when the pass let the script run.
    int compile(const std::vector<std::string>& lines) {
        build(lines);
        // When the pass ends the run, the assignment in the lambda never happens. Clearing found
        // first keeps an earlier result from being taken for this one.
        found = CompileResult{};
        return exit_code_of([&] { found = compile_script(session, head); });
    }
};

// Each row pairs a script with the token expected for each of its lines. In the first, Beep is a
// data line between AddFiles and EndAddFiles but a keyword after the closer, so the same word
// compiles differently by position.
TEST_F(CompileTest, BlockLinesAreData) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<int> tokens;
    } cases[] = {
        {{"AddFiles", "Beep", "SoLong", "EndAddFiles", "Beep"},
         {TK_AddFiles, TK_DataLine, TK_DataLine, TK_EndAddFiles, TK_Beep}},
        // Openers inside an open block are data; only its own closer closes it.
        {{"CopyFiles", "QueFiles", "a.txt", "EndQueFiles", "EndCopyFiles"},
         {TK_CopyFiles, TK_DataLine, TK_DataLine, TK_DataLine, TK_EndCopyFiles}},
        // A closer without its opener is an ordinary keyword.
        {{"EndCopyFiles", "Beep"}, {TK_EndCopyFiles, TK_Beep}},
        // Blank lines inside a block are nothing to do, not data.
        {{"QueFiles", "", "a.txt", "EndQueFiles"}, {TK_QueFiles, TK_Nothing, TK_DataLine, TK_EndQueFiles}},
        // EndScript ends the pass inside a block; later lines are never compiled.
        {{"QueFiles", "a.txt", "EndScript", "rubbish here", "Beep"},
         {TK_QueFiles, TK_DataLine, TK_EndScript, TK_NotCompiled, TK_NotCompiled}},
        {{"[Foo] := 3", "x y := z", "Beep := 1", "Beep"}, {TK_Assignment, TK_Assignment, TK_Beep, TK_Beep}},
        {{".C centred text", ".c", ".Ixx", "  :"}, {TK_DotC, TK_DotC, TK_DotI, TK_Colon}},
        {{":Start", "[PointHere]", "[point]", "GoTo Start"}, {TK_PvPoint, TK_PvPoint, TK_PvPoint, TK_GoTo}},
        {{"bEEP", "SOLONG now"}, {TK_Beep, TK_SoLong}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        reset_compile_state(session);
        reports.clear();
        // The pass must also return for the row with "rubbish here": the line stands after
        // EndScript, so its unknown word raises no error.
        EXPECT_EQ(compile(c.lines), -1);
        EXPECT_EQ(tokens(), c.tokens);
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(CompileTest, IfLevels) {
    ASSERT_EQ(compile({"If [YesOrNo1]", "Beep", "If [YesOrNo2]", "Else", "EndIf", "EndIf", "Beep"}), -1);
    std::vector<int> levels;
    for (LineNode* n : list()) levels.push_back(n->if_level);
    // An If is stamped after the depth goes up and an EndIf before it goes down, so both carry the
    // level they bound. The outer pair has 1, the inner If, Else and EndIf have 2, and the last
    // Beep is back at 0.
    EXPECT_EQ(levels, (std::vector<int>{1, 1, 2, 2, 2, 1, 0}));
    EXPECT_EQ(session.state<ScriptState>().compile.if_depth, 0);
}

TEST_F(CompileTest, InCaseCases) {
    ASSERT_EQ(compile({"InCase [Number1] is", "=3: Beep", "ClearScreen", "= 4 :", "", "Beep", "=[Number2]: Beep",
                       "EndInCase", "Beep"}),
              -1);
    auto n = list();
    // The label is taken off before the keyword is looked up: "=3: Beep" compiles as Beep, and "=
    // 4 :" with nothing behind it as TK_Nothing.
    EXPECT_EQ(tokens(), (std::vector<int>{TK_InCase, TK_Beep, TK_ClearScreen, TK_Nothing, TK_Nothing, TK_Beep,
                                          TK_Beep, TK_EndInCase, TK_Beep}));
    std::vector<int> cases, flags;
    for (LineNode* p : n) {
        cases.push_back(p->case_no);
        flags.push_back(p->flags);
    }
    // A label's number holds for the lines below it until the next label: ClearScreen takes 3 from
    // the line above. The blank line gets 0 yet does not end case 4, as the Beep after it shows. A
    // variable as label gives 255, which EndInCase still carries.
    EXPECT_EQ(cases, (std::vector<int>{0, 3, 3, 4, 0, 4, 255, 255, 0}));
    // The flag is 1 just on the three lines that begin with a label, which tells them from lines
    // that merely belong to the same case.
    EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(session.state<ScriptState>().compile.incase_depth, 0);
    EXPECT_EQ(session.state<ScriptState>().compile.current_case, 0);
}

TEST_F(CompileTest, CaseLabelValues) {
    // [Number1] has to be registered and defined before its label can count. [Nothing] is not, so
    // "[Nothing]:" gives 0 where "[Number1]:" gives 255.
    build({"[Number1] := 1"});
    define_variables(session, head, false);
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"1:", 1}, {"  12 : Beep", 12}, {"254:", 254}, {"0003:", 3}, {"255:", 0}, {"300:", 0}, {"0:", 0},
        {"3x:", 0}, {"3", 0}, {"", 0}, {"   ", 0}, {"[Number1]:", 255}, {"[Number1]", 0}, {"[Nothing]:", 0},
        {"x:", 0},
    };
    // The text is what follows the equals sign. Literal labels run from 1 to 254, because 255
    // marks a variable and 0 means no valid label. The colon is required: "3:" would be a label,
    // while "3" gives 0.
    for (const auto& c : cases) EXPECT_EQ(case_label_value(session, c.text), c.value) << c.text;
}

TEST_F(CompileTest, DirectivesAndSystemFileMask) {
    // Both switches start off, so finding them on afterwards proves that the pass itself set them.
    vars_state(session).directory_checking = false;
    session.state<ScriptState>().delay_screen_draw = false;
    ASSERT_EQ(compile({"DirectoryAssignmentChecking", "DelayScreenDraw", "TestMode", "ModifyConfigSys",
                       "DEVICE=X", "EndModifyConfigSys", "ModifyStartupCmd", "EndModifyStartupCmd"}),
              -1);
    // DirectoryAssignmentChecking is used up by the pass and leaves nothing to run, while
    // DelayScreenDraw takes effect in the pass and keeps its token as well.
    EXPECT_EQ(list()[0]->token, TK_Nothing);
    EXPECT_EQ(list()[1]->token, TK_DelayScreenDraw);
    EXPECT_TRUE(vars_state(session).directory_checking);
    EXPECT_TRUE(session.state<ScriptState>().delay_screen_draw);
    EXPECT_TRUE(session.state<ScriptState>().test_mode);
    EXPECT_EQ(found.system_files, 0x06);

    // TestMode as data of a block is data.
    reset_compile_state(session);
    // The first script left test_mode on. It can be off here only if it was cleared in between and
    // the TestMode line inside the block did not set it again.
    ASSERT_EQ(compile({"QueFiles", "TestMode", "EndQueFiles"}), -1);
    EXPECT_FALSE(session.state<ScriptState>().test_mode);
    vars_state(session).directory_checking = false;
    session.state<ScriptState>().delay_screen_draw = false;
}

TEST_F(CompileTest, MainPassSetsUpTheKeyTable) {
    // A code of 0 in the first entry is the state before the table is set up. The pass then has to
    // fill in the twelve codes and clear the old procedure name.
    session.state<InterpState>().key_table[0].code = 0;
    session.state<InterpState>().key_table[3].procedure = "OLD";
    ASSERT_EQ(compile({"Beep"}), -1);
    const uint16_t codes[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                0x4100, 0x4200, 0x4300, 0x4400, 0x011B, 0x2D18};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(session.state<InterpState>().key_table[i].code, codes[i]);
    EXPECT_TRUE(session.state<InterpState>().key_table[3].procedure.empty());

    // A loaded script's pass leaves the key table alone.
    session.state<InterpState>().key_table[3].procedure = "HELP";
    // The call is the same as before. What differs is that the first entry now holds 0x3B00
    // instead of 0, and HELP survives.
    ASSERT_EQ(compile({"Beep"}), -1);
    EXPECT_EQ(session.state<InterpState>().key_table[3].procedure, "HELP");
    session.state<InterpState>().key_table[3].procedure.clear();
}

TEST_F(CompileTest, BlockKeywordWarningOnce) {
    g_startup.block_keyword_warning = 1;
    ASSERT_EQ(compile({"AddFiles", "Beep", "SoLong", "EndAddFiles"}), -1);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{246, 2}}));
    EXPECT_EQ(g_startup.block_keyword_warning, 0);
    EXPECT_EQ(tokens(), (std::vector<int>{TK_AddFiles, TK_DataLine, TK_DataLine, TK_EndAddFiles}));
}

TEST_F(CompileTest, ErrorsWithTheirLines) {
    using Reports = std::vector<std::pair<int, int>>;
    std::vector<std::string> deep_if(256, "If [YesOrNo1]"), deep_proc(256, "Procedure P");
    std::vector<std::string> unknown(25, "Frobnicate");
    Reports unknown_reports(21, {25, 0});
    for (int i = 0; i < 21; ++i) unknown_reports[i].second = i + 1;
    unknown_reports.push_back({208, 0});
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // Pairs of error number and line, counted from 1. For a block left open, the line depends
        // on the kind: 155 names the InCase itself, 217 and 218 give 0, and 219 names the line
        // after the opener, which is 2 for a script of one line.
        Reports reports;
    } cases[] = {
        {"6", {"Beep", "Exit"}, {{6, 2}}},
        {"6 after a procedure", {"Procedure P", "Exit", "EndProcedure", "Exit"}, {{6, 4}}},
        {"8 before a label", {"InCase [Number1]", "Beep", "=1: Beep", "EndInCase"}, {{8, 2}}},
        {"8 letter in label", {"InCase [Number1]", "=3x: Beep", "EndInCase"}, {{8, 2}, {8, 3}}},
        {"8 label 300", {"InCase [Number1]", "=1:", "=300: Beep", "EndInCase"}, {{8, 3}}},
        {"8 label 0", {"InCase [Number1]", "=1:", "=0: Beep", "EndInCase"}, {{8, 3}}},
        {"8 unknown word", {"InCase [Number1]", "=1: Frobnicate", "EndInCase"}, {{8, 2}}},
        {"8 no label at all", {"InCase [Number1]", "EndInCase"}, {{8, 2}}},
        // The inner EndInCase leaves the outer block with no current case until its next label.
        {"8 after an inner block",
         {"InCase [Number1]", "=1:", "InCase [Number2]", "=2: Beep", "EndInCase", "Beep", "=3: Beep", "EndInCase"},
         {{8, 6}}},
        {"25", {"Beep", "", "Frobnicate now", "Beep"}, {{25, 3}}},
        {"155", {"Beep", "InCase [Number1]", "=1: Beep"}, {{155, 2}}},
        {"204", {"Beep", "EndIf"}, {{204, 2}}},
        {"205", {"EndProcedure"}, {{205, 1}}},
        {"206", deep_if, {{206, 256}}},
        {"207", deep_proc, {{207, 256}}},
        {"208", unknown, unknown_reports},
        {"217", {"If [YesOrNo1]", "Beep"}, {{217, 0}}},
        {"218", {"Procedure P", "Beep"}, {{218, 0}}},
        {"219", {"Beep", "QueFiles", "a.txt", "b.txt"}, {{219, 3}}},
        // An opener on the last line leaves the script inside its block as well.
        {"219 opener last", {"QueFiles"}, {{219, 2}}},
        {"25 glued comment", {"Beep;x"}, {{25, 1}}},
        {"249", {"", "DefineVariables", "EndDefineVariables"}, {{249, 2}}},
        {"249 later", {"Beep", "DefineVariables", "EndDefineVariables"}, {{249, 2}}},
        // Several errors are all reported before the run ends.
        {"several", {"EndIf", "Frobnicate", "Exit", "EndProcedure"}, {{204, 1}, {25, 2}, {6, 3}, {205, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_compile_state(session);
        create_vars_state(session);
        reports.clear();
        // An unusual value, so that getting 31 back shows that the pass ended the run with the
        // session's exit code.
        session.run.exit_code = 31;
        testing::internal::CaptureStdout();
        int code = compile(c.lines);
        // Text still held by the host would miss the capture, so it is flushed before the capture
        // ends.
        host::console_flush();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 31);
        // The whole list is compared, so an extra report or a changed order fails as well.
        EXPECT_EQ(reports, c.reports);
    }
}

// A clash takes another way out than the errors above: it prints its message and ends the run with
// reports still empty. In the first row Frobnicate stands below the clash and would otherwise add
// error 25. In the second, [title] clashes with [Title], so names are compared without regard to
// case.
TEST_F(CompileTest, NameClashesEndAtOnce) {
    struct Case {
        std::vector<std::string> lines;
        const char* printed;
    } cases[] = {
        {{"DefineVariables", "Number [Count] := 0", "EndDefineVariables", ":[Count]", "Frobnicate"},
         "\nError line 4: ([Count]): 2096"},
        {{"DefineVariables", "Text [Title] := x", "EndDefineVariables", "Beep", "Procedure [title] here"},
         "\nError line 5: ([title]): 2097"},
    };
    for (const auto& c : cases) {
        reset_compile_state(session);
        create_vars_state(session);
        reports.clear();
        testing::internal::CaptureStdout();
        int code = compile(c.lines);
        host::console_flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 31);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_TRUE(reports.empty());  // nothing after the clash was compiled
    }
}

TEST_F(CompileTest, StateIsBackAfterACleanPassAndLoadedScriptsCompileAgain) {
    ASSERT_EQ(compile({"If [YesOrNo1]", "InCase [Number1]", "=2: QueFiles", "x", "EndQueFiles", "EndInCase",
                       "EndIf", "Procedure P", "EndProcedure"}),
              -1);
    const CompileState& c = session.state<ScriptState>().compile;
    // With no block open, pending_block holds 0x20 and not 0. The script opens its block behind a
    // case label and closes it again, so the value must have come back.
    EXPECT_EQ(c.pending_block, 0x20);
    EXPECT_EQ(c.if_depth, 0);
    EXPECT_EQ(c.procedure_depth, 0);
    EXPECT_EQ(c.incase_depth, 0);
    EXPECT_EQ(c.current_case, 0);

    // EndScript inside a block: the next script compiled starts with no block open.
    ASSERT_EQ(compile({"QueFiles", "a", "EndScript"}), -1);
    // There is no reset between the two compiles. Had the open QueFiles block carried over, Beep
    // and SoLong would come out as data lines.
    ASSERT_EQ(compile({"Beep", "SoLong"}), -1);
    EXPECT_EQ(tokens(), (std::vector<int>{TK_Beep, TK_SoLong}));
}

TEST_F(CompileTest, ReadAndCompileTogether) {
    std::string text = crlf({"  Beep  ;; hello", "If [YesOrNo1] ->", "  = Y", "EndIf", "QueFiles", "a.txt",
                             "EndQueFiles", "SoLong"});
    read(text);
    head = session.state<ScriptState>().reader.head;
    // The reader and script slot 0 point to the same list. Both are cleared because head now owns
    // it and releases it at teardown.
    session.state<ScriptState>().reader.head = nullptr;
    session.script_table[0].head = nullptr;
    ASSERT_EQ(exit_code_of([&] { compile_script(session, head); }), -1);
    EXPECT_EQ(tokens(), (std::vector<int>{TK_Beep, TK_If, TK_EndIf, TK_QueFiles, TK_DataLine, TK_EndQueFiles,
                                          TK_SoLong}));
    EXPECT_STREQ(list()[1]->text, "If [YesOrNo1] = Y");
    // EndIf is the fourth raw line, but the joined If counts as one line, which makes its number 2
    // when counted from 0.
    EXPECT_EQ(list()[2]->line, 2);
}

}  // namespace

namespace {

// Reading and compiling grows linearly with the script: 100,000 lines within 12 times the
// time of 10,000 (best of five runs each, taken in turn so that load on the machine hits both).
TEST_F(CompileTest, TimeGrowsLinearlyWithTheScript) {
    // The scripts are made up front, so the timed part holds only reading and compiling.
    const std::string small_text = sample_script(10000), large_text = sample_script(100000);
    auto once = [&](const std::string& text, int lines) {
        reset_compile_state(session);
        create_vars_state(session);
        auto t0 = std::chrono::steady_clock::now();
        read_script_memory(session, text.data(), text.size(), 0, (uint32_t)text.size(), false, false);
        EXPECT_EQ(exit_code_of([&] { compile_loaded_script(session, session.state<ScriptState>().reader.head); }), -1);
        auto t1 = std::chrono::steady_clock::now();
        EXPECT_TRUE(reports.empty());
        // Proves that the whole script was read. A run that stopped early would look fast and hide
        // a slow reader.
        EXPECT_EQ(session.state<ScriptState>().reader.line_counter, lines);
        release_script_list(session.state<ScriptState>().reader.head);
        return std::chrono::duration<double>(t1 - t0).count();
    };
    // Larger than any real time, so the first run replaces it.
    double small = 1e30, large = 1e30;
    for (int run = 0; run < 5; ++run) {
        small = std::min(small, once(small_text, 10000));
        large = std::min(large, once(large_text, 100000));
    }
    // Ten times the lines should take about ten times as long. The limit of 12 leaves room for
    // noise, while quadratic growth would come to about 100.
    EXPECT_LT(large, 12 * small) << "10k lines: " << small << " s, 100k lines: " << large << " s";
}

}  // namespace

namespace {

// A long main script: the bar of the reader goes on through the pass and is cleared once at
// its end; with an error the bar stays as it was.
TEST_F(CompileTest, ProgressDisplayThroughThePass) {
    // Goes back over the bar's 20 characters, blanks them and goes back 21, one column further
    // than the bar is wide.
    std::string clear = std::string(20, '\b') + std::string(20, ' ') + std::string(21, '\b');
    auto count = [](const std::string& out, const std::string& what) {
        int n = 0;
        // The search resumes one character on, so overlapping matches count: a run of 21
        // backspaces holds the 20-backspace string twice.
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    // The script ends once by EndScript and once by running out after an ordinary keyword. The bar
    // must be cleared exactly once either way.
    for (const char* last : {"EndScript", "SoLong"}) {
        std::string text = sample_script(1000) + last + "\r\n";
        reset_compile_state(session);
        create_vars_state(session);
        testing::internal::CaptureStdout();
        read(text);
        int code = exit_code_of([&] { compile_script(session, session.state<ScriptState>().reader.head); });
        host::console_flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, -1);
        EXPECT_EQ(count(out, clear), 1) << last;
        // The clearing string accounts for three of these matches, so the rest must come from the
        // bar being redrawn.
        EXPECT_GE(count(out, std::string(20, '\b')), 20);
        release_script_list(session.state<ScriptState>().reader.head);
    }
    std::string bad = sample_script(1000) + "Frobnicate\r\n";
    reset_compile_state(session);
    create_vars_state(session);
    testing::internal::CaptureStdout();
    read(bad);
    int code = exit_code_of([&] { compile_script(session, session.state<ScriptState>().reader.head); });
    host::console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 31);
    EXPECT_EQ(count(out, clear), 0);
    // The bad word follows 1000 sample lines, so its line is 1001.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{25, 1001}}));
}

}  // namespace
