// The implode decoder and encoder, raw inflate and deflate, and CRC-32.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/inflate_raw.h"

// Results print by number in failure messages.
std::ostream& operator<<(std::ostream& os, ExplodeResult r) { return os << static_cast<int>(r); }
std::ostream& operator<<(std::ostream& os, InflateResult r) { return os << static_cast<int>(r); }

namespace {

// A file that can't be opened fails the calling test but does not end it: the expectation is
// non-fatal, and the caller goes on with an empty string. Binary mode keeps the bytes as they are
// on disk.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(QS_SOURCE_DIR) + "/tests/fixtures/dcl/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Feeds a byte string to a decoder in reads of at most `step` bytes and collects the output.
struct Pipe : ByteSource, ByteSink {
    std::string input;
    // Count of input bytes handed out so far; run_inflate reports it as the bytes consumed.
    size_t at = 0;
    // The default is larger than the requests the runs allow, so it sets no limit in practice; a
    // small value makes the decoder refill in the middle of a code.
    unsigned step = 1u << 30;
    std::string output;
    unsigned reads = 0;
    // The largest size the decoder asked for, whatever it was then given. The run helpers check it
    // against the input buffer's size.
    unsigned max_request = 0;
    unsigned largest_write = 0;
    size_t stop_after = SIZE_MAX;  // the sink asks to stop once this many bytes came out

    // Gives the smallest of the request, the step and what is left. With a request of 2048, a step
    // of 7 and 10 bytes left, the calls return 7, then 3, then 0; that 0 is how a decoder learns
    // that the input has ended.
    unsigned read(char* buffer, unsigned size) override {
        ++reads;
        max_request = std::max(max_request, size);
        size_t n = std::min<size_t>({size, step, input.size() - at});
        std::memcpy(buffer, input.data() + at, n);
        at += n;
        return static_cast<unsigned>(n);
    }

    // The bytes must be copied to the output before the buffer is overwritten, or the collected
    // output would be the fill byte instead of the data.
    SinkStatus write(char* buffer, unsigned size) override {
        largest_write = std::max(largest_write, size);
        output.append(buffer, size);
        // Writers may change the bytes they are handed; the decoder's history must not see it.
        std::memset(buffer, 0x5A, size);
        // The limit is tested after the whole chunk is kept, so the output can run past it by part
        // of a chunk. The default of SIZE_MAX is never reached, so such a run is not stopped here.
        return output.size() >= stop_after ? SinkStatus::Stop : SinkStatus::Continue;
    }
};

// The unused count is filled in only for a run that ended in Ok; after other results it is 0 and
// says nothing about the input.
struct ExplodeRun {
    ExplodeResult result;
    std::string output;
    unsigned unused;
};

// One object serves as both source and sink. The unused count is read back from the work area
// after the decoder returns, so the area has to outlive that call, and it is asked for only after
// Ok.
ExplodeRun run_explode(const std::string& input, unsigned step = 1u << 30, size_t stop_after = SIZE_MAX) {
    // The one extra byte leaves a full-sized work area after the start is moved up by one.
    std::vector<char> work(kExplodeWorkSize + 1);
    char* unaligned = work.data() + 1;  // no alignment is promised
    Pipe p;
    p.input = input;
    p.step = step;
    p.stop_after = stop_after;
    ExplodeResult r = explode(p, p, unaligned);
    EXPECT_LE(p.max_request, 2048u);
    return {r, p.output, r == ExplodeResult::Ok ? explode_unused_input(unaligned) : 0};
}

// Each name stands for a pair of files: the packed stream in .pk and the bytes it must decode to
// in .out.
const char* const kFixtures[] = {"worked-example", "empty",         "one-byte",       "repetitive",
                                 "random",          "text-ascii-1k", "text-ascii-4k",  "elf-ascii-2k"};

// ---- CRC-32 ---------------------------------------------------------------------------------

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32_of("123456789", 9), 0xCBF43926u);
    // With no input the register keeps its all-ones start, and the final inversion turns that into
    // 0.
    EXPECT_EQ(crc32_of("", 0), 0u);
    EXPECT_EQ(crc32_of("a", 1), 0xE8B7BE43u);
    // The update works on the raw register, without the starting value or the final inversion, so
    // a zero length must hand the register back unchanged, even with a null pointer.
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, nullptr, 0), 0xFFFFFFFFu);
    // The fixtures' CRCs as listed with them.
    EXPECT_EQ(crc32_of(read_fixture("text-ascii-4k.out").data(), 49152), 0x5e0232f6u);
    EXPECT_EQ(crc32_of(read_fixture("random.out").data(), 16384), 0xd5a4d160u);
}

