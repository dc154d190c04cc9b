// The engine's map mode (-F) on a crafted library, through the real engine: the names it prints
// from the library carry no control characters to the terminal; each is shown as '?', as the
// builder's list shows it.
#include <gtest/gtest.h>

#include "library_support.h"

using namespace library_test;

namespace {

// Replaces the one occurrence of `from` in `data` with `to` (of the same length).
bool patch_bytes(std::string& data, const std::string& from, const std::string& to) {
    size_t at = data.find(from);
    if (at == std::string::npos || data.find(from, at + 1) != std::string::npos || from.size() != to.size()) return false;
    data.replace(at, from.size(), to);
    return true;
}

// Every byte below 32 but the line ends, and 127.
std::string control_bytes_in(const std::string& text) {
    std::string found;
    for (unsigned char c : text)
        if ((c < 32 && c != '\n' && c != '\r') || c == 127) found += static_cast<char>(c);
    return found;
}

}  // namespace

TEST(LibraryMap, ControlCharactersInNamesAreShownAsQuestionMarks) {
    Product p;
    p.source("ABCDEFGH.TXT", "member\r\n");
    ASSERT_EQ(p.library("product PRODQQ\nversion VERSQQ\nfile src/ABCDEFGH.TXT\n").code, 0);
    std::string lib = slurp(p.a + "/PROD.PVL");
    // A member name that would set the window title and ring the bell, a product name that clears
    // the screen, a version with a backspace and DEL.
    ASSERT_TRUE(patch_bytes(lib, "BCDEFG", "\x1b]0;X\x07"));
    ASSERT_TRUE(patch_bytes(lib, "RODQQ", "\x1b[2J\x01"));
    ASSERT_TRUE(patch_bytes(lib, "ERSQQ", "\x08" "E\x7fQ\x1b"));
    spit(p.a + "/PROD.PVL", lib);

    RunResult r = run(p.a + "/quillset", {"-F", "PROD.PVL", "--drive=C:" + p.c, "--keys-text="}, p.a);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(control_bytes_in(r.out), "") << r.out;
    EXPECT_NE(r.out.find("PRODUCT: P?[2J? V?E?Q?"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" A?]0;X?H.TXT\n"), std::string::npos) << r.out;

    RunResult list = pack({"list", p.a + "/PROD.PVL"}, p.a);
    EXPECT_NE(list.out.find("A?]0;X?H.TXT"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("P?[2J? V?E?Q?"), std::string::npos) << list.out;
}
