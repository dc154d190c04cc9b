#pragma once
// Decoder of the implode format (two header bytes, then a fixed-code bit stream), from a
// ByteSource to a ByteSink (codec/stream.h).
//
// The source is asked for at most 2048 bytes at a time; once it returns 0 it is not asked again.
// The sink gets the output in chunks of 2048 bytes and a final shorter one (an empty remainder is
// not written). It is handed a copy of the output, so it may change the bytes in place. On a
// failure the output not yet handed over is dropped.
#include <cstddef>
#include <cstdint>

#include "codec/stream.h"

constexpr size_t kExplodeWorkSize = 12574;

enum class ExplodeResult {
    Ok = 0,
    BadHeader = 1,      // literal mode or dictionary size not allowed
    BadData = 2,        // a distance before the start of the output, or a bad code
    ShortInput = 3,     // input ended before the end code (or before the two header bytes)
    Stopped = 4,        // the sink answered Stop
    DiskFull = 5,       // the sink answered DiskFull
    WriteError = 6,     // the sink answered Error
};

// `work` must hold kExplodeWorkSize bytes (the decoder's state lives there; no other memory).
// It needs no particular alignment.
ExplodeResult explode(ByteSource& source, ByteSink& sink, char* work);
// After ExplodeResult::Ok: how many whole bytes the source delivered after the end code.
unsigned explode_unused_input(char* work);
