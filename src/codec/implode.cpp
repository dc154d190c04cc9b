// Encoder of the implode format: LZ77 over hash chains with lazy matching, choosing between
// literals and matches by their exact bit costs (all codes of the format are fixed).
#include "codec/implode.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/implode_codes.h"

namespace {

using namespace implode_codes;

constexpr int kHashBits = 15;
// Positions 8192 apart share a slot. With matches reaching back 4096 at most, a candidate still in
// reach has not had its link overwritten.
constexpr int kWindow = 8192;     // ring of chain links, at least twice the largest dictionary
constexpr int kMaxChain = 96;     // candidates looked at per position
constexpr int kLazyBelow = 40;    // try the next position when the match is shorter than this
// Length-2 matches carry 2 low distance bits under a 6-bit high part, so 64 << 2 = 256 is the
// furthest they can express.
constexpr int kMaxDistance2 = 256;  // length-2 matches reach only this far

struct LengthCode {
    uint32_t bits;  // the length code followed by its extra bits, as they go into the stream
    uint8_t count;
};

// Indexed by match length. The extra bits sit above the code because the stream is filled from the
// low bit up. The entry at kEndLength serves as the end marker.
constexpr std::array<LengthCode, kEndLength + 1> kLengthCodes = [] {
    std::array<LengthCode, kEndLength + 1> t{};
    for (int sym = 0; sym < 16; ++sym)
        for (int extra = 0; extra < (1 << kLengthExtra[sym]); ++extra) {
            int len = kLengthBase[sym] + extra;
            t[len].bits = kLengthCode[sym] | (uint32_t(extra) << kLengthCodeLength[sym]);
            t[len].count = static_cast<uint8_t>(kLengthCodeLength[sym] + kLengthExtra[sym]);
        }
    return t;
}();

// Packs values low bit first. Fewer than 8 bits wait between calls, and `value` must have no bits
// set at or above `count`, or they would spill into the next code. For example, put(1, 1) then
// put(2, 2) leaves binary 101 waiting.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(uint32_t value, unsigned count) {
        acc_ |= uint64_t{value} << used_;
        used_ += count;
        while (used_ >= 8) {
            out_.push_back(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    void finish() {  // zero padding to the byte boundary
        if (used_) out_.push_back(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        used_ = 0;
    }

private:
    std::string& out_;
    uint64_t acc_ = 0;
    unsigned used_ = 0;
};

struct Match {
    int length = 0;  // 0: none worth taking
    int distance = 0;
    int gain = 0;  // bits saved against literals
};

// Holds a pointer to the caller's data and a reference to the output, so both must outlive it. The
// chains and `inserted_` are not reset, so an encoder serves for one run.
class Encoder {
public:
    Encoder(std::string_view data, bool ascii, int dict_bits, std::string& out)
        : d_(reinterpret_cast<const unsigned char*>(data.data())),
          n_(static_cast<int>(data.size())),
          ascii_(ascii),
          k_(dict_bits),
          max_distance_(64 << dict_bits),
          bits_(out) {
        // Position 0 is valid, so -1 marks an empty chain.
        head3_.fill(-1);
        head2_.assign(65536, -1);
        prev_.fill(-1);
        for (int b = 0; b < 256; ++b) literal_cost_[b] = ascii ? 1 + kLiteralLength[b] : 9;
    }

    // `cur` is kept as the result of find(pos) at the top of the loop. Empty input skips the loop
    // and still gets its end code.
    void run() {
        int pos = 0;
        Match cur = find(pos);
        while (pos < n_) {
            if (cur.length == 0) {
                literal(pos);
                cur = find(++pos);
                continue;
            }
            if (cur.length < kLazyBelow && pos + 1 < n_) {
                Match next = find(pos + 1);
                // A better match one byte later makes this byte a literal, and that match then
                // faces the same test, so the delay can repeat.
                if (next.gain > cur.gain) {
                    literal(pos);
                    ++pos;
                    cur = next;
                    continue;
                }
            }
            match(cur);
            pos += cur.length;
            cur = find(pos);
        }
        // The end marker is written like a match, flag bit 1 and a length code, but no distance
        // follows.
        bits_.put(1 | (kLengthCodes[kEndLength].bits << 1), 1 + kLengthCodes[kEndLength].count);
        bits_.finish();
    }

private:
    // Must count exactly the bits match() writes, otherwise the gains compared in find() and run()
    // are wrong.
    int cost(int length, int distance) const {
        unsigned s = length == 2 ? 2 : k_;
        unsigned h = (static_cast<unsigned>(distance - 1) >> s) & 63;
        return 1 + kLengthCodes[length].count + kDistanceLength[h] + static_cast<int>(s);
    }

    int literal_run_cost(int pos, int length) const {
        int c = 0;
        for (int i = 0; i < length; ++i) c += literal_cost_[d_[pos + i]];
        return c;
    }

    // Reads three bytes, so callers check that three remain.
    static unsigned hash3(const unsigned char* p) {
        uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    // Enters every position before `pos` into the chains.
    void insert_until(int pos) {
        for (; inserted_ < pos; ++inserted_) {
            int q = inserted_;
            if (q + 1 < n_) head2_[d_[q] | (d_[q + 1] << 8)] = q;
            if (q + 2 < n_) {
                unsigned h = hash3(d_ + q);
                // The old head has to be saved as this position's link before the head is
                // replaced; the chain thus runs from newest to oldest.
                prev_[q & (kWindow - 1)] = head3_[h];
                head3_[h] = q;
            }
        }
    }

    // The best match at `pos` against the bytes before it, or none when literals are cheaper.
    Match find(int pos) {
        // `pos` itself is left out, since it would otherwise turn up as a candidate at distance 0.
        insert_until(pos);
        Match best;
        const int limit = std::min(kMaxMatch, n_ - pos);
        if (limit < 2) return best;
        const unsigned char* here = d_ + pos;
        int best_len = 0, best_dist = 0;
        if (limit >= 3) {
            int cand = head3_[hash3(here)];
            for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
                int dist = pos - cand;
                // Candidates only get older along the chain, so the rest are out of reach too.
                if (dist > max_distance_) break;
                const unsigned char* there = d_ + cand;
                // A candidate that differs at `best_len` cannot beat the best so far, so that byte
                // is tested first. It is within the data because a match reaching `limit` ends the
                // search.
                if (there[best_len] == here[best_len] && there[0] == here[0] && there[1] == here[1]) {
                    int len = 0;
                    while (len < limit && there[len] == here[len]) ++len;
                    // The strict comparison keeps the nearest of equally long matches. `there` may
                    // run on past `pos`: in "aaaa" at position 1, distance 1 gives length 3.
                    if (len > best_len) {
                        best_len = len;
                        best_dist = dist;
                        if (len == limit) break;
                    }
                }
                int next = prev_[cand & (kWindow - 1)];
                if (next >= cand) break;
                cand = next;
            }
        }
        // A hash collision can leave a length of 2 here; such pairs are left to the `head2_`
        // lookup below, which applies their shorter reach.
        if (best_len >= 3) {
            int gain = literal_run_cost(pos, best_len) - cost(best_len, best_dist);
            if (gain > 0) return {best_len, best_dist, gain};
            // A shorter piece of it may still pay (a nearer length-2 match is tried below).
        }
        int cand2 = head2_[here[0] | (here[1] << 8)];
        if (cand2 >= 0 && pos - cand2 <= kMaxDistance2) {
            int gain = literal_run_cost(pos, 2) - cost(2, pos - cand2);
            if (gain > 0) return {2, pos - cand2, gain};
        }
        return best;
    }

    void literal(int pos) {
        unsigned char c = d_[pos];
        if (ascii_)
            bits_.put(uint32_t{kLiteralCode[c]} << 1, 1 + kLiteralLength[c]);
        else
            bits_.put(uint32_t{c} << 1, 9);
    }

    // Distance minus 1 is split in two. With k_ = 6, distance 100 gives 99: high part 1, sent as a
    // code, then low part 35 in 6 plain bits.
    void match(const Match& m) {
        const LengthCode& lc = kLengthCodes[m.length];
        bits_.put(1 | (lc.bits << 1), 1 + lc.count);
        unsigned s = m.length == 2 ? 2 : k_;
        unsigned h = (static_cast<unsigned>(m.distance - 1) >> s) & 63;
        unsigned low = static_cast<unsigned>(m.distance - 1) & ((1u << s) - 1);
        bits_.put(kDistanceCode[h] | (low << kDistanceLength[h]), kDistanceLength[h] + s);
    }

    const unsigned char* d_;
    int n_;
    bool ascii_;
    // Number of low distance bits for matches longer than 2: 4, 5 or 6.
    int k_;
    int max_distance_;
    BitWriter bits_;
    // Positions below this are already in the chains. It only grows, so looking ahead in run()
    // enters nothing twice.
    int inserted_ = 0;
    std::array<int, 1 << kHashBits> head3_;
    std::vector<int> head2_;
    std::array<int, kWindow> prev_;
    std::array<int, 256> literal_cost_{};
};

}  // namespace

// An unsupported dictionary size or oversized data returns an empty string. Success always yields
// at least the two header bytes, so the two cannot be confused. The size limit keeps positions
// within int.
std::string implode_buffer(std::string_view data, ImplodeLiterals mode, int dictionary_size) {
    int dict_bits = dictionary_size == 1024 ? 4 : dictionary_size == 2048 ? 5 : dictionary_size == 4096 ? 6 : 0;
    if (!dict_bits || data.size() > 0x7FFF0000u) return {};
    std::string out;
    out.reserve(data.size() / 2 + 16);
    out.push_back(static_cast<char>(mode == ImplodeLiterals::Ascii ? 1 : 0));
    out.push_back(static_cast<char>(dict_bits));
    // The encoder's arrays take well over 100 KB, so it is placed on the heap. It appends to
    // `out`, so the header bytes must already be there.
    auto encoder = std::make_unique<Encoder>(data, mode == ImplodeLiterals::Ascii, dict_bits, out);
    encoder->run();
    return out;
}
