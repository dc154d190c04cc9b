// The script reader: line splitting, continuations, comments, limits, blocks, scrambling,
// InCase balance and SetDirectVideo lines.
#include "script_test_support.h"

namespace {

using ReaderTest = ScriptTest;

// Feeds raw script bytes to the reader and checks the nodes it makes: their texts, numbers and
// block ownership. Applying the same key twice gives the text back, so scramble can make the input
// that the reader has to turn into plain text. The tests share the session, whose reader state
// holds the newest list, so those that read repeatedly release it before the next read. Scripts
// the reader refuses are run through exit_code_of with the output captured, because the error ends
// the run and its number is found in the printed text.
std::string scramble(std::string text) {
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    return text;
}

TEST_F(ReaderTest, SplitsTrimsAndDropsComments) {
    read(crlf({
        "  Beep  ",
        "",
        ";; only a comment",
        "\tSoLong ;; trailing words",
        "Say \"a ;; b\"",
        "\xE1\xE2 high bytes stay\xFF",
        "  \t  ",
    }));
    auto n = nodes();
    ASSERT_EQ(n.size(), 7u);
    // Blank and comment-only lines keep their nodes, with a null text shown as "<null>", so the
    // numbering stays true to the script. A comment starts at ;; even inside quotes, which leaves
    // Say "a. The byte 0xFF at a line's end is not taken for a blank.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep", "<null>", "<null>", "SoLong", "Say \"a", "\xE1\xE2 high bytes stay\xFF", "<null>"}));
    for (size_t i = 0; i < n.size(); ++i) {
        EXPECT_EQ(n[i]->line, (int)i);
        EXPECT_EQ(n[i]->token, TK_NotCompiled);
        EXPECT_EQ(n[i]->if_level, 0);
        EXPECT_EQ(n[i]->case_no, 0);
        EXPECT_EQ(n[i]->flags, 0);
    }
    EXPECT_EQ(n[0]->owns_block, 1);
    EXPECT_EQ(session.script_table[0].head, n[0]);
    // The counter is the number of lines read, 7, while the last node's number is 6.
    EXPECT_EQ(session.state<ScriptState>().reader.line_counter, 7);
}

TEST_F(ReaderTest, ContinuationsJoinWithOneBlank) {
    // An arrow, with the blanks around it and any line ends straight after it, becomes one blank,
    // even in the middle of a line. That blank is trimmed away at either end, so "->Beep" gives
    // "Beep". In the fifth row the blanks stop the skipping of line ends, so the next carriage
    // return ends the line and B stands alone.
    struct Case {
        std::string raw;
        std::vector<std::string> lines;
    } cases[] = {
        {"Say one ->\r\n\r\n   two\r\nBeep\r\n", {"Say one two", "Beep"}},
        {"A->B\r\n", {"A B"}},
        {"A   ->   B\r\n", {"A B"}},
        {"A ->\r\n\r\n\r\n  B ->\r\nC\r\n", {"A B C"}},
        {"A ->\r\n   \r\nB\r\n", {"A", "B"}},  // blanks between the pairs end the skip
        {"->Beep\r\n", {"Beep"}},
        {"A ->", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        read(c.raw);
        EXPECT_EQ(texts(), c.lines);
        release_script_list(session.state<ScriptState>().reader.head);
    }
}

TEST_F(ReaderTest, ContinuationLinesDoNotCount) {
    read(crlf({"Beep ->", "  more", "", "Second"}));
    auto n = nodes();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(text_of(n[2]), "Second");
    EXPECT_EQ(n[2]->line, 2);
}

TEST_F(ReaderTest, LastLineWithoutLineEndIsKept) {
    read("Beep\r\nSoLong");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep", "SoLong"}));
}

TEST_F(ReaderTest, CtrlZEndsALine) {
    read("Beep\x1A" "SoLong\r\n");
    // The byte 0x1A ends the line as a carriage return does, but not the script: the text behind
    // it is still read.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep", "SoLong"}));
}

TEST_F(ReaderTest, BareLineFeedsMakeOneLine) {
    read("Beep\nSoLong\n");
    // A line feed by itself is ordinary text inside a line, so both words land in one node. The
    // last one goes with the trailing blanks.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep\nSoLong"}));
}

TEST_F(ReaderTest, LineLengthLimit) {
    // The longest line that is accepted; one more character is refused below.
    read(crlf({std::string(511, 'x')}));
    ASSERT_EQ(nodes().size(), 1u);
    EXPECT_EQ(std::string(nodes()[0]->text).size(), 511u);
    release_script_list(session.state<ScriptState>().reader.head);

    // The second line is 509 characters behind 3 blanks. It is refused although its trimmed text
    // would fit, so leading blanks count towards the limit of 511.
    for (const std::string& line : {std::string(512, 'x'), "   " + std::string(509, 'y'), std::string(3000, 'z')}) {
        session.run.exit_code = 31;
        testing::internal::CaptureStdout();
        int code = exit_code_of([&] { read(crlf({"Beep", line, "SoLong"})); });
        host::console_flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 31);
        EXPECT_NE(out.find("\nError Code 2189\n"), std::string::npos) << out;
        // The run ended in the middle of reading, so the list may already hold the lines before
        // the long one.
        release_script_list(session.state<ScriptState>().reader.head);
    }
}

TEST_F(ReaderTest, LogicalLineThatCannotFitInABlockIsRefused) {
    // Collected it is short, but its raw text runs past one block: no endless re-reading.
    std::string raw = "Say a ->" + std::string(5000, ' ') + "b\r\nBeep\r\n";
    testing::internal::CaptureStdout();
    // The 5000 blanks alone are more than a block of 4095 bytes. The error has the same number as
    // for a line that is too long.
    int code = exit_code_of([&] { read(raw); });
    host::console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, session.run.exit_code);
    EXPECT_NE(out.find("Error Code 2189"), std::string::npos);
}

