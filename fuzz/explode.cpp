// Fuzz target: the implode decoder on arbitrary streams, and encoder round trips.
// The first byte picks the read size and the encoder's mode and dictionary.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"

#include "fuzz_support.h"

namespace {

// One object serves as both ends of the decoder: it hands out the input in steps and collects the
// output, asking for a stop once stop_at bytes have arrived.
struct Feed final : ByteSource, ByteSink {
    fuzz_support::SteppedInput in;
    std::string out;
    size_t stop_at;

    Feed(fuzz_support::SteppedInput i, size_t stop) : in(i), stop_at(stop) {}
    unsigned read(char* buffer, unsigned size) override { return in.read(buffer, size); }
    SinkStatus write(char* buffer, unsigned size) override {
        if (size > 4096) __builtin_trap();
        out.append(buffer, size);
        // The bytes are already copied, so the buffer is overwritten: a decoder that still relied
        // on them after the call would fail the round trip.
        std::memset(buffer, 0xA5, size);
        return out.size() >= stop_at ? SinkStatus::Stop : SinkStatus::Continue;
    }
};

ExplodeResult decode(const uint8_t* data, size_t size, unsigned step, size_t stop_at, std::string& out) {
    std::vector<char> work(kExplodeWorkSize + 3);
    Feed f({data, size, step}, stop_at);
    // Starting 3 bytes in shifts the work area's alignment and makes it finish exactly at the
    // vector's end, where a memory checker can notice an overrun.
    ExplodeResult r = explode(f, f, work.data() + 3);
    if (r < ExplodeResult::Ok || r > ExplodeResult::Stopped) __builtin_trap();
    // No token yields more than 518 bytes, and none takes fewer than 9 bits.
    if (f.out.size() > (size * 8 / 9 + 1) * 518) __builtin_trap();
    out.swap(f.out);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned pick = data[0];
    ++data;
    --size;

    std::string out;
    // Read steps run from 1 to 1 + 63 * 37 = 2332 bytes. The result is ignored because arbitrary
    // data may be refused.
    decode(data, size, 1 + (pick & 0x3F) * 37, (pick & 0x80) ? 3000 : SIZE_MAX, out);

    const auto mode = (pick & 1) ? ImplodeLiterals::Ascii : ImplodeLiterals::Binary;
    // Gives 1024, 2048 or 4096; a pick of 4 gives 1024 << 2 = 4096.
    const int dict = 1024 << ((pick >> 1) % 3);
    std::string_view plain(reinterpret_cast<const char*>(data), size);
    const std::string packed = implode_buffer(plain, mode, dict);
    std::string back;
    ExplodeResult r = decode(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 1 + pick * 7, SIZE_MAX, back);
    if (r != ExplodeResult::Ok || back != plain) __builtin_trap();
    return 0;
}
