#pragma once
// Decoder of the implode format (two header bytes, then a fixed-code bit stream).
// Callbacks in the library's shape: the read routine fills up to *size bytes and returns how
// many it placed (0 at the end of input); the write routine is handed *size bytes.
//
// The read routine is asked for at most 2048 bytes at a time; once it returns 0 it is not called
// again. The write routine gets the output in chunks of 2048 bytes and a final shorter one (an
// empty remainder is not written). It is handed a copy of the output, so it may change the bytes
// in place. On a failure the output not yet handed over is dropped.
#include <cstddef>
#include <cstdint>

using ExplodeRead = unsigned (*)(char* buffer, unsigned* size, void* param);
using ExplodeWrite = void (*)(char* buffer, unsigned* size, void* param);

constexpr size_t kExplodeWorkSize = 12574;

enum ExplodeResult : int {
    EXPLODE_OK = 0,
    EXPLODE_BAD_HEADER = 1,      // literal mode or dictionary size not allowed
    EXPLODE_BAD_DATA = 2,        // a distance before the start of the output, or a bad code
    EXPLODE_SHORT_INPUT = 3,     // input ended before the end code (or before the two header bytes)
    EXPLODE_ABORTED = 4,         // the write routine asked to stop (explode_abort)
};

// `work` must hold kExplodeWorkSize bytes (the decoder's state lives there; no other memory).
// It needs no particular alignment.
int explode(ExplodeRead read, ExplodeWrite write, char* work, void* param);
// Called from inside a write routine: explode returns EXPLODE_ABORTED after this write.
void explode_abort(char* work);
// After EXPLODE_OK: how many whole bytes the read routine delivered after the end code.
unsigned explode_unused_input(char* work);
