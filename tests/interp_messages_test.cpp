// Language modules: the English catalogue, loading and its failures, fetching with substitution
// and wrapping, the yes and no characters and the upper-case tables.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lrm_format.h"
#include "core/messages.h"
#include "core/report.h"
#include "codec/crc32.h"
#include "codec/implode.h"
#include "interp/control.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "startup_e2e.h"
#include "ui/screen.h"
#include "test_support.h"

namespace {

using test_support::Ended;
using test_support::start_host;

// A module in memory, read in pieces of at most `step` bytes; `failures` reads fail first.
struct MemoryModule {
    std::string bytes;
    // Read position. It moves only on successful reads, so a caller that tries again after a
    // failure gets the same bytes it missed.
    size_t at = 0;
    // The default of 1 MiB is far above any module built here, so a read is cut short only when a
    // test sets a smaller step or the bytes run out.
    size_t step = 1u << 20;
    int failures = 0;
    bool fail_always = false;
};

// A read past the end is not a failure: it returns true with got at 0. Cut modules therefore reach
// the loader as short reads, while false stands for a device error that may be tried again.
bool memory_read(void* buffer, size_t count, size_t& got, void* param) {
    auto& m = *static_cast<MemoryModule*>(param);
    got = 0;
    if (m.fail_always) return false;
    if (m.failures > 0) {
        --m.failures;
        return false;
    }
    size_t n = std::min({count, m.step, m.bytes.size() - m.at});
    std::memcpy(buffer, m.bytes.data() + m.at, n);
    m.at += n;
    got = n;
    return true;
}

std::string english_source() { return startup_e2e::slurp(std::string(QS_SOURCE_DIR) + "/lang/english.msg"); }

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a parse error the
// calling test goes on with whatever src holds, so look at the first failure reported.
lrm::Source parse_or_fail(const std::string& text) {
    lrm::Source src;
    std::string error;
    EXPECT_TRUE(lrm::parse_source(text, src, error)) << error;
    return src;
}

// Builds the module bytes as the packer would. With crc false the header carries 0, which the
// loader takes as "do not check".
std::string build(const lrm::Source& src, bool crc = true) {
    std::string out, error;
    lrm::BuildOptions opt;
    opt.store_crc = crc;
    EXPECT_TRUE(lrm::build_module(src, out, error, opt)) << error;
    return out;
}

// A small module: messages 0..4 as in English, then the given extra messages from number 5 on,
// padded so that message 90 exists.
lrm::Source small_source(const std::vector<lrm::Message>& extra = {}) {
    lrm::Source src;
    src.language = "Test";
    src.title = "Test module";
    src.messages = {{"Shall we speak English?"}, {"Yes"}, {"Y"}, {"No"}, {"N"}};
    // Extra messages get the numbers 5, 6 and so on, in the order given. Up to 85 of them fit
    // below 90, whose entry is replaced further down.
    for (const auto& m : extra) src.messages.push_back(m);
    while (src.messages.size() < 91) src.messages.push_back({"message " + std::to_string(src.messages.size())});
    // Replaces the padding text. Message 90 is what a fetch with a number outside the catalogue
    // returns, so every test module needs it.
    src.messages[90] = {"Unrecognized error"};
    return src;
}

// Runs the loader and the message functions in the test process, with the console replaced by
// hooks. Ending the run shows up as an Ended exception carrying the exit code, so tests can look
// at failures and go on.
class Messages : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the modules are loaded in
    std::string console;
    std::vector<uint16_t> keys;

    void SetUp() override {
        // Country 1 selects the engine's own upper-case table. Tests that need another country or
        // a drive call start_host again with their own options.
        start_host({"quillset", "--keys-text=", "--machine=country=1"});
        // Both hooks capture this, so they work on the console and keys members of the fixture,
        // and what the engine prints adds up until a test clears it.
        session.console = {[this](std::string_view t) { console += t; },
                           [this]() -> uint16_t {
                               // Without a key the wait would never end. The code -1 marks
                               // "stopped at a key prompt" and stays distinct from the 255 of a
                               // failed load.
                               if (keys.empty()) throw Ended(-1);
                               uint16_t k = keys.front();
                               keys.erase(keys.begin());
                               return k;
                           }};
    }
    void TearDown() override {
        // The module is released while the host is still running; stopping the host comes last.
        release_language_module(session);
        test_support::stop_host();
    }
    // Loads from a module on the stack, so the loader has to be finished with the reader when the
    // call returns. Fetches afterwards work from the session alone.
    void load(const std::string& bytes, bool keep = false, size_t step = 1u << 20) {
        MemoryModule m{bytes};
        m.step = step;
        load_language_module_from(session, memory_read, &m, keep);
    }
    // Loads expecting the failure `code`; returns what was printed.
    std::string load_fails(MemoryModule m, bool keep = false) {
        // Cleared first so that the returned text holds this failure's output only and can be
        // compared in full.
        console.clear();
        try {
            // The module is passed to this helper by value, so each call starts reading at
            // position 0. Only Ended is caught; any other exception reaches the test and fails it.
            load_language_module_from(session, memory_read, &m, keep);
            ADD_FAILURE() << "the load did not fail";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, 255);
        }
        return console;
    }
};