// The one-call result is first checked against a bit-by-bit computation, then used as the measure
// for the split runs. The generator has a fixed seed, so a failure repeats with the same bytes.
TEST(Crc32, SplitUpdatesEqualOneUpdate) {
    std::mt19937 rng(7);
    std::string data(5000, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    build_crc_table();
    const uint32_t whole = crc32_of(data.data(), data.size());
    // Bitwise reference.
    uint32_t ref = 0xFFFFFFFFu;
    // The loop variable must be unsigned: a negative char would be sign-extended and the XOR would
    // change the upper 24 bits of the register too.
    for (unsigned char c : data) {
        ref ^= c;
        // The low bit goes first: it is shifted out, and if it was 1 the reflected polynomial is
        // XORed into the rest.
        for (int b = 0; b < 8; ++b) ref = (ref & 1) ? (ref >> 1) ^ 0xEDB88320u : ref >> 1;
    }
    EXPECT_EQ(whole, ~ref);
    // The sizes include 16 and both its neighbours. Some do not divide 5000, so the last piece is
    // short: 4096 leaves 904, and 3 leaves 2.
    for (size_t piece : {1u, 3u, 7u, 15u, 16u, 17u, 1000u, 4096u}) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t at = 0; at < data.size(); at += piece)
            crc = crc32_update(crc, data.data() + at, std::min(piece, data.size() - at));
        // Inverted only here, after the last piece; inverting between pieces would break the
        // chain.
        EXPECT_EQ(~crc, whole) << piece;
    }
    // Unaligned starts.
    for (size_t off = 1; off < 16; ++off) {
        // The first call takes 1 to 15 bytes, so the second starts at each of those offsets from
        // the string's start and has to carry on from the first one's register.
        uint32_t crc = crc32_update(0xFFFFFFFFu, data.data(), off);
        crc = crc32_update(crc, data.data() + off, data.size() - off);
        EXPECT_EQ(~crc, whole) << off;
    }
}

// ---- explode: fixtures ----------------------------------------------------------------------

TEST(Explode, FixturesDecodeExactly) {
    for (const char* name : kFixtures) {
        const std::string pk = read_fixture(std::string(name) + ".pk");
        const std::string expected = read_fixture(std::string(name) + ".out");
        // The steps cover input in one go, one byte at a time, an odd size that drifts against the
        // buffer, and exactly the largest request allowed.
        for (unsigned step : {1u << 30, 1u, 7u, 2048u}) {
            ExplodeRun r = run_explode(pk, step);
            EXPECT_EQ(r.result, ExplodeResult::Ok) << name << " step " << step;
            // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole
            // contents.
            EXPECT_TRUE(r.output == expected) << name << " step " << step << ": " << r.output.size()
                                              << " bytes instead of " << expected.size();
            EXPECT_EQ(r.unused, 0u) << name;
        }
    }
}

