// Built-ins and functions that look at files, over a temporary drive C:.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "vars_test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks built-in values, conditions and functions that read the disk against a real directory
// tree that the test host presents as drive C:. SetUp builds the tree, starts the host on it and
// only then compiles the script, and the expected results depend on the exact files and host
// options given there. TearDown ends the base fixture before it deletes the tree.
class FileBuiltins : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        // The process number and the test name keep tests that run at the same time out of each
        // other's directories.
        root = fs::temp_directory_path() / ("qs_vars_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an aborted run would change backup names and file lists, so the tree starts
        // from nothing.
        fs::remove_all(root);
        fs::create_directories(root / "DOS");
        fs::create_directories(root / "EMPTY");
        fs::create_directories(root / "DEEP" / "LOWER");
        write(root / "DOS" / "EDIT.COM", "123456789");
        write(root / "AUTOEXEC.BAT", "@echo off\r\n");
        // An existing first backup forces BACKUPNAMEFOR to go on to 02.
        write(root / "AUTOEXEC.01", "old");
        write(root / "DEEP" / "LOWER" / "FIND.ME", "x");
        // The free space, label, country and memory given here come back as expected values in the
        // tests below, so the two must change together.
        start_host({"--drive=C:" + root.string(), "--env=PATH=C:\\DOS", "--free=C:123456", "--label=C:DISK.ONE",
                    "--machine=country=49", "--machine=conventional=512"});
        s = script({"DefineVariables", "TextArray [Files]", "EndDefineVariables", "[String1] [Number1]"});
        define(s);
    }
    void TearDown() override {
        VarsTest::TearDown();
        fs::remove_all(root);
    }
    static void write(const fs::path& p, const std::string& data) {
        // Binary mode keeps the bytes as given, which the size and checksum tests need. The stream
        // is a temporary, so the file is complete and closed when the statement ends.
        std::ofstream(p, std::ios::binary) << data;
    }
    fs::path root;
    Script s;
};

TEST_F(FileBuiltins, ValuesAboutFiles) {
    EXPECT_EQ(expanded("CRCOFFILE C:\\DOS\\\\EDIT.COM"), "CBF43926");   // the check value of "123456789"
    EXPECT_EQ(expanded("SIZEOFFILE C:\\DOS\\EDIT.COM"), "9");
    EXPECT_EQ(expanded("BACKUPNAMEFOR c:\\autoexec.bat"), "C:\\AUTOEXEC.02");
    EXPECT_EQ(expanded("BACKUPNAMEFOR C:\\CONFIG"), "C:\\CONFIG.01");
    vars_state(session).builtin_state.bak_backup_mode = true;
    EXPECT_EQ(expanded("BACKUPNAMEFOR C:\\AUTOEXEC.BAT"), "C:\\AUTOEXEC.BAK");
    EXPECT_EQ(expanded("CURRENTDIRECTORY"), "C:\\");
    EXPECT_EQ(last_error(), 0);
}

TEST_F(FileBuiltins, ValuesAboutDrivesAndTheMachine) {
    vars_state(session).builtin_state.active_button = "OK";
    vars_state(session).builtin_state.choice_text = "Full installation";
    vars_state(session).builtin_state.dos_exit_code = 3;
    session.run.script_error_code = 113;
    g_startup.command_line[0] = "C:\\SETUP.EXE";
    g_startup.command_line[3] = "/Q";
    g_startup.engine_directory = "C:\\";
    struct { const char* in; const char* out; } cases[] = {
        {"FREESPACEONDRIVE C", "123456"},
        {"FREESPACEONDRIVE  c!", "123456!"},
        {"VOLUMELABELOF C", "DISKONE"},
        {"HOSTDRIVEOF C", "@"},
        {"ACTIVEBUTTON/CHOICETEXT", "OK/Full installation"},
        {"DOSEXITCODE OSEXITCODE", "3 3"},
        {"SCRIPTERRORCODE", "113"},
        {"COMMANDLINE", "C:\\SETUP.EXE /Q"},
        {"QUILLSETDIRECTORY", "C:\\"},
        {"COUNTRYCODE", "49"},
        {"MAINMEMORY", "512"},
        {"ENVIRONMENTSTRINGFOR path", "C:\\DOS"},
    };
    for (const auto& c : cases) EXPECT_EQ(expanded(c.in), c.out) << c.in;
    EXPECT_EQ(last_error(), 0);
    session.run.script_error_code = 0;
    for (auto& t : g_startup.command_line) t.clear();
    g_startup.engine_directory.clear();
}