TEST_F(ReaderTest, BlockOfExactly4095BytesEndingInCarriageReturn) {
    // Line one fills the block up to its carriage return at byte 4094; its line feed is the
    // first byte of the next block and goes as leading whitespace.
    std::string text;
    std::vector<std::string> expected;
    while (text.size() < 4095 - 400) {
        // The filling letter changes from line to line, so lines that are lost or swapped show up
        // in the comparison.
        std::string l = "Say " + std::string(300, 'a' + expected.size() % 26);
        expected.push_back(l);
        text += l + "\r\n";
    }
    // The 5 stands for "Say " and the carriage return. Thirteen lines of 306 bytes make 3978, so
    // 112 letters are left to fill, and 3978 + 4 + 112 + 1 = 4095.
    std::string last = "Say " + std::string(4095 - text.size() - 5, 'q');
    expected.push_back(last);
    text += last + "\r";
    ASSERT_EQ(text.size(), 4095u);
    text += "\nSecond block\r\n";
    expected.push_back("Second block");
    read(text);
    EXPECT_EQ(texts(), expected);
    auto n = nodes();
    // A line feed taken for a line of its own would push this number up by one.
    EXPECT_EQ(n.back()->line, (int)expected.size() - 1);
    EXPECT_EQ(n.back()->owns_block, 1);  // the second block's first line
}