// ---- the English catalogue ------------------------------------------------------------------

TEST_F(Messages, EnglishCatalogueLayout) {
    lrm::Source src = parse_or_fail(english_source());
    EXPECT_EQ(src.language, "English");
    EXPECT_EQ(src.title, "QUILLSET Multilingual");
    ASSERT_EQ(src.messages.size(), 152u);
    std::string index, text, error;
    ASSERT_TRUE(lrm::layout_messages(src.messages, index, text, error)) << error;
    // Each line is stored as a length byte and then its characters. "Shall we speak English?" has
    // 23, so message 0 takes 1 + 23 = 24 bytes and message 1 starts at offset 24.
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 23);
    EXPECT_EQ(text.substr(1, 23), "Shall we speak English?");
    // An index entry is four bytes with the text offset in its first two, low byte first. Entry 1
    // therefore begins at index[4].
    EXPECT_EQ(static_cast<uint8_t>(index[4]) | (static_cast<uint8_t>(index[5]) << 8), 24);  // message 1

    std::string module = build(src);
    lrm::Header h;
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(module.data()), h));
    // Four bytes per message: 152 * 4 = 608.
    EXPECT_EQ(h.index_size, 152 * 4);
    EXPECT_EQ(h.text_size, text.size());
    EXPECT_NE(h.crc, 0u);
    EXPECT_EQ(h.language, "English");
    EXPECT_EQ(h.title, "QUILLSET Multilingual");

    load(module);
    EXPECT_TRUE(language_module_loaded(session));
    EXPECT_EQ(message_count(session), 152);
    EXPECT_EQ(yes_char(session), 'Y');
    EXPECT_EQ(no_char(session), 'N');
    EXPECT_EQ(fetch_message_line(session, 5), ",");
    EXPECT_EQ(fetch_message_line(session, 6), ".");
    EXPECT_EQ(fetch_message_line(session, 90), "Unrecognized error");
    EXPECT_EQ(fetch_message(session, 114), (std::vector<std::string>{
                                      "Command Line Options:",
                                      "-m .............. forces monochrome mode and compatible screen writes",
                                      "-v .............. displays Installer version number",
                                      "ON DRIVE D ...... forces installation to drive D"}));
    // Numbers above the last message and below zero both fall back to message 90 instead of
    // reading outside the index.
    EXPECT_EQ(fetch_message(session, 200), std::vector<std::string>{"Unrecognized error"});
    EXPECT_EQ(fetch_message(session, -1), std::vector<std::string>{"Unrecognized error"});
    // Arguments are counted over the whole message, not per line: %1 stands in the first line and
    // %2 in the second.
    EXPECT_EQ(fetch_message(session, 67, {"Setup", "A:"}),
              (std::vector<std::string>{"Please insert the Setup", "disk into drive A:."}));
}

// Every line the catalogue must carry word for word stands in the English source, in place.
TEST_F(Messages, EnglishCatalogueHoldsTheFixedTexts) {
    // The fixture has one entry for each catalogue message. Entries of the form "message N" or
    // "message N line ..." are placeholders for text that may be worded freely; everything else
    // must match exactly.
    lrm::Source quoted = parse_or_fail(startup_e2e::slurp(std::string(QS_SOURCE_DIR) + "/tests/fixtures/messages/quoted.txt"));
    lrm::Source english = parse_or_fail(english_source());
    ASSERT_EQ(quoted.messages.size(), english.messages.size());
    for (size_t n = 0; n < quoted.messages.size(); ++n) {
        const auto& q = quoted.messages[n];
        const auto& e = english.messages[n];
        // A lone placeholder leaves even the number of lines open, so the only demand is that the
        // English message is not empty.
        if (q.size() == 1 && q[0] == "message " + std::to_string(n)) {
            EXPECT_FALSE(e.empty()) << n;  // our own text
            continue;
        }
        // Must be an ASSERT: the loop below uses the same index for both messages and would run
        // past the shorter one.
        ASSERT_EQ(q.size(), e.size()) << "message " << n;
        for (size_t i = 0; i < q.size(); ++i) {
            // Searching backwards from position 0 can only match at the start of the line, which
            // makes this a prefix test. The line still counts in the size comparison above.
            if (q[i].rfind("message " + std::to_string(n) + " line", 0) == 0) continue;
            EXPECT_EQ(q[i], e[i]) << "message " << n << " line " << i + 1;
        }
    }
}