TEST_F(FileBuiltins, ConditionsAboutFiles) {
    struct { const char* text; bool value; } cases[] = {
        {"FILEEXISTS C:\\AUTOEXEC.BAT", true},
        {"FILEEXISTS C:\\\\DOS\\*.COM", true},
        {"FILEEXISTS C:\\DOS", false},                  // a directory is no file
        {"FILEEXISTS C:\\NOPE.TXT", false},
        {"DIRECTORYEXISTS C:\\DOS", true},
        {"DIRECTORYEXISTS C:\\NOPE", false},
        {"DIRECTORYEXISTS C:\\", true},
        {"DIRECTORYISEMPTY C:\\EMPTY", true},
        {"DIRECTORYISEMPTY C:\\DOS", false},
        {"DIRECTORYISEMPTY C:\\NOPE", true},
        {"DIRECTORYALLOWABLE C:\\NEW\\SUB", true},
        {"DIRECTORYALLOWABLE C:\\BAD*NAME", false},
        {"(FILEEXISTS C:\\AUTOEXEC.BAT .OR. VGA) .AND. DIRECTORYEXISTS C:\\DOS", true},
    };
    for (const auto& c : cases) {
        std::string text = std::string(c.text) + " = Y";
        EXPECT_EQ(evaluate_condition(session, text), c.value) << c.text;
    }
    EXPECT_EQ(last_error(), 0);
    EXPECT_FALSE(fs::exists(root / "NEW"));              // the probe leaves nothing behind
}

TEST_F(FileBuiltins, FileListsAndFullPaths) {
    assign_line(session, "[Files] := GetFileNames C:\\DOS\\*.*");
    int slot = find_text_array(session, "[Files]");
    ASSERT_EQ(text_array_count(session, slot), 1);
    EXPECT_EQ(text_array_element(session, slot, 1).rfind("EDIT.COM         9", 0), 0u) << text_array_element(session, slot, 1);
    assign_line(session, "[String1] := FullPathTo edit.com");
    EXPECT_EQ(value_of("[String1]"), "C:\\DOS\\EDIT.COM");            // found on the PATH
    assign_line(session, "[String1] := FullPathTo FIND.ME");
    EXPECT_EQ(value_of("[String1]"), "");
    assign_line(session, "[String1] := FullPathTo FIND.ME SEARCH ALLFIXED Quietly");
    EXPECT_EQ(value_of("[String1]"), "C:\\DEEP\\LOWER\\FIND.ME");
    assign_line(session, "[String1] := FullPathTo FIND.ME ORIGIN= C:\\DEEP");
    EXPECT_EQ(value_of("[String1]"), "C:\\DEEP\\LOWER\\FIND.ME");
    assign_line(session, "[String1] := FullPathTo FIND.ME PathOnly SEARCH ALLFIXED");
    EXPECT_EQ(value_of("[String1]"), "");
    EXPECT_EQ(last_error(), 0);
}

// A search over the drive passes links to directories by: two links up to the root would make
// it go round for ever; the file is still found at its own place.
TEST_F(FileBuiltins, FullPathSearchDoesNotFollowLinks) {
    fs::create_directories(root / "A");
    fs::create_directories(root / "B");
    fs::create_symlink("..", root / "A" / "UP");
    fs::create_symlink("..", root / "B" / "UP");
    fs::create_symlink("../DEEP", root / "A" / "TODEEP");
    auto start = std::chrono::steady_clock::now();
    assign_line(session, "[String1] := FullPathTo MISSING.ME SEARCH ALLFIXED Quietly");
    EXPECT_EQ(value_of("[String1]"), "");
    assign_line(session, "[String1] := FullPathTo FIND.ME SEARCH ALLFIXED Quietly");
    EXPECT_EQ(value_of("[String1]"), "C:\\DEEP\\LOWER\\FIND.ME");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_EQ(last_error(), 0);
}

}  // namespace
