// Conditions: comparisons, "contains", the operators and their binding, groups, boolean
// built-ins and the errors.
#include "vars_test_support.h"

namespace {

// One row of the table: a condition text, the truth it must give, and the error it must leave
// behind. ConditionTable turns each row into its own test.
struct ConditionCase {
    const char* text;
    bool value;
    // Expected last_error() after the evaluation; 0 means none. Every row with another number also
    // expects false, so the error is what separates a refused condition from one that is simply
    // not met.
    int error;
};

// Several rows are chosen so that a wrong rule gives the opposite answer. "10 > 9" would be false
// if compared as text. "1 = 1 .OR. 1 = 2 .AND. 1 = 2" is true because .AND. is taken first,
// leaving true .OR. false; read left to right it would end as true .AND. false. ".NOT. 1 = 1 .AND.
// 1 = 2" is false, but would be true if .NOT. covered the whole text.
const ConditionCase kCases[] = {
    // numbers and versions
    {"3.3 < 6.22", true, 0},
    {"6 = 6.0", true, 0},
    {"10 > 9", true, 0},
    {"-5 < 3", true, 0},
    {"-5 > -40", true, 0},
    {"4000000000 > 3000000000", true, 0},   // digit texts compare unsigned
    {"[Number1] + 1 > 2", true, 0},         // arithmetic before normalising
    {"[Number1] * 2 = 8", true, 0},
    {"[Number1] <= 4", true, 0},
    {"[Number1] >= 5", false, 0},
    {"[Number1] <> 4", false, 0},
    {"1 == 1", false, 0},                   // unknown operator in a numeric comparison
    // texts
    {"ABC = abc", true, 0},
    {"A < B", true, 0},
    {"B <= A", false, 0},
    {"A <> B", true, 0},
    {"[String1] = BLANKSTRING", true, 0},
    {"[String2] = BLANKSTRING", false, 0},
    {"[String2] = ABC", true, 0},
    {"hello   world = HELLO WORLD", true, 0},
    {"\"a=b\" = \"a=b\"", true, 0},         // operator inside a quoted left operand is not taken
    {"\"abc", false, 0},                    // no second quote: no operator
    {"A == A", false, 43},
    {"A => A", false, 43},
    {"no operator here", false, 0},
    // contains
    {"abcdef contains CD", true, 0},
    {"[String2] contains b", true, 0},
    {"abcdef contains x", false, 0},
    // truth characters and Logical variables
    {"[YesOrNo1] = Y", true, 0},
    {"[YesOrNo2] = Y", false, 0},
    {"Y", true, 0},
    {"N", false, 0},
    // operators: .NOT. binds tightest, then .AND., then .OR.
    {"1 = 1 .OR. 1 = 2 .AND. 1 = 2", true, 0},
    {".NOT. 1 = 1 .AND. 1 = 2", false, 0},
    {".NOT. 1 = 2", true, 0},
    {"1 = 1 .AND. 2 = 2 .AND. 3 = 3", true, 0},
    {"1 = 2 .OR. 2 = 3 .OR. 3 = 3", true, 0},
    {"1=1.AND.2=2", true, 0},
    {"(1 = 1 .OR. 1 = 2) .AND. 2 = 2", true, 0},
    {"(1 = 2 .OR. (2 = 2 .AND. 3 = 3))", true, 0},
    {".AND. 1 = 1", false, 116},
    {"1 = 1 .AND.", false, 116},
    {".NOT. .NOT. 1 = 1", false, 116},
    {"1.AND.Y", false, 116},
    // groups
    {") (1 = 1)", false, 116},
    {"(1 = 1", false, 116},
    // boolean built-ins (machine defaults: 486, VGA, enhanced keyboard, two serial ports)
    {"VGA = Y", true, 0},
    {"VGA .AND. 80486 = Y", true, 0},
    {"(VGA .OR. EGA) .AND. 80386 = Y", false, 0},
    {"OMEGA = Y", false, 0},                // EGA found at the end of OMEGA
    {"OS2 .OR. WINDOWS = Y", false, 0},
    {"COMPORTPRESENT 1 = Y", true, 0},
    {"COMPORTPRESENT 5 = Y", false, 0},
    {"DRIVEISPRESENT C = Y", true, 0},
    {"DRIVEISPRESENT Q = Y", false, 0},
    {"DRIVECLASSOF C = FIXED", true, 0},
    {"DRIVECLASSOF C = FLOPPY144", false, 0},
    {"DRIVECLASSOF C FIXED", false, 116},
    {"DRIVECLASSOF C = BOGUS", false, 116},
    {"DRIVECLASSOF C = FIXED .AND. Y", false, 116},   // the class word must end the text
    {"MEDIACLASSOF C = UNKNOWN", true, 0},
    {"MEDIACLASSOF C", false, 125},
    {"DRIVEISREADY", false, 105},
    {"DRIVEISREADY 1 = Y", false, 105},
    {"FILEEXISTS", false, 61},
    {"FILEISINLIBRARY", false, 64},
    {"DIRECTORYEXISTS", false, 145},
    {"MEDIACOUNT = 1", false, 134},
    {"X = MEDIAISEMPTY", false, 134},
};

// GoogleTest finds this by argument-dependent lookup when it prints a row as a test parameter, so
// it has to stay in the same namespace as ConditionCase.
void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " is " << (c.value ? "true" : "false") << ", error " << c.error;
}

