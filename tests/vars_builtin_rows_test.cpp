// The rows of built-in values and condition words: every folder's rows registered in one search
// order, the reference page naming the same words in that order, and faulty rows refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library_support.h"
#include "test_support.h"
#include "sysinfo/command_table.h"
#include "vars/vars.h"

namespace {

using namespace library_test;

// The names in the first cell of the rows of the page's table under `heading`, in page order
// ("`DOSERRORCODE`, `OSERRORCODE`" gives two).
std::vector<std::string> table_names(const std::string& page, const std::string& heading) {
    std::vector<std::string> names;
    size_t from = page.find("\n## " + heading + "\n");
    if (from == std::string::npos) return names;
    size_t to = page.find("\n## ", from + 1);
    std::istringstream in(page.substr(from, to - from));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        for (size_t at = 0; (at = cell.find('`', at)) != std::string::npos;) {
            size_t end = cell.find('`', at + 1);
            std::string name = cell.substr(at + 1, end - at - 1);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
            names.push_back(name);
            at = end + 1;
        }
    }
    return names;
}

class BuiltinRows : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    void SetUp() override { test_support::start_host({"quillset", "--keys-text="}); }
    void TearDown() override { test_support::stop_host(); }
};

TEST_F(BuiltinRows, TheReferencePageNamesEveryRegisteredWordInSearchOrder) {
    std::string page = slurp(std::string(QS_SOURCE_DIR) + "/docs/script-reference.md");
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(session.modules().unfilled_places().empty());
    EXPECT_EQ(session.modules().value_names(), table_names(page, "Built-in values"));
    std::vector<std::string> documented = table_names(page, "Conditions: built-in tests");
    std::vector<std::string> registered = session.modules().word_names();
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()),
              std::set<std::string>(documented.begin(), documented.end()));
    EXPECT_EQ(registered.size(), documented.size());
}

void no_value(Session&, const std::string&, std::string&) {}
bool no_test(Session&, const std::string&, int&) { return false; }

// A session given the engine's modules and one more made by `module_of(row)` ends the program
// with 255 for every row.
template <class Row, size_t N, class Make> void expect_refused(const Row (&rows)[N], Make module_of) {
    for (const Row& row : rows) {
        const Module extra = module_of(row);
        Session with_extra;
        const Module* const table[] = {&kVarsModule, &kSysinfoModule, &extra};
        try {
            with_extra.use_modules(table);
            ADD_FAILURE() << row.name << " was registered";
        } catch (const test_support::Ended& e) {
            EXPECT_EQ(e.code, 255) << row.name;
        }
    }
}

// Each faulty row is a fault of the engine: printed, and the process ends with 255.
TEST_F(BuiltinRows, FaultyRowsEndTheProgram) {
    static const BuiltinValueRow kValueRows[] = {
        {"DOSVERSION", 200, ValueOperand::None, 0, no_value},   // a name registered already
        {"NEWNAME", 0, ValueOperand::None, 0, no_value},        // a place taken already
        {"NewName", 200, ValueOperand::None, 0, no_value},      // not upper case
        {"X", 200, ValueOperand::None, 0, no_value},            // too short to be found
        {"NEWNAME", 255, ValueOperand::None, 0, no_value},      // beyond the places
        {"NEWNAME", 200, ValueOperand::None, 0, nullptr},       // no value
    };
    expect_refused(kValueRows, [](const BuiltinValueRow& row) {
        return Module{"extra", {}, {}, {}, nullptr, std::span(&row, 1), {}, nullptr};
    });
    static const ConditionWordRow kWordRows[] = {
        {"VGA", ConditionOperand::None, 0, 0, no_test},         // registered already
        {"NEW WORD", ConditionOperand::None, 0, 0, no_test},
        {"NEWWORD", ConditionOperand::None, 0, 0, nullptr},
    };
    expect_refused(kWordRows, [](const ConditionWordRow& row) {
        return Module{"extra", {}, {}, {}, nullptr, {}, std::span(&row, 1), nullptr};
    });
}

TEST_F(BuiltinRows, PlacesWithoutARowAreNamed) {
    static const BuiltinValueRow kRows[] = {
        {"THIRD", 2, ValueOperand::None, 0, [](Session&, const std::string&, std::string& v) { v = "3"; }},
        {"FIRST", 0, ValueOperand::None, 0, [](Session&, const std::string&, std::string& v) { v = "1"; }},
    };
    static const Module kOnly = {"only", {}, {}, {}, nullptr, kRows, {}, nullptr};
    static const Module* const kTable[] = {&kOnly};
    session.use_modules(kTable);
    EXPECT_EQ(session.modules().unfilled_places(), std::vector<int>{1});
    EXPECT_EQ(session.modules().value_names(), (std::vector<std::string>{"FIRST", "THIRD"}));
    std::string text = "THIRD FIRST DOSVERSION";
    expand_builtin_values(session, text);
    EXPECT_EQ(text, "3 1 DOSVERSION");
}

// Values and condition words of the variable store, the survey, the library and the modem in one
// run of the real engine; the search order runs across the folders (MAINMEMORY is looked for
// before TEXTFORNUMBER takes its digits, ENVIRONMENTSTRINGFOR before MAINMEMORY), and a row's
// own error ends the condition.
TEST(BuiltinRowsEndToEnd, EveryFolderAnswersItsWordsInOneSearchOrder) {
    Product p;
    p.source("readme.txt", "hello\r\n");
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/readme.txt groups=5\n").code, 0);
    RunResult r = p.engine(
        "PopUp \"<DOSVERSION/MAINMEMORY/DISKCOUNT/QUESIZE/MODEMTYPE>\"\r\n"
        "PopUp \"<TEXTFORNUMBER MAINMEMORY>\"\r\n"
        "PopUp \"<ENVIRONMENTSTRINGFOR MAINMEMORY >\"\r\n"
        "If 80386 .AND. DRIVEISPRESENT C .AND. FILEISINLIBRARY README.TXT .AND. .NOT. ESCAPED\r\n"
        "PopUp \"conditions hold\"\r\n"
        "EndIf\r\n"
        "If DRIVEISREADY Q\r\n"
        "PopUp \"not reached\"\r\n"
        "EndIf\r\n"
        "SoLong\r\n",
        "xxxxxxx", {"--machine=cpu=386", "--machine=conventional=512", "--machine=dos=6.22", "--env=MAINMEMORY=big"});
    std::string screen = p.screen_text();
    EXPECT_NE(screen.find("<6.20/512/1/0/0>"), std::string::npos) << screen;
    EXPECT_NE(screen.find("<five hundred and twelve>"), std::string::npos) << screen;
    EXPECT_NE(screen.find("<big >"), std::string::npos) << screen;
    EXPECT_NE(screen.find("conditions hold"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Error Code 2105"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("not reached"), std::string::npos) << screen;
    EXPECT_EQ(r.code, 31) << r.out << r.err;
}

}  // namespace
