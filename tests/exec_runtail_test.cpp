// Run's command tail in DOSBox reaches the program as it is: TAILDUMP.COM (assembled from
// tests/fixtures/dos/taildump.asm) writes the command tail DOS gave it into TAIL.BIN and ends
// with the tail's length. No character of the tail is read by a shell, so nothing on the drives
// changes but what the program writes. Batch files and other files, which the loader does not
// start, and a start that fails inside DOSBox.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "library_support.h"
#include "test_support.h"

namespace {

using namespace library_test;

bool dosbox_installed() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

#define REQUIRE_DOSBOX() \
    if (!dosbox_installed()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)"

const char* kCodes = "SetExitMessageTo exit DOSEXITCODE error OSERRORCODE\r\n";

std::string codes_of(const RunResult& r) {
    size_t at = r.out.find("exit ");
    return at == std::string::npos ? "(no exit message) " + r.out + r.err : r.out.substr(at, r.out.find('\n', at) - at);
}

std::string script(const std::string& line) { return line + "\r\n" + kCodes + "SoLong Quietly\r\n"; }

// What DOS puts at 80h of the program's PSP: the length byte, the tail and a CR, 128 bytes at most
// (a 127-character tail has no room left for its CR).
std::string dos_tail(const std::string& tail) {
    std::string t = static_cast<char>(tail.size()) + tail + "\r";
    return t.substr(0, 128);
}

class RunTail : public ::testing::Test {
protected:
    Product p;
    void SetUp() override {
        spit(p.target("TAILDUMP.COM"), slurp(bin("fixtures/dos/TAILDUMP.COM")));
        spit(p.target("KEEP.TXT"), "kept\r\n");
        // Would write PIPED.TXT if a pipe in a tail ever ran it.
        spit(p.target("OTHER.BAT"), "@ECHO OFF\r\nECHO piped>C:\\PIPED.TXT\r\n");
    }
};

struct TailCase {
    const char* name;
    std::string tail;   // as the script gives it (blanks already single, no enclosing quotes)
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class RunTails : public RunTail, public ::testing::WithParamInterface<TailCase> {};

// The tail arrives byte for byte, the exit code comes back, and no other file changes.
TEST_P(RunTails, ReachTheProgramByteForByte) {
    REQUIRE_DOSBOX();
    const std::string& tail = GetParam().tail;
    auto before = tree_snapshot(p.c);
    RunResult r = p.engine(script("Run C:\\TAILDUMP.COM" + (tail.empty() ? "" : " " + tail) + " noprompt"), "");
    EXPECT_EQ(codes_of(r), "exit " + std::to_string(tail.size()) + " error 0") << r.err;
    EXPECT_EQ(slurp(p.target("TAIL.BIN")), dos_tail(tail));
    EXPECT_EQ(tree_snapshot(p.c, "TAIL.BIN"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Exec, RunTails,
    ::testing::Values(TailCase{"output_redirection", "a > C:\\KEEP.TXT"},
                      TailCase{"appending_redirection", "a >>C:\\KEEP.TXT 2>&1"},
                      TailCase{"input_redirection", "< C:\\KEEP.TXT"},
                      TailCase{"pipe", "a | C:\\OTHER.BAT"},
                      TailCase{"percent_and_ampersand", "%PATH% %1 %% 100% a&b & c"},
                      TailCase{"quotes", "\"a b\" \"\" x\"y"},
                      TailCase{"shell_separators", "/c=1;2,3 +x ^ ( ) @ !"},
                      TailCase{"code_page_437", "caf\x82 \xB0\xB1\xB2"},
                      TailCase{"empty", ""},
                      TailCase{"longest_with_its_cr", "> " + std::string(124, 'x')},
                      TailCase{"longest_dos_takes", "| " + std::string(124, 'y') + "<"}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// With noreturn the same start replaces the engine: the tail arrives, the engine ends with its code.
TEST_F(RunTail, NoreturnPassesTheTailToo) {
    REQUIRE_DOSBOX();
    RunResult r = p.engine(script("Run C:\\TAILDUMP.COM a > C:\\KEEP.TXT noreturn"), "");
    EXPECT_EQ(r.code, 15) << r.out << r.err;
    EXPECT_EQ(slurp(p.target("TAIL.BIN")), dos_tail("a > C:\\KEEP.TXT"));
    EXPECT_EQ(slurp(p.target("KEEP.TXT")), "kept\r\n");
}

// The program's own path goes to the exec call as it is too, characters a shell reads included.
TEST_F(RunTail, TheProgramsPathIsPassedAsItIs) {
    REQUIRE_DOSBOX();
    fs::create_directories(p.target("A&B%C"));
    fs::copy_file(p.target("TAILDUMP.COM"), p.target("A&B%C/T(1).COM"));
    RunResult r = p.engine(script("Run C:\\A&B%C\\T(1).COM x noprompt"), "");
    EXPECT_EQ(codes_of(r), "exit 1 error 0") << r.err;
    EXPECT_EQ(slurp(p.target("TAIL.BIN")), dos_tail("x"));
}

// A batch file runs in DOSBox's shell, which reads its tail: a tail the shell would take as a
// redirection or a pipe is refused; a plain one still reaches the batch's parameters. A file that
// is neither a program nor a batch file is not started. OSCommand keeps the shell's meaning.
TEST_F(RunTail, BatchFilesAndOtherFiles) {
    REQUIRE_DOSBOX();
    spit(p.target("ARGS.BAT"), "@ECHO OFF\r\nECHO %1,%2>C:\\ARGS.TXT\r\n");
    spit(p.target("NOTES.TXT"), "not a program");
    struct Case {
        std::string line, codes, args;
    };
    for (const Case& c : {Case{"Run C:\\ARGS.BAT one two noprompt", "exit 0 error 0", "one,two\r\n"},
                          Case{"Run C:\\ARGS.BAT one > C:\\KEEP.TXT noprompt", "exit 0 error 129", ""},
                          Case{"Run C:\\ARGS.BAT one | C:\\OTHER.BAT noprompt", "exit 0 error 129", ""},
                          Case{"Run C:\\ARGS.BAT < C:\\KEEP.TXT noprompt", "exit 0 error 129", ""},
                          Case{"Run C:\\NOTES.TXT a noprompt", "exit 0 error 129", ""}}) {
        fs::remove(p.target("ARGS.TXT"));
        RunResult r = p.engine(script(c.line), "");
        EXPECT_EQ(codes_of(r), c.codes) << c.line << "\n" << r.err;
        EXPECT_EQ(slurp(p.target("ARGS.TXT")), c.args) << c.line;
        if (c.codes != "exit 0 error 0") {
            EXPECT_NE(r.err.find("cannot start"), std::string::npos) << r.err;
        }
        EXPECT_EQ(slurp(p.target("KEEP.TXT")), "kept\r\n") << c.line;
        EXPECT_FALSE(fs::exists(p.target("PIPED.TXT"))) << c.line;
    }
    RunResult r = p.engine(script("OSCommand C:\\TAILDUMP.COM a > C:\\OUT.TXT noprompt"), "");
    EXPECT_EQ(codes_of(r).substr(codes_of(r).size() - 7), "error 0") << r.err;
    EXPECT_TRUE(fs::exists(p.target("OUT.TXT")));  // the shell took the redirection
    EXPECT_EQ(slurp(p.target("TAIL.BIN")).find('>'), std::string::npos);
}

// A program the engine finds on a drive that DOSBox cannot mount (its host path holds a quote):
// the exec call fails inside DOSBox, and that is a start failure with one line, not an exit code.
TEST_F(RunTail, AStartThatFailsInsideDosboxIsAStartFailure) {
    REQUIRE_DOSBOX();
    TempDir d;
    std::string odd = d.path + "/odd\"name";
    fs::create_directories(odd);
    spit(odd + "/TAILDUMP.COM", slurp(bin("fixtures/dos/TAILDUMP.COM")));
    RunResult r = p.engine(script("Run D:\\TAILDUMP.COM a noprompt"), "", {"--drive=D:" + odd});
    EXPECT_EQ(codes_of(r), "exit 0 error 129");
    EXPECT_NE(r.err.find("DOSBox could not start D:\\TAILDUMP.COM (DOS error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(odd + "/TAIL.BIN"));
}

}  // namespace