// ---- loading --------------------------------------------------------------------------------

TEST_F(Messages, LoadsInSmallReadsAndAfterFailedReads) {
    std::string module = build(small_source({{"hello %1"}}));
    // Seven bytes per read is less than the header, so the loader has to keep asking until each
    // part is complete rather than take a short read for the end.
    load(module, false, 7);
    EXPECT_EQ(fetch_message_line(session, 5, {"world"}), "hello world");
    release_language_module(session);
    EXPECT_FALSE(language_module_loaded(session));

    MemoryModule m{module};
    m.step = 100;
    load_language_module_from(session, memory_read, &m, false);  // header and index read first
    EXPECT_TRUE(language_module_loaded(session));
}

// Pins the limit from both sides: 14 failures in a row are made good by the fifteenth try, while
// 15 failures end the load with code 2232.
TEST_F(Messages, ReadRoutineRetriesFifteenTimes) {
    std::string module = build(small_source());
    // The first reads (header, index) succeed; the decompressor's reads then fail 14 times.
    struct Flaky {
        std::string bytes;
        size_t at = 0;
        int reads = 0;
        // Reads 1 and 2 succeed, reads 3 to 16 fail and read 17 delivers. This relies on the
        // header and the index taking one read each, which holds because this reader never
        // shortens a request that the data can fill.
        int fail_from = 2, fail_count = 14;
    };
    // The lambda captures nothing and gets its state through param, just like memory_read, so it
    // can be passed as the same kind of read routine.
    auto flaky_read = [](void* buffer, size_t count, size_t& got, void* param) -> bool {
        auto& f = *static_cast<Flaky*>(param);
        ++f.reads;
        got = 0;
        if (f.reads > f.fail_from && f.fail_count > 0) {
            --f.fail_count;
            return false;
        }
        size_t n = std::min(count, f.bytes.size() - f.at);
        std::memcpy(buffer, f.bytes.data() + f.at, n);
        f.at += n;
        got = n;
        return true;
    };
    Flaky ok{module};
    load_language_module_from(session, flaky_read, &ok, false);
    EXPECT_TRUE(language_module_loaded(session));

    Flaky broken{module};
    broken.fail_count = 15;
    try {
        load_language_module_from(session, flaky_read, &broken, false);
        ADD_FAILURE();
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 255);
    }
    // Comparing the whole console also shows that the first load, with its 14 failed reads,
    // printed nothing.
    EXPECT_EQ(console, "\nError Code 2232\n");
}

// Each case damages one part of a good module. A wrong tag or incomplete header gives 2231,
// trouble while reading the index or unpacking the text gives 2232, and text that unpacks but does
// not match its CRC gives 2233.
TEST_F(Messages, LoadFailures) {
    std::string good = build(small_source());
    lrm::Header h;
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(good.data()), h));
    // The file is laid out as header, index and then the compressed text, so this is the offset of
    // the first compressed byte.
    const size_t text_at = lrm::kHeaderSize + h.index_size;

    struct Case {
        const char* what;
        std::string bytes;
        const char* printed;
    };
    std::string bad_tag = good;
    bad_tag[3] = 'X';
    std::string short_index = good.substr(0, lrm::kHeaderSize + h.index_size / 2);
    // Three bytes of the compressed text remain: the header and index load normally and the stream
    // then ends too early.
    std::string cut_text = good.substr(0, text_at + 3);
    std::string bad_header_mode = good;
    bad_header_mode[text_at] = 7;  // literal mode byte not allowed
    lrm::Header small = h;
    // The stream still unpacks to the full text, ten bytes more than the header allows for. The
    // loader must stop at the announced size and report it instead of writing on.
    small.text_size = static_cast<uint16_t>(h.text_size - 10);  // more text than announced
    std::string overlong = lrm::write_header(small) + good.substr(lrm::kHeaderSize);
    lrm::Header wrong_crc = h;
    // A single changed bit is enough. Index and text stay intact, so only the final comparison can
    // fail.
    wrong_crc.crc ^= 1;
    std::string bad_crc = lrm::write_header(wrong_crc) + good.substr(lrm::kHeaderSize);

    const Case cases[] = {
        {"tag", bad_tag, "\nError Code 2231\n"},
        {"short header", good.substr(0, 60), "\nError Code 2231\n"},
        {"empty", "", "\nError Code 2231\n"},
        {"short index", short_index, "\nError Code 2232\n"},
        {"cut text", cut_text, "\nError Code 2232\n"},
        {"bad stream header", bad_header_mode, "\nError Code 2232\n"},
        {"text beyond its size", overlong, "\nError Code 2232\n"},
        {"crc", bad_crc, "\nError Code 2233\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_fails(MemoryModule{c.bytes}), c.printed) << c.what;
        // A failed load must not leave a half-read module marked as loaded.
        EXPECT_FALSE(language_module_loaded(session)) << c.what;
    }
}

