// Key scripts, headless key reading, the exhaustion exit and the screen snapshot format.
#include "platform_test_support.h"

using namespace platform_test;

namespace {

// Follows a key script from its text to the words the engine reads. The KeyScript tests call the
// parser directly, with no host started, and look at the events or the error it gives back. The
// Headless tests start a host with a script and take keys through host::read_key, which also
// applies disk events, writes screen snapshots and ends the run when the script is used up. There
// the end of the process arrives as an Ended exception carrying the exit code, so a test can go on
// and look at what was left behind.
TEST(KeyScript, ParsesEveryNamedKeyAndCharacter) {
    struct {
        const char* text;
        // BIOS key words: scan code in the high byte, character in the low one, so 'a' is 0x1E61.
        // A character without a key of its own has scan code 0 and its code page 437 value, so é
        // is 0x0082.
        std::vector<uint16_t> keys;
    } cases[] = {
        {"aZ 1", {0x1E61, 0x2C5A, host::key::Space, 0x0231}},
        {"{Enter}{Esc}{Tab}{Backspace}", {host::key::Enter, host::key::Esc, host::key::Tab, host::key::Backspace}},
        {"{Del}{Ins}{Up}{Down}{Left}{Right}",
         {host::key::Del, host::key::Ins, host::key::Up, host::key::Down, host::key::Left, host::key::Right}},
        {"{Home}{End}{PgUp}{PgDn}", {host::key::Home, host::key::End, host::key::PgUp, host::key::PgDn}},
        {"{F1}{F5}{F10}", {host::key::F1, host::key::F5, host::key::F10}},
        {"{Ctrl-X}{Ctrl-Enter}{Space}", {host::key::CtrlX, host::key::CtrlEnter, host::key::Space}},
        {"{{}}", {0x1A7B, 0x1B7D}},                 // a literal brace, and a lone '}' is itself
        {"x\r\ny\n", {0x2D78, 0x1579}},              // line ends are ignored
        {"\t", {host::key::Tab}},
        {"\xC3\xA9\xE2\x95\x94", {0x0082, 0x00C9}},   // UTF-8 for code page 437 characters
        {"{enter}", {host::key::Enter}},              // names ignore case
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<host::KeyEvent> out;
        std::string error;
        ASSERT_TRUE(host::parse_key_script(c.text, out, error)) << c.text << ": " << error;
        std::vector<uint16_t> keys;
        for (const auto& e : out) {
            // A drive of -1 marks an event as a plain key; disk events carry 0 or more.
            EXPECT_EQ(e.disk_drive, -1);
            keys.push_back(e.key);
        }
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

TEST(KeyScript, DiskEvents) {
    std::vector<host::KeyEvent> out;
    std::string error;
    // The letter becomes a drive index in either case (A is 0, b is 1), and the medium number is
    // kept as written.
    ASSERT_TRUE(host::parse_key_script("{Disk A 2}{Enter}{Disk b 0}", out, error)) << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].disk_drive, 0);
    EXPECT_EQ(out[0].disk_medium, 2);
    EXPECT_EQ(out[1].key, host::key::Enter);
    EXPECT_EQ(out[2].disk_drive, 1);
    EXPECT_EQ(out[2].disk_medium, 0);
}

TEST(KeyScript, ErrorsNameTheProblem) {
    struct {
        const char* text;
        // Only a part of the error, looked for anywhere in it. Positions count from 1: in
        // "ab{Foo}" the brace is character 3.
        const char* message;
    } cases[] = {
        {"ab{Foo}", "unknown key name {Foo} at character 3"},
        {"{Enter", "has no closing '}'"},
        {"{}", "unknown key name {}"},
        {"{Ent\ner}", "on its line"},
        {"{F11}", "unknown key name {F11}"},
        {"{Disk A}", "unknown key name {Disk A}"},
        {"{Disk 1 2}", "unknown key name"},
        {"{Disk A x}", "unknown key name"},
        {"\x01", "control character U+0001"},
        {"\x7f", "control character U+007F"},
        {"\xE2\x82\xAC", "U+20AC"},  // the euro sign is not in code page 437
        {"a\xFF", "byte 2 is not UTF-8"},
        {"\xC0\x80", "not UTF-8"},   // over-long NUL
    };
    for (const auto& c : cases) {
        std::vector<host::KeyEvent> out;
        std::string error;
        EXPECT_FALSE(host::parse_key_script(c.text, out, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
        // A failed parse hands back no events, even when good keys such as "ab" came before the
        // bad name.
        EXPECT_TRUE(out.empty());
    }
}

class Headless : public HostTest {};

TEST_F(Headless, ExhaustedScriptEndsWith254AfterTheExitHook) {
    // Static so that the hook, a lambda without captures, can reach it; set to 0 below because it
    // outlives a single run of the test.
    static int hook_runs;
    hook_runs = 0;
    start({"--keys-text=a{Enter}"});
    host::set_exit_hook([] { ++hook_runs; });
    EXPECT_TRUE(host::headless());
    EXPECT_FALSE(host::key_pending());  // script keys come only when the engine waits
    host::flush_keys();                 // and flushing does not eat them
    EXPECT_EQ(host::read_key(), 0x1E61);
    EXPECT_EQ(host::read_key(), host::key::Enter);
    testing::internal::CaptureStderr();
    // Stays -1 if read_key returns instead of ending the run, which the check for 254 then
    // reports.
    int code = -1;
    try {
        host::read_key();
    } catch (const Ended& e) {
        code = e.code;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 254);
    EXPECT_EQ(err, "no more keys\n");
    EXPECT_EQ(hook_runs, 1);
    // The hook runs once however often the process is asked to end.
    try {
        host::exit_process(3);
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(hook_runs, 1);
}

TEST_F(Headless, KeysFromAFileAndDiskEvents) {
    std::string m1 = mkdir("m1"), m2 = mkdir("m2");
    spit(m2 + "/DISK2.ID", "2");
    // read_key does not return disk events: it applies those ahead of the next key, then returns
    // that key. The first read thus puts in medium 2 and gives 'y', the second empties the drive
    // and gives 'n'.
    spit(path("keys.txt"), "{Disk A 2}y\n{Disk A 0}n\n");
    start({"--floppy=A:" + m1 + ":" + m2, "--keys=" + path("keys.txt")});
    EXPECT_EQ(host::drive_info(0).medium_index, 1);
    EXPECT_EQ(host::read_key(), 0x1579);
    EXPECT_EQ(host::drive_info(0).medium_index, 2);
    // Only m2 holds DISK2.ID, so the path shows that the drive now reads from the second
    // directory.
    EXPECT_EQ(host::host_path_of("A:\\DISK2.ID"), m2 + "/DISK2.ID");
    EXPECT_EQ(host::read_key(), 0x316E);
    EXPECT_FALSE(host::drive_info(0).medium_present);
}

TEST_F(Headless, SnapshotFormat) {
    std::string log = path("screen.log");
    start({"--keys-text=x", "--screen-log=" + log});
    uint16_t* cells = host::screen_cells();
    const char* hello = "HELLO";
    // The cast to uint8_t keeps a negative char from spreading its sign bits into the attribute
    // byte. 'H' gives 0x1F48.
    for (int i = 0; hello[i]; ++i) cells[i] = static_cast<uint16_t>(0x1F00 | static_cast<uint8_t>(hello[i]));
    cells[80] = 0x07C9;   // double frame corner
    cells[81] = 0x0700;   // NUL shows as a blank
    cells[82] = 0x0701;   // control characters show their glyphs
    cells[24 * 80 + 79] = 0x07DB;
    // Waiting for a key is what writes the snapshot, so the cells must be filled before this call
    // and the log read after it.
    host::read_key();
    std::string text = slurp(log);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // Must stop the test: with npos, nl + 1 would wrap to 0 and the loop would never end.
        ASSERT_NE(nl, std::string::npos);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    // 25 screen rows and the closing line of '='.
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "HELLO" + std::string(75, ' '));
    // Seven bytes, not columns: three for the frame corner, one blank, three for the smiling face.
    EXPECT_EQ(lines[1].substr(0, 7), "\xE2\x95\x94 \xE2\x98\xBA");
    EXPECT_EQ(lines[24].substr(lines[24].size() - 3), "\xE2\x96\x88");
    EXPECT_EQ(lines[25], std::string(80, '='));
    // The 81 bytes cut off are the 80 '=' and their newline; the newline of the last row stays.
    EXPECT_EQ(host::screen_text(), text.substr(0, text.size() - 81));
    // At exit one more snapshot is appended.
    try {
        host::exit_process(0);
    } catch (const Ended&) {
    }
    // The screen has not changed since, so the second snapshot is as long as the first and the log
    // doubles.
    EXPECT_EQ(slurp(log).size(), 2 * text.size());
}

}  // namespace

namespace {
// Code that never ran host::init (unit tests of other parts) must not touch the terminal.
TEST(HostWithoutInit, DrawsNothingAndWaitsForNothing) {
    // Tests run earlier in the same process may have started a host.
    host::reset_for_tests();
    EXPECT_TRUE(host::headless());
    host::flush_screen();
    host::flush_screen_throttled();
    host::take_over_screen();
    uint64_t t0 = host::ticks_ms();
    host::delay_ms(100000);  // virtual: returns at once
    EXPECT_GE(host::ticks_ms() - t0, 100000u);
    EXPECT_FALSE(host::key_pending());
}
}  // namespace
