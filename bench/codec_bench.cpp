// Throughput of the implode decoder against zlib's raw inflate on the same English text, of the
// implode encoder, and of CRC-32; the raw-inflate wrapper and CRC-32 each beside plain zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/inflate_raw.h"

namespace {

// Input is prepared before the timed loops, so only decoding, encoding or checksumming is
// measured, and throughput counts bytes of plain text, not packed bytes. The text is built on
// first use and shared through a function-local static. The explode and inflate_raw benchmarks
// make a fresh Source per iteration, which feeds the packed stream and counts the output. That
// count must equal the text's length, or the run is reported as an error.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QS_SOURCE_DIR) + "/tests/fixtures/dcl/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// About 4 MB of English text: two different documents taking turns, so that no repeat falls
// inside either codec's window.
const std::string& english_text() {
    static const std::string text = [] {
        const std::string a = fixture("text-ascii-4k.out"), b = fixture("text-ascii-1k.out");
        std::string t;
        while (t.size() < (4u << 20)) t += a, t += b;
        // The size is checked only before a pair is added, so the text ends with a whole second
        // document and may run past 4,194,304 bytes by less than one pair.
        return t;
    }();
    return text;
}

// One object is both ends of a decoder, which is why it is passed twice, as in explode(s, s, ...).
// It only points at the packed string, which must outlive it.
struct Source final : ByteSource, ByteSink {
    const std::string* data;
    size_t at = 0;
    size_t written = 0;

    explicit Source(const std::string* d) : data(d) {}
    unsigned read(char* buffer, unsigned size) override {
        // The last read is cut to what is left: with 10 bytes remaining and 4096 asked for it
        // returns 10, and the next call returns 0 as the end of input.
        size_t n = std::min<size_t>(size, data->size() - at);
        std::memcpy(buffer, data->data() + at, n);
        at += n;
        return static_cast<unsigned>(n);
    }
    SinkStatus write(char* buffer, unsigned size) override {
        // Output is counted and dropped, so the later check covers its length, not its content.
        benchmark::DoNotOptimize(buffer);
        written += size;
        return SinkStatus::Continue;
    }
};

void BM_Explode(benchmark::State& state) {
    const std::string& text = english_text();
    const std::string packed = implode_buffer(text, ImplodeLiterals::Ascii, 4096);
    // Allocated once outside the loop, so the allocation is not timed.
    std::vector<char> work(kExplodeWorkSize);
    for (auto _ : state) {
        Source s(&packed);
        if (explode(s, s, work.data()) != ExplodeResult::Ok || s.written != text.size())
            state.SkipWithError("explode failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Packed size as a percentage of the text: 1 MB from 4 MB shows 25, and lower is better.
    state.counters["ratio%"] = 100.0 * double(packed.size()) / double(text.size());
}
BENCHMARK(BM_Explode)->Unit(benchmark::kMillisecond);

void BM_InflateRaw(benchmark::State& state) {
    const std::string& text = english_text();
    const std::string packed = deflate_raw_buffer(text, 6);
    // The same work size as in BM_Explode, so the two decoders are compared with equal memory.
    std::vector<char> work(kExplodeWorkSize);
    for (auto _ : state) {
        Source s(&packed);
        if (inflate_raw(s, s, uint32_t(packed.size()), work.data()) != InflateResult::Ok ||
            s.written != text.size())
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio%"] = 100.0 * double(packed.size()) / double(text.size());
}
BENCHMARK(BM_InflateRaw)->Unit(benchmark::kMillisecond);

// The wrapper with the work area the installer gives it, and plain zlib on the same stream
// with the same buffers (a quarter input, the rest output), for the wrapper's own cost.
void BM_InflateRawInstallArea(benchmark::State& state) {
    const std::string& text = english_text();
    const std::string packed = deflate_raw_buffer(text, 6);
    std::vector<char> work(kInflateFastWorkSize);
    for (auto _ : state) {
        Source s(&packed);
        if (inflate_raw(s, s, uint32_t(packed.size()), work.data(), work.size()) !=
                InflateResult::Ok ||
            s.written != text.size())
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_InflateRawInstallArea)->Unit(benchmark::kMillisecond);

void BM_ZlibInflatePlain(benchmark::State& state) {
    const std::string& text = english_text();
    const std::string packed = deflate_raw_buffer(text, 6);
    // out takes its size from in, so in must be declared first. A total of 64 KB would split into
    // 16 KB and 48 KB.
    std::vector<unsigned char> in(kInflateFastWorkSize / 4), out(kInflateFastWorkSize - in.size());
    for (auto _ : state) {
        // Zeroed fields make zlib use its own allocator, and avail_in of 0 triggers the first
        // refill below.
        z_stream zs{};
        // Negative window bits select raw deflate with no header or trailer, here with a 32 KB
        // window. Setup and inflateEnd are part of the timed work.
        inflateInit2(&zs, -15);
        size_t at = 0, written = 0;
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            // Refill only when all input is used: if the output filled first, next_in still points
            // at unread bytes in this buffer.
            if (zs.avail_in == 0) {
                size_t n = std::min(in.size(), packed.size() - at);
                std::memcpy(in.data(), packed.data() + at, n);
                at += n;
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(n);
            }
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            ret = inflate(&zs, Z_NO_FLUSH);
            // If the stream ends early, the refill gives 0 bytes and inflate returns Z_BUF_ERROR,
            // so the loop stops here instead of spinning. inflateEnd still runs, and the length
            // check reports the failure.
            if (ret != Z_OK && ret != Z_STREAM_END) break;
            benchmark::DoNotOptimize(out.data());
            written += out.size() - zs.avail_out;
        }
        inflateEnd(&zs);
        if (written != text.size()) state.SkipWithError("zlib inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ZlibInflatePlain)->Unit(benchmark::kMillisecond);

void BM_Implode(benchmark::State& state) {
    // A copy of the first 1 MiB; the throughput below must use this length, not that of the full
    // text.
    const std::string text = english_text().substr(0, 1u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(implode_buffer(text, ImplodeLiterals::Ascii, 4096));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Implode)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    const std::string& text = english_text();
    // The checksum is not used otherwise, so without this the compiler could drop the work.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_of(text.data(), text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
    const std::string& text = english_text();
    // crc32_z takes a size_t length, where crc32 takes a uInt; 0 is the CRC's starting value.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