TEST_F(Messages, FailedReloadKeepsTheModuleInUse) {
    load(build(small_source({{"first"}})));
    std::string broken = build(small_source({{"second"}}));
    lrm::Header h;
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(broken.data()), h));
    h.crc ^= 0x100;
    // With keep set, the new module is read to the end and fails only at the CRC, yet the old one
    // must still answer. The current module can therefore not be given up before the new one has
    // passed every check.
    EXPECT_EQ(load_fails(MemoryModule{lrm::write_header(h) + broken.substr(lrm::kHeaderSize)}, true),
              "\nError Code 2233\n");
    EXPECT_TRUE(language_module_loaded(session));
    EXPECT_EQ(fetch_message_line(session, 5), "first");

    // A good module replaces the one in use, so message 5 changes from "first" to "third".
    load(build(small_source({{"third"}})), false);
    EXPECT_EQ(fetch_message_line(session, 5), "third");
}

TEST_F(Messages, CrcZeroSkipsTheCheck) {
    lrm::Source src = small_source({{"checked"}});
    std::string module = build(src, false);
    lrm::Header h;
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(module.data()), h));
    EXPECT_EQ(h.crc, 0u);
    // A different text under the same sizes: with CRC 0 it loads as it is.
    src.messages[5] = {"changed"};
    std::string index, text, error;
    ASSERT_TRUE(lrm::layout_messages(src.messages, index, text, error));
    // Packed with binary literals and a 1024 byte dictionary, where FfBytesBecomeZero uses ASCII
    // and 4096. The loader has to accept both kinds of stream.
    std::string other = lrm::write_header(h) + index + implode_buffer(text, ImplodeLiterals::Binary, 1024);
    load(other);
    EXPECT_EQ(fetch_message_line(session, 5), "changed");
}

TEST_F(Messages, FfBytesBecomeZero) {
    // A text byte 0xFF is stored by hand (the builder refuses it): it comes out as 0.
    lrm::Source src = small_source({{"abcXdef"}});
    std::string index, text, error;
    ASSERT_TRUE(lrm::layout_messages(src.messages, index, text, error));
    // Finds the offset of the X, three characters into the message's text.
    size_t x = text.find("abcXdef") + 3;
    text[x] = '\xFF';
    lrm::Header h;
    h.index_size = static_cast<uint16_t>(index.size());
    h.text_size = static_cast<uint16_t>(text.size());
    std::string zeroed = text;
    zeroed[x] = '\0';
    // The CRC is taken over the unpacked text with the 0 already in place. The loader must
    // therefore turn 0xFF into 0 before it checks, or this module would end with code 2233.
    h.crc = crc32_of(zeroed.data(), zeroed.size());
    load(lrm::write_header(h) + index + implode_buffer(text, ImplodeLiterals::Ascii, 4096));
    std::string line = fetch_message_line(session, 5);
    // The length is given because the text holds a zero byte; built from the literal alone, the
    // expected string would stop after "abc".
    EXPECT_EQ(line, std::string("abc\0def", 7));
}

// ---- fetching -------------------------------------------------------------------------------

TEST_F(Messages, Substitution) {
    load(build(small_source({{"%1 and %2"}, {"100% sure: %1%%1 %0 %"}, {"%1 then %3"}})));
    EXPECT_EQ(fetch_message_line(session, 5, {"A", "B"}), "A and B");
    EXPECT_EQ(fetch_message_line(session, 5, {"%2", "B"}), "%2 and B");  // inserted text is not searched again
    // An empty argument counts as given and simply inserts nothing. Only an argument that is
    // absent altogether is an error, as MissingArgumentReportsError999 shows.
    EXPECT_EQ(fetch_message_line(session, 5, {"", ""}), " and ");
    // A percent sign is special only before the number of an argument, counted from 1. In "%1%%1"
    // the first %1 gives x, the next % stays because another % follows it, and the second %1 gives
    // x again, hence "x%x". "%0" and the last "%" stay as written.
    EXPECT_EQ(fetch_message_line(session, 6, {"x"}), "100% sure: x%x %0 %");
    std::string big(600, 'z');
    // A line is cut at 499 characters after substitution, so of the 600 letters only 499 remain
    // and " and B" is lost. fetch_message_line does not wrap: the result is one long line.
    EXPECT_EQ(fetch_message_line(session, 5, {big, "B"}), std::string(499, 'z'));
}