// In the first stream, bits are taken from the low end of 0x82: flag 0, then eight bits running
// into 0x24 make 'A'. 'I' follows in the same way. Then flag 1, length 10 + 1 and distance 2 copy
// 11 bytes, reading bytes the copy itself has just written, for 13 in all. The empty streams hold
// only the end code: 01 FF is flag 1, seven 0 bits and eight 1 bits.
TEST(Explode, WorkedExamples) {
    struct Case {
        std::vector<uint8_t> pk;
        std::string out;
    } cases[] = {
        {{0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, "AIAIAIAIAIAIA"},
        {{0x01, 0x06, 0x4E, 0x3A, 0x10, 0xF0, 0x0F}, "aaaaaaaaaa"},
        {{0x00, 0x06, 0xF0, 0xE4, 0xD1, 0xDB, 0x0D, 0xF8, 0x07}, "xyzxy"},
        {{0x00, 0x06, 0x01, 0xFF}, ""},
        {{0x00, 0x05, 0x01, 0xFF}, ""},
        {{0x01, 0x04, 0x01, 0xFF}, ""},
    };
    for (const auto& c : cases) {
        ExplodeRun r = run_explode(std::string(c.pk.begin(), c.pk.end()));
        EXPECT_EQ(r.result, ExplodeResult::Ok);
        EXPECT_EQ(r.output, c.out);
    }
}

TEST(Explode, BytesAfterTheEndCodeAreLeftUnused) {
    // The length is given because the tail starts with a zero byte, at which a plain C string
    // would end.
    std::string pk = read_fixture("worked-example.pk") + std::string("\0\x12\x34", 3);
    ExplodeRun r = run_explode(pk);
    EXPECT_EQ(r.result, ExplodeResult::Ok);
    EXPECT_EQ(r.output, "AIAIAIAIAIAIA");
    EXPECT_EQ(r.unused, 3u);
}

// ---- explode: bad input ---------------------------------------------------------------------

TEST(Explode, BadHeadersAreRejectedBeforeAnyOutput) {
    // The real header is cut off and a good body kept, so the two replaced bytes are the only
    // reason to fail.
    const std::string body = read_fixture("text-ascii-4k.pk").substr(2);
    for (auto [mode, dict] : std::vector<std::pair<int, int>>{{2, 6}, {0xFF, 6}, {0, 3}, {0, 7}, {1, 0}, {1, 0xFF}}) {
        std::string pk = std::string(1, char(mode)) + std::string(1, char(dict)) + body;
        ExplodeRun r = run_explode(pk);
        EXPECT_EQ(r.result, ExplodeResult::BadHeader) << mode << " " << dict;
        EXPECT_TRUE(r.output.empty());
    }
    // Both header bytes must be there before they can be judged, so none or one of them counts as
    // short input and not as a bad header.
    EXPECT_EQ(run_explode("").result, ExplodeResult::ShortInput);
    EXPECT_EQ(run_explode(std::string(1, '\0')).result, ExplodeResult::ShortInput);
}

// The end code comes last in a stream, so a cut of even one byte loses part of it and the decoder
// must run dry instead of returning Ok.
TEST(Explode, EveryTruncationFails) {
    for (const char* name : kFixtures) {
        const std::string pk = read_fixture(std::string(name) + ".pk");
        const std::string expected = read_fixture(std::string(name) + ".out");
        // Every cut of the small streams; of the large ones the start, the end and a stride between.
        for (size_t len = 0; len < pk.size(); len += (len < 64 || len + 600 >= pk.size()) ? 1 : 97) {
            // Odd lengths are read in one go and even ones five bytes at a time, so the input ends
            // both inside a first read and after many small ones.
            ExplodeRun r = run_explode(pk.substr(0, len), len % 2 ? 1u << 30 : 5u);
            ASSERT_EQ(r.result, ExplodeResult::ShortInput) << name << " cut at " << len;
            // Whatever came out is a prefix of the true output.
            ASSERT_EQ(expected.compare(0, r.output.size(), r.output), 0) << name << " cut at " << len;
        }
    }
}

TEST(Explode, DistanceBeforeTheStartIsRejected) {
    // Binary, k=4: literal 'A' then a length-3 match at distance 2 (only one byte out so far).
    // Bits: 0 10000010 | 1 11 | 11 1000 ... built by hand below.
    struct Bits {
        std::string bytes;
        unsigned acc = 0, n = 0;
        // Puts the lowest bit of the value first and fills each byte from its low end, the order
        // in which the decoder takes them.
        void put(unsigned v, unsigned count) {
            for (unsigned i = 0; i < count; ++i) {
                acc |= ((v >> i) & 1) << n;
                if (++n == 8) bytes += char(acc), acc = 0, n = 0;
            }
        }
        // Adds the last, partly filled byte with zeros in its upper bits; nothing is added when
        // the bits end on a byte boundary.
        std::string done() { return n ? bytes + char(acc) : bytes; }
    };
    Bits b;
    b.bytes = std::string("\0\x04", 2);
    b.put(0, 1), b.put('A', 8);           // literal
    b.put(1, 1), b.put(0x3, 2);           // match, L = 3
    // With k = 4 the distance is H * 16 + low + 1, here 0 + 1 + 1 = 2, one more than the single
    // byte decoded so far.
    b.put(0x3, 2), b.put(1, 4);           // H = 0, low = 1: D = 2
    // The stream is otherwise complete, so the distance is the only thing that can make it fail.
    b.put(1, 1), b.put(0, 7), b.put(0xFF, 8);  // end code
    ExplodeRun r = run_explode(b.done());
    EXPECT_EQ(r.result, ExplodeResult::BadData);
    // The literal was decoded before the failure, but bytes still gathered in the work area are
    // not written out when the data is bad.
    EXPECT_TRUE(r.output.empty());
}

TEST(Explode, FlippedBytesNeverOverrun) {
    std::mt19937 rng(11);
    for (const char* name : kFixtures) {
        const std::string pk = read_fixture(std::string(name) + ".pk");
        for (int trial = 0; trial < 200 && pk.size() > 2; ++trial) {
            std::string bad = pk;
            // Starts at 2 to keep the header valid, so the damage reaches the body decoder. The
            // XOR value on the next line is 1 to 255, never 0, so the byte does change.
            size_t at = 2 + rng() % (bad.size() - 2);
            bad[at] = static_cast<char>(bad[at] ^ (1 + rng() % 255));
            ExplodeRun r = run_explode(bad, 1 + rng() % 3000);
            // A damaged stream may still decode, so any result from first to last is accepted;
            // what is tested is that the run ends and its output stays bounded.
            EXPECT_GE(r.result, ExplodeResult::Ok);
            EXPECT_LE(r.result, ExplodeResult::Stopped);
            // A match token takes at least 22 bits and yields at most 518 bytes.
            EXPECT_LE(r.output.size(), bad.size() * 8 / 22 * 518 + 518);
        }
    }
}

TEST(Explode, GarbageNeverHangsOrCrashes) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 300; ++trial) {
        std::string junk(rng() % 600, '\0');
        for (auto& c : junk) c = static_cast<char>(rng());
        // Gives the junk a valid header, since otherwise nearly all of it would be turned away
        // before the body is decoded.
        if (junk.size() >= 2) junk[0] = char(rng() % 2), junk[1] = char(4 + rng() % 3);
        ExplodeRun r = run_explode(junk, 1 + rng() % 100);
        EXPECT_GE(r.result, ExplodeResult::Ok);
        EXPECT_LE(r.result, ExplodeResult::Stopped);
    }
    // All-zero and all-one bodies never reach an end code: they must fail, not spin.
    for (char fill : {'\0', '\xFF'})
        for (int mode = 0; mode < 2; ++mode) {
            std::string pk = std::string(1, char(mode)) + "\x06" + std::string(3000, fill);
            ExplodeRun r = run_explode(pk);
            EXPECT_NE(r.result, ExplodeResult::Ok) << mode << int(fill);
        }
}

