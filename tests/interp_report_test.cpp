// The error reporter on the console: report lines, the description file, the continue prompt's
// keys, the counted, name-clash and ending forms, and the description file builder.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lrm_format.h"
#include "core/messages.h"
#include "core/report.h"
#include "interp/interpreter.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "startup_e2e.h"
#include "test_support.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/screen.h"

namespace {

using test_support::Ended;
// Runs the error reporter inside the test process and checks the exact text it prints, the keys it
// takes and the exit code it ends with. The Report fixture captures console output in a string,
// feeds keys from a queue and loads a language module built from the English messages; all of that
// has to be in place before anything is reported. Ending the program shows up as a thrown Ended,
// which ends() turns into an exit code. ReportWindows keeps the same session but restarts the host
// with a key script and a screen log. The last test runs the built engine as a separate process.
struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("no more keys") {}
};

// Cursor over an in-memory module, handed to bytes_read through its untyped parameter. `at` moves
// only by the number of bytes copied, so it stays within data.size().
struct Bytes {
    std::string data;
    size_t at = 0;
};
// Copies the smaller of the request and what is left: with 10 bytes left, a request for 16 sets
// got to 10 and the next one sets it to 0. The end of the data shows only in that count, as the
// result is true either way.
bool bytes_read(void* buffer, size_t count, size_t& got, void* param) {
    auto& b = *static_cast<Bytes*>(param);
    got = std::min(count, b.data.size() - b.at);
    std::memcpy(buffer, b.data.data() + b.at, got);
    b.at += got;
    return true;
}

class Report : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    startup_e2e::TempDir tmp;
    std::string console;
    // Keys still to be read, front first. Reading past the last one throws OutOfKeys, which ends()
    // does not catch, so an unexpected extra prompt fails the test instead of waiting for input.
    std::deque<uint16_t> keys;
    // Counts only keys that were delivered; a read that throws OutOfKeys is not included.
    int keys_read = 0;

    void SetUp() override {
        test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + tmp.path});
        host::set_program_data_places_for_tests({});  // no listerrs.idx but the test's own
        session.console = {[this](std::string_view t) { console += t; },
                           [this]() -> uint16_t {
                               if (keys.empty()) throw OutOfKeys();
                               ++keys_read;
                               uint16_t k = keys.front();
                               keys.pop_front();
                               return k;
                           }};
        lrm::Source src;
        std::string error;
        ASSERT_TRUE(lrm::parse_source(startup_e2e::slurp(std::string(QS_SOURCE_DIR) + "/lang/english.msg"), src, error));
        std::string module;
        ASSERT_TRUE(lrm::build_module(src, module, error)) << error;
        // A copy of the module that lives only until SetUp returns, so the loader has to finish
        // reading through it before then.
        Bytes b{module};
        load_language_module_from(session, bytes_read, &b, false);
        // Closed windows and call level 0 are the plain case: reports go to the console and a
        // fatal one ends the program. Tests of other cases change these values themselves.
        ui_of(session).display.windows_open = false;
        session.state<InterpState>().control.call_level = 0;
        session.startup.engine_directory_fixed = "C:\\";
    }
    // The language module is released while the host is still running, the reverse of the order in
    // SetUp.
    void TearDown() override {
        release_language_module(session);
        test_support::stop_host();
        session.startup.engine_directory_fixed.clear();
        session.run.exit_code = 31;
    }
    // Runs `fn`, expecting the program to end; returns the exit code.
    template <class Fn>
    int ends(Fn fn) {
        try {
            fn();
        } catch (const Ended& e) {
            return e.code;
        }
        // Reached only when fn returns normally. The failure does not stop the test, so -1 is
        // returned as well and matches none of the exit codes expected here.
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    // Turns description text into the engine directory's listerrs.idx with the pack tool's errors
    // command. A failed ASSERT leaves only this helper, so the calling test still goes on to its
    // own checks.
    void build_descriptions(const std::string& source) {
        startup_e2e::spit(tmp / "errors.txt", source);
        auto r = startup_e2e::pack({"errors", tmp / "errors.txt", tmp / "listerrs.idx"}, tmp.path);
        ASSERT_EQ(r.code, 0) << r.err;
    }
};

