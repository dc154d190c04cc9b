#pragma once
// The fixed prefix codes of the implode format, shared by the encoder and the decoder.
// Everything here is computed at compile time from the code lengths.
//
// Codes are canonical: symbols sorted by (length, value), the first gets all zeros, each next one
// the previous code plus one shifted left by the growth in length; then every bit is inverted.
// Codes are sent most significant bit first, while the bit reader collects bits least significant
// first, so the "stream value" of a code (what a peek of the next n bits shows) is the inverted
// code with its bits reversed.
#include <array>
#include <cstdint>

namespace implode_codes {

// Literal code of ASCII mode: code length per byte value.
inline constexpr std::array<uint8_t, 256> kLiteralLength = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 1x
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 2x
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 3x
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 4x
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 5x
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 6x
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 7x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 8x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 9x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // Ax
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Bx
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Cx
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Dx
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // Ex
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // Fx
};

// Length code: 16 symbols; symbol i covers lengths kLengthBase[i] .. + 2^kLengthExtra[i] - 1.
inline constexpr std::array<uint8_t, 16> kLengthCodeLength = {3, 2, 3, 3, 4, 4, 4, 5,
                                                              5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<uint16_t, 16> kLengthBase = {2,  3,  4,  5,  6,  7,  8,   9,
                                                         10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<uint8_t, 16> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0,
                                                         1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr int kEndLength = 519;  // the length that marks the end of the stream
inline constexpr int kMinMatch = 2;
inline constexpr int kMaxMatch = 518;

// Distance code: the high part H = 0..63.
inline constexpr std::array<uint8_t, 64> kDistanceLength = [] {
    std::array<uint8_t, 64> a{};
    for (int h = 0; h < 64; ++h) a[h] = h == 0 ? 2 : h <= 2 ? 4 : h <= 6 ? 5 : h <= 21 ? 6 : h <= 47 ? 7 : 8;
    return a;
}();

template <size_t N>
constexpr std::array<uint16_t, N> stream_values(const std::array<uint8_t, N>& lengths) {
    std::array<uint16_t, N> out{};
    uint32_t code = 0;
    int previous = 0;
    bool first = true;
    for (int len = 1; len <= 15; ++len) {
        for (size_t sym = 0; sym < N; ++sym) {
            if (lengths[sym] != len) continue;
            if (first) {
                code = 0;
                first = false;
            } else {
                code = (code + 1) << (len - previous);
            }
            previous = len;
            uint32_t inverted = ~code & ((1u << len) - 1);
            uint32_t reversed = 0;
            for (int b = 0; b < len; ++b)
                if (inverted & (1u << b)) reversed |= 1u << (len - 1 - b);
            out[sym] = static_cast<uint16_t>(reversed);
        }
    }
    return out;
}

inline constexpr std::array<uint16_t, 256> kLiteralCode = stream_values(kLiteralLength);
inline constexpr std::array<uint16_t, 16> kLengthCode = stream_values(kLengthCodeLength);
inline constexpr std::array<uint16_t, 64> kDistanceCode = stream_values(kDistanceLength);

// Known stream values of the distance code, and a few literal and length codes.
static_assert(kDistanceCode[0] == 0x03 && kDistanceCode[1] == 0x0D && kDistanceCode[6] == 0x01 &&
              kDistanceCode[7] == 0x3E && kDistanceCode[21] == 0x22 && kDistanceCode[22] == 0x42 &&
              kDistanceCode[47] == 0x08 && kDistanceCode[48] == 0xF0 && kDistanceCode[63] == 0x00);
static_assert(kLiteralCode[0x20] == 0x0F && kLiteralCode[0x45] == 0x17 && kLiteralCode[0x0A] == 0x62 &&
              kLiteralCode[0xFF] == 0 && kLiteralCode[0x00] == 0x490);
static_assert(kLengthCode[1] == 0x3 && kLengthCode[0] == 0x5 && kLengthCode[15] == 0);

}  // namespace implode_codes