// ---- explode: stopping from the sink ----------------------------------------------------------

TEST(Explode, WriteRoutineStopsTheDecoding) {
    const std::string pk = read_fixture("text-ascii-4k.pk");
    const std::string expected = read_fixture("text-ascii-4k.out");
    // The last value is reached only with the final write, and a stop there must still be reported
    // as Stopped and not as Ok.
    for (size_t after : {size_t{1}, size_t{2048}, size_t{10000}, expected.size()}) {
        ExplodeRun r = run_explode(pk, 1u << 30, after);
        EXPECT_EQ(r.result, ExplodeResult::Stopped) << after;
        EXPECT_GE(r.output.size(), after);
        // The output may pass the limit by at most 2048 bytes.
        EXPECT_LT(r.output.size(), after + 2048 + 1);
        EXPECT_EQ(expected.compare(0, r.output.size(), r.output), 0);
    }
    // A fresh run is not affected by an earlier stop.
    EXPECT_EQ(run_explode(pk).result, ExplodeResult::Ok);
}

TEST(Explode, WritesComeInBoundedChunks) {
    std::vector<char> work(kExplodeWorkSize);
    Pipe p;
    p.input = read_fixture("repetitive.pk");
    // Calls the decoder directly because run_explode does not hand back the largest write.
    EXPECT_EQ(explode(p, p, work.data()), ExplodeResult::Ok);
    EXPECT_LE(p.largest_write, 4096u);
    EXPECT_EQ(p.output, read_fixture("repetitive.out"));
}

