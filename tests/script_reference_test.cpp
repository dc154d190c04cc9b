// docs/script-reference.md kept true: every keyword of the engine's table has a row there whose
// mark says what the engine does with it, and the tutorial's product builds and installs as the
// page says.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/keywords.h"
#include "startup/startup.h"
#include "startup_e2e.h"
#include "test_support.h"

namespace {

using namespace startup_e2e;

const std::string kReference = std::string(QS_SOURCE_DIR) + "/docs/script-reference.md";

// The rows of the page's keyword tables: keyword -> the last cell (its mark).
std::map<std::string, std::string> keyword_rows(const std::string& page) {
    std::map<std::string, std::string> rows;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        size_t end = line.find("` |", 3);
        if (end == std::string::npos) continue;
        std::string keyword = line.substr(3, end - 3);
        size_t last = line.rfind(" | ");
        if (last == std::string::npos || line.back() != '|') continue;
        std::string mark = line.substr(last + 3, line.size() - last - 5);
        rows.emplace(keyword, mark);  // the first row of a keyword counts
    }
    return rows;
}

TEST(ScriptReference, EveryKeywordHasARowWithTheFateTheEngineGivesIt) {
    std::string page = slurp(kReference);
    ASSERT_FALSE(page.empty()) << kReference;
    std::map<std::string, std::string> rows = keyword_rows(page);
    test_support::TestSession session;
    const std::map<KeywordFate, std::string> expected = {
        {KeywordFate::Registered, "carried out"},
        {KeywordFate::DefaultPath, "default path"},
        {KeywordFate::NotCarriedOut, "error 134"},
    };
    for (int token = 1; token <= kKeywordCount; ++token) {
        std::string keyword = g_keyword_table[token].name;
        std::string key = keyword;
        for (size_t at = 0; (at = key.find('|', at)) != std::string::npos; at += 2) key.insert(at, "\\");
        auto row = rows.find(key);
        if (row == rows.end()) {
            ADD_FAILURE() << keyword << " has no row in docs/script-reference.md";
            continue;
        }
        auto want = expected.find(session.modules().fate(token));
        ASSERT_NE(want, expected.end()) << keyword << " has no fate";
        EXPECT_EQ(row->second.substr(0, want->second.size()), want->second)
            << keyword << ": the page says \"" << row->second << "\"";
    }
}

// The text between the first line that is `first` (indented by four) and the next line that is
// `last`, the indentation removed.
std::string block(const std::string& page, const std::string& first, const std::string& last) {
    size_t from = page.find("\n    " + first + "\n");
    if (from == std::string::npos) return "";
    size_t to = page.find("\n    " + last + "\n", from + 1);
    if (to == std::string::npos) return "";
    std::istringstream in(page.substr(from + 1, to - from + 5 + last.size()));
    std::string out;
    for (std::string line; std::getline(in, line);) out += (line.size() >= 4 ? line.substr(4) : line) + "\n";
    return out;
}

TEST(ScriptReference, TheTutorialProductInstalls) {
    std::string page = slurp(kReference);
    std::string manifest = block(page, "product Pocket Clock", "file files/README.TXT groups=2 method=deflate");
    EXPECT_NE(manifest.find("script setup.inf"), std::string::npos) << manifest;
    std::string script = block(page, "DefineVariables", "SoLong");
    ASSERT_FALSE(manifest.empty());
    ASSERT_FALSE(script.empty());
    std::string crlf;
    for (char ch : script) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);

    TempDir tmp;
    fs::create_directories(tmp / "files");
    fs::create_directories(tmp / "c");
    spit(tmp / "files/README.TXT", "Pocket Clock 1.0\r\n");
    spit(tmp / "files/CLOCK.CFG", "[Clock]\r\nFormat=24\r\n");
    spit(tmp / "files/CLOCK.EXE", std::string(3000, '\x90'));
    spit(tmp / "clock.manifest", manifest);
    spit(tmp / "setup.inf", crlf);
    RunResult r = pack({"check", "setup.inf"}, tmp.path);
    EXPECT_EQ(r.code, 0) << r.err;
    r = pack({"build", "clock.manifest", "-o", "SETUP"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    // The welcome box, Yes to the README, the drive and the directory as offered.
    r = run(tmp / "SETUP", {"--drive=C:" + (tmp / "c"), "--keys-text=xy{Enter}{Enter}"}, tmp.path);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Pocket Clock is in C:\\CLOCK."), std::string::npos) << r.out;
    for (const char* name : {"CLOCK.EXE", "CLOCK.CFG", "README.TXT"})
        EXPECT_EQ(slurp(tmp / "c/CLOCK/" + name), slurp(tmp / "files/" + name)) << name;
    EXPECT_NE(slurp(tmp / "c/CLOCK/SETUP.LOG").find("C:\\CLOCK\\README.TXT"), std::string::npos);
    // Esc at the drive menu leaves with the script's "not installed" code.
    fs::remove_all(tmp / "c/CLOCK");
    r = run(tmp / "SETUP", {"--drive=C:" + (tmp / "c"), "--keys-text=xn{Esc}"}, tmp.path);
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("Pocket Clock was not installed."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(tmp / "c/CLOCK"));
}

}  // namespace
