// The variable store: numbered register, DefineVariables blocks, kinds, lookup over levels,
// TextArrays, conversions, assignment lines, name checks and the directory check.
#include "vars_test_support.h"

namespace {

TEST_F(VarsTest, NumberedVariablesExistWithoutADefinitionBlock) {
    Script s = script({"", "Beep [Number3] [Dir2] [String12] [YesOrNo1]", "[number3] again"});
    EXPECT_EQ(define(s), s.head());
    EXPECT_EQ(vars_state(session).numbered_register.total, 4);
    EXPECT_EQ(kind_of_reference(session, "[Number3]"), VK_Number);
    EXPECT_EQ(kind_of_reference(session, "[DIR2] rest"), VK_Directory);
    EXPECT_EQ(kind_of_reference(session, "[String12]"), VK_Text);
    EXPECT_EQ(kind_of_reference(session, "[YesOrNo1]"), VK_Logical);
    EXPECT_EQ(kind_of_reference(session, "[Number4]"), VK_None);
    EXPECT_EQ(value_of("[Number3]"), "0");
    EXPECT_EQ(value_of("[String12]"), "");
    EXPECT_EQ(value_of("[YesOrNo1]"), "N");
    EXPECT_EQ(value_of("  [Dir2] tail"), "");
    EXPECT_EQ(value_of("[Nothing] x"), "[Nothing] x");
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, MalformedNumberedReferencesAreCountedWhileReading) {
    struct { const char* line; bool bad; } cases[] = {
        {"[Number20]", false}, {"[String50]", false}, {"[Number21]", true}, {"[String51]", true},
        {"[Dir0]", true}, {"[StringList]", true}, {"[Number]", true}, {"[Number123]", true},
        {"[YesOrNo7]", false}, {"[DIRECTORY]", true},
    };
    for (const auto& c : cases) {
        errors.clear();
        register_line_variables(session, c.line, 7);
        EXPECT_EQ(!errors.empty(), c.bad) << c.line;
        if (c.bad) {
            EXPECT_EQ(errors[0].first, 90);
            EXPECT_EQ(errors[0].second, "*");
        }
    }
}

TEST_F(VarsTest, DefinitionsOfEveryKind) {
    Script s = script({
        "",
        "DefineVariables",
        "Number [Count] := -12",
        "Number [Plain]",
        "sdf Text [Title] := \"Hello there\"",
        "Directory [Target] := C:\\GAMES",
        "Logical [Ready] := y",
        "Logical [Later] := N",
        "TextArray [Names] ignored words",
        "EndDefineVariables",
        "[Number1] := 1",
    });
    LineNode* first = define(s);
    EXPECT_EQ(first, s.at(10));
    EXPECT_EQ(last_error(), 0);
    EXPECT_STREQ(s.at(4)->text, "Text [Title] := \"Hello there\"");   // "sdf" removed for good
    EXPECT_EQ(value_of("[Count]"), "-12");
    EXPECT_EQ(value_of("[Plain]"), "0");
    EXPECT_EQ(value_of("[Title]"), "Hello there");
    EXPECT_EQ(value_of("[Target]"), "C:\\GAMES");
    EXPECT_EQ(value_of("[Ready]"), "Y");
    EXPECT_EQ(value_of("[Later]"), "N");
    EXPECT_EQ(kind_of_reference(session, "[Names]"), VK_TextArray);
    EXPECT_EQ(find_text_array(session, "[NAMES]"), 0);
    EXPECT_EQ(find_text_array(session, " [Names]"), -1);
    EXPECT_EQ(find_text_array(session, ""), -1);
    // Numbered variables come first at level 0.
    EXPECT_EQ(vars_state(session).level_tables[0].numbers.size(), 3u);
    EXPECT_EQ(vars_state(session).level_tables[0].numbers[0].name, "[Number1]  ");
}

TEST_F(VarsTest, ExpansionOfInitialValues) {
    Script a = script({"DefineVariables", "Text [T] := [Number1]", "EndDefineVariables", "[Number1]"});
    define(a);
    EXPECT_EQ(value_of("[T]"), "0");
    create_vars_state(session);
    Script b = script({"DefineVariables NoExpansion", "Text [T] := [Number1]", "EndDefineVariables", "[Number1]"});
    define(b);
    EXPECT_EQ(value_of("[T]"), "[Number1]");
    EXPECT_EQ(last_error(), 0);
}

struct DefinitionError {
    const char* name;
    const char* line;
    int error;
    const char* text;
};

void PrintTo(const DefinitionError& c, std::ostream* os) {
    *os << c.name << ": " << ::testing::PrintToString(c.line) << " gives error " << c.error << " on "
        << ::testing::PrintToString(c.text);
}

class DefinitionErrors : public VarsTest, public ::testing::WithParamInterface<DefinitionError> {};

TEST_P(DefinitionErrors, AreCountedAndEndTheCompile) {
    const DefinitionError& c = GetParam();
    Script s = script({"DefineVariables", "Number [Taken]", c.line, "EndDefineVariables"});
    try {
        define(s);
        ADD_FAILURE() << "the compile went on: " << c.line;
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 31);
    }
    ASSERT_FALSE(errors.empty()) << c.line;
    EXPECT_EQ(errors.back().first, c.error) << c.line;
    EXPECT_EQ(errors.back().second, c.text) << c.line;
    EXPECT_EQ(session.run.compile_error_count, 1);
}