// GoogleTest builds a new fixture object for each row, so the variables are defined and assigned
// afresh and no row depends on the one before it.
class ConditionTable : public VarsTest, public ::testing::WithParamInterface<ConditionCase> {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        // [String1] and [YesOrNo2] are defined but deliberately never assigned: the rows comparing
        // them with BLANKSTRING and Y check how unassigned variables read.
        s = script({"[Number1] [String1] [String2] [YesOrNo1] [YesOrNo2]"});
        define(s);
        // The arithmetic rows count on this 4: "[Number1] + 1 > 2" compares 5 with 2, and
        // "[Number1] * 2 = 8" compares 8 with 8.
        assign_line(session, "[Number1] := 4");
        assign_line(session, "[String2] := abc");
        assign_line(session, "[YesOrNo1] := Y");
        // A fatal failure in SetUp keeps the test body from running, so a broken assignment is not
        // reported as a wrong condition.
        ASSERT_EQ(last_error(), 0);
    }
    // A member rather than a local of SetUp, so the script lives through the test body.
    Script s;
};

TEST_P(ConditionTable, Evaluates) {
    const ConditionCase& c = GetParam();
    // Evaluated once and kept, so that the error and the value checked below belong to the same
    // run.
    bool v = evaluate_condition(session, c.text);
    EXPECT_EQ(last_error(), c.error) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConditionTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConditionCase>& i) {
                             // The name is made from the text alone, without the row's index.
                             // GoogleTest needs unique names within a suite, so give each new row
                             // a text of its own.
                             return test_support::name_from_formula(i.param.text);
                         });

// The flags are set one after another and stay set, so the order of the steps matters: each false
// expectation has to come before the assignment that turns its word true.
TEST_F(VarsTest, EngineStateBooleans) {
    EXPECT_FALSE(evaluate_condition(session, "ESCAPED = Y"));
    vars_state(session).builtin_state.escaped = true;
    EXPECT_TRUE(evaluate_condition(session, "ESCAPED = Y"));
    EXPECT_FALSE(evaluate_condition(session, "BOOTFILESMODIFIED = Y"));
    // The value 2 makes BOOTFILESMODIFIED and CONFIGSYSMODIFIED true but leaves
    // AUTOEXECBATMODIFIED false.
    vars_state(session).builtin_state.boot_file_record = 2;
    EXPECT_TRUE(evaluate_condition(session, "BOOTFILESMODIFIED .AND. CONFIGSYSMODIFIED = Y"));
    EXPECT_FALSE(evaluate_condition(session, "AUTOEXECBATMODIFIED = Y"));
    // A known installation drive is not enough to make the word true; it follows the progress flag
    // set below.
    vars_state(session).predefined.installation_drive = 'C';
    EXPECT_FALSE(evaluate_condition(session, "DETERMINEINSTALLATIONDRIVEINPROGRESS = Y"));
    vars_state(session).builtin_state.determine_drive_in_progress = true;
    EXPECT_TRUE(evaluate_condition(session, "DETERMINEINSTALLATIONDRIVEINPROGRESS = Y"));
    vars_state(session).builtin_state.get_qued_files_in_progress = true;
    EXPECT_TRUE(evaluate_condition(session, "GETQUEDFILESINPROGRESS = Y"));
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, OverlongTextOperandIsRefused) {
    std::string c = std::string(300, 'A') + " = B";
    EXPECT_FALSE(evaluate_condition(session, c));
    EXPECT_EQ(last_error(), 199);
}

TEST_F(VarsTest, LogicalAssignmentStoresTheTruthOfItsCondition) {
    Script s = script({"[Number1] [YesOrNo1] [YesOrNo2]"});
    define(s);
    assign_line(session, "[Number1] := 5");
    assign_line(session, "[YesOrNo1] := [Number1] > 3");
    EXPECT_EQ(value_of("[YesOrNo1]"), "Y");
    assign_line(session, "[YesOrNo2] := [Number1] < 3");
    EXPECT_EQ(value_of("[YesOrNo2]"), "N");
    // [YesOrNo2] holds N from the step before, so reading Y afterwards proves that the bare
    // Logical variable was evaluated and stored.
    assign_line(session, "[YesOrNo2] := [YesOrNo1]");
    EXPECT_EQ(value_of("[YesOrNo2]"), "Y");
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, SimpleAndFlatFormsWorkAlone) {
    EXPECT_TRUE(evaluate_simple_condition(session, "  Y  "));
    EXPECT_FALSE(evaluate_simple_condition(session, "DriveClassOf"));
    // The flat form writes its result back into the text it is given, hence the named string: Y
    // .AND. N becomes N, then N .OR. Y leaves Y.
    std::string t = "Y .AND. N .OR. Y";
    evaluate_flat_condition(session, t);
    EXPECT_EQ(t, "Y");
    // Only the built-in word is replaced, by Y as the adapter is a VGA; the X and Y around it stay
    // as they are.
    std::string b = "X VGA Y";
    replace_boolean_builtins(session, b);
    EXPECT_EQ(b, "X Y Y");
}

}  // namespace