// The code shown is the error number plus 2000, here 134 as 2134. No description line stands
// between it and the blank line, because there is no listerrs.idx to read.
const char* const kReport134 =
    "\n \nOn script line 12 we had a problem:\nError Code 2134\n \n Press a key to continue.\n";

// The exit code comes from the session: 7 is set before the report and 7 comes back.
TEST_F(Report, FatalErrorWithoutDescriptionFile) {
    keys = {'x'};
    session.run.exit_code = 7;
    EXPECT_EQ(ends([&] { report_error(session, 134, 12, true); }), 7);
    EXPECT_EQ(console, kReport134);
    EXPECT_EQ(keys_read, 1);  // ends after the key
}

// There is no ends() here: if the report ended the program, the Ended exception would escape and
// fail the test.
TEST_F(Report, NonFatalErrorReturnsAfterTheKey) {
    keys = {host::key::Enter};
    report_error(session, 25, 3, false);
    EXPECT_EQ(console, "\n \nOn script line 3 we had a problem:\nError Code 2025\n \n Press a key to continue.\n");
    EXPECT_TRUE(keys.empty());
}

// A call level above 0 is not enough to keep the program running. With windows closed, level 2
// ends just as level 0 does, unlike the nested cases in ReportWindows.
TEST_F(Report, NestedRunWithoutWindowsStillEnds) {
    session.state<InterpState>().control.call_level = 2;
    keys = {'x'};
    EXPECT_EQ(ends([&] { report_error(session, 116, 4, true); }), 31);
}

TEST_F(Report, DescriptionLineFromTheFile) {
    build_descriptions("134 Keyword not supported here\n2 First\n");
    keys = {'x'};
    EXPECT_EQ(ends([&] { report_error(session, 134, 12, true); }), 31);
    EXPECT_EQ(console,
              "\n \nOn script line 12 we had a problem:\nError Code 2134\nKeyword not supported here\n \n"
              " Press a key to continue.\n");
    // A number beyond the file's last record: no description line.
    console.clear();
    keys = {'x'};
    report_error(session, 999, 0, false);
    // The report's own blank lines hold a space, so two newlines in a row could only come from an
    // empty description printed as a line.
    EXPECT_EQ(console.find("\n\n"), std::string::npos);
    EXPECT_EQ(console, "\n \nOn script line 0 we had a problem:\nError Code 2999\n \n Press a key to continue.\n");
}

TEST_F(Report, DescriptionRecords) {
    // Records written by hand: first five characters dropped, up to the first CR, at most 76
    // bytes, trailing whitespace removed.
    std::string file(77 * 4, ' ');
    // Overwrites bytes in place, so the file keeps its length. Text longer than 77 bytes runs into
    // the next record, which makes the order of the calls below matter.
    auto put = [&](int n, const std::string& text) { file.replace(static_cast<size_t>(n) * 77, text.size(), text); };
    put(0, "XXXXXzero\r");
    put(1, "2001 one  \t   \rignored after the CR");
    // 85 bytes, so 8 of the w's land in record 3. Of the record's own 77 bytes 76 count, and
    // without the first five that leaves the 71 w's expected below.
    put(2, "2002 " + std::string(80, 'w'));
    // Has to follow record 2, whose overflow it partly replaces. The CR comes within the first
    // five characters, so the w's left behind it must not show up and the description is empty.
    put(3, "abc\r");
    // Three whole records and 30 bytes of the fourth, 261 bytes in all. Record 3 can still be
    // read, while record 4 would start at byte 308, past the end.
    startup_e2e::spit(tmp / "listerrs.idx", file.substr(0, 77 * 3 + 30));
    std::string d;
    ASSERT_TRUE(error_description(session.startup, 0, d));
    EXPECT_EQ(d, "zero");
    ASSERT_TRUE(error_description(session.startup, 1, d));
    EXPECT_EQ(d, "one");
    ASSERT_TRUE(error_description(session.startup, 2, d));
    EXPECT_EQ(d, std::string(71, 'w'));
    ASSERT_TRUE(error_description(session.startup, 3, d));  // a partial last record
    EXPECT_EQ(d, "");
    EXPECT_FALSE(error_description(session.startup, 4, d));
    EXPECT_FALSE(error_description(session.startup, -1, d));

    // No file in this directory, and SetUp left the list of program data places empty, so the
    // lookup has nowhere to fall back to and fails.
    session.startup.engine_directory_fixed = "C:\\NOWHERE\\";
    EXPECT_FALSE(error_description(session.startup, 0, d));
}