const DefinitionError kDefinitionErrors[] = {
    {"invalid number", "Number [Bad] := 1x", 84, "1x"},
    {"value without assignment", "Number [Bad] 5", 83, "[Bad]"},
    {"logical neither yes nor no", "Logical [Bad] := maybe", 88, "[Bad]"},
    {"unknown kind", "Counter [Bad]", 85, "*"},
    {"name without opening bracket", "Number Bad]", 92, "Bad]"},
    {"name without closing bracket", "Number [Bad", 93, "[Bad"},
    {"name starting with a digit", "Number [1Bad]", 98, "[1Bad]"},
    {"reserved prefix CommandLine", "Number [CommandLineX]", 98, "[CommandLine"},
    {"reserved prefix Point", "Number [PointX]", 98, "[Point"},
    {"reserved name ScriptName", "Number [ScriptName]", 98, "[ScriptName]"},
    {"defined twice", "Number [Taken]", 100, "[Taken]"},
    {"defined twice in other letter case", "Text [taken]", 100, "[taken]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DefinitionErrors, ::testing::ValuesIn(kDefinitionErrors),
                         [](const ::testing::TestParamInfo<DefinitionError>& i) {
                             return test_support::name_from_words(i.param.name);
                         });

TEST_F(VarsTest, ReservedPrefixIsBothAReadingAndADefinitionError) {
    Script s = script({"DefineVariables", "Text [StringList]", "EndDefineVariables"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 90);
    EXPECT_THROW(define(s), Ended);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].first, 98);
    EXPECT_EQ(errors[1].second, "[String");
}

TEST_F(VarsTest, MissingEndOfBlock) {
    Script s = script({"DefineVariables", "Number [A]"});
    EXPECT_THROW(define(s), Ended);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().first, 94);
    EXPECT_EQ(errors.back().second, "%d");
}

TEST_F(VarsTest, NoSyntaxCheckLetsAnyNameThrough) {
    Script s = script({"DefineVariables NoSyntaxCheck", "Number Plain", "EndDefineVariables"});
    define(s);
    EXPECT_EQ(last_error(), 0);
    EXPECT_TRUE(vars_state(session).no_syntax_check);
    EXPECT_EQ(kind_of_reference(session, "Plain"), VK_Number);
    check_name_collision(session, 96, "Plain", 3);   // skipped while the check is off
    EXPECT_EQ(last_error(), 0);
}

