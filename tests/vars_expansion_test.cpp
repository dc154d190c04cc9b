// Expansion of references, predefined variables and built-in values; string functions and the
// right-hand sides of assignments.
#include "core/messages.h"
#include "vars_test_support.h"

namespace {

// Expands references, predefined variables and built-in values in text, and checks the values that
// right-hand sides give. SetUp compiles one small script per test. Tests then pass text to
// expanded, expand_text or expand_segment, or store through assign_line and read back with
// value_of. Failures surface as numbers from last_error(), so errors is cleared between expected
// failures to prove that the next number is fresh. The g_ objects are global state shared with the
// engine code, which is why several tests put them back at their end.
class Expansion : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        // The last script line only mentions numbered variables. They exist only if a line of the
        // script names them, so a test that needs another one, say [Number3], must add it here.
        s = script({
            "DefineVariables",
            "Number [Count] := 0",
            "Text [Name] := Quill",
            "TextArray [List]",
            "EndDefineVariables",
            "[Number1] [Number2] [String1] [String2] [YesOrNo1] [Dir1]",
        });
        define(s);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // half-defined store.
        ASSERT_EQ(last_error(), 0);
    }
    // Held as a member so that the line nodes define() walked stay alive for the whole test.
    Script s;
};

TEST_F(Expansion, ReferencesAndTheirValues) {
    assign_line(session, "[Number1] := 3");
    set_variable_from_text(session, "[String1]", "[Number1]");
    struct { const char* in; const char* out; } cases[] = {
        {"[NoSuchName] stays", "[NoSuchName] stays"},
        {"n=[Number1]", "n=3"},
        {"[String1]", "3"},                       // a value holding a reference is expanded too
        {"[number1][NUMBER1]", "33"},              // names ignore case
        {"[Name] and [Count]", "Quill and 0"},
        {"[YesOrNo1]", "N"},
        {"[String2]", ""},
        {"[ [Number1] ]", "[ 3 ]"},
        {"BlankString", ""},
        {"blankstring", ""},
        {"[Number1", "[Number1"},                  // no closing bracket
    };
    for (const auto& c : cases) EXPECT_EQ(expanded(c.in), c.out) << c.in;
    EXPECT_EQ(last_error(), 0);
}

TEST_F(Expansion, PredefinedVariables) {
    vars_state(session).predefined.installation_directory = "C:\\QUILL";
    vars_state(session).predefined.boot_drive = 'D';
    vars_state(session).predefined.additional_space_required = -7;
    session.startup.command_line[1] = "/S";
    session.run.exit_code = 31;
    EXPECT_EQ(expanded("[InstallationDirectory]\\X [BootDrive] [AdditionalSpaceRequired]"), "C:\\QUILL\\X D -7");
    EXPECT_EQ(expanded("[CommandLine1] [QUILLSETExitCode]"), "/S 31");
    session.startup.command_line[1].clear();
}

TEST_F(Expansion, Bars) {
    assign_line(session, "[Number1] := 3");
    vars_state(session).expansion_override = false;
    EXPECT_EQ(expanded("A|B [Number1]|C"), "A|B 3|C");
    vars_state(session).expansion_override = true;
    EXPECT_EQ(expanded("x|[Number1]|y [Number1]"), "x[Number1]y 3");
    EXPECT_EQ(expanded("x|[Number1]"), "x[Number1]");
    vars_state(session).expansion_override = false;
}

TEST_F(Expansion, EndlessOrOverlongReplacementIsStopped) {
    set_variable_from_text(session, "[String1]", "[String1]");
    std::string t = "[String1]";
    expand_text(session, t);
    EXPECT_EQ(last_error(), 199);
    errors.clear();
    set_variable_from_text(session, "[String1]", "[String1]x");
    t = "[String1]";
    expand_text(session, t);
    EXPECT_EQ(last_error(), 199);
    errors.clear();
    vars_state(session).builtin_state.choice_text = "CHOICETEXT";
    t = "CHOICETEXT";
    expand_text(session, t);
    EXPECT_EQ(last_error(), 199);
    errors.clear();
    set_variable_from_text(session, "[String2]", std::string(300, 'a'));
    t = "[String2] [String2]";
    expand_text(session, t);
    EXPECT_EQ(last_error(), 199);
}

