// The critical-error handler and the memory helpers, in process: retries, Ignore while drives are
// probed, the box in the screen cells, Esc ending without the clean-up, and allocation refusal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "platform/host.h"
#include "startup/payload.h"
#include "startup/startup.h"
#include "startup_e2e.h"
#include "test_support.h"

namespace {

using test_support::Ended;

// Fixture for the tests that need a running host. Each test calls start() itself, because the key
// script differs from test to test, then sets session.critical and calls the handler or memory
// helper directly. A box that has been answered is gone from the screen cells, so its text is
// looked up in the screen log.
class StartupCritical : public ::testing::Test {
protected:
    startup_e2e::TempDir tmp;
    test_support::TestSession session;   // the run whose critical state and exit code the handler uses
    // Built from tmp, so it has to stay declared after it: members are initialised in declaration
    // order.
    std::string log = tmp / "screen.log";

    // The temporary folder becomes drive C:, so a file copied into tmp can be opened as C:\NAME.
    // An empty key string leaves no key to answer a box.
    void start(const std::string& keys) {
        test_support::start_host({"quillset", "--keys-text=" + keys, "--screen-log=" + log,
                                  "--drive=C:" + tmp.path});
        reset_startup_for_tests();
    }
    // Runs after a failed ASSERT too, so neither the host nor the start-up state carries over into
    // the next test.
    void TearDown() override {
        test_support::stop_host();
        reset_startup_for_tests();
    }
    std::string row(int r) {
        std::string t = host::screen_text();
        size_t at = 0;
        for (int i = 0; i < r; ++i) at = t.find('\n', at) + 1;
        return t.substr(at, t.find('\n', at) - at);
    }
};

TEST_F(StartupCritical, RetriesThenIgnoresWhileProbing) {
    start("");
    // With a limit of 3, calls one and two return 1 (retry); the third reaches the limit, returns
    // 0 (ignore) and puts the counter back to 0, so the fourth behaves like the first.
    session.critical.retry_limit = 3;
    session.critical.box_allowed = 0;
    EXPECT_EQ(critical_error_handler(&session, 2, 0, false), 1);
    EXPECT_EQ(session.critical.happened, 1);
    EXPECT_EQ(critical_error_handler(&session, 2, 0, false), 1);
    EXPECT_EQ(critical_error_handler(&session, 2, 0, false), 0);   // limit reached: Ignore, silently
    EXPECT_EQ(session.critical.retry_counter, 0);
    EXPECT_EQ(critical_error_handler(&session, 2, 0, false), 1);   // counting starts again
    EXPECT_EQ(host::screen_text().find("critical"), std::string::npos);
}

TEST_F(StartupCritical, BoxAnswersRetryAndRestoresTheScreen) {
    start("r");
    uint16_t* cells = host::screen_cells();
    // Character in the low byte, attribute 0x17 in the high byte: a pattern unlike a blank screen,
    // so a cell the box fails to put back shows up below.
    for (int i = 0; i < host::kCols * host::kRows; ++i) cells[i] = static_cast<uint16_t>('.' | 0x1700);
    // A limit of 1 is reached by the very first call, so the box opens without a silent retry
    // before it.
    session.critical.retry_limit = 1;
    EXPECT_EQ(critical_error_handler(&session, 0, 0, true), 1);    // write protect: the fixed text
    std::string shown = startup_e2e::slurp(log);
    EXPECT_NE(shown.find("A DOS critical error has occurred"), std::string::npos) << shown;
    EXPECT_NE(shown.find("To quit trying, press <Esc>."), std::string::npos);
    EXPECT_EQ(session.critical.retry_counter, 0);
    // A retry chosen in the box leaves this clear, whereas the silent retry while probing sets it
    // to 1.
    EXPECT_EQ(session.critical.happened, 0);
    for (int i = 0; i < host::kCols * host::kRows; ++i) ASSERT_EQ(cells[i], '.' | 0x1700) << i;
    // The box stood on rows 11 to 14, centred.
    size_t at = shown.find("A DOS critical error has occurred");
    // If the text stood on the log's first line, rfind would give npos, and npos + 1 wraps to 0,
    // still the right start.
    size_t line_start = shown.rfind('\n', at) + 1;
    int col = 0;
    // Counts screen columns, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a
    // frame character of several bytes counts once.
    for (size_t i = line_start; i < at; ++i) col += (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80;
    EXPECT_EQ(col, session.critical.box_left + 1 + 7);
    // Column 40 is the middle of the 80-column screen. The half width is rounded down, so a width
    // of 49 would give 40 - 24 = 16.
    EXPECT_EQ(session.critical.box_left, 40 - session.critical.box_width / 2);
}

TEST_F(StartupCritical, EscEndsWithoutCleanup) {
    start("{Esc}");
    // Static, so the lambda can set it without a capture. It keeps its value when the test is
    // repeated in one process, hence the separate reset.
    static bool hook_ran;
    hook_ran = false;
    host::set_exit_hook([] { hook_ran = true; });
    session.critical.retry_limit = 0;
    // An unusual value, so the check on e.code proves that the end takes the session's exit code
    // and not a fixed one.
    session.run.exit_code = 9;
    try {
        critical_error_handler(&session, 2, 3, false);
        FAIL() << "Esc did not end the program";
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 9);
    }
    EXPECT_FALSE(hook_ran);
    const uint16_t* cells = host::screen_cells();
    // 0x0720 is a space with attribute 07h: Esc still blanks the screen and homes the cursor,
    // although the exit hook is skipped.
    for (int i = 0; i < host::kCols * host::kRows; ++i) ASSERT_EQ(cells[i], 0x0720);
    int r = -1, c = -1;
    host::get_cursor(r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
    host::set_exit_hook(nullptr);
}

TEST_F(StartupCritical, ExtendedInformationFirst) {
    // Two keys for two boxes: x leaves the extended information, y answers the box after it.
    // Neither is Esc, so the result is retry.
    start("xy");
    session.critical.retry_limit = 0;
    session.critical.extended_info = 1;
    session.startup.dos_major = 6;
    EXPECT_EQ(critical_error_handler(&session, 2, 0, false), 1);
    std::string shown = startup_e2e::slurp(log);
    // DOS lists the critical errors from 13h upwards among its extended codes, so error 2 appears
    // as 13h + 2 = 15h.
    size_t codes = shown.find("Code: 15h  Class: 0Bh  Action: 07h  Locus: 02h");
    EXPECT_NE(codes, std::string::npos) << shown;
    EXPECT_NE(shown.find("Extended Error Codes.  Press a key"), std::string::npos);
    EXPECT_GT(shown.find("To quit trying", codes), codes);
}

TEST_F(StartupCritical, DriveNotReadyNamesTheDrive) {
    start("r");
    host::Handle module;
    std::string dos = "C:\\ENGLISH.LRM";
    std::filesystem::copy_file(startup_e2e::bin("ENGLISH.LRM"), tmp / "ENGLISH.LRM");
    ASSERT_EQ(host::open_file(dos, host::OPEN_READ, module), host::E_OK);
    load_language_module(session, module, 0, true);
    // Closed before the handler runs, so the box text can't depend on the module file still being
    // open.
    host::close_file(module);
    session.critical.retry_limit = 0;
    // Drives count from 0 for A, so 1 is the drive B named in the text.
    EXPECT_EQ(critical_error_handler(&session, 2, 1, false), 1);
    std::string shown = startup_e2e::slurp(log);
    EXPECT_NE(shown.find("Please close drive B's door or check the disk."), std::string::npos) << shown;
}

TEST_F(StartupCritical, AllocationBeyondTheLargestFreeBlockEnds) {
    start("");
    host::set_largest_free_block_for_tests(10000);
    // The counter is global, so the checks compare against this starting value instead of 0.
    size_t before = g_memory.bytes_in_use;
    void* a = allocate_zeroed(session, 6000);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(static_cast<uint8_t*>(a)[i], 0);
    EXPECT_EQ(g_memory.bytes_in_use, before + 6000);
    session.run.exit_code = 17;
    // The heap could hold it, DOS's largest free block cannot: the end takes the session's code.
    try {
        // One byte more than the 10000 set above, the smallest request that must be refused.
        allocate_zeroed(session, 10001);
        FAIL() << "allocation was not refused";
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 17);
    }
    EXPECT_EQ(g_memory.out_of_memory[0], 1);
    // Takes the pointer by reference: it gives the 6000 bytes back to the count and sets the
    // caller's variable to null.
    release(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(g_memory.bytes_in_use, before);
    void* b = nullptr;
    release(b);   // null stays null
    EXPECT_EQ(b, nullptr);
}

TEST_F(StartupCritical, CleanupPrintsTheOutOfMemoryText) {
    start("");
    // Before a module is loaded: the numeric form.
    g_memory.out_of_memory[0] = 1;
    session.run.exit_message = "Bye now";
    ::testing::internal::CaptureStdout();
    exit_cleanup(&session);
    exit_cleanup(&session);   // guarded: nothing more
    // Console output is buffered; without the flush the capture could end before the text reaches
    // stdout.
    host::console_flush();
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(language_module_loaded(session));
    // The error text comes first, then the exit message set off by blank lines. Each appears once,
    // although the clean-up was called twice.
    EXPECT_EQ(out, "\nError Code 2126\n\n\nBye now\n\n");

    // With the module loaded: message 39, line by line (a run without an exit message).
    reset_startup_for_tests();
    // A new session, so no exit message is left over. The reset before it also lifts the guard
    // against a second clean-up, without which nothing would be printed here.
    test_support::TestSession later;
    std::filesystem::copy_file(startup_e2e::bin("ENGLISH.LRM"), tmp / "ENGLISH.LRM");
    host::Handle module;
    ASSERT_EQ(host::open_file("C:\\ENGLISH.LRM", host::OPEN_READ, module), host::E_OK);
    load_language_module(later, module, 0, true);
    host::close_file(module);
    g_memory.out_of_memory[1] = 1;
    ::testing::internal::CaptureStdout();
    exit_cleanup(&later);
    host::console_flush();
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\nSorry, but not enough memory is available.  Temporary"
              "\nunloading of any memory resident programs may help.\n\n");
}

TEST(StartupCommandLineParse, WordsAndOptions) {
    Session first;
    // Later arguments win or add up: LAST.INF replaces first.inf, while /DG2 and -dg1 combine to 2
    // | 1 = 3 and the trace file named with the first one stays.
    parse_command_line(first, {"ON", "drive", "e", "speak", "german", "SwapDir=  c:\\\\tmp   work ", "prod.pvl",
                               "first.inf", "/DG2trace.txt", "-dg1", "-dpA:\\X.EXE", "-PREVIEWING", "-scriptviewer",
                               "-j", "-l", "-m", "-c", "-f", "-x", "b:\\LAST.INF"});
    const StartupState& s = first.startup;
    EXPECT_TRUE(s.forced_drive_given);
    EXPECT_EQ(s.forced_drive, 'E');
    // The missing extension is added and the case kept, while script and library names are turned
    // to upper case.
    EXPECT_EQ(s.module_name, "german.LRM");
    EXPECT_EQ(s.module_given, 1);
    // Outer spaces are dropped, a run of spaces shrinks to one and the doubled backslash becomes a
    // single one.
    EXPECT_EQ(s.swap_dir, "c:\\tmp work");
    EXPECT_TRUE(s.swap_dir_given);
    EXPECT_EQ(s.library_name, "PROD.PVL");
    EXPECT_EQ(s.script_name, "B:\\LAST.INF");
    EXPECT_EQ(s.debug_flags, 0x03);
    EXPECT_EQ(s.debug_trace_file, "trace.txt");
    EXPECT_EQ(s.installer_path, "A:\\X.EXE");
    EXPECT_EQ(s.explicit_path, 1);
    EXPECT_EQ(first.install_mode, 2);
    EXPECT_EQ(s.script_viewer, 1);
    EXPECT_EQ(s.plain_frames, 1);
    EXPECT_EQ(s.block_keyword_warning, 1);
    EXPECT_EQ(s.monochrome, 1);
    EXPECT_EQ(s.no_direct_video, 1);
    EXPECT_EQ(s.map_mode, 1);
    EXPECT_EQ(s.extract_mode, 1);

    Session second;
    // The counterparts: a module name with its extension stays as typed, a digit after ON DRIVE is
    // kept as the invalid drive, .001 also marks a library, and bare -p, -s and -dg switch nothing
    // on.
    parse_command_line(second, {"SPEAK", "FRENCH.lrm", "ON", "DRIVE", "3", "disk.001", "-p", "-s", "-dg"});
    EXPECT_EQ(second.startup.module_name, "FRENCH.lrm");
    EXPECT_FALSE(second.startup.forced_drive_given);
    EXPECT_EQ(second.startup.invalid_drive_char, '3');
    EXPECT_EQ(second.startup.library_name, "DISK.001");
    EXPECT_EQ(second.install_mode, 0);
    EXPECT_EQ(second.startup.script_viewer, 0);
    EXPECT_EQ(second.startup.debug_flags, 0);

    // Limits: names keep at most 80 characters, the work directory 16.
    Session third;
    parse_command_line(third, {std::string(200, 'a'), "SwapDir=" + std::string(40, 'w'), "SPEAK"});
    // SPEAK with no word after it is an ordinary argument, so it replaces the long name given
    // first. That is why the 80-character limit needs a session of its own.
    EXPECT_EQ(third.startup.script_name, "SPEAK");
    EXPECT_EQ(third.startup.swap_dir.size(), 16u);
    Session fourth;
    parse_command_line(fourth, {std::string(200, 'a')});
    EXPECT_EQ(fourth.startup.script_name, std::string(80, 'A'));
}

TEST(StartupPayloadParts, MarkerTagsAndLabels) {
    std::string w = "xx934730434875yy934730434875zz";
    // The last marker wins. The two start at 2 and 16, each 12 characters long, so the second
    // needs 28 bytes: a window of 27 finds only the first, and one of 13 cuts even that short.
    EXPECT_EQ(find_marker(reinterpret_cast<const uint8_t*>(w.data()), w.size()), 16);
    EXPECT_EQ(find_marker(reinterpret_cast<const uint8_t*>(w.data()), 27), 2);
    EXPECT_EQ(find_marker(reinterpret_cast<const uint8_t*>(w.data()), 13), -1);
    std::string t = startup_e2e::trailer(1000, "[ENGLISH.LRM ]", 2000, 3000, 4000, 5000);
    // The marker follows 4 position bytes, a length byte, 14 label bytes and another length byte:
    // offset 20. The last argument is where the buffer starts in the file, so the marker is
    // reported at 100 + 20 = 120.
    PayloadTrailer d = decode_trailer(reinterpret_cast<const uint8_t*>(t.data()), t.size(), 20, 100);
    EXPECT_EQ(d.marker, 120u);
    EXPECT_EQ(d.module_position, 1000u);
    EXPECT_EQ(d.module_label, "[ENGLISH.LRM ]");
    EXPECT_EQ(d.script_position, 2000u);
    EXPECT_EQ(d.library_trailer_position, 3000u);
    EXPECT_EQ(d.library_position, 4000u);
    EXPECT_EQ(d.library_directory_position, 5000u);
    EXPECT_TRUE(module_label_means_payload("[ENGLISH.LRM ]"));
    EXPECT_TRUE(module_label_means_payload("[QS ]"));
    // A label starting with [QSM stands for a separate module file; other bracketed labels mean
    // the module is in the payload. [QS ] shows that the M is needed.
    EXPECT_FALSE(module_label_means_payload("[QSM         ]"));
    EXPECT_FALSE(module_label_means_payload("ENGLISH.LRM"));
    EXPECT_FALSE(module_label_means_payload(""));
    auto u = [](const char* s) { return reinterpret_cast<const uint8_t*>(s); };
    // A tag is a length byte and then its text, so [SCRIPT] takes 1 + 8 = 9 bytes. Case is ignored
    // here, but a wrong length byte or a buffer of 8 is refused.
    EXPECT_TRUE(is_script_tag(u("\x08[ScRiPt]"), 9));
    EXPECT_FALSE(is_script_tag(u("\x09[SCRIPT]"), 9));
    EXPECT_FALSE(is_script_tag(u("\x08[SCRIPT]"), 8));
    EXPECT_TRUE(is_library_tag(u("\x05[PVL]"), 6));
    // Unlike the script tag, the library and directory tags must match in upper case.
    EXPECT_FALSE(is_library_tag(u("\x05[pvl]"), 6));
    EXPECT_TRUE(is_directory_tag(u("\x05[PVM]"), 6));
    EXPECT_FALSE(is_directory_tag(u("\x05[pvm]"), 6));
}

}  // namespace