TEST_F(ReaderTest, LinesAcrossBlocksAreReadWhole) {
    // Many scripts whose lines fall across block ends at every offset: every line comes back
    // whole, in order, with its logical number.
    for (int shift = 0; shift < 40; ++shift) {
        // The leading blanks move all later lines by one byte per round. They form a blank first
        // line, hence the "<null>" expected at the front.
        std::string text(static_cast<size_t>(shift), ' ');
        text += "\r\n";
        std::vector<std::string> expected{"<null>"};
        // 13000 bytes is more than three blocks of 4095, so each round crosses several block ends.
        for (int i = 0; text.size() < 13000; ++i) {
            // The lengths are scattered from 1 to 480, which keeps even the joined lines within
            // the limit of 511 characters.
            int len = 1 + (i * 37 + shift * 11) % 480;
            std::string l = "L" + std::to_string(i) + std::string(static_cast<size_t>(len), '.');
            if (i % 7 == 3) {
                text += "Joined" + std::to_string(i) + " ->\r\n  " + l + "\r\n";
                expected.push_back("Joined" + std::to_string(i) + " " + l);
            } else {
                text += l + "\r\n";
                expected.push_back(l);
            }
        }
        SCOPED_TRACE(shift);
        testing::internal::CaptureStdout();  // the progress display
        read(text, false);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(texts(), expected);
        auto n = nodes();
        for (size_t i = 0; i < n.size(); ++i) ASSERT_EQ(n[i]->line, (int)i);
        // Bytes of a line that was cut by a block end must count once, though the line is read
        // whole later.
        EXPECT_EQ(session.state<ScriptState>().reader.consumed, text.size());
        release_script_list(session.state<ScriptState>().reader.head);
    }
}

TEST_F(ReaderTest, EveryBlockHasOneOwnerOfItsTexts) {
    std::string text;
    // Every fifth line is empty, so nodes without a text stand among the others. The whole comes
    // to 17,512 bytes, which is more than four blocks.
    for (int i = 0; i < 2000; ++i) text += (i % 5 == 0 ? std::string() : "Line " + std::to_string(i)) + "\r\n";
    testing::internal::CaptureStdout();
    read(text);
    testing::internal::GetCapturedStdout();
    int owners = 0;
    const char* block_start = nullptr;
    for (LineNode* n : nodes()) {
        // An owner's text is the start of its allocation, and the texts after it are measured
        // against it until the next owner. Releasing a list depends on this: a missing mark would
        // leak a block, a wrong one would free a pointer into its middle.
        if (n->owns_block) {
            ASSERT_NE(n->text, nullptr);
            ++owners;
            block_start = n->text;
        } else if (n->text) {
            ASSERT_NE(block_start, nullptr);
            EXPECT_GT(n->text, block_start);  // stored behind its block's first text
        }
    }
    // About 15 KB of text: four blocks of 4095 bytes.
    EXPECT_EQ(owners, (int)((text.size() + 4094) / 4095));
}

TEST_F(ReaderTest, ScrambledScriptReadsLikePlainText) {
    std::string plain = crlf({"Beep", "  Say hello ;; comment", "SoLong"});
    read(plain);
    auto expected = texts();
    release_script_list(session.state<ScriptState>().reader.head);
    // 9 is the length of "Encrypted", so reading starts behind the word, which is scrambled along
    // with the rest.
    read(scramble("Encrypted" + plain), true, 9);
    EXPECT_EQ(texts(), expected);
}

