#pragma once
// Raw DEFLATE decoding (no zlib or gzip wrapper, 32 KB window) through the same callback shape
// as explode. Returns 0 on success, non-zero on damaged data, short input or an abort.
#include "library/explode.h"

int inflate_raw(ExplodeRead read, ExplodeWrite write, void* param, uint32_t packed_size);
// Raw DEFLATE encoding for the builder (level 1..9).
#include <string>
#include <string_view>
std::string deflate_raw_buffer(std::string_view data, int level);
