#pragma once
// Raw DEFLATE decoding (no zlib or gzip wrapper, 32 KB window) from a ByteSource to a ByteSink
// (codec/stream.h), as explode: a sink's answer other than Continue ends the decoding at once.
//
// The source is asked for at most 8193 bytes at a time and never for more than `packed_size`
// bytes in all; the sink gets at most 4381 bytes at a time (it may change them). Memory is fixed:
// the buffers below and zlib's own state with its 32 KB window.
// Bytes after the end of the deflate stream are ignored.
#include "codec/explode.h"
#include "codec/stream.h"

enum class InflateResult {
    Ok = 0,
    BadData = 1,     // the stream is damaged
    ShortInput = 2,  // input (or packed_size) ended before the end of the stream
    Stopped = 3,     // the sink answered Stop
    NoMemory = 4,    // zlib could not set up its state
    DiskFull = 5,    // the sink answered DiskFull
    WriteError = 6,  // the sink answered Error
};

InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size);
// The same, with the caller's work area (kExplodeWorkSize bytes) as the input buffer (its first
// 8193 bytes) and the output buffer (the rest), so no buffer is set up on the stack.
InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size, char* work);
// The same with a work area of `work_size` bytes (at least kExplodeWorkSize): past the standard size,
// a quarter is the input buffer and the rest the output, so the source is asked for up to
// work_size / 4 bytes and the sink gets up to the rest at a time.
constexpr size_t kInflateFastWorkSize = 128 * 1024;
InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size, char* work, size_t work_size);

// Raw DEFLATE encoding for the builder (level 1..9; values outside 0..9 are taken as 6).
#include <string>
#include <string_view>
std::string deflate_raw_buffer(std::string_view data, int level);

// The same encoding a piece at a time, so memory stays fixed whatever the size of the data: each
// `feed` and the closing `finish` hand the packed bytes made so far to `sink`, which returns false
// to stop. Both return false when zlib fails or the sink stopped.
#include <functional>
#include <memory>
class RawDeflater {
  public:
    using Sink = std::function<bool(const char* data, size_t size)>;
    explicit RawDeflater(int level);
    ~RawDeflater();
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;
    bool ready() const;
    bool feed(std::string_view piece, const Sink& sink);
    bool finish(const Sink& sink);

  private:
    struct State;
    bool run(std::string_view piece, bool last, const Sink& sink);
    std::unique_ptr<State> s_;
};