TEST_F(Messages, MissingArgumentReportsError999) {
    load(build(parse_or_fail(english_source())));
    try {
        // The message uses %2 but only one argument is passed. The report is printed first and
        // then waits for a key, which the empty key list turns into Ended(-1).
        fetch_message(session, 67, {"a"});  // "Please insert the %1" / "disk into drive %2."
        ADD_FAILURE();
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, -1);  // waiting for the key of the report
    }
    EXPECT_NE(console.find("Error Code 2999"), std::string::npos) << console;
}

struct WrapCase {
    const char* what;
    // A line longer than width W is searched for a blank from position W - 6 back to W - 22. A
    // blank found there ends the piece and is dropped; otherwise the piece is cut at W - 22. For
    // width 76 that means positions 70 down to 54.
    int width;
    size_t length;
    std::vector<size_t> blanks;        // positions of blanks in a line of 'x'
    // The end is exclusive. A gap of one between two pieces is the dropped blank, as in {0, 60},
    // {61, 100}; without a gap, as in {0, 54}, {54, 100}, the line was cut between two letters.
    std::vector<std::pair<size_t, size_t>> pieces;  // [start, end) of each piece in the line
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of WrapCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.what << ": width " << c.width << ", " << c.length << " letters, blanks at "
        << ::testing::PrintToString(c.blanks) << ", pieces " << ::testing::PrintToString(c.pieces);
}

// Messages is a plain fixture, so the parameter comes in through WithParamInterface; TestWithParam
// would bring a second Test base class.
class MessagesWrap : public Messages, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(MessagesWrap, Pieces) {
    const WrapCase& c = GetParam();
    std::string line;
    // The letters run through the alphabet, so a piece cut one position off differs in its text
    // and not just in its length.
    for (size_t i = 0; i < c.length; ++i) line += static_cast<char>('A' + i % 26);
    // Each position must be less than the length of the line.
    for (size_t b : c.blanks) line[b] = ' ';
    load(build(small_source({{line}})));
    set_message_wrap_width(session, c.width);
    std::vector<std::string> expected;
    for (auto [from, to] : c.pieces) expected.push_back(line.substr(from, to - from));
    EXPECT_EQ(fetch_message(session, 5), expected) << c.what;
}

// In the long case 200 letters lose 54 at a time: 146, 92 and then 38 remain, and the last 38 fit
// without a cut. The case texts are turned into test names, so they must stay different from each
// other after that conversion.
INSTANTIATE_TEST_SUITE_P(
    Table, MessagesWrap,
    ::testing::Values(
        WrapCase{"last blank before 70 at 60", 76, 100, {30, 60, 72}, {{0, 60}, {61, 100}}},
        WrapCase{"no blank from 54 to 70: cut at 54", 76, 100, {20, 53, 71}, {{0, 54}, {54, 100}}},
        WrapCase{"blank at 54 is still found", 76, 100, {54}, {{0, 54}, {55, 100}}},
        WrapCase{"blank at the break point 70", 76, 100, {70}, {{0, 70}, {71, 100}}},
        WrapCase{"exactly the width: no wrap", 76, 76, {10}, {{0, 76}}},
        WrapCase{"one past the width", 76, 77, {}, {{0, 54}, {54, 77}}},
        WrapCase{"width 78 breaks from 72", 78, 100, {72, 40}, {{0, 72}, {73, 100}}},
        WrapCase{"width 80 breaks from 74", 80, 81, {74}, {{0, 74}, {75, 81}}},
        WrapCase{"width 80, no blank: cut at 58", 80, 81, {57}, {{0, 58}, {58, 81}}},
        WrapCase{"long run without blanks", 76, 200, {}, {{0, 54}, {54, 108}, {108, 162}, {162, 200}}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return test_support::name_from_words(info.param.what); });

TEST_F(Messages, WrapsSubstitutedTextAndKeepsEmptyLines) {
    load(build(small_source({{"Path:", "", "%1"}})));
    std::string path(70, 'p');
    path[40] = ' ';
    // The inserted text is 70 + 1 + 70 = 141 characters although the stored line is just "%1".
    // Wrapping has to look at the line after substitution, or the result would be a single piece
    // that is too long.
    std::vector<std::string> got = fetch_message(session, 5, {path + " " + path});
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "Path:");
    // An empty line keeps its place in the result; it is not skipped as having nothing to wrap.
    EXPECT_EQ(got[1], "");
    for (const auto& piece : got) EXPECT_LE(piece.size(), 80u);
}