// A sink that runs a second decoder on its own work area: the two runs share nothing.
struct Nested : Pipe {
    std::string inner_pk;
    std::vector<std::string> inner_outs;

    SinkStatus write(char* buffer, unsigned size) override {
        SinkStatus stop = Pipe::write(buffer, size);
        // This runs while the outer explode call is still waiting for its write to return, so
        // state shared between runs would show up in one of the two outputs.
        ExplodeRun inner = run_explode(inner_pk, 100);
        EXPECT_EQ(inner.result, ExplodeResult::Ok);
        inner_outs.push_back(inner.output);
        return stop;
    }
};

TEST(Explode, RunsInsideAWriteRoutineDoNotDisturbEachOther) {
    std::vector<char> work(kExplodeWorkSize);
    Nested n;
    n.input = read_fixture("text-ascii-4k.pk");
    n.inner_pk = read_fixture("elf-ascii-2k.pk");
    EXPECT_EQ(explode(n, n, work.data()), ExplodeResult::Ok);
    EXPECT_TRUE(n.output == read_fixture("text-ascii-4k.out"));
    // Without this check the loop below would pass even if no inner run had taken place.
    ASSERT_FALSE(n.inner_outs.empty());
    for (const auto& o : n.inner_outs) EXPECT_TRUE(o == read_fixture("elf-ascii-2k.out"));
}

// ---- implode: round trips through explode ----------------------------------------------------

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// The name serves only to tell in a failure message which data was used.
struct Sample {
    const char* name;
    std::string data;
};

std::vector<Sample> round_trip_samples() {
    std::vector<Sample> v;
    v.push_back({"empty", ""});
    v.push_back({"one byte", "A"});
    v.push_back({"one 0xFF", "\xFF"});
    v.push_back({"two bytes", "ab"});
    v.push_back({"two equal", "zz"});
    v.push_back({"three equal", "zzz"});
    v.push_back({"run of 10000", std::string(10000, 'x')});
    // 518 is the longest match, so the runs are one short of it, equal to it, one past it and
    // twice it (1036), with a 'q' to break them apart.
    v.push_back({"runs near 518", std::string(517, '\0') + "q" + std::string(518, '\0') + "q" + std::string(519, '\0') + "q" + std::string(1036, '\0')});
    v.push_back({"short pairs", "abXabYabZcdcdcdcdXYXYXY"});
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    v.push_back({"all bytes twice", all + all});
    v.push_back({"text", read_fixture("text-ascii-4k.out")});
    v.push_back({"machine code", read_fixture("elf-ascii-2k.out")});
    v.push_back({"random", random_bytes(20000, 1)});
    // A block repeated at distances just inside and past each dictionary size.
    std::string block = random_bytes(700, 2);
    // Each new copy of the first 700 bytes starts gap + 700 bytes after the one before it: 1024,
    // 2048, 4096 and then 4097, which is one too far for even the largest dictionary.
    for (int gap : {1024 - 700, 2048 - 700, 4096 - 700, 4097 - 700}) {
        block += random_bytes(gap, 3 + gap) + block.substr(0, 700);
    }
    v.push_back({"far repeats", block});
    std::string rep = read_fixture("repetitive.out");
    v.push_back({"repetitive", rep + rep});
    return v;
}

TEST(Implode, RoundTripsInEveryModeAndDictionary) {
    const auto samples = round_trip_samples();
    for (auto mode : {ImplodeLiterals::Binary, ImplodeLiterals::Ascii})
        for (int dict : {1024, 2048, 4096})
            for (const auto& s : samples) {
                const std::string packed = implode_buffer(s.data, mode, dict);
                // Two header bytes and the 16-bit end code are the least a stream can hold.
                ASSERT_GE(packed.size(), 4u);
                EXPECT_EQ(uint8_t(packed[0]), mode == ImplodeLiterals::Ascii ? 1 : 0);
                // The second header byte is the shift that gives the dictionary size from 64: 64
                // << 4 is 1024, 64 << 5 is 2048 and 64 << 6 is 4096.
                EXPECT_EQ(uint8_t(packed[1]), dict == 1024 ? 4 : dict == 2048 ? 5 : 6);
                ExplodeRun r = run_explode(packed, 333);
                ASSERT_EQ(r.result, ExplodeResult::Ok) << s.name << " dict " << dict;
                ASSERT_TRUE(r.output == s.data) << s.name << " dict " << dict;
                EXPECT_EQ(r.unused, 0u) << s.name;
            }
}

