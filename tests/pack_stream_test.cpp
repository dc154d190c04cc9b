// The builder packs stored and deflated members a piece at a time: its peak memory does not grow
// with the member size, and the library it makes installs every byte.
#include <gtest/gtest.h>

#include "library_support.h"
#include "test_support.h"

using namespace library_test;
using test_support::kSanitized;

namespace {

// `count` bytes of letters with some noise: deflates to about a third, never to nothing.
std::string member_bytes(size_t count, uint32_t seed) {
    std::string data(count, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = (i & 15) < 12 ? static_cast<char>('a' + (x >> 16) % 16) : static_cast<char>(x >> 24);
    }
    return data;
}

}  // namespace

TEST(PackStream, PeakMemoryIsFlatInMemberSize) {
    constexpr size_t kMember = 48u << 20;
    Product p(memory_folder());
    p.source("STORED.DAT", member_bytes(kMember, 1));
    p.source("DEFLATE.DAT", member_bytes(kMember, 2));
    p.source("EMPTY.DAT", "");
    spit(p.tmp / "manifest.txt",
         "product P\nversion 1\ndefault-directory BIG\nlevel 1\n"
         "file src/STORED.DAT method=stored\nfile src/DEFLATE.DAT method=deflate\nfile src/EMPTY.DAT method=deflate\n");
    long peak_kb = 0;
    ASSERT_EQ(run_measured(bin("quillset-pack"), {"library", p.tmp / "manifest.txt", p.a + "/PROD.PVL"}, p.tmp.path, peak_kb),
              0);
    double peak_mb = static_cast<double>(peak_kb) / 1024.0;
    // Two members of 48 MB each: a builder holding a member would need at least that much. (The
    // address sanitizer's own memory makes the figure meaningless in that build.)
    if (!kSanitized) {
        EXPECT_LT(peak_mb, 24.0);
    }
    EXPECT_EQ(pack({"verify", p.a + "/PROD.PVL"}, p.tmp.path).code, 0);
    RunResult r = p.engine("[InstallationDirectory] := C:\\BIG\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n", "");
    ASSERT_EQ(r.code, 31) << r.out << r.err;
    for (const char* name : {"STORED.DAT", "DEFLATE.DAT", "EMPTY.DAT"}) {
        std::string installed = slurp(p.target(std::string("BIG/") + name));
        EXPECT_TRUE(installed == slurp(p.src + "/" + name)) << name << ": " << installed.size() << " bytes";
    }
}

// Noise that deflate would make larger is stored instead, also past the part of the packed bytes
// the builder holds in memory; its neighbour still deflates, and both install whole.
TEST(PackStream, NoiseLargerThanTheMemorySpoolIsStoredInstead) {
    constexpr size_t kMember = 12u << 20;
    Product p(memory_folder());
    std::string noise(kMember, '\0');
    uint64_t x = 88172645463325252ull;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 32);
    }
    p.source("NOISE.DAT", noise);
    p.source("TEXT.DAT", member_bytes(kMember, 3));
    spit(p.tmp / "manifest.txt",
         "product P\nversion 1\ndefault-directory BIG\nmethod deflate\nfile src/NOISE.DAT\nfile src/TEXT.DAT\n");
    long peak_kb = 0;
    ASSERT_EQ(run_measured(bin("quillset-pack"), {"library", p.tmp / "manifest.txt", p.a + "/PROD.PVL"}, p.tmp.path, peak_kb),
              0);
    double peak_mb = static_cast<double>(peak_kb) / 1024.0;
    if (!kSanitized) {
        EXPECT_LT(peak_mb, 24.0);
    }
    RunResult l = pack({"list", p.a + "/PROD.PVL"}, p.tmp.path);
    ASSERT_EQ(l.code, 0) << l.err;
    auto line_of = [&](const std::string& name) {
        size_t at = l.out.find(name);
        return at == std::string::npos ? std::string() : l.out.substr(l.out.rfind('\n', at) + 1, l.out.find('\n', at) - l.out.rfind('\n', at) - 1);
    };
    EXPECT_NE(line_of("NOISE.DAT").find("stored"), std::string::npos) << l.out;
    EXPECT_NE(line_of("TEXT.DAT").find("deflate"), std::string::npos) << l.out;
    EXPECT_EQ(pack({"verify", p.a + "/PROD.PVL"}, p.tmp.path).code, 0);
    RunResult r = p.engine("[InstallationDirectory] := C:\\BIG\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n", "");
    ASSERT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(slurp(p.target("BIG/NOISE.DAT")) == noise);
    EXPECT_TRUE(slurp(p.target("BIG/TEXT.DAT")) == member_bytes(kMember, 3));
}
