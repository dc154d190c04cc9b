// The ASCII helpers: only the 52 letters change case, every other byte (0x80 and up included)
// stays, and the case-blind comparisons follow from that.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/ascii.h"

namespace {

// Usable where the keyword tables and option words are built at compile time.
static_assert(ascii_upper('q') == 'Q' && ascii_lower('Q') == 'q');
// Being a static_assert, this stops the build, not just a test run, if the comparison can no
// longer be evaluated at compile time.
static_assert(equal_nocase("GetQuedFiles", "GETQUEDFILES"));
// The result is an index into the text: "If [A] " fills positions 0 to 6, so the match starts at
// 7.
static_assert(find_nocase("If [A] CONTAINS b", "contains") == 7);

TEST(CoreAscii, LettersChangeCaseAndNothingElseDoes) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        // The expected values come from plain range tests, not from the helpers, so a mistake in a
        // helper cannot hide in its own expectation. Upper and lower case lie 0x20 apart: 'Q' is
        // 0x51 and 'q' is 0x71.
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        const unsigned char up = lower ? static_cast<unsigned char>(c - 0x20) : c;
        const unsigned char down = upper ? static_cast<unsigned char>(c + 0x20) : c;
        EXPECT_EQ(ascii_upper(c), up) << "byte " << b;
        EXPECT_EQ(ascii_lower(c), down) << "byte " << b;
        // The same bytes go in again as plain char, where 0x80 and up are negative on platforms
        // with a signed char. A range test or table lookup that forgot the sign would show here.
        EXPECT_EQ(ascii_upper(static_cast<char>(c)), static_cast<char>(up)) << "byte " << b;
        EXPECT_EQ(ascii_lower(static_cast<char>(c)), static_cast<char>(down)) << "byte " << b;
        EXPECT_EQ(is_letter(c), lower || upper) << "byte " << b;
    }
    // Code page 437 letters with accents keep their bytes: that is the country table's business.
    EXPECT_EQ(ascii_upper(std::string_view("quill\x81\x84\xE1set-9_z")), "QUILL\x81\x84\xE1SET-9_Z");
    // The high bytes here differ from those in the upper-case check above, so each direction is
    // tried on its own set.
    EXPECT_EQ(ascii_lower(std::string_view("QUILL\x9A\x8E\xC3SET-9_Z")), "quill\x9A\x8E\xC3set-9_z");
    EXPECT_EQ(ascii_upper(std::string_view("")), "");
}

TEST(CoreAscii, CharacterClasses) {
    // The view's length leaves out the literal's closing NUL, so byte 0 is expected not to be a
    // space.
    const std::string_view spaces = " \t\n\v\f\r";
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        EXPECT_EQ(is_space(c), spaces.find(static_cast<char>(c)) != std::string_view::npos) << "byte " << b;
        EXPECT_EQ(is_digit(c), c >= '0' && c <= '9') << "byte " << b;
    }
}

// Selects the function a row of the comparison table is run through; a new value needs a case both
// in name_of and in the switch of the test loop.
enum class Check { Equal, Starts, Ends, Contains };

struct CompareCase {
    Check check;
    std::string_view text, other;
    bool expected;
};

// Gives the function name for the failure message, so a failing row reads like the call that went
// wrong.
const char* name_of(Check t) {
    switch (t) {
        case Check::Equal: return "equal_nocase";
        case Check::Starts: return "starts_with_nocase";
        case Check::Ends: return "ends_with_nocase";
        case Check::Contains: return "contains_nocase";
    }
    // Reached only by a value outside the enumeration; it keeps every path returning a string.
    return "?";
}

TEST(CoreAscii, CaseBlindComparisons) {
    using namespace std::string_view_literals;
    // "@" with "`" and "[" with "{" differ only in bit 0x20, so a comparison that merely masks
    // that bit would wrongly match them. The sv suffix keeps the NUL inside "A\0b" and its length
    // of 3; a plain literal would be cut to "A". "\x81" stands apart from "ber" because b and e
    // are hex digits and would be read into the escape.
    const CompareCase cases[] = {
        {Check::Equal, "SetDirectVideo On", "setdirectvideo ON", true},
        {Check::Equal, "abc", "abcd", false},
        {Check::Equal, "abcd", "abc", false},
        {Check::Equal, "", "", true},
        {Check::Equal, "[ ]", "[ ]", true},
        {Check::Equal, "@", "`", false},       // 0x40 and 0x60 are no letters
        {Check::Equal, "[", "{", false},
        {Check::Equal, "\x81", "\x9A", false},  // u and U with diaeresis in code page 437
        {Check::Equal, "\xE4", "\xC4", false},  // the same pair in Latin-1
        {Check::Equal, "A\0b"sv, "a\0B"sv, true},
        {Check::Equal, "A\0b"sv, "a"sv, false},
        {Check::Starts, "NoInsertionPrompt", "noinsert", true},
        {Check::Starts, "no", "noinsert", false},
        {Check::Starts, "x", "", true},
        {Check::Starts, "", "x", false},
        {Check::Starts, "\x81" "ber", "\x9A", false},
        {Check::Ends, "english.lrm", ".LRM", true},
        {Check::Ends, "LRM", ".LRM", false},
        {Check::Ends, "C:\\ADFETSDF.mri", "adfetsdf.MRI", true},
        {Check::Ends, "abc", "", true},
        {Check::Contains, "Dialog Multiple", "MULTIPLE", true},
        {Check::Contains, "Multipl", "multiple", false},
        {Check::Contains, "", "", true},
        {Check::Contains, "", "a", false},
    };
    for (const CompareCase& c : cases) {
        bool got = false;
        switch (c.check) {
            case Check::Equal: got = equal_nocase(c.text, c.other); break;
            case Check::Starts: got = starts_with_nocase(c.text, c.other); break;
            case Check::Ends: got = ends_with_nocase(c.text, c.other); break;
            case Check::Contains: got = contains_nocase(c.text, c.other); break;
        }
        EXPECT_EQ(got, c.expected) << name_of(c.check) << "(\"" << c.text << "\", \"" << c.other << "\")";
    }
}

TEST(CoreAscii, FindsTheFirstOccurrenceFromAPosition) {
    constexpr size_t npos = std::string_view::npos;
    // `expected` counts from the start of `text`, not from `from`.
    struct FindCase {
        std::string_view text, wanted;
        size_t from, expected;
    };
    // "aab" with "AB" fails at 0 and must be tried again at 1. In the .OR. rows the matches lie at
    // 2 and 9: starting at 3 passes over the first, starting at 10 passes over both. An empty
    // `wanted` matches at `from` as long as that is not beyond the size, so 3 is found in "abc"
    // and 4 is not.
    const FindCase cases[] = {
        {"If [A] CONTAINS b", "contains", 0, 7},
        {"aab", "AB", 0, 1},
        {"x .OR. y .or. z", ".OR.", 0, 2},
        {"x .OR. y .or. z", ".OR.", 3, 9},
        {"x .OR. y .or. z", ".OR.", 10, npos},
        {"abc", "abcd", 0, npos},
        {"abc", "", 0, 0},
        {"abc", "", 3, 3},   // the empty text is found at the very end
        {"abc", "", 4, npos},
        {"abc", "c", 7, npos},
        {"\x81\x81", "\x9A", 0, npos},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(find_nocase(c.text, c.wanted, c.from), c.expected)
            << "find_nocase(\"" << c.text << "\", \"" << c.wanted << "\", " << c.from << ")";
}

}  // namespace