TEST(Implode, EmptyInputIsHeaderAndEndCode) {
    EXPECT_EQ(implode_buffer("", ImplodeLiterals::Binary, 4096), std::string("\x00\x06\x01\xFF", 4));
    EXPECT_EQ(implode_buffer("", ImplodeLiterals::Ascii, 1024), std::string("\x01\x04\x01\xFF", 4));
    // 1000 is not a dictionary size the format has. The empty string can mark the refusal because
    // even empty input packs to four bytes.
    EXPECT_EQ(implode_buffer("abc", ImplodeLiterals::Ascii, 1000), "");
}

TEST(Implode, CompressesAtLeastAsWellAsTheReferenceStreams) {
    struct {
        const char* name;
        ImplodeLiterals mode;
        int dict;
    } cases[] = {{"text-ascii-4k", ImplodeLiterals::Ascii, 4096},
                 {"text-ascii-1k", ImplodeLiterals::Ascii, 1024},
                 {"elf-ascii-2k", ImplodeLiterals::Ascii, 2048},
                 {"random", ImplodeLiterals::Binary, 4096}};
    for (const auto& c : cases) {
        const std::string out = read_fixture(std::string(c.name) + ".out");
        const std::string packed = implode_buffer(out, c.mode, c.dict);
        EXPECT_LE(packed.size(), read_fixture(std::string(c.name) + ".pk").size()) << c.name;
    }
    // A long run costs a few bytes per 518.
    EXPECT_LT(implode_buffer(std::string(100000, ' '), ImplodeLiterals::Ascii, 4096).size(), 600u);
}

// ---- raw inflate and deflate ----------------------------------------------------------------

struct InflateRun {
    InflateResult result;
    std::string output;
    size_t consumed;
};

// The packed size is passed apart from the input so that tests can make the two disagree. use_work
// chooses between the overload that takes a work area and the one that does not.
InflateRun run_inflate(const std::string& input, uint32_t packed_size, unsigned step = 1u << 30,
                       size_t stop_after = SIZE_MAX, bool use_work = false) {
    Pipe p;
    p.input = input;
    p.step = step;
    p.stop_after = stop_after;
    std::vector<char> work(kExplodeWorkSize);
    InflateResult r = use_work ? inflate_raw(p, p, packed_size, work.data()) : inflate_raw(p, p, packed_size);
    EXPECT_LE(p.max_request, 8193u);
    // This bound and the one above add up to the work area's size, and both are checked for either
    // overload.
    EXPECT_LE(p.largest_write, unsigned(kExplodeWorkSize - 8193));
    return {r, p.output, p.at};
}

TEST(InflateRaw, RoundTripsAtEveryLevel) {
    const auto samples = round_trip_samples();
    for (int level : {0, 1, 6, 9})
        for (const auto& s : samples) {
            const std::string packed = deflate_raw_buffer(s.data, level);
            ASSERT_FALSE(packed.empty());
            for (unsigned step : {1u << 30, 100u}) {
                // The small reads are paired with the caller's work area and the large ones with
                // the overload without it, so both get the full set of samples.
                InflateRun r = run_inflate(packed, uint32_t(packed.size()), step, SIZE_MAX, step == 100u);
                ASSERT_EQ(r.result, InflateResult::Ok) << s.name << " level " << level;
                ASSERT_TRUE(r.output == s.data) << s.name << " level " << level;
            }
        }
    // The packed size bounds the reads; bytes after the stream are not needed.
    const std::string packed = deflate_raw_buffer("hello hello hello", 6);
    InflateRun r = run_inflate(packed + "trailing", uint32_t(packed.size()));
    EXPECT_EQ(r.result, InflateResult::Ok);
    // Not one byte of the tail may be taken from the source, since whatever follows there belongs
    // to someone else.
    EXPECT_EQ(r.consumed, packed.size());
    // Here the packed size covers the eight bytes of "trailing" as well, and the stream must still
    // end at its own final block.
    EXPECT_EQ(run_inflate(packed + "trailing", uint32_t(packed.size() + 8)).result, InflateResult::Ok);
}

