// Modules: a session finds commands, built-in values and condition words only in the modules it
// was given, and its upper-case table is its own; two sessions side by side do not see each other's.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/keywords.h"
#include "core/messages.h"
#include "core/module.h"
#include "core/session.h"
#include "interp/handlers.h"
#include "test_support.h"
#include "vars/vars.h"

namespace {

void answer_seven(Session&, const std::string&, std::string& out) { out = "7"; }
bool always(Session&, const std::string&, int&) { return true; }
void beep_elsewhere(Session&, Line&) {}

constexpr BuiltinValueRow kValues[] = {{"SEVENVALUE", 0, ValueOperand::None, 0, answer_seven}};
constexpr ConditionWordRow kWords[] = {{"ALWAYSTRUE", ConditionOperand::None, 0, 0, always}};
constexpr CommandRow kCommands[] = {{"Beep", beep_elsewhere, CMD_EXPANDS_ITSELF}};
constexpr Module kOwnRows = {"own", kCommands, {}, {}, nullptr, kValues, kWords, nullptr};
constexpr const Module* kOwnTable[] = {&kOwnRows};

class Modules : public ::testing::Test {
protected:
    void SetUp() override { test_support::start_host({"quillset", "--keys-text="}); }
    void TearDown() override { test_support::stop_host(); }
};

TEST_F(Modules, EachSessionLooksNamesUpInItsOwnModules) {
    test_support::TestSession engine;   // the engine's modules
    Session own;
    own.use_modules(kOwnTable);
    create_vars_state(own);   // the store the expansion works in

    EXPECT_EQ(own.modules().handler(TK_Beep), &beep_elsewhere);
    EXPECT_EQ(own.modules().flags(TK_Beep), CMD_EXPANDS_ITSELF);
    EXPECT_EQ(own.modules().handler(TK_EndScript), nullptr);
    EXPECT_EQ(engine.modules().handler(TK_Beep), &cmd_Beep);
    EXPECT_EQ(engine.modules().flags(TK_Beep), 0);

    std::string text = "SEVENVALUE DOSVERSION";
    expand_builtin_values(own, text);
    EXPECT_EQ(text, "7 DOSVERSION");
    std::string in_engine = "SEVENVALUE";
    expand_builtin_values(engine, in_engine);
    EXPECT_EQ(in_engine, "SEVENVALUE");

    EXPECT_NE(own.modules().find_condition_word("ALWAYSTRUE"), nullptr);
    EXPECT_EQ(own.modules().find_condition_word("VGA"), nullptr);
    EXPECT_EQ(engine.modules().find_condition_word("ALWAYSTRUE"), nullptr);
    EXPECT_NE(engine.modules().find_condition_word("VGA"), nullptr);
}

TEST_F(Modules, EachSessionUpperCasesWithItsOwnTable) {
    test_support::start_host({"quillset", "--keys-text=", "--machine=country=49"});
    Session country, own;
    country.startup.dos_major = 6;
    country.startup.dos_minor = 22;
    prepare_case_conversion(country);
    EXPECT_FALSE(using_own_case_table(country));
    EXPECT_TRUE(using_own_case_table(own));
    // 0x82 is 0x90 in the country table and 'E' in the engine's own.
    EXPECT_EQ(upper_case_char(country, 0x82), 0x90);
    EXPECT_EQ(upper_case_char(own, 0x82), 'E');
}

// A keyword's token comes from the index built with the engine, whatever the case of its spelling.
TEST(KeywordIndex, FindsEveryKeywordInAnyCase) {
    for (int token = 1; token <= kKeywordCount; ++token) {
        std::string name = g_keyword_table[token].name;
        int found = find_keyword(name.c_str(), name.size());
        ASSERT_GT(found, 0) << name;
        EXPECT_TRUE(equal_nocase(g_keyword_table[found].name, name)) << name;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_keyword(lower.c_str(), lower.size()), found) << name;
    }
    EXPECT_EQ(find_keyword("null", 4), 0);
    EXPECT_EQ(find_keyword("NoSuchKeyword", 13), 0);
}

}  // namespace
