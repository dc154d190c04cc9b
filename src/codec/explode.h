#pragma once
// Decoder of the implode format (two header bytes, then a fixed-code bit stream).
// Callbacks in the library's shape: the read routine fills up to *size bytes and returns how
// many it placed (0 at the end of input); the write routine is handed *size bytes and returns 0
// to go on or any other value to stop the decoding. Both get the caller's `param`.
//
// The read routine is asked for at most 2048 bytes at a time; once it returns 0 it is not called
// again. The write routine gets the output in chunks of 2048 bytes and a final shorter one (an
// empty remainder is not written). It is handed a copy of the output, so it may change the bytes
// in place. On a failure the output not yet handed over is dropped.
#include <cstddef>
#include <cstdint>

using ExplodeRead = unsigned (*)(char* buffer, unsigned* size, void* param);
using ExplodeWrite = int (*)(char* buffer, unsigned* size, void* param);

constexpr size_t kExplodeWorkSize = 12574;

enum class ExplodeResult {
    Ok = 0,
    BadHeader = 1,      // literal mode or dictionary size not allowed
    BadData = 2,        // a distance before the start of the output, or a bad code
    ShortInput = 3,     // input ended before the end code (or before the two header bytes)
    Stopped = 4,        // the write routine returned non-zero
};

// `work` must hold kExplodeWorkSize bytes (the decoder's state lives there; no other memory).
// It needs no particular alignment.
ExplodeResult explode(ExplodeRead read, ExplodeWrite write, char* work, void* param);
// After ExplodeResult::Ok: how many whole bytes the read routine delivered after the end code.
unsigned explode_unused_input(char* work);