TEST_F(Messages, AtMost27Lines) {
    lrm::Message many;
    for (int i = 0; i < 40; ++i) many.push_back("line " + std::to_string(i));
    load(build(small_source({many})));
    std::vector<std::string> got = fetch_message(session, 5);
    // Lines beyond the 27th are dropped without an error, and the first 27 come through in order.
    ASSERT_EQ(got.size(), 27u);
    EXPECT_EQ(got[26], "line 26");
}

TEST_F(Messages, YesAndNoFromMessagesTwoAndFour) {
    lrm::Source src = small_source();
    // Only the first character counts, so a language can store whole words here.
    src.messages[2] = {"Ja"};
    src.messages[4] = {"Nein"};
    load(build(src));
    EXPECT_EQ(yes_char(session), 'J');
    EXPECT_EQ(no_char(session), 'N');
}

// The CRC covers the text and not the index, so a damaged index can pass the loader. Fetching has
// to check offsets and line counts itself.
TEST_F(Messages, BrokenIndexStaysInsideTheText) {
    lrm::Source src = small_source({{"tail"}});
    std::string index, text, error;
    ASSERT_TRUE(lrm::layout_messages(src.messages, index, text, error));
    // Low byte first, this makes the offset 0xFFF0, far behind the end of this small text. The
    // fetch must give no lines at all.
    index[5 * 4] = '\xF0';  // message 5 points past the end
    index[5 * 4 + 1] = '\xFF';
    // The third byte of an entry is its line count. 0x30 claims 48 lines, more than the 27 a fetch
    // may return.
    index[6 * 4 + 2] = '\x30';  // message 6 claims many lines
    lrm::Header h;
    h.index_size = static_cast<uint16_t>(index.size());
    h.text_size = static_cast<uint16_t>(text.size());
    load(lrm::write_header(h) + index + implode_buffer(text, ImplodeLiterals::Ascii, 4096));
    EXPECT_TRUE(fetch_message(session, 5).empty());
    EXPECT_LE(fetch_message(session, 6).size(), 27u);
}

// ---- upper-casing ---------------------------------------------------------------------------

TEST_F(Messages, OwnUpperCaseTable) {
    // Hides the fixture's session on purpose: the case table belongs to the session, so this one
    // starts unprepared.
    Session session;   // the run whose case table is prepared
    prepare_case_conversion(session);
    ASSERT_TRUE(using_own_case_table(session));
    // Indexed by character minus 0x80, so the 38 entries cover 0x80 to 0xA5. Characters above that
    // must come back unchanged.
    const uint8_t own[38] = {0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
                             0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
                             0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5};
    for (int c = 0; c < 256; ++c) {
        uint8_t expected = static_cast<uint8_t>(c);
        if (c >= 'a' && c <= 'z') expected = static_cast<uint8_t>(c - 32);
        if (c >= 0x81 && c <= 0xA5) expected = own[c - 0x80];
        EXPECT_EQ(upper_case_char(session, static_cast<uint8_t>(c)), expected) << c;
    }
    // The brace follows z directly in the character set and must stay as it is, which checks the
    // upper end of the letter range.
    std::string text = "abc\x81\x84z{";
    upper_case_text(session, text);
    EXPECT_EQ(text, "ABC\x9A\x8EZ{");
    char buf[] = "mix\x94";
    // The version for character arrays changes the text in place up to its terminating zero.
    upper_case_text(session, buf);
    EXPECT_STREQ(buf, "MIX\x99");
}

