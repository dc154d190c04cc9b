// Fuzz target: raw inflate on arbitrary streams, and deflate round trips.
// The first byte picks the read size, the packed size limit and the level.
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/inflate_raw.h"

#include "fuzz_support.h"

namespace {

struct Feed {
    fuzz_support::SteppedInput in;
    std::string out;
    size_t stop_at;
};

unsigned feed_read(char* buffer, unsigned* size, void* param) {
    return static_cast<Feed*>(param)->in.read(buffer, *size);
}

int feed_write(char* buffer, unsigned* size, void* param) {
    auto& f = *static_cast<Feed*>(param);
    f.out.append(buffer, *size);
    std::memset(buffer, 0xA5, *size);
    if (f.out.size() >= f.stop_at) return 1;
    return f.out.size() > (64u << 20) ? 1 : 0;  // keep the fuzzer's memory bounded
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned pick = data[0];
    ++data;
    --size;

    Feed f{{data, size, 1 + (pick & 0x3F) * 151}, {}, (pick & 0x80) ? 5000 : SIZE_MAX};
    uint32_t packed = (pick & 0x40) ? static_cast<uint32_t>(size / 2) : static_cast<uint32_t>(size);
    InflateResult r = inflate_raw(feed_read, feed_write, &f, packed);
    if (r < InflateResult::Ok || r > InflateResult::NoMemory) __builtin_trap();
    if (f.in.at > packed) __builtin_trap();

    std::string_view plain(reinterpret_cast<const char*>(data), size);
    const std::string deflated = deflate_raw_buffer(plain, pick % 10);
    Feed g{{reinterpret_cast<const uint8_t*>(deflated.data()), deflated.size(), 1 + pick * 13}, {}, SIZE_MAX};
    char work[kExplodeWorkSize];
    r = inflate_raw(feed_read, feed_write, &g, static_cast<uint32_t>(deflated.size()), work);
    if (r != InflateResult::Ok || g.out != plain) __builtin_trap();
    return 0;
}
