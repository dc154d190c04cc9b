// Text routines, argument positions and the argument splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/line.h"
#include "core/session.h"

namespace {

// Checks the in-place text routines, the argument positions of a line and the splitter that turns
// argument text into a list. Most cases sit in tables of input and expected result, walked by one
// loop each. The routines edit their buffer, so run() first copies the literal into a work-line
// buffer, which it has to fit. Lines go through set_line, which records argument positions before
// a test asks for them.
std::string run(void (*f)(char*), const char* in) {
    char buf[kWorkLineSize];
    std::strcpy(buf, in);
    f(buf);
    return buf;
}

// The name is there for the failure message, since a function pointer would not tell which routine
// failed.
struct TextCase {
    void (*routine)(char*);
    const char* name;
    const char* input;
    const char* expected;
};

TEST(InterpText, InPlaceRoutines) {
    // strip_quotes removes one pair, and only when the text both starts and ends with a quote that
    // are two separate characters. Quotes in between stay, as in "a b" c".
    const TextCase cases[] = {
        {strip_quotes, "strip_quotes", "\"abc\"", "abc"},
        {strip_quotes, "strip_quotes", "\"abc", "\"abc"},
        {strip_quotes, "strip_quotes", "abc\"", "abc\""},
        {strip_quotes, "strip_quotes", "\"\"", ""},
        {strip_quotes, "strip_quotes", "\"", "\""},
        {strip_quotes, "strip_quotes", "\"a b\" c\"", "a b\" c"},
        {trim_trailing, "trim_trailing", "ab \t\r\n", "ab"},
        {trim_trailing, "trim_trailing", " ", " "},  // the first character stays
        {trim_trailing, "trim_trailing", "", ""},
        {trim_trailing, "trim_trailing", "a\xA0", "a\xA0"},  // above 0x7F: no whitespace
        {trim_leading, "trim_leading", " \t\v\fab c", "ab c"},
        {trim_leading, "trim_leading", "   ", ""},
        {collapse_blanks, "collapse_blanks", "  a \t b\r\n\nc  ", "a b c"},
        {collapse_blanks, "collapse_blanks", " \t ", ""},
        {collapse_backslashes, "collapse_backslashes", "C:\\\\DIR\\\\\\SUB\\", "C:\\DIR\\SUB\\"},
        {collapse_backslashes, "collapse_backslashes", "\\\\", "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.routine, c.input), c.expected) << c.name << " on [" << c.input << "]";
}

TEST(InterpText, DeleteInsertFind) {
    char buf[kWorkLineSize];
    std::strcpy(buf, "abcdef");
    delete_chars(buf, 1, 2);
    EXPECT_STREQ(buf, "adef");
    // A count beyond the end deletes what is there: from position 2 of adef only the e and f go. A
    // start past the end, as in the next call, changes nothing.
    delete_chars(buf, 2, 100);
    EXPECT_STREQ(buf, "ad");
    delete_chars(buf, 5, 1);
    EXPECT_STREQ(buf, "ad");

    std::strcpy(buf, "ad");
    EXPECT_TRUE(insert_text(buf, "bc", 1));
    EXPECT_STREQ(buf, "abcd");
    // A position past the end appends.
    EXPECT_TRUE(insert_text(buf, "XY", 99));
    EXPECT_STREQ(buf, "abcdXY");

    // The result is kept within the work line.
    std::string big(490, 'x');
    std::strcpy(buf, big.c_str());
    // 490 and 16 characters do not fit. The inserted text goes in whole at position 10, characters
    // are lost from the end of the old text, and false reports the cut.
    EXPECT_FALSE(insert_text(buf, "0123456789ABCDEF", 10));
    EXPECT_EQ(std::strlen(buf), size_t(kWorkLineSize - 1));
    EXPECT_EQ(std::string(buf, 10), std::string(10, 'x'));
    EXPECT_EQ(std::string(buf + 10, 16), "0123456789ABCDEF");

    EXPECT_EQ(find_text_nocase("If [A] CONTAINS b", "contains"), 7);
    EXPECT_EQ(find_text_nocase("abc", "abcd"), -1);
    EXPECT_EQ(find_text_nocase("aab", "ab"), 1);
    // Empty search text is found at position 0, not reported as missing.
    EXPECT_EQ(find_text_nocase("abc", ""), 0);
    EXPECT_EQ(index_of_char(':', "ab:c:"), 2);
    EXPECT_EQ(index_of_char('z', "abc"), -1);

    char word[8];
    first_word(word, "Hello\tworld", sizeof word);
    EXPECT_STREQ(word, "Hello");
    // The size counts the terminator, so eight bytes hold seven characters of the word.
    first_word(word, "verylongwordhere", sizeof word);
    EXPECT_STREQ(word, "verylon");
    EXPECT_EQ(first_word(" lead"), "");
}

// Positions are recorded from the text as it is now, so record_arguments has to run again after
// each change to it.
void set_line(Line& line, const char* text) {
    std::strcpy(line.text, text);
    record_arguments(line);
}

TEST(InterpText, ArgumentPositions) {
    Line line;
    set_line(line, "Beep");
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(has_argument(line, i));
    set_line(line, "Cmd a b c d e f g h i j k l");
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(has_argument(line, i));
    EXPECT_EQ(argument_word(line, 1), "a");
    // Argument 10 is j. The words k and l have no position checked here but can be reached through
    // the rest of the line.
    EXPECT_STREQ(argument_rest(line, 10), "j k l");  // the rest of the line stays reachable
    // Quotes do not protect blanks in the argument vector.
    set_line(line, "Cmd \"a b\"  c");
    EXPECT_EQ(argument_word(line, 1), "\"a");
    EXPECT_EQ(argument_word(line, 2), "b\"");
    EXPECT_EQ(argument_word(line, 3), "c");
    EXPECT_FALSE(has_argument(line, 4));
}

// error is 0 or the number the splitter returns; entries are compared only for cases that succeed.
struct SplitCase {
    const char* text;
    int error;
    std::vector<std::string> entries;
};

TEST(InterpText, SplitArgumentText) {
    // An open parenthesis keeps blanks inside one entry, and text after the closing one still
    // belongs to it, as in x(two words)y. Parentheses that do not pair up give 244, an unclosed
    // quote 15.
    const SplitCase cases[] = {
        {"", 0, {}},
        {"   ", 0, {}},
        {"a b  c", 0, {"a", "b", "c"}},
        {"a\tb", 0, {"a", "b"}},
        {"\"quoted text\"word", 0, {"quoted text", "word"}},
        {"\"a b\" c", 0, {"a b", "c"}},
        {"x(two words)y", 0, {"x(two words)y"}},
        {"x(a (b c", 0, {"x(a (", "b", "c"}},  // a second "(" ends the group
        {"x(a (b) c", 244, {}},       // the ")" after the group closed
        {"a)", 244, {}},
        {"(open", 244, {}},
        {"\"open", 15, {}},
        {"\"(\" b", 0, {"(", "b"}},   // a parenthesis inside quotes is plain text
        {"ab\"cd\"", 0, {"ab\"cd\""}},
        {"\"\" x", 0, {"", "x"}},
    };
    for (const auto& c : cases) {
        ArgumentList list;
        int e = split_argument_text(c.text, list);
        EXPECT_EQ(e, c.error) << "[" << c.text << "]";
        if (e || c.error) continue;
        ASSERT_EQ(list.size(), c.entries.size()) << "[" << c.text << "]";
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], c.entries[i]) << c.text;
        // The items end with a null pointer that size() does not count.
        EXPECT_EQ(list.items.back(), nullptr);
    }
}

TEST(InterpText, SplitWithoutFirstArgumentIsEmpty) {
    Session session;
    Line line;
    set_line(line, "Keyword");
    // The line has no first argument, so the text a b c is not split at all. The list is empty but
    // still holds its closing null.
    ArgumentList list = split_arguments(session, line, "a b c", false);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0], nullptr);
    // Without a line there is no such condition, and the same text gives three entries.
    list = split_arguments(session, "a b c", false);
    EXPECT_EQ(list.size(), 3u);
    release_arguments(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
