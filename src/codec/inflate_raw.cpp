// Raw DEFLATE through zlib, from the caller's source to its sink.
#include "codec/inflate_raw.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// Converts between plain bytes and headerless deflate data through zlib; the window setting of -15
// means no wrapper is read or written. The decoding overloads all end in the one that takes a work
// size, which loops: refill from the source, inflate, hand the output to the sink. Encoding either
// builds one string, or runs through RawDeflater, whose feed and finish share one zlib stream kept
// between calls.
constexpr unsigned kInputSize = 8193;

// Releases zlib's state on every return path of the decoder; `ready` is set only once inflateInit2
// has succeeded, so a failed setup is not torn down.
struct Inflater {
    z_stream zs{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

}  // namespace

InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size, char* work) {
    return inflate_raw(source, sink, packed_size, work, kExplodeWorkSize);
}

InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size, char* work, size_t work_size) {
    // A smaller size is raised to the standard one, so `work` must hold at least kExplodeWorkSize
    // bytes whatever the caller passes.
    work_size = std::max<size_t>(work_size, kExplodeWorkSize);
    // The standard area keeps its 8193-byte input; a larger one gives a quarter to the input, so zlib
    // works on long runs of input and output instead of refilling after every few kilobytes.
    const unsigned input_size = work_size == kExplodeWorkSize ? kInputSize
                                                              : static_cast<unsigned>(std::min<size_t>(work_size / 4, 1u << 30));
    // With 131072 bytes the input takes 32768 and the output 98304. The caps at 1 GB keep both
    // sizes within zlib's unsigned counters.
    const unsigned output_size = static_cast<unsigned>(std::min<size_t>(work_size - input_size, 1u << 30));
    Inflater z;
    if (inflateInit2(&z.zs, -15) != Z_OK) return InflateResult::NoMemory;
    z.ready = true;

    auto* in = reinterpret_cast<unsigned char*>(work);
    auto* out = reinterpret_cast<unsigned char*>(work) + input_size;
    uint32_t remaining = packed_size;
    bool input_ended = false;

    for (;;) {
        // Refill only once zlib has used everything, because a read overwrites the buffer next_in
        // points into.
        if (z.zs.avail_in == 0 && !input_ended) {
            unsigned ask = std::min<uint32_t>(input_size, remaining);
            unsigned got = 0;
            // When packed_size is used up, the source is not called and the input counts as ended.
            // The outer min keeps avail_in inside the buffer even if the source reports more than
            // was asked.
            if (ask > 0) got = std::min(source.read(reinterpret_cast<char*>(in), ask), ask);
            if (got == 0) {
                input_ended = true;
            } else {
                remaining -= got;
                z.zs.next_in = in;
                z.zs.avail_in = got;
            }
        }
        // The whole output area is reused on each pass. The sink may have changed those bytes,
        // which does no harm: between calls zlib takes its history from its own window.
        z.zs.next_out = out;
        z.zs.avail_out = output_size;
        int ret = inflate(&z.zs, Z_NO_FLUSH);
        unsigned produced = output_size - z.zs.avail_out;
        // Z_BUF_ERROR is not listed, as it only means no progress was possible; the checks below
        // decide whether that is the end. Output of a failing call is dropped.
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR || ret == Z_MEM_ERROR)
            return InflateResult::BadData;
        if (produced) {
            SinkStatus status = sink.write(reinterpret_cast<char*>(out), produced);
            if (status != SinkStatus::Continue) return result_of_stop<InflateResult>(status);
        }
        // Tested after the write, so the final bytes reach the sink first.
        if (ret == Z_STREAM_END) return InflateResult::Ok;
        // Without new input, a call that filled no output means the stream stops short.
        if (input_ended && z.zs.avail_in == 0 && produced < output_size) return InflateResult::ShortInput;
    }
}

InflateResult inflate_raw(ByteSource& source, ByteSink& sink, uint32_t packed_size) {
    std::array<char, kExplodeWorkSize> work;
    return inflate_raw(source, sink, packed_size, work.data());
}

// Empty data still gives a valid stream, since the outer loop runs once with `last` true; an empty
// string means zlib could not be set up.
std::string deflate_raw_buffer(std::string_view data, int level) {
    if (level < 0 || level > 9) level = 6;
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(std::min<size_t>(data.size(), 1u << 30))) + 64);
    size_t in_at = 0, out_at = 0;
    int ret;
    do {
        size_t chunk = std::min<size_t>(data.size() - in_at, 1u << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in_at));
        zs.avail_in = static_cast<uInt>(chunk);
        // For 1.5 GB of data the first 1 GB goes in with Z_NO_FLUSH and the remaining half with
        // Z_FINISH.
        bool last = in_at + chunk == data.size();
        do {
            // Growing may move the string, so next_out is taken afresh from out_at after it.
            if (out.size() - out_at < 4096) out.resize(out.size() * 2 + 4096);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + out_at);
            zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - out_at, 1u << 30));
            uInt before = zs.avail_out;
            ret = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            out_at += before - zs.avail_out;
            if (ret == Z_STREAM_ERROR) break;
        } while (ret != Z_STREAM_ERROR && (zs.avail_in > 0 || (last && ret != Z_STREAM_END)));
        in_at += chunk;
    } while (in_at < data.size());
    deflateEnd(&zs);
    out.resize(out_at);
    return out;
}

// The z_stream has to stay at one address, because zlib's state points back to it. Once `failed`
// is set, nothing clears it.
struct RawDeflater::State {
    z_stream zs{};
    bool ready = false;
    bool failed = false;
    std::array<unsigned char, 64 * 1024> out;
};

RawDeflater::RawDeflater(int level) : s_(std::make_unique<State>()) {
    if (level < 0 || level > 9) level = 6;
    s_->ready = deflateInit2(&s_->zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

RawDeflater::~RawDeflater() {
    if (s_->ready) deflateEnd(&s_->zs);
}

bool RawDeflater::ready() const { return s_->ready && !s_->failed; }

// Returns true only when zlib has consumed the piece, so the caller's bytes need not outlive the
// call.
bool RawDeflater::run(std::string_view piece, bool last, const Sink& sink) {
    if (!ready()) return false;
    z_stream& zs = s_->zs;
    size_t at = 0;
    for (;;) {
        if (zs.avail_in == 0 && at < piece.size()) {
            size_t chunk = std::min<size_t>(piece.size() - at, 1u << 30);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data() + at));
            zs.avail_in = static_cast<uInt>(chunk);
            at += chunk;
        }
        bool all_in = at == piece.size();
        zs.next_out = s_->out.data();
        zs.avail_out = static_cast<uInt>(s_->out.size());
        int ret = deflate(&zs, last && all_in ? Z_FINISH : Z_NO_FLUSH);
        size_t made = s_->out.size() - zs.avail_out;
        if (ret == Z_STREAM_ERROR || (made && !sink(reinterpret_cast<const char*>(s_->out.data()), made))) {
            s_->failed = true;
            return false;
        }
        if (last && all_in && ret == Z_STREAM_END) return true;
        // A full output buffer may mean zlib holds more, so the loop goes round again until some
        // room is left. An empty piece makes no progress and ends here as a success.
        if (!last && all_in && zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
}

bool RawDeflater::feed(std::string_view piece, const Sink& sink) { return run(piece, false, sink); }
bool RawDeflater::finish(const Sink& sink) { return run({}, true, sink); }