TEST_F(Expansion, NumberRightHandSides) {
    assign_line(session, "[Number1] := 5");
    struct { const char* rhs; int32_t value; } cases[] = {
        {"[Number1] + 2", 7},
        {"2 + 3 * 4", 14},
        {"([Number1] + 2) * 3", 21},
        {"PositionOf cd in abcdef", 3},
        {"PositionOf \"c d\" in \"abc def\"", 3},
        {"PositionOf zz in abcdef", 0},
        {"PositionOf [Name] in xxQUILL", 3},
        {"LengthOf \"a b\"", 3},
        {"LengthOf [Name]", 5},
        {"-12", -12},
        {"12abc", 12},
        {"abc", 0},
    };
    for (const auto& c : cases) {
        std::string line = std::string("[Number2] := ") + c.rhs;
        assign_line(session, line.c_str());
        EXPECT_EQ(value_of("[Number2]"), std::to_string(c.value)) << c.rhs;
    }
    EXPECT_EQ(last_error(), 0);
    assign_line(session, "[Number2] := PositionOf \"ab in abc");
    EXPECT_EQ(last_error(), 116);
    errors.clear();
    assign_line(session, "[Number2] := PositionOf ab abc");
    EXPECT_EQ(last_error(), 116);
}

TEST_F(Expansion, SubStringOf) {
    struct { const char* rhs; const char* out; int error; } cases[] = {
        {"SubStringOf ABCDEF from 2 to 4", "BCD", 0},
        {"SubStringOf ABCDEF from 5 to end", "EF", 0},
        {"SubStringOf ABCDEF from 4 to 2", "", 0},
        {"SubStringOf ABCDEF from beginning to 3", "ABC", 0},
        {"SubStringOf ABCDEF from 0 to 700", "ABCDEF", 0},
        {"SubStringOf \"AB CD\" from 2 to 4", "B C", 0},
        {"SubStringOf [Name] FROM 2 TO 3", "ui", 0},
        {"SubStringOf ABCDEF 2 to 4", "", 116},
        {"SubStringOf ABCDEF from 2 4", "", 116},
        {"SubStringOf ABCDEF from x to 4", "", 116},
        {"SubStringOf ABCDEF from 40000 to 4", "", 116},
        {"SubStringOf \"ABC from 1 to 2", "", 116},
    };
    for (const auto& c : cases) {
        errors.clear();
        set_variable_from_text(session, "[String1]", "unchanged");
        std::string line = std::string("[String1] := ") + c.rhs;
        assign_line(session, line.c_str());
        EXPECT_EQ(last_error(), c.error) << c.rhs;
        if (!c.error) {
            EXPECT_EQ(value_of("[String1]"), c.out) << c.rhs;
        }
    }
}

TEST_F(Expansion, TextRightHandSides) {
    assign_line(session, "[String1] := LowerCaseOf [Name]");
    EXPECT_EQ(value_of("[String1]"), "quill");
    assign_line(session, "[String1] := UpperCaseOf [Name]");
    EXPECT_EQ(value_of("[String1]"), "QUILL");
    assign_line(session, "[String1] := \"quoted  text \"");
    EXPECT_EQ(value_of("[String1]"), "quoted  text ");
    assign_line(session, ("[String1] := " + std::string(300, 'x')).c_str());
    EXPECT_EQ(value_of("[String1]").size(), 254u);
    assign_line(session, "[Dir1] := C:\\\\GAMES\\\\\\DOOM");
    EXPECT_EQ(value_of("[Dir1]"), "C:\\GAMES\\DOOM");
    assign_line(session, "[String2] := AddressOf [Name]");
    std::string address = value_of("[String2]");
    ASSERT_EQ(address.size(), 9u);
    EXPECT_EQ(address[4], ':');
    EXPECT_EQ(last_error(), 0);
    assign_line(session, "[String2] := AddressOf [Number1]");
    EXPECT_EQ(last_error(), 99);
}

TEST_F(Expansion, TextArrays) {
    assign_line(session, "[List][1] := first");
    assign_line(session, "[List][2] := \"second one\"");
    assign_line(session, "[Number1] := 2");
    int slot = find_text_array(session, "[list]");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(text_array_count(session, slot), 2);
    struct { const char* in; const char* out; } cases[] = {
        {"[List][1]", "first"},
        {"<[List][2]>", "<second one>"},
        {"[List][[Number1]]", "second one"},
        {"[List][3]|", "|"},
        {"[List][4]", " "},
    };
    for (const auto& c : cases) EXPECT_EQ(expanded(c.in), c.out) << c.in;
    EXPECT_EQ(last_error(), 0);
    // An array named alone in an expanded text has no element index.
    expanded("GetMenuChoice [List]");
    EXPECT_EQ(last_error(), 90);
    errors.clear();
    assign_line(session, "[List][5] := fifth");
    EXPECT_EQ(text_array_count(session, slot), 2);                // element 3 is missing
    EXPECT_EQ(text_array_element(session, slot, 5), "fifth");
    assign_line(session, "[List][0] := zero");
    EXPECT_EQ(last_error(), 90);
    errors.clear();
    assign_line(session, "[List] := SomethingElse");
    EXPECT_EQ(last_error(), 239);
    errors.clear();
    std::string t = "[List][x]";
    text_array_element_text(session, t);
    EXPECT_EQ(last_error(), 90);
    errors.clear();
    assign_line(session, "[List] := GetFileNames C:\\NOTHING\\*.*");
    EXPECT_EQ(text_array_count(session, slot), 0);
    EXPECT_EQ(last_error(), 0);
}

