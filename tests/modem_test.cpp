// The modem database: MODEM.DAT built with quillset-pack modem and read back, PromptForModemType in
// the real engine (the menu, MODEMSEL.LOG, the built-in values, every failure), and the record's
// menu line and number conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_support.h"
#include "modem/modem.h"
#include "test_support.h"

using namespace library_test;

namespace {

// Exercises the modem database from both ends: text sources go through the packer into a record
// file, and scripts run in the engine pick a record from it with scripted keys. The prompt tests
// judge a run by its exit code, its exit message, the screen text and MODEMSEL.LOG. Later tests
// call the record functions directly on hand-made byte buffers, and the last ones feed the packer
// bad sources or list a database and rebuild it. The prompt tests need the database in place
// before the engine starts.
const char kModems[] =
    "# two modems\n"
    "Manufacturer=Hayes\n"
    "Model=Smartmodem 2400\n"
    "SInit=AT&F&C1&D2\n"
    "MaxDTE=2400\n"
    "UARTAddress=0x03F8\n"
    "UARTInterrupt=12\n"
    "StopBits=1\n"
    "\n"
    "Manufacturer=US Robotics\n"
    "Model=Sportster 14400\n"
    "SInit=AT&F1\\Q3\n"
    "MaxDTE= 19200\n"
    "FC=HW\n"
    "InternalValue1=-1\n"
    "Notes4=last field\n";

// Builds MODEM.DAT from `source` at `out`.
void build_database(const Product& p, const std::string& source, const std::string& out) {
    // ASSERT_EQ can only be used in a function returning void, which is why the result goes to a
    // path given by the caller. A failed assertion leaves this helper but not the test that called
    // it.
    spit(p.tmp / "modems.txt", source);
    RunResult r = pack({"modem", p.tmp / "modems.txt", out}, p.tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
}

std::string many_modems(int n) {
    std::string s;
    // The blank line closes each record. Without it the second Manufacturer would be a key given
    // twice in the same record, which the packer refuses.
    for (int k = 1; k <= n; ++k) s += "Manufacturer=Maker" + std::to_string(k) + "\nModel=M" + std::to_string(k) + "\n\n";
    return s;
}

// Script tail that makes the chosen values visible from outside. Init string and rate go into the
// exit message, and the flow control flag goes into the exit code: 5 when it is set, while the
// tests expect 31 when the If is not taken.
const char kShowValues[] =
    "SetExitMessageTo init=MODEMINITSTRING rate=MODEMMAXBAUD\r\n"
    "If MODEMUSEFLOWCONTROL\r\n"
    "  [QUILLSETExitCode] := 5\r\n"
    "EndIf\r\n"
    "SoLong Quietly\r\n";

TEST(ModemPrompt, ChosenModemIsKeptAndWrittenToModemselLog) {
    Product p;
    build_database(p, kModems, p.a + "/MODEM.DAT");
    // The menu opens on the first record, so one Down reaches the Sportster, the only record with
    // an FC value. That is what turns the exit code into 5.
    RunResult r = p.engine(std::string("PromptForModemType\r\n") + kShowValues, "{Down}{Enter}");
    EXPECT_EQ(r.code, 5) << r.out << r.err;
    // The source has a blank before 19200, and the number shown no longer has it.
    EXPECT_NE(r.out.find("init=AT&F1\\Q3 rate=19200"), std::string::npos) << r.out;
    std::string log = slurp(p.c + "/MODEMSEL.LOG");
    // rfind with position 0 can match only at the very start, so a result of 0 means the log
    // begins with this text.
    EXPECT_EQ(log.rfind("Manufacturer=US Robotics\r\nModel=Sportster 14400\r\nAlt1=\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nSInit=AT&F1\\Q3\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nFC=HW\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nInternalValue1=-1\r\nInternalValue2=0\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nUseCTS=0\r\nXON_XOFF=0\r\nDirectConnect=\r\n"), std::string::npos);
    // The distance from the last "Notes4=" to the end of the log must be exactly that line's 19
    // characters, which proves that nothing follows it.
    EXPECT_EQ(log.size() - log.rfind("Notes4="), std::string("Notes4=last field\r\n").size());
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    // Fields the source never named still get a line, so the line count equals the number of
    // fields.
    EXPECT_EQ(lines, modem_fields().size());
}

TEST(ModemPrompt, MenuShowsManufacturerAndModelColumns) {
    Product p;
    build_database(p, kModems, p.a + "/MODEM.DAT");
    RunResult r = p.engine(std::string("PromptForModemType\r\n") + kShowValues, "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string screens = p.screen_text();
    // Manufacturer is padded to 30 columns and model to 25: "Hayes" is 5 + 25 and "Smartmodem
    // 2400" is 15 + 10. In the same way "US Robotics" is 11 + 19.
    EXPECT_NE(screens.find("Hayes" + std::string(25, ' ') + "Smartmodem 2400" + std::string(10, ' ')), std::string::npos)
        << screens;
    EXPECT_NE(screens.find("US Robotics" + std::string(19, ' ') + "Sportster 14400"), std::string::npos);
    EXPECT_NE(r.out.find("init=AT&F&C1&D2 rate=2400"), std::string::npos) << r.out;
    // An exact field filled to its width is written without what follows it.
    EXPECT_NE(slurp(p.c + "/MODEMSEL.LOG").find("\r\nUARTAddress=0x03F8\r\nUARTInterrupt=12\r\n"), std::string::npos);
}

TEST(ModemPrompt, FlowControlStaysSetWhenAnotherModemIsChosen) {
    Product p;
    build_database(p, kModems, p.a + "/MODEM.DAT");
    // The first prompt takes Down and Enter for the Sportster, the second takes Enter alone for
    // Hayes. Hayes has no FC value, so exit code 5 can only come from the flag the first choice
    // left set, while init, rate and log are those of Hayes.
    RunResult r = p.engine(std::string("PromptForModemType\r\nPromptForModemType\r\n") + kShowValues,
                           "{Down}{Enter}{Enter}");
    EXPECT_EQ(r.code, 5) << r.out << r.err;
    EXPECT_NE(r.out.find("init=AT&F&C1&D2 rate=2400"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(p.c + "/MODEMSEL.LOG").rfind("Manufacturer=Hayes\r\n", 0), 0u);
}

TEST(ModemPrompt, NothingChosenYetGivesEmptyAndZeroValues) {
    Product p;
    RunResult r = p.engine(kShowValues, "");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_NE(r.out.find("init= rate=0"), std::string::npos) << r.out;
}

// Choosing a modem sets only its three values: the other modem built-ins keep their start values.
TEST(ModemPrompt, OnlyTheThreeValuesComeFromTheRecord) {
    Product p;
    build_database(p, kModems, p.a + "/MODEM.DAT");
    // The angle brackets make empty values visible in the message. Exit code 6 needs flow control
    // set and MODEMUSEDTRDISC still false.
    RunResult r = p.engine("PromptForModemType\r\n"
                           "SetExitMessageTo type=MODEMTYPE stat=MODEMSTAT prefix=<MODEMDIALPREFIX> "
                           "suffix=<MODEMDIALSUFFIX> last=<MODEMLASTNUMBER>\r\n"
                           "If MODEMUSEFLOWCONTROL .AND. .NOT. MODEMUSEDTRDISC\r\n"
                           "  [QUILLSETExitCode] := 6\r\n"
                           "EndIf\r\n"
                           "SoLong Quietly\r\n",
                           "{Down}{Enter}");
    EXPECT_EQ(r.code, 6) << r.out << r.err;
    EXPECT_NE(r.out.find("type=0 stat=0 prefix=<> suffix=<> last=<>"), std::string::npos) << r.out;
}

TEST(ModemPrompt, SecondTryIsTheInstallFromDirectory) {
    Product p;
    fs::create_directories(p.c + "/MODEMS");
    build_database(p, kModems, p.c + "/MODEMS/MODEM.DAT");
    // Nothing is put in the first place searched, so the records can only come from the directory
    // the script assigns.
    RunResult r = p.engine(std::string("[InstallFromDirectory] := C:\\MODEMS\\\r\nPromptForModemType\r\n") + kShowValues,
                           "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(r.out.find("rate=2400"), std::string::npos) << r.out;
}

TEST(ModemPrompt, OnlyTheFirst255RecordsAreListed) {
    Product p;
    build_database(p, many_modems(300), p.a + "/MODEM.DAT");
    std::string to_the_last;   // the last page, then down as far as the menu goes
    for (int k = 0; k < 30; ++k) to_the_last += "{Down}";
    // With 300 records in the file, End and 30 more Downs would pass record 255 if the menu held
    // more. Stopping at Maker255 shows where the list ends.
    RunResult r = p.engine(std::string("PromptForModemType\r\n") + kShowValues, "{End}" + to_the_last + "{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(p.c + "/MODEMSEL.LOG").rfind("Manufacturer=Maker255\r\nModel=M255\r\n", 0), 0u);
}

TEST(ModemPrompt, BytesAfterTheLastWholeRecordAreIgnored) {
    Product p;
    build_database(p, many_modems(3), p.tmp / "three.dat");
    spit(p.a + "/MODEM.DAT", slurp(p.tmp / "three.dat") + std::string(100, 'x'));
    // Starting on record 1, three Downs would land on a fourth entry if the 100 extra bytes were
    // listed as one. The selection stays on Maker3 instead.
    RunResult r = p.engine(std::string("PromptForModemType\r\n") + kShowValues, "{Down}{Down}{Down}{Enter}");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(p.c + "/MODEMSEL.LOG").rfind("Manufacturer=Maker3\r\n", 0), 0u);
}

// Every failure shows its text in the continue box and ends the program, whatever the answer.
struct Failure {
    const char* name;
    std::string database;     // empty: no MODEM.DAT
    const char* keys;
    bool log_is_directory;
    const char* shown;
};
// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class ModemFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(ModemFailure, ShowsItsTextAndEnds) {
    const Failure& f = GetParam();
    Product p;
    if (!f.database.empty()) spit(p.a + "/MODEM.DAT", f.database);
    // A directory already holding the log's name makes creating the file fail.
    if (f.log_is_directory) fs::create_directories(p.c + "/MODEMSEL.LOG");
    // The exit code is 9 before the prompt and would become 3 after it. Ending with 9 therefore
    // proves that no script line after the prompt ran.
    RunResult r = p.engine("SetAllowEscape On\r\n[QUILLSETExitCode] := 9\r\nPromptForModemType\r\n"
                           "[QUILLSETExitCode] := 3\r\nSoLong Quietly\r\n",
                           f.keys);
    EXPECT_EQ(r.code, 9) << r.out << r.err;
    std::string screens = p.screen_text();
    EXPECT_NE(screens.find(f.shown), std::string::npos) << screens;
    EXPECT_NE(screens.find("Continue installing?"), std::string::npos);
}

std::string one_record() {
    // The zero fill makes each text field empty. Manufacturer starts at offset 1, not 0.
    std::string r(kModemRecordSize, '\0');
    r.replace(1, 5, "Maker");
    return r;
}

// The 1000 bytes of 'x' are less than one record, so no record can be listed. In the Escape case
// the file holds a single record, so record 255 cannot be read. The last case repeats the short
// file with the answer N and expects the same ending as with Y.
INSTANTIATE_TEST_SUITE_P(
    Failures, ModemFailure,
    ::testing::Values(Failure{"NoDatabase", "", "Y", false, "MODEM.DAT not found!"},
                      Failure{"NoWholeRecord", std::string(1000, 'x'), "Y", false, "Error reading MODEM.DAT file!"},
                      Failure{"EscapeChoosesRecord255", one_record(), "{Esc}Y", false, "Error reading modem definition"},
                      Failure{"LogCannotBeCreated", one_record(), "{Enter}Y", true, "Cannot open file MODEMSEL.LOG"},
                      Failure{"NoAnswerEndsToo", std::string(1000, 'x'), "N", false, "Error reading MODEM.DAT file!"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(ModemPrompt, OtherCommunicationKeywordsDoNothing) {
    Product p;
    // There is no MODEM.DAT here, and the values must still be the start values after these
    // keywords have run.
    RunResult r = p.engine("InitializeCommunications\r\nSetModemTypeTo 3\r\nSetCommInitStringTo ATZ\r\n"
                           "OpenModemDialogWindow\r\nConnectWith 555\r\n" + std::string(kShowValues),
                           "");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(r.out.find("init= rate=0"), std::string::npos) << r.out;
}

// ---- the record -------------------------------------------------------------------------------

struct Rate {
    const char* text;
    int32_t value;
};
class ModemRate : public ::testing::TestWithParam<Rate> {};
TEST_P(ModemRate, ConvertsLikeADecimalNumber) { EXPECT_EQ(modem_rate_number(GetParam().text), GetParam().value); }
// Leading blanks are skipped, a sign is accepted and conversion stops at the first character that
// is no digit, so "-42x" gives -42. Text without a number gives 0. 999999 does not fit 16 bits.
INSTANTIATE_TEST_SUITE_P(MaxDTE, ModemRate,
                         ::testing::Values(Rate{"19200", 19200}, Rate{"  57600", 57600}, Rate{"-42x", -42},
                                           Rate{"+7", 7}, Rate{"none", 0}, Rate{"", 0}, Rate{"999999", 999999}),
                         [](const ::testing::TestParamInfo<Rate>& info) {
                             // Names come from the index because texts such as "" or "-42x" are
                             // not valid test names.
                             return "Case" + std::to_string(info.index);
                         });

TEST(ModemRecord, MenuLineIsAlways55Characters) {
    std::string r(kModemRecordSize, '\0');
    std::string maker(24, 'M'), model(24, 'm');
    // Each 24-character text leaves the last byte of its 25-byte field zero. The line is then 24 +
    // 6 for the manufacturer and 24 + 1 for the model, 55 in all.
    r.replace(1, 24, maker);
    r.replace(26, 24, model);
    std::string line = modem_menu_line(reinterpret_cast<const uint8_t*>(r.data()));
    EXPECT_EQ(line, maker + std::string(6, ' ') + model + " ");
    // A text without its 0 byte ends with its field.
    r.replace(1, 25, std::string(25, 'X'));
    // Now no zero byte separates the two fields, so a reader that only looked for one would run
    // from the manufacturer into the model. The widths still add up: 25 + 5 + 25 = 55.
    r.replace(26, 25, std::string(25, 'Y'));
    line = modem_menu_line(reinterpret_cast<const uint8_t*>(r.data()));
    EXPECT_EQ(line, std::string(25, 'X') + std::string(5, ' ') + std::string(25, 'Y'));
}

TEST(ModemRecord, FlowControlFlagFromAnyByteOfFc) {
    test_support::TestSession session;
    for (int k = 0; k < 3; ++k) {
        // The flag stays set once a record has set it, so without this reset the second and third
        // rounds would pass whatever their byte did.
        reset_modem_settings(session);
        std::string r(kModemRecordSize, '\0');
        // FC takes the three bytes from offset 293. 0x80 has only its top bit set, so the flag has
        // to follow from any nonzero value and not from a readable letter.
        r[293 + k] = '\x80';
        apply_modem_record(session, reinterpret_cast<const uint8_t*>(r.data()));
        EXPECT_TRUE(vars_state(session).builtin_state.modem_use_flow_control) << k;
    }
    reset_modem_settings(session);
}

// ---- the builder ---------------------------------------------------------------------------------

struct Refused {
    const char* name;
    const char* source;
    const char* error;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }
class ModemBuilder : public ::testing::TestWithParam<Refused> {};

TEST_P(ModemBuilder, RefusesWhatDoesNotFit) {
    Product p;
    spit(p.tmp / "m.txt", GetParam().source);
    RunResult r = pack({"modem", p.tmp / "m.txt", p.tmp / "MODEM.DAT"}, p.tmp.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(GetParam().error), std::string::npos) << r.err;
    // A refused source must leave no database behind, not even a partial one.
    EXPECT_FALSE(fs::exists(p.tmp / "MODEM.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ModemBuilder,
    ::testing::Values(Refused{"TextNeedsRoomForItsEnd", "Manufacturer=Hayes\nMaxDTE=1234567\n", "line 2: MaxDTE holds at most 6"},
                      Refused{"ExactFieldFillsItsWidthOnly", "UARTAddress=0x03F80\n", "UARTAddress holds at most 6"},
                      Refused{"ByteOutOfRange", "\n\nStopBits=128\n", "line 3: StopBits is one byte"},
                      Refused{"UnknownKey", "Maker=Hayes\n", "unknown key 'Maker'"},
                      Refused{"KeyTwiceInARecord", "Model=A\nModel=B\n", "Model given twice"},
                      Refused{"LineWithoutEquals", "Model\n", "expected Key=value"},
                      Refused{"NoModem", "# nothing\n\n", "no modem given"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(ModemBuilder, ListPrintsTheSourceBack) {
    Product p;
    build_database(p, kModems, p.tmp / "MODEM.DAT");
    RunResult listed = pack({"modem", "--list", p.tmp / "MODEM.DAT"}, p.tmp.path);
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("# record 1\nManufacturer=Hayes\nModel=Smartmodem 2400\n", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\nSInit=AT&F1\\Q3\n"), std::string::npos);
    EXPECT_NE(listed.out.find("\nFC=HW\n"), std::string::npos);
    EXPECT_NE(listed.out.find("\n\n# record 2\nManufacturer=US Robotics\n"), std::string::npos);
    // The listing is itself a valid source: its "# record" lines are comments and its blank lines
    // separate records. Packing it again must give the same bytes, so a value lost or altered in
    // the listing shows up here.
    build_database(p, listed.out, p.tmp / "AGAIN.DAT");
    EXPECT_EQ(slurp(p.tmp / "AGAIN.DAT"), slurp(p.tmp / "MODEM.DAT"));
}

}  // namespace