TEST_F(Report, DescriptionsFallBackToTheProgramsOwnCopy) {
    // The engine directory's file wins; without one the program's own copy is read, from the
    // first place that has it.
    startup_e2e::TempDir own, share;
    // Text and CR take 17 bytes, and the blanks fill the record up to its 77.
    startup_e2e::spit(share / "listerrs.idx", "2000 shared zero\r" + std::string(77 - 17, ' '));
    // The list is in search order. `own` has no file yet, so the first lookup passes it over and
    // reads the one in `share`.
    host::set_program_data_places_for_tests({own.path, share.path});
    std::string d;
    session.startup.engine_directory_fixed = "C:\\NOWHERE\\";
    ASSERT_TRUE(error_description(session.startup, 0, d));
    EXPECT_EQ(d, "shared zero");
    // The files added earlier stay where they are, so a changed answer comes from the order of
    // places alone. It also shows that a lookup sees a file created after the previous one.
    startup_e2e::spit(own / "listerrs.idx", "2000 beside zero\r" + std::string(77 - 17, ' '));
    ASSERT_TRUE(error_description(session.startup, 0, d));
    EXPECT_EQ(d, "beside zero");
    startup_e2e::spit(tmp / "listerrs.idx", "2000 engine zero\r" + std::string(77 - 17, ' '));
    session.startup.engine_directory_fixed = "C:\\";
    ASSERT_TRUE(error_description(session.startup, 0, d));
    EXPECT_EQ(d, "engine zero");
}

// An error number that the engine can report needs an entry in lang/errors.txt and a place in this
// list; a number missing from the list is not checked here.
TEST_F(Report, ShippedDescriptionsCoverEveryReportedNumber) {
    build_descriptions(startup_e2e::slurp(std::string(QS_SOURCE_DIR) + "/lang/errors.txt"));
    const int numbers[] = {2,   5,   6,   8,   9,   10,  11,  12,  13,  14,  15,  16,  19,  24,  25,  43,  45,
                           46,  47,  48,  49,  51,  53,  59,  60,  61,  64,  73,  77,  78,  80,  82,  83,  84,
                           85,  86,  87,  88,  90,  92,  93,  94,  95,  96,  97,  98,  99,  100, 102, 104, 105,
                           106, 107, 109, 110, 111, 113, 116, 117, 118, 119, 120, 121, 125, 126, 134, 135, 137,
                           138, 142, 143, 144, 145, 146, 147, 148, 149, 151, 152, 153, 154, 155, 156, 157, 158,
                           163, 164, 165, 166, 167, 169, 170, 172, 173, 198, 199, 200, 201, 204, 205, 206, 207,
                           208, 209, 212, 216, 217, 218, 219, 220, 223, 232, 234, 235, 239, 244, 245, 246, 247,
                           249, 999, 20,  189, 229, 230, 231, 233, 242};
    std::string d;
    for (int n : numbers) {
        ASSERT_TRUE(error_description(session.startup, n, d)) << n;
        EXPECT_FALSE(d.empty()) << n;
    }
    // A number without a description still succeeds, with empty text. Failure is kept for numbers
    // that have no record at all.
    ASSERT_TRUE(error_description(session.startup, 3, d));  // not described: a blank record
    EXPECT_EQ(d, "");
    // Numbers 0 to 999 have a record each, described or not, so a record is found by multiplying
    // its number by 77.
    EXPECT_EQ(std::filesystem::file_size(tmp / "listerrs.idx"), 1000u * 77u);
    std::string raw = startup_e2e::slurp(tmp / "listerrs.idx");
    // Record 134 starts at byte 10318 with the number as reports show it, which fills the five
    // characters a lookup drops. The CR is the record's last byte, at offset 76.
    EXPECT_EQ(raw.substr(134 * 77, 5), "2134 ");
    EXPECT_EQ(raw[134 * 77 + 76], '\r');
}