TEST_F(VarsTest, EleventhTextArrayIsRefused) {
    std::vector<std::string> lines = {"DefineVariables"};
    for (int i = 0; i < 11; ++i) lines.push_back("TextArray [A" + std::to_string(i) + "]");
    lines.push_back("EndDefineVariables");
    Script s = script(lines);
    EXPECT_THROW(define(s), Ended);
    EXPECT_EQ(last_error(), 90);
    EXPECT_EQ(errors.back().second, "[A10]");
}

TEST_F(VarsTest, NameCollisions) {
    Script s = script({"DefineVariables", "Number [Count]", "EndDefineVariables", "[Number1]"});
    define(s);
    check_name_collision(session, 96, "[Other]", 4);
    check_name_collision(session, 97, "Install", 5);
    EXPECT_EQ(last_error(), 0);
    check_name_collision(session, 96, "[Count] rest", 6);
    EXPECT_EQ(last_error(), 96);
    EXPECT_EQ(errors.back().second, "[Count]");
    check_name_collision(session, 97, "[Num", 7);               // a prefix of a variable name clashes
    EXPECT_EQ(last_error(), 97);
}

TEST_F(VarsTest, RunTimeBlocksCreateTheLevelsOwnVariables) {
    Script main_script = script({"DefineVariables", "Number [Top]", "EndDefineVariables"});
    define(main_script);
    // The same block reached again at the level defined last is skipped.
    EXPECT_EQ(define_variables(session, main_script.head(), true), main_script.at(2));
    EXPECT_EQ(vars_state(session).level_tables[0].numbers.size(), 1u);

    Script nested = script({"DefineVariables", "Number [Inner] := 5", "EndDefineVariables"}, false);
    session.state<InterpState>().control.call_level = 1;
    EXPECT_EQ(define_variables(session, nested.head(), true), nested.at(2));
    EXPECT_EQ(value_of("[Inner]"), "5");
    EXPECT_EQ(value_of("[Top]"), "0");
    assign_line(session, "[Inner] := 9");
    session.state<InterpState>().control.call_level = 0;
    EXPECT_EQ(kind_of_reference(session, "[Inner]"), VK_None);   // not seen from the main script
    assign_line(session, "[Inner] := 1");
    EXPECT_EQ(last_error(), 99);
    errors.clear();
    // Back at level 1 the variables are found again with their last values.
    session.state<InterpState>().control.call_level = 1;
    EXPECT_EQ(value_of("[Inner]"), "9");
    session.state<InterpState>().control.call_level = 2;
    EXPECT_THROW(define_variables(session, nested.head(), true), Ended);   // a block run again elsewhere
    EXPECT_EQ(last_error(), 100);
    session.state<InterpState>().control.call_level = 0;
}

TEST_F(VarsTest, ASecondCompileKeepsTheValues) {
    Script main_script = script({"DefineVariables", "Number [Top] := 3", "EndDefineVariables", "[Number1]"});
    define(main_script);
    assign_line(session, "[Number1] := 8");
    Script executed = script({"DefineVariables", "Number [Nested]", "EndDefineVariables"}, false);
    EXPECT_EQ(define_variables(session, executed.head(), false), executed.head());
    EXPECT_EQ(value_of("[Number1]"), "8");
    EXPECT_EQ(value_of("[Top]"), "3");
    EXPECT_EQ(kind_of_reference(session, "[Nested]"), VK_None);
    session.state<InterpState>().control.call_level = 1;                                     // its block runs at the raised level
    define_variables(session, executed.head(), true);
    EXPECT_EQ(kind_of_reference(session, "[Nested]"), VK_Number);
    session.state<InterpState>().control.call_level = 0;
}

