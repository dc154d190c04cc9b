// The variable store lives in the session's record: two sessions hold separate stores, a record
// made again is an empty store, and work given up after an error leaves the record ready for the
// next entry point.
#include "vars_test_support.h"

namespace {

TEST_F(VarsTest, EachSessionHasItsOwnStore) {
    Script s = script({"DefineVariables", "Number [Count] := 7", "EndDefineVariables", "[String1]"});
    define(s);
    set_variable_from_text(session, "[String1]", "first");
    vars_state(session).predefined.installation_directory = "C:\\FIRST";
    vars_state(session).builtin_state.choice_text = "Picked";

    test_support::TestSession other;
    EXPECT_EQ(kind_of_reference(other, "[Count]"), VK_None);
    EXPECT_EQ(find_text_array(other, "[Count]"), -1);
    std::string text = "[Count] [String1] [InstallationDirectory] CHOICETEXT";
    expand_text(other, text);
    EXPECT_EQ(text, "[Count] [String1]  ");

    text = "[Count] [String1] [InstallationDirectory] CHOICETEXT";
    expand_text(session, text);
    EXPECT_EQ(text, "7 first C:\\FIRST Picked");
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, ARecordMadeAgainIsAnEmptyStore) {
    Script s = script({"DefineVariables NoSyntaxCheck", "Text [Title] := Quill", "EndDefineVariables"});
    define(s);
    vars_state(session).expansion_override = true;
    ASSERT_EQ(kind_of_reference(session, "[Title]"), VK_Text);
    ASSERT_TRUE(vars_state(session).no_syntax_check);

    create_vars_state(session);
    const VarsState& fresh = vars_state(session);
    EXPECT_EQ(kind_of_reference(session, "[Title]"), VK_None);
    EXPECT_FALSE(fresh.no_syntax_check);
    EXPECT_FALSE(fresh.expansion_override);
    EXPECT_EQ(fresh.last_defined_level, -1);
    EXPECT_FALSE(fresh.level_tables[0].created);
    EXPECT_EQ(fresh.numbered_register.total, 0);
    EXPECT_EQ(fresh.predefined.boot_drive, 'C');
}

TEST_F(VarsTest, GivenUpWorkLeavesTheStoreReadyForTheNextEntryPoint) {
    Script s = script({"", "[Number1] [String1]"});
    define(s);
    for (int round = 0; round < 3; ++round) {
        std::string too_long(kWorkTextMax + 1, 'x');
        expand_text(session, too_long);    // error 199: given up, the text left as it was
        EXPECT_EQ(last_error(), 199);
        EXPECT_EQ(vars_state(session).entry_depth, 0);
        errors.clear();
        // The next entry point is the outermost again: its own error is its own neutral result.
        EXPECT_EQ(evaluate_expression(session, "1 / 0"), 0);
        EXPECT_EQ(last_error(), 234);
        EXPECT_EQ(vars_state(session).entry_depth, 0);
        errors.clear();
        set_variable_from_text(session, "[Number1]", "12");
        std::string text = "[Number1]";
        expand_text(session, text);
        EXPECT_EQ(text, "12");
        EXPECT_EQ(last_error(), 0);
    }
}

}  // namespace
