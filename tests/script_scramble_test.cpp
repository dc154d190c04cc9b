// quillset-pack scramble, and scripts read and compiled by the real engine.
#include "script_test_support.h"
#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// Checks that what the packer scrambles is what the engine reads. Some tests run the packer as a
// separate program and then feed its output to the in-process reader of the ScriptTest fixture.
// The others look only at the packer's exit code, messages and output file, or start the real
// engine with the scrambled script beside an installer. Scrambled bytes start with a nine-byte
// header, so in-process reads of them begin at offset 9.
bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

using ScrambleTest = ScriptTest;

TEST_F(ScrambleTest, WritesHeaderAndTextUnderTheKey) {
    TempDir tmp;
    // Takes in an indented line, a trailing comment, a byte above 0x7F, a control byte and a last
    // line with no line end. That is 25 bytes, so the scrambled file must have 25 + 9 = 34.
    const std::string plain = "Beep\r\n  SoLong ;; end\r\n\xE9\x01";
    spit(tmp / "plain.inf", plain);
    RunResult r = pack({"scramble", tmp / "plain.inf", tmp / "out.inf"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string out = slurp(tmp / "out.inf");
    ASSERT_EQ(out.size(), plain.size() + 9);
    std::string back = out;
    // XOR undoes itself, so one pass with the same key restores the file. The pass starts at byte
    // 0 because the header lies under the key too.
    for (char& c : back) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    EXPECT_EQ(back, "Encrypted" + plain);

    // The reader gives the same lines from the scrambled file as from the plain one.
    read(plain);
    // These are string copies, so they outlive the nodes released on the next line.
    auto expected = texts();
    release_script_list(session.state<ScriptState>().reader.head);
    read(out, true, 9);
    EXPECT_EQ(texts(), expected);
}

TEST_F(ScrambleTest, RefusesBadUse) {
    TempDir tmp;
    spit(tmp / "plain.inf", "Beep\r\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"scramble"}, 2, "expected PLAIN and OUTPUT"},
        {{"scramble", tmp / "plain.inf"}, 2, "expected PLAIN and OUTPUT"},
        {{"scramble", "--frob", tmp / "plain.inf", tmp / "o"}, 2, "unknown option"},
        {{"scramble", tmp / "missing.inf", tmp / "o"}, 1, "cannot open"},
        {{"scramble", tmp / "plain.inf", tmp / "no-such-dir/o"}, 1, ""},
    };
    // Usage errors end with 2, file errors with 1.
    for (const auto& c : cases) {
        RunResult r = pack(c.args, tmp.path);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Two of the refused calls name this output, the unknown option and the missing input, so one
    // look covers both.
    EXPECT_FALSE(fs::exists(tmp / "o"));

    // A scrambled file is not scrambled twice.
    ASSERT_EQ(pack({"scramble", tmp / "plain.inf", tmp / "once.inf"}, tmp.path).code, 0);
    RunResult twice = pack({"scramble", tmp / "once.inf", tmp / "twice.inf"}, tmp.path);
    EXPECT_EQ(twice.code, 1);
    EXPECT_NE(twice.err.find("already a scrambled script"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp / "twice.inf"));

    RunResult help = pack({"scramble", "--help"}, tmp.path);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: quillset-pack scramble"), std::string::npos);
}

// Without --crlf the line feeds only draw a warning and the call still succeeds; with it stderr
// stays empty and the result reads as two lines.
TEST_F(ScrambleTest, BareLineFeedsWarnedOrTurnedIntoLineEnds) {
    TempDir tmp;
    spit(tmp / "lf.inf", "Beep\nSoLong\n");
    RunResult warned = pack({"scramble", tmp / "lf.inf", tmp / "a.inf"}, tmp.path);
    EXPECT_EQ(warned.code, 0);
    EXPECT_NE(warned.err.find("bare line feed"), std::string::npos);
    RunResult fixed = pack({"scramble", "--crlf", tmp / "lf.inf", tmp / "b.inf"}, tmp.path);
    EXPECT_EQ(fixed.code, 0);
    EXPECT_EQ(fixed.err, "");
    std::string b = slurp(tmp / "b.inf");
    read(b, true, 9);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Beep", "SoLong"}));
}

// The engine itself: a scrambled script file beside it is read and compiled; a compile error is
// reported with its line (logical, after a continuation) and ends the run after a key.
TEST_F(ScrambleTest, EngineReportsCompileErrorsWithLogicalLines) {
    TempDir tmp;
    std::string dir = tmp / "prod";
    fs::create_directories(dir);
    std::string setup = dir + "/SETUP";
    ASSERT_EQ(make_installer(setup, bin("ENGLISH.LRM"), "", tmp.path).code, 0);
    spit(tmp / "plain.inf", "Beep ->\r\n  now\r\n;; comment\r\nFrobnicate here\r\nSoLong\r\n");
    ASSERT_EQ(pack({"scramble", tmp / "plain.inf", dir + "/SETUP.INF"}, tmp.path).code, 0);
    RunResult r = run(bin("quillset"), {"--installer=" + setup, "--keys-text={Enter}"}, tmp.path);
    EXPECT_TRUE(has(r, "On script line 3 we had a problem:")) << r.out << r.err;
    EXPECT_TRUE(has(r, "Error Code 2025")) << r.out;
    EXPECT_EQ(r.code, 31) << r.out << r.err;

    // The same script without the bad line runs to its end.
    spit(tmp / "plain.inf", "Beep ->\r\n  now\r\n;; comment\r\nSoLong\r\n");
    // SETUP.INF is still there from the first run; the packer has to replace it, or the engine
    // would meet the bad line again.
    ASSERT_EQ(pack({"scramble", tmp / "plain.inf", dir + "/SETUP.INF"}, tmp.path).code, 0);
    r = run(bin("quillset"), {"--installer=" + setup}, tmp.path);
    EXPECT_FALSE(has(r, "Error Code")) << r.out << r.err;
}

}  // namespace