TEST_F(ReaderTest, ReadsOnlyTheGivenExtent) {
    // "garbage" with its line end takes 9 bytes, the offset used below. The next two lines take 6
    // + 8 = 14, the length given, which leaves "trailer" out.
    std::string data = "garbage\r\nBeep\r\nSoLong\r\ntrailer";
    read_script_memory(session, data.data(), data.size(), 9, 14, false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep", "SoLong"}));
    release_script_list(session.state<ScriptState>().reader.head);
    // A length past the end of the data reads what is there.
    testing::internal::CaptureStdout();
    read_script_memory(session, data.data(), data.size(), 9, 100000, false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(texts().back(), "trailer");
}

TEST_F(ReaderTest, InCaseBalanceCountsLinePrefixes) {
    // Only the start of a line counts, in any case of letters, so "incasement" is a second opener
    // and balances the second closer.
    read(crlf({"InCase [Number1]", "=1: Beep", "incasement", "EndInCase", "endincase"}));
    EXPECT_EQ(session.state<ScriptState>().reader.incase_balance, 0);
    release_script_list(session.state<ScriptState>().reader.head);

    // The balances are +1, -1 and -1. In the last script the commented InCase must not count: if
    // it did, two openers would meet two closers and the script would pass.
    for (const auto& lines : {std::vector<std::string>{"InCase [Number1]", "=1: Beep"},
                              std::vector<std::string>{"EndInCase"},
                              std::vector<std::string>{"InCaseAnything", "  ;; InCase", "EndInCase", "EndInCaseX"}}) {
        testing::internal::CaptureStdout();
        int code = exit_code_of([&] { read(crlf(lines)); });
        host::console_flush();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, session.run.exit_code);
        EXPECT_NE(out.find("\nError Code 2242"), std::string::npos) << out;
        release_script_list(session.state<ScriptState>().reader.head);
    }
}

TEST_F(ReaderTest, SetDirectVideoLinesApplyWhileReading) {
    // Once blanks and comment are trimmed, the line must match in full, with one blank between the
    // words and in any case of letters. Otherwise the value stays as it was, as it does with two
    // blanks or a further word.
    struct Case {
        const char* line;
        uint8_t before, after;
    } cases[] = {
        {"SetDirectVideo Off", 1, 0},
        {"sETdIRECTvIDEO oFF", 1, 0},
        {"   SetDirectVideo Off   ;; at once", 1, 0},
        {"SetDirectVideo On", 0, 1},
        {"SetDirectVideo Off now", 1, 1},
        {"SetDirectVideo  Off", 1, 1},
        {"Say SetDirectVideo Off", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        g_startup.direct_video = c.before;
        read(crlf({c.line}));
        EXPECT_EQ(g_startup.direct_video, c.after);
        release_script_list(session.state<ScriptState>().reader.head);
    }
    g_startup.no_direct_video = 1;
    g_startup.direct_video = 0;
    // With no_direct_video set, the same line that gave 1 in the table changes nothing.
    read(crlf({"SetDirectVideo On"}));
    EXPECT_EQ(g_startup.direct_video, 0);
}

TEST_F(ReaderTest, ProgressDisplayForLongScripts) {
    std::string small = crlf({"Beep"});
    testing::internal::CaptureStdout();
    read(small);
    host::console_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    release_script_list(session.state<ScriptState>().reader.head);

    std::string big;
    while (big.size() <= 10000) big += "Say something longer than usual\r\n";
    testing::internal::CaptureStdout();
    read(big);
    host::console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only there, so this checks that the output
    // begins with 21 blanks.
    EXPECT_EQ(out.rfind(std::string(21, ' '), 0), 0u) << out;
    // Twenty backspaces return to the start of the bar, so that it can be drawn over.
    EXPECT_NE(out.find(std::string(20, '\b')), std::string::npos);
    // The final bar is full: twenty 0xFE characters, shown as U+25A0.
    std::string full;
    for (int i = 0; i < 20; ++i) full += "\xE2\x96\xA0";
    EXPECT_NE(out.find(full), std::string::npos);
    release_script_list(session.state<ScriptState>().reader.head);

    // A script read for LoadScript shows nothing.
    testing::internal::CaptureStdout();
    // The last argument switches the display off, for the same text that has just drawn a bar.
    read_script_memory(session, big.data(), big.size(), 0, (uint32_t)big.size(), false, false);
    host::console_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ReaderTest, ReadsIntoTheCurrentSlotAndRegistersVariables) {
    session.current_script_slot = 3;
    read(crlf({"[Number4] := 1", "[String7] := x"}));
    // The slot and the reader hold the same list. That is why the slot is cleared before the list
    // is released through the reader.
    EXPECT_EQ(session.script_table[3].head, session.state<ScriptState>().reader.head);
    EXPECT_EQ(vars_state(session).numbered_register.total, 2);
    session.script_table[3].head = nullptr;
    release_script_list(session.state<ScriptState>().reader.head);

    // A fresh variable state starts the count at 0 again, so the 2 from the first read cannot hide
    // what the second one does.
    create_vars_state(session);
    std::string text = crlf({"[Number4] := 1"});
    read_script_memory(session, text.data(), text.size(), 0, (uint32_t)text.size(), false, false);
    // The line names a numbered variable, yet none is registered, because the last argument was
    // false.
    EXPECT_EQ(vars_state(session).numbered_register.total, 0);
    session.script_table[3].head = nullptr;
}

}  // namespace
