// Table-driven decoder of the implode format. All state lives in the caller's work area; the
// decode tables are constant data built at compile time.
#include "codec/explode.h"

#include <cstdint>
#include <cstring>

#include "codec/implode_codes.h"

namespace {

using namespace implode_codes;

// ---- decode tables -------------------------------------------------------------------------

// Literal table: an 8-bit root; codes longer than 8 bits continue in sub-tables.
// Entry: bits 0-7 symbol, bits 8-11 code length, bit 15 set for a link (then bits 0-11 give the
// sub-table offset and bits 12-14 its index width).
constexpr int kLitRoot = 8;
constexpr int kLitTableSize = 256 + 14 * 32;  // the long codes fill 14 root slots of 5 bits at most
constexpr uint16_t kLink = 0x8000;

struct LiteralTable {
    uint16_t e[kLitTableSize];
    int used;
};

constexpr LiteralTable make_literal_table() {
    LiteralTable t{};
    // Root entries of the short codes.
    for (int sym = 0; sym < 256; ++sym) {
        int len = kLiteralLength[sym];
        if (len > kLitRoot) continue;
        for (int fill = kLiteralCode[sym]; fill < (1 << kLitRoot); fill += 1 << len)
            t.e[fill] = static_cast<uint16_t>(sym | (len << 8));
    }
    // Widest long code under each root prefix.
    int widest[256] = {};
    for (int sym = 0; sym < 256; ++sym) {
        int len = kLiteralLength[sym];
        if (len <= kLitRoot) continue;
        int prefix = kLiteralCode[sym] & 0xFF;
        if (len - kLitRoot > widest[prefix]) widest[prefix] = len - kLitRoot;
    }
    int next = 256;
    for (int prefix = 0; prefix < 256; ++prefix) {
        if (!widest[prefix]) continue;
        t.e[prefix] = static_cast<uint16_t>(kLink | (widest[prefix] << 12) | next);
        for (int sym = 0; sym < 256; ++sym) {
            int len = kLiteralLength[sym];
            if (len <= kLitRoot || (kLiteralCode[sym] & 0xFF) != prefix) continue;
            int rest = kLiteralCode[sym] >> kLitRoot;
            for (int fill = rest; fill < (1 << widest[prefix]); fill += 1 << (len - kLitRoot))
                t.e[next + fill] = static_cast<uint16_t>(sym | (len << 8));
        }
        next += 1 << widest[prefix];
    }
    t.used = next;
    return t;
}

constexpr LiteralTable kLiterals = make_literal_table();
static_assert(kLiterals.used <= kLitTableSize);

// Length table, indexed by the next 7 bits: base (bits 0-8), code length (9-11), extra bits (12-15).
constexpr std::array<uint16_t, 128> kLengths = [] {
    std::array<uint16_t, 128> t{};
    for (int sym = 0; sym < 16; ++sym)
        for (int fill = kLengthCode[sym]; fill < 128; fill += 1 << kLengthCodeLength[sym])
            t[fill] = static_cast<uint16_t>(kLengthBase[sym] | (kLengthCodeLength[sym] << 9) |
                                            (kLengthExtra[sym] << 12));
    return t;
}();

// Distance table, indexed by the next 8 bits: H (bits 0-5), code length (bits 8-11).
constexpr std::array<uint16_t, 256> kDistances = [] {
    std::array<uint16_t, 256> t{};
    for (int h = 0; h < 64; ++h)
        for (int fill = kDistanceCode[h]; fill < 256; fill += 1 << kDistanceLength[h])
            t[fill] = static_cast<uint16_t>(h | (kDistanceLength[h] << 8));
    return t;
}();

// Every entry of each table is filled (the codes are complete).
constexpr bool tables_complete() {
    for (int i = 0; i < kLiterals.used; ++i)
        if (kLiterals.e[i] == 0) return false;
    for (auto v : kLengths)
        if (v == 0) return false;
    for (auto v : kDistances)
        if (v == 0) return false;
    return true;
}
static_assert(tables_complete());

// ---- state in the work area -----------------------------------------------------------------

constexpr unsigned kInputSize = 2048;   // bytes asked of the source at a time
constexpr unsigned kHistory = 4096;     // the largest dictionary
constexpr unsigned kChunk = 2048;       // bytes handed to the sink at a time
constexpr unsigned kSlack = 16;         // room for wide copies past the end of a match
constexpr unsigned kOutSize = kHistory + kChunk + kMaxMatch + kSlack;

struct State {
    ByteSource* source;
    ByteSink* sink;
    unsigned unused_input;
    bool input_ended;
    unsigned char in[kInputSize + 8];
    unsigned char chunk[kChunk];  // the copy handed to the sink (it may change it)
    unsigned char out[kOutSize];
};

constexpr size_t kAlign = alignof(State);
static_assert(sizeof(State) + kAlign - 1 <= kExplodeWorkSize, "decoder state must fit the work area");

State* state_of(char* work) {
    auto p = reinterpret_cast<uintptr_t>(work);
    p = (p + kAlign - 1) & ~(uintptr_t{kAlign} - 1);
    return reinterpret_cast<State*>(p);
}

inline uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// The bit reader. Bits above `count` in `bits` are either zero or the next input bits.
struct BitReader {
    uint64_t bits = 0;
    unsigned count = 0;
    const unsigned char* pos = nullptr;
    const unsigned char* end = nullptr;
};

// Refills from the input buffer, asking the source when it runs dry. Stops at the end of
// input with fewer bits.
__attribute__((noinline)) void refill_slow(State& s, BitReader& r) {
    while (r.count <= 56) {
        if (r.pos == r.end) {
            if (s.input_ended) return;
            unsigned got = s.source->read(reinterpret_cast<char*>(s.in), kInputSize);
            if (got > kInputSize) got = kInputSize;
            if (got == 0) {
                s.input_ended = true;
                return;
            }
            r.pos = s.in;
            r.end = s.in + got;
            if (got >= 8) {
                r.bits |= load64(r.pos) << r.count;
                r.pos += (63 - r.count) >> 3;
                r.count |= 56;
                return;
            }
        }
        r.bits |= uint64_t{*r.pos++} << r.count;
        r.count += 8;
    }
}

inline void refill(State& s, BitReader& r) {
    if (r.end - r.pos >= 8) {
        r.bits |= load64(r.pos) << r.count;
        r.pos += (63 - r.count) >> 3;
        r.count |= 56;
    } else if (r.count <= 56) {
        refill_slow(s, r);
    }
}

inline void copy_match(unsigned char* dst, unsigned distance, unsigned length) {
    const unsigned char* src = dst - distance;
    if (distance >= 8) {
        for (unsigned i = 0; i < length; i += 8) {
            uint64_t v;
            std::memcpy(&v, src + i, 8);
            std::memcpy(dst + i, &v, 8);
        }
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (unsigned i = 0; i < length; ++i) dst[i] = src[i];
    }
}

// Hands kChunk bytes to the sink and slides the window; the sink's answer.
SinkStatus flush_chunk(State& s, unsigned& out_pos) {
    std::memcpy(s.chunk, s.out + kHistory, kChunk);
    SinkStatus status = s.sink->write(reinterpret_cast<char*>(s.chunk), kChunk);
    if (status != SinkStatus::Continue) return status;
    std::memmove(s.out, s.out + kChunk, out_pos - kChunk);
    out_pos -= kChunk;
    return status;
}

ExplodeResult run(State& s) {
    BitReader r;
    refill(s, r);
    if (r.count < 16) return ExplodeResult::ShortInput;
    const unsigned mode = r.bits & 0xFF;
    const unsigned dict_bits = (r.bits >> 8) & 0xFF;
    if (mode > 1 || dict_bits < 4 || dict_bits > 6) return ExplodeResult::BadHeader;
    r.bits >>= 16;
    r.count -= 16;
    const bool ascii = mode == 1;

    unsigned char* const out = s.out;
    unsigned out_pos = kHistory;
    uint64_t produced = 0;  // bytes output so far (for the distance check)

#define NEED(n)                                           \
    do {                                                  \
        if (__builtin_expect((n) > r.count, 0)) return ExplodeResult::ShortInput; \
    } while (0)
#define DROP(n)         \
    do {                \
        r.bits >>= (n); \
        r.count -= (n); \
    } while (0)

    for (;;) {
        refill(s, r);
        NEED(1u);
        if (!(r.bits & 1)) {
            // Literal.
            unsigned sym, len;
            if (ascii) {
                unsigned e = kLiterals.e[(r.bits >> 1) & 0xFF];
                if (e & kLink) {
                    unsigned width = (e >> 12) & 7;
                    e = kLiterals.e[(e & 0xFFF) + ((r.bits >> (1 + kLitRoot)) & ((1u << width) - 1))];
                }
                sym = e & 0xFF;
                len = 1 + (e >> 8);
            } else {
                sym = (r.bits >> 1) & 0xFF;
                len = 9;
            }
            NEED(len);
            DROP(len);
            out[out_pos++] = static_cast<unsigned char>(sym);
            ++produced;
        } else {
            // Match or end code: length code, extra bits, distance code, low distance bits.
            unsigned e = kLengths[(r.bits >> 1) & 0x7F];
            unsigned code_len = (e >> 9) & 7, extra = e >> 12;
            unsigned used = 1 + code_len + extra;
            NEED(used);
            unsigned length = (e & 0x1FF) + ((r.bits >> (1 + code_len)) & ((1u << extra) - 1));
            DROP(used);
            if (length == static_cast<unsigned>(kEndLength)) break;
            unsigned d = kDistances[r.bits & 0xFF];
            unsigned dist_len = d >> 8;
            unsigned low_bits = length == 2 ? 2 : dict_bits;
            NEED(dist_len + low_bits);
            unsigned distance = ((d & 0x3F) << low_bits) + ((r.bits >> dist_len) & ((1u << low_bits) - 1)) + 1;
            DROP(dist_len + low_bits);
            if (__builtin_expect(distance > produced, 0)) return ExplodeResult::BadData;
            copy_match(out + out_pos, distance, length);
            out_pos += length;
            produced += length;
        }
        if (out_pos >= kHistory + kChunk) {
            SinkStatus status = flush_chunk(s, out_pos);
            if (status != SinkStatus::Continue) return result_of_stop<ExplodeResult>(status);
        }
    }
#undef NEED
#undef DROP

    // Whole bytes read past the end code (the rest of its last byte is padding).
    s.unused_input = static_cast<unsigned>(r.count / 8 + (r.end - r.pos));

    if (out_pos > kHistory) {
        unsigned size = out_pos - kHistory;
        std::memcpy(s.chunk, out + kHistory, size);
        SinkStatus status = s.sink->write(reinterpret_cast<char*>(s.chunk), size);
        if (status != SinkStatus::Continue) return result_of_stop<ExplodeResult>(status);
    }
    return ExplodeResult::Ok;
}

}  // namespace

ExplodeResult explode(ByteSource& source, ByteSink& sink, char* work) {
    State& s = *state_of(work);
    s.source = &source;
    s.sink = &sink;
    s.unused_input = 0;
    s.input_ended = false;
    return run(s);
}

unsigned explode_unused_input(char* work) { return state_of(work)->unused_input; }