TEST_F(Expansion, BuiltInValues) {
    session.startup.command_line[1] = "A:\\";
    session.startup.command_line[2] = "/S";
    session.startup.dos_major = 6;
    session.startup.dos_minor = 22;
    vars_state(session).builtin_state.completion_status = 1;
    vars_state(session).predefined.installation_drive = 'C';
    struct { const char* in; const char* out; } cases[] = {
        {"TEXTFORNUMBER 342", "three hundred and fourty-two"},
        {"TEXTFORNUMBER 1000", "one thousand"},
        {"TEXTFORNUMBER 1001", "one thousand one"},
        {"TEXTFORNUMBER 2,500,000", "two million five hundred thousand"},
        {"TEXTFORNUMBER 1,234.", "one thousand two hundred and thirty-four."},
        {"TEXTFORNUMBER 20", "twenty"},
        {"TEXTFORNUMBER 99", "ninety-nine"},
        {"TEXTFORNUMBER 1000000000000000000", ""},   // more than 18 digits... 19
        {"<TEXTFORNUMBER x>", "< x>"},
        {"COMMANDLINEPARAMETERWITH /s", "/S"},
        {"COMMANDLINEPARAMETERWITH /Q", ""},
        {"CURRENTDIRECTORY", "C:\\"},
        {"FILENAMEOF C:\\DOS\\edit.com", "EDIT"},
        {"FILEEXTENSIONOF C:\\DOS\\edit.com", ".COM"},
        {"FILEEXTENSIONOF C:\\DOS.X\\EDIT", ""},
        {"PATHNAMEOF C:\\DOS\\EDIT.COM", "C:\\DOS\\"},
        {"DOSVERSION", "6.20"},
        {"OSVERSION", "6.20"},
        {"YESCHARACTER/NOCHARACTER", "Y/N"},
        {"COMPLETIONSTATUS", "unfinished"},
        {"INSTALLMODE", "Install"},
        {"INSTALLATIONDRIVE:", "C:"},
        {"SYSTEMDATE SYSTEMTIME", "03/05/1995 14:05:10"},
        {"AUTOEXECNAME", "C:\\AUTOEXEC.BAT"},
        {"ENVIRONMENTSTRINGFOR NOSUCH.", ""},
        {"CRCOFFILE C:\\MISSING", "0"},
        {"SIZEOFFILE C:\\MISSING", "0"},
        {"x80386x", "x80386x"},                        // boolean names are no values
        {"DOSERRORCODE OSERRORCODE", "0 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(expanded(c.in), c.out) << c.in;
    EXPECT_EQ(expanded("YESWORD and YESWORD"), fetch_message_line(session, 1) + " and " + fetch_message_line(session, 1));
    EXPECT_EQ(expanded("NOWORD"), fetch_message_line(session, 3));
    EXPECT_EQ(last_error(), 0);
    struct { const char* in; int error; } failing[] = {
        {"ENVIRONMENTSTRINGFOR", 51}, {"FILENAMEOF", 51}, {"CRCOFFILE", 116},
        {"FREESPACEONDRIVE 1", 5}, {"HOSTDRIVEOF", 5},
    };
    for (const auto& c : failing) {
        errors.clear();
        expanded(c.in);
        EXPECT_EQ(last_error(), c.error) << c.in;
    }
    for (int i = 1; i < 10; ++i) session.startup.command_line[i].clear();
}

TEST_F(Expansion, ArithmeticFlag) {
    std::string t = "2 + 3";
    expand_segment(session, t, false);
    EXPECT_EQ(t, "2 + 3");
    expand_segment(session, t, true);
    EXPECT_EQ(t, "5");
    t = "2 + x";
    expand_segment(session, t, true);
    EXPECT_EQ(t, "2 + x");
    char buffer[16] = "[Count]+1";
    expand_segment(session, buffer, sizeof buffer, true);
    EXPECT_STREQ(buffer, "1");
}

}  // namespace