// The country's table is used only for a country other than 1 and from DOS 3.30 on. The cases for
// 3.20 and 3.30 stand on either side of that limit.
TEST_F(Messages, CountryTableChoice) {
    Session session;   // the run whose case table is prepared
    struct Case {
        const char* what;
        std::vector<std::string> machine;
        int dos_major, dos_minor;
        bool own;
    };
    const Case cases[] = {
        {"German DOS 5.0", {"--machine=country=49"}, 5, 0, false},
        {"country 1", {"--machine=country=1"}, 5, 0, true},
        {"German DOS 3.20", {"--machine=country=49"}, 3, 20, true},
        {"German DOS 3.30", {"--machine=country=49"}, 3, 30, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> a{"quillset", "--keys-text="};
        a.insert(a.end(), c.machine.begin(), c.machine.end());
        start_host(a);
        // The version has to be set before prepare_case_conversion, which makes the choice. The
        // same session goes through all cases, so each call must decide afresh and not keep the
        // earlier table.
        session.startup.dos_major = c.dos_major;
        session.startup.dos_minor = c.dos_minor;
        prepare_case_conversion(session);
        EXPECT_EQ(using_own_case_table(session), c.own) << c.what;
        // These three characters give the same result in both tables, so they hold whichever one
        // was chosen.
        EXPECT_EQ(upper_case_char(session, 0x81), 0x9A) << c.what;
        EXPECT_EQ(upper_case_char(session, 'q'), 'Q') << c.what;
        EXPECT_EQ(upper_case_char(session, 0x80), 0x80) << c.what;
    }
    // The country table differs from the engine's own: 0x82 becomes 0x90 there, 'E' here.
    start_host({"quillset", "--keys-text=", "--machine=country=49"});
    session.startup.dos_major = 6;
    session.startup.dos_minor = 22;
    prepare_case_conversion(session);
    EXPECT_EQ(upper_case_char(session, 0x82), 0x90);
    EXPECT_EQ(upper_case_char(session, 0xA4), 0xA5);
    EXPECT_EQ(upper_case_char(session, 0xE1), 0xE1);
    // The session still carries DOS 6.22 from above, so the different results come from the
    // country and code page alone.
    start_host({"quillset", "--keys-text=", "--machine=country=33", "--machine=codepage=850"});
    prepare_case_conversion(session);
    EXPECT_EQ(upper_case_char(session, 0x85), 0xB7);  // a grave -> A grave
    EXPECT_EQ(upper_case_char(session, 0xE4), 0xE5);
    start_host({"quillset", "--keys-text="});
    prepare_case_conversion(session);
    // With no country option the engine's own table comes back even though the version would allow
    // the other one.
    EXPECT_TRUE(using_own_case_table(session));
    EXPECT_EQ(upper_case_char(session, 0x82), 'E');
}

// ---- message source --------------------------------------------------------------------------

TEST_F(Messages, SourceErrors) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    const Case cases[] = {
        {"@0\na\n@2\nb\n", "expected @1"},
        {"@1\na\n", "expected @0"},
        {"stray\n@0\na\n", "before the first message"},
        {"@0\na\n@frobnicate\n", "unknown directive"},
        {"@language ThisNameIsMuchTooLongForTheFortyCharacterField\n@0\n", "longer than 40"},
        {"@title A\n@title B\n@0\n", "given twice"},
        {"", "no messages"},
        {"@0\nbad \xFF byte\n", "cannot be stored"},
    };
    for (const Case& c : cases) {
        lrm::Source src;
        std::string error;
        EXPECT_FALSE(lrm::parse_source(c.text, src, error)) << c.text;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
    }
    lrm::Source src;
    std::string error;
    // A line's length is stored in one byte, so 255 characters are the most it can have. The line
    // that is too long is the second of the source, after "@0", and the error must name it.
    std::string long_line = "@0\n" + std::string(256, 'x') + "\n";
    EXPECT_FALSE(lrm::parse_source(long_line, src, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_TRUE(lrm::parse_source("@0\n" + std::string(255, 'x') + "\n", src, error)) << error;

    // Escapes, comments, CRLF, empty lines inside and at the end of a message.
    ASSERT_TRUE(lrm::parse_source("@# note\r\n@language L\r\n@0\r\n@@at\r\n\r\nend\r\n\r\n@1\r\n", src, error)) << error;
    // src still holds the message of the previous parse. A count of 2 and not 3 shows that parsing
    // replaces the earlier contents.
    ASSERT_EQ(src.messages.size(), 2u);
    // "@@" at the start of a line stands for one plain @, and the carriage returns are gone. The
    // empty line before "@1" belongs to message 0 as its last line.
    EXPECT_EQ(src.messages[0], (lrm::Message{"@at", "", "end", ""}));
    EXPECT_TRUE(src.messages[1].empty());
    EXPECT_EQ(src.language, "L");
}

// Exit codes of the packer: 0 when done, 2 for a wrong command line and 1 when the command is
// valid but the work fails.
TEST_F(Messages, BuilderCommand) {
    startup_e2e::TempDir tmp;
    using startup_e2e::pack;
    auto r = pack({"lrm", "--help"}, tmp.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: quillset-pack lrm"), std::string::npos);
    EXPECT_EQ(pack({"lrm", tmp / "only-one"}, tmp.path).code, 2);
    EXPECT_EQ(pack({"lrm", "--bogus", "a", "b"}, tmp.path).code, 2);
    r = pack({"lrm", tmp / "missing.msg", tmp / "out.lrm"}, tmp.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;

    startup_e2e::spit(tmp / "gap.msg", "@0\nzero\n@1\none\n@3\nthree\n");
    r = pack({"lrm", tmp / "gap.msg", tmp / "gap.lrm"}, tmp.path);
    EXPECT_EQ(r.code, 1);
    // The fifth line is "@3", where @2 was due. The number of the source line must reach the user
    // through the command's error output.
    EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
    // A source with errors must not leave an output file that could be taken for a module.
    EXPECT_FALSE(std::filesystem::exists(tmp / "gap.lrm"));

    r = pack({"lrm", std::string(QS_SOURCE_DIR) + "/lang/english.msg", tmp / "E.LRM"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    load(startup_e2e::slurp(tmp / "E.LRM"));
    EXPECT_EQ(message_count(session), 152);
    EXPECT_EQ(fetch_message_line(session, 0), "Shall we speak English?");

    r = pack({"lrm", "--no-crc", std::string(QS_SOURCE_DIR) + "/lang/english.msg", tmp / "N.LRM"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    lrm::Header h;
    std::string n = startup_e2e::slurp(tmp / "N.LRM");
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(n.data()), h));
    EXPECT_EQ(h.crc, 0u);
}

// The engine reads the module from an open file at a given position (inside an installer file).
TEST_F(Messages, LoadsFromAFilePosition) {
    startup_e2e::TempDir tmp;
    // Filler in front and other data behind the module: the loader has to start exactly at the
    // given offset and find the module's end by its own sizes, not by the end of the file.
    std::string module = build(small_source({{"from the file"}}));
    startup_e2e::spit(tmp / "INST.BIN", std::string(1000, 'z') + module + "trailing data");
    start_host({"quillset", "--keys-text=", "--drive=C:" + tmp.path});
    host::Handle h;
    ASSERT_EQ(host::open_file("C:\\INST.BIN", host::OPEN_READ, h), host::E_OK);
    load_language_module(session, h, 1000, true);
    EXPECT_EQ(fetch_message_line(session, 5), "from the file");
    uint32_t at = 0;
    // The first load has moved the file position, so it is set back to 1000 before the variant
    // that reads from wherever the file stands.
    ASSERT_EQ(host::seek_file(h, 1000, host::SEEK_FROM_START, at), host::E_OK);
    load_language_module(session, h, false);  // from the current position
    EXPECT_EQ(fetch_message_line(session, 5), "from the file");
    // The loader leaves the handle open, as the seek between the two loads needs; closing it is up
    // to the caller.
    host::close_file(h);
}

// The real engine with a module beside it, chosen with SPEAK: its help text comes from that module,
// and a broken module ends the engine with the loader's code.
TEST(MessagesEngine, SpeakModuleBesideTheEngine) {
    using namespace startup_e2e;
    TempDir tmp;
    // small_source stops at message 90. The help text is message 114, so the list is filled up to
    // the full 152 first.
    lrm::Source src = small_source();
    while (src.messages.size() < 152) src.messages.push_back({"m" + std::to_string(src.messages.size())});
    src.messages[114] = {"Optionen der Befehlszeile:", "-m ...... Monochrom"};
    std::string module = build(src);
    spit(tmp / "DEUTSCH.LRM", module);
    RunResult r = run(bin("quillset"), {"--source=" + tmp.path, "--keys-text=", "SPEAK", "DEUTSCH", "-?"}, tmp.path);
    // Showing the help also ends with 255, the same code as a failed load. The printed text is
    // what tells the two apart.
    EXPECT_EQ(r.code, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("\nOptionen der Befehlszeile:\n-m ...... Monochrom\n"), std::string::npos) << r.out;

    struct Case {
        const char* what;
        std::string bytes;
        const char* printed;
    };
    std::string bad_tag = module;
    bad_tag[2] = 'l';
    lrm::Header h;
    ASSERT_TRUE(lrm::parse_header(reinterpret_cast<const uint8_t*>(module.data()), h));
    h.crc ^= 0x8000;
    const Case cases[] = {
        {"tag", bad_tag, "\nError Code 2231\n"},
        {"short", module.substr(0, lrm::kHeaderSize + 30), "\nError Code 2232\n"},
        {"crc", lrm::write_header(h) + module.substr(lrm::kHeaderSize), "\nError Code 2233\n"},
    };
    for (const Case& c : cases) {
        spit(tmp / "BROKEN.LRM", c.bytes);
        r = run(bin("quillset"), {"--source=" + tmp.path, "--keys-text=", "SPEAK", "BROKEN", "-?"}, tmp.path);
        EXPECT_EQ(r.code, 255) << c.what;
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.what << ": " << r.out;
        // The engine must stop at the broken module and not go on to print the English help
        // instead.
        EXPECT_EQ(r.out.find("Command Line Options"), std::string::npos) << c.what;
    }
}

}  // namespace