TEST(InflateRaw, ShortOrDamagedInputFails) {
    const std::string text = read_fixture("text-ascii-4k.out");
    const std::string packed = deflate_raw_buffer(text, 6);
    for (size_t len = 0; len < packed.size(); len += (len < 64 || len + 300 >= packed.size()) ? 1 : 53) {
        // Cut by the input running dry, and cut by the packed size.
        InflateRun r = run_inflate(packed.substr(0, len), uint32_t(packed.size()), len % 2 ? 1u << 30 : 7u);
        ASSERT_EQ(r.result, InflateResult::ShortInput) << len;
        ASSERT_EQ(text.compare(0, r.output.size(), r.output), 0);
        // The source holds the whole stream here, so only the packed size can end the input early.
        ASSERT_EQ(run_inflate(packed, uint32_t(len)).result, InflateResult::ShortInput) << len;
    }
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        std::string bad = packed;
        bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
        InflateRun r = run_inflate(bad, uint32_t(bad.size()), 1 + rng() % 9000);
        // The output is not compared in that case, because raw deflate carries no checksum that
        // would reveal changed bytes.
        if (r.result == InflateResult::Ok) continue;  // some flips still make a valid stream
        EXPECT_TRUE(r.result == InflateResult::BadData || r.result == InflateResult::ShortInput) << r.result;
    }
    // The low three bits of the first byte are all 1: a final block of type 3, which deflate
    // reserves, so this is bad data and not a lack of input.
    EXPECT_EQ(run_inflate(std::string("\xFF\xFF\xFF\xFF", 4), 4).result, InflateResult::BadData);
}

TEST(InflateRaw, WriteRoutineStopsTheDecoding) {
    const std::string text = read_fixture("text-ascii-4k.out");
    const std::string packed = deflate_raw_buffer(text, 6);
    for (size_t after : {size_t{1}, size_t{5000}, text.size()}) {
        InflateRun r = run_inflate(packed, uint32_t(packed.size()), 1u << 30, after);
        EXPECT_EQ(r.result, InflateResult::Stopped) << after;
        EXPECT_GE(r.output.size(), after);
        // A single write is smaller than the work area, so the output can pass the limit by less
        // than that.
        EXPECT_LE(r.output.size(), after + kExplodeWorkSize);
    }
}

// A stop inside a run nested in another run's sink stops only the inner run.
struct NestedInflate : Pipe {
    std::string inner_packed;
    std::vector<InflateResult> inner_results;

    // Always lets the outer run go on, while the inner one is stopped after 10 of its 29 bytes.
    // Pipe::write is not called, so the outer buffer is left unchanged here.
    SinkStatus write(char* buffer, unsigned size) override {
        output.append(buffer, size);
        inner_results.push_back(run_inflate(inner_packed, uint32_t(inner_packed.size()), 1u << 30, 10).result);
        return SinkStatus::Continue;
    }
};

TEST(InflateRaw, StopEndsOnlyTheInnermostRun) {
    const std::string text = read_fixture("text-ascii-4k.out");
    NestedInflate n;
    n.input = deflate_raw_buffer(text, 6);
    n.inner_packed = deflate_raw_buffer("some text some text some text", 6);
    // If the inner stop were kept in state shared by the runs, this outer call would come back as
    // Stopped or with its output cut short.
    EXPECT_EQ(inflate_raw(n, n, uint32_t(n.input.size())), InflateResult::Ok);
    EXPECT_TRUE(n.output == text);
    ASSERT_FALSE(n.inner_results.empty());
    for (InflateResult r : n.inner_results) EXPECT_EQ(r, InflateResult::Stopped);
}

// The order matters: the stopped run comes first, so that a stop left behind by it would spoil the
// full run after it.
TEST(InflateRaw, StopDoesNotCarryIntoTheNextRun) {
    const std::string packed = deflate_raw_buffer(read_fixture("text-ascii-4k.out"), 6);
    EXPECT_EQ(run_inflate(packed, uint32_t(packed.size()), 1u << 30, 1).result, InflateResult::Stopped);
    EXPECT_EQ(run_inflate(packed, uint32_t(packed.size())).result, InflateResult::Ok);
}

}  // namespace
