// Fuzz target: raw inflate on arbitrary streams, and deflate round trips (whole and piece by piece,
// decoded with the installer's larger work area). The first byte picks the read size, the packed
// size limit, the level and the piece size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/inflate_raw.h"

#include "fuzz_support.h"

namespace {

struct Feed final : ByteSource, ByteSink {
    fuzz_support::SteppedInput in;
    std::string out;
    size_t stop_at;

    Feed(fuzz_support::SteppedInput i, size_t stop) : in(i), stop_at(stop) {}
    unsigned read(char* buffer, unsigned size) override { return in.read(buffer, size); }
    SinkStatus write(char* buffer, unsigned size) override {
        out.append(buffer, size);
        std::memset(buffer, 0xA5, size);
        if (out.size() >= stop_at) return SinkStatus::Stop;
        // keep the fuzzer's memory bounded
        return out.size() > (64u << 20) ? SinkStatus::Stop : SinkStatus::Continue;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned pick = data[0];
    ++data;
    --size;

    Feed f({data, size, 1 + (pick & 0x3F) * 151}, (pick & 0x80) ? 5000 : SIZE_MAX);
    uint32_t packed = (pick & 0x40) ? static_cast<uint32_t>(size / 2) : static_cast<uint32_t>(size);
    InflateResult r = inflate_raw(f, f, packed);
    if (r < InflateResult::Ok || r > InflateResult::NoMemory) __builtin_trap();
    if (f.in.at > packed) __builtin_trap();

    std::string_view plain(reinterpret_cast<const char*>(data), size);
    const std::string deflated = deflate_raw_buffer(plain, pick % 10);
    Feed g({reinterpret_cast<const uint8_t*>(deflated.data()), deflated.size(), 1 + pick * 13}, SIZE_MAX);
    char work[kExplodeWorkSize];
    r = inflate_raw(g, g, static_cast<uint32_t>(deflated.size()), work);
    if (r != InflateResult::Ok || g.out != plain) __builtin_trap();

    // The same data deflated a piece at a time decodes to the same bytes.
    std::string pieces;
    RawDeflater deflater(pick % 10);
    RawDeflater::Sink sink = [&](const char* d, size_t n) {
        pieces.append(d, n);
        return true;
    };
    const size_t step = 1 + (pick >> 2) * 97;
    for (size_t at = 0; at < plain.size(); at += step)
        if (!deflater.feed(plain.substr(at, step), sink)) __builtin_trap();
    if (!deflater.finish(sink)) __builtin_trap();
    Feed h({reinterpret_cast<const uint8_t*>(pieces.data()), pieces.size(), 1 + pick * 7}, SIZE_MAX);
    std::vector<char> big(kInflateFastWorkSize);
    r = inflate_raw(h, h, static_cast<uint32_t>(pieces.size()), big.data(), big.size());
    if (r != InflateResult::Ok || h.out != plain) __builtin_trap();
    return 0;
}