TEST_F(Report, ContinuePromptKeys) {
    const char* const lines =
        "\nWe've encountered an error as follows:\nOn script line 9 we had a problem:\nreading a file X\n"
        "Continue installing?\n";
    // Other keys are ignored; a lower-case yes answers.
    keys = {'q', host::key::Enter, host::key::Esc, 'y'};
    ask_continue(session, "reading a file X", 9);
    EXPECT_EQ(console, lines);
    EXPECT_TRUE(keys.empty());

    // The 'a' is skipped, and an upper-case N ends the program with the session's exit code.
    keys = {'a', 'N'};
    session.run.exit_code = 12;
    EXPECT_EQ(ends([&] { ask_continue(session, "reading a file X", 9); }), 12);

    // Ctrl-X ends with 255 although the session's exit code is still 12. The 'y' behind it stays
    // unread, so the size checked below is 1.
    keys = {'z', host::key::CtrlX, 'y'};
    EXPECT_EQ(ends([&] { ask_continue(session, "reading a file X", 9); }), 255);
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(Report, CountedNameClashAndEnding) {
    // The key queue is empty, so a counted report that waited for a key would throw OutOfKeys. It
    // prints, adds one to the count and returns.
    report_counted(session, 84, "[Number1]", 17);
    EXPECT_EQ(console, "\n([Number1]): 2084 on line 17");
    EXPECT_EQ(session.run.compile_error_count, 1);
    report_counted(session, 90, "*", 18);
    EXPECT_EQ(session.run.compile_error_count, 2);

    console.clear();
    session.run.exit_code = 3;
    // Ends with 31 even though the session's exit code was just set to 3; report_and_end below
    // does end with that 3.
    EXPECT_EQ(ends([&] { report_name_clash(session, 96, "MyLabel", 5); }), 31);
    EXPECT_EQ(console, "\nError line 5: (MyLabel): 2096");

    console.clear();
    keys = {'Y'};
    EXPECT_EQ(ends([&] { report_and_end(session, 19, "TEST.PVL could not be written", 40); }), 3);
    // Of the text passed in, only TEST.PVL stands between the parentheses. A search is used
    // because the lines after this one are not checked here.
    EXPECT_NE(console.find("\nError (TEST.PVL): 2019\n"), std::string::npos) << console;
}

TEST_F(Report, EndInstallationEndsWithTheExitCode) {
    session.run.exit_code = 44;
    EXPECT_EQ(ends([&] { end_installation(session, true); }), 44);
}

TEST_F(Report, MissingMessageArgumentReports999) {
    keys = {'x'};
    // Asking for message 76 without its argument raises error 999 in place of returning text, and
    // that error ends the program.
    EXPECT_EQ(ends([&] { fetch_message(session, 76); }), 31);
    EXPECT_NE(console.find("Error Code 2999"), std::string::npos) << console;
}

TEST_F(Report, DescriptionBuilderErrors) {
    using startup_e2e::pack;
    // error_part is a fragment looked for in the tool's error output, so the rest of the wording
    // may change freely.
    struct Case {
        const char* source;
        const char* error_part;
    };
    const Case cases[] = {
        {"1000 too big\n", "above 999"},
        {"12 fine\n12 again\n", "described twice"},
        {"x12 text\n", "expected an error number"},
        {"12text\n", "expected a blank"},
        {"# only comments\n\n", "no error descriptions"},
    };
    for (const Case& c : cases) {
        startup_e2e::spit(tmp / "bad.txt", c.source);
        auto r = pack({"errors", tmp / "bad.txt", tmp / "bad.idx"}, tmp.path);
        EXPECT_EQ(r.code, 1) << c.source;
        EXPECT_NE(r.err.find(c.error_part), std::string::npos) << c.source << " -> " << r.err;
    }
    // 72 characters are one too many: a record of 77 bytes less the five-character number and the
    // CR leaves 71. The file with exactly 71 further down is accepted.
    startup_e2e::spit(tmp / "long.txt", "5 " + std::string(72, 'x') + "\n");
    auto r = pack({"errors", tmp / "long.txt", tmp / "long.idx"}, tmp.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("at most 71"), std::string::npos) << r.err;
    startup_e2e::spit(tmp / "ok.txt", "5 " + std::string(71, 'x') + "\n");
    EXPECT_EQ(pack({"errors", tmp / "ok.txt", tmp / "ok.idx"}, tmp.path).code, 0);
    EXPECT_EQ(pack({"errors", "--help"}, tmp.path).code, 0);
    // The output path is missing. Wrong arguments give exit code 2, while faults in the
    // description text give 1.
    EXPECT_EQ(pack({"errors", tmp / "ok.txt"}, tmp.path).code, 2);
}

// With windows open the reports go through the screen's boxes; inside a nested run a report ends
// only that run, fatal or not.
class ReportWindows : public Report {
protected:
    // Built from the base class's tmp, which is constructed before this member.
    std::string log = tmp / "screen.log";
    // Replaces the host that SetUp started, and may be called again within a test. Keys now come
    // from the host's key script, not from the `keys` queue. The new screen state has to exist
    // before windowing starts on it.
    void start_windows(const std::string& key_script) {
        test_support::start_host({"quillset", "--keys-text=" + key_script, "--screen-log=" + log,
                                  "--drive=C:" + tmp.path});
        create_ui_state(session);  // a fresh screen
        start_windowing(session);
    }
    void TearDown() override {
        session.state<InterpState>().control.call_level = 0;
        Report::TearDown();
    }
};

TEST_F(ReportWindows, FatalErrorInANestedRunEndsOnlyThatRun) {
    start_windows("x");
    session.state<InterpState>().control.call_level = 1;
    // Cleared first, so that the 134 checked below can only come from this report. The session
    // keeps the plain number; the 2000 is added only for display.
    session.run.script_error_code = 0;
    report_error(session, 134, 12, true);  // returns
    EXPECT_EQ(session.run.script_error_code, 134);
    std::string shown = startup_e2e::slurp(log);
    EXPECT_NE(shown.find("On script line 12 we had a problem:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Error Code 2134"), std::string::npos);
    // The report went to the screen alone and nothing was written through the session's console.
    EXPECT_TRUE(console.empty());
}

TEST_F(ReportWindows, FatalErrorAtLevelZeroEnds) {
    start_windows("x");
    session.run.exit_code = 9;
    EXPECT_EQ(ends([&] { report_error(session, 116, 3, true); }), 9);
}

TEST_F(ReportWindows, NoInANestedContinueBoxGives9999) {
    // The 'q' is ignored and the 'n' answers No. In a nested run that stores 9999 and returns,
    // where the console prompt at level 0 ends the program.
    start_windows("qn");
    session.state<InterpState>().control.call_level = 1;
    session.run.script_error_code = 0;
    ask_continue(session, "reading a file X", 9);
    EXPECT_EQ(session.run.script_error_code, 9999);
    std::string shown = startup_e2e::slurp(log);
    EXPECT_NE(shown.find("Continue installing?"), std::string::npos) << shown;

    start_windows("y");
    session.state<InterpState>().control.call_level = 0;
    ask_continue(session, "reading a file X", 9);  // Yes returns
}

// The real engine: a compile error is reported on the console, with the description from the
// listerrs.idx in the engine directory when it is there, else from the one the program carries.
TEST(ReportEngine, CompileErrorOnTheConsole) {
    using namespace startup_e2e;
    TempDir tmp;
    spit(tmp / "test.inf", "Frobnicate the thing\r\nSoLong\r\n");
    const std::string lines = "\n \nOn script line 1 we had a problem:\nError Code 2025\n";
    const std::string tail = "\n \n Press a key to continue.\n";
    RunResult r = run(bin("quillset"), {"--source=" + tmp.path, "--keys-text=x", "--drive=C:" + tmp.path, "test.inf"},
                      tmp.path);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // The directory has no listerrs.idx yet, so this text comes from the copy that the program
    // carries.
    EXPECT_NE(r.out.find(lines + "Unrecognized line" + tail), std::string::npos) << r.out;

    spit(tmp / "errors.txt", "25 A line without a keyword\n");
    ASSERT_EQ(pack({"errors", tmp / "errors.txt", tmp / "listerrs.idx"}, tmp.path).code, 0);
    // The same script and options again; only the new listerrs.idx differs, and its wording now
    // replaces the carried one.
    r = run(bin("quillset"), {"--source=" + tmp.path, "--keys-text=x", "--drive=C:" + tmp.path, "test.inf"}, tmp.path);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_NE(r.out.find(lines + "A line without a keyword" + tail), std::string::npos) << r.out;
}

}  // namespace