TEST_F(VarsTest, SettingFromText) {
    Script s = script({"[Number1] [Dir1] [String1] [YesOrNo1]"});
    define(s);
    struct { const char* name; const char* text; const char* value; int error; } cases[] = {
        {"[Number1]", "42", "42", 0},
        {"[Number1] trailing", "- 12", "-12", 0},
        {"[Number1]", "  \"7\"", "7", 0},
        {"[Number1]", "4294967297", "1", 0},
        {"[Number1]", "12a", "1", 84},
        {"[Number1]", "", "1", 84},
        {"[String1]", "  \"quoted\"", "quoted", 0},
        {"[Dir1]", "GAMES\\DOOM", "GAMES\\DOOM", 0},
        {"[YesOrNo1]", "yes", "Y", 0},
        {"[YesOrNo1]", "n", "N", 0},
        {"[YesOrNo1]", "x", "N", 88},
        {"[Unknown]", "1", "[Unknown]", 0},
    };
    for (const auto& c : cases) {
        errors.clear();
        set_variable_from_text(session, c.name, c.text);
        EXPECT_EQ(last_error(), c.error) << c.name << " " << c.text;
        EXPECT_EQ(value_of(c.name), c.value) << c.name << " " << c.text;
    }
    int32_t* n = nullptr;
    ASSERT_TRUE(find_number_variable(session, "[number1]", n));
    EXPECT_EQ(*n, 1);
    EXPECT_FALSE(find_number_variable(session, "[String1]", n));
}

TEST_F(VarsTest, AssignmentLines) {
    Script s = script({"[Number1] [String1] [Dir1]"});
    define(s);
    assign_line(session, "=3: [Number1] := 6");                 // a case label in front
    EXPECT_EQ(value_of("[Number1]"), "6");
    assign_line(session, "   [String1]   :=   value here");
    EXPECT_EQ(value_of("[String1]"), "value here");
    struct { const char* line; int error; } failing[] = {
        {"", 86}, {"   ", 86}, {"[String1] :=", 86}, {"[String1] = x", 86},
        {"[Nowhere] := 1", 99}, {"[ScriptName] := X", 99},
    };
    for (const auto& c : failing) {
        errors.clear();
        assign_line(session, c.line);
        EXPECT_EQ(last_error(), c.error) << c.line;
    }
}

TEST_F(VarsTest, DirectoryChecking) {
    Script s = script({"[Dir1]"});
    define(s);
    vars_state(session).directory_checking = true;
    struct { const char* value; bool ok; } cases[] = {
        {"", true}, {"C:\\", true}, {"C:\\GAMES\\DOOM", true}, {"C:\\GAMES\\", true},
        {"GAMES\\DOOM", true}, {"\\GAMES", true}, {"\\", false}, {"C:\\TOOLONGNAME", false},
{"C:\\A.B.C", false}, {"C:\\NAME.TOOL", false},
        {"C:\\.HIDDEN", false}, {"C:\\BAD*", false}, {"C:\\MY DIR", false},
        {"C:\\FILE12.TXT", true}, {"1:\\X", false}, {"C:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory_check(c.value), c.ok) << c.value;
        errors.clear();
        std::string line = std::string("[Dir1] := ") + (c.value[0] ? c.value : "BlankString");
        assign_line(session, line.c_str());
        EXPECT_EQ(last_error(), c.ok ? 0 : 87) << c.value;
    }
    // Assignment lines collapse runs of backslashes before the check.
    errors.clear();
    EXPECT_FALSE(directory_check("C:\\GAMES\\\\DOOM"));
    assign_line(session, "[Dir1] := C:\\GAMES\\\\DOOM");
    EXPECT_EQ(last_error(), 0);
    vars_state(session).directory_checking = false;
}

TEST_F(VarsTest, Listing) {
    Script s = script({"DefineVariables", "Text [Name] := Quill", "Logical [Ok] := Y", "EndDefineVariables",
                       "[Number1]"});
    define(s);
    assign_line(session, "[Number1] := -5");
    vars_state(session).predefined.boot_drive = 'C';
    std::vector<std::string> lines = list_variables(session);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("FreeRunMemory = ", 0), 0u);
    EXPECT_EQ(lines[1], "P [AdditionalSpaceRequire = 0           ");
    EXPECT_EQ(lines[2], "P [BootDrive]             = C");
    EXPECT_EQ(lines[7], "N [Number1]    = -5          ");
    EXPECT_EQ(lines[8], "S [Name]       = Quill" + std::string(55, ' '));
    EXPECT_EQ(lines[9], "L [Ok]         = Y");
}

}  // namespace
