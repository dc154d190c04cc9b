// CRC-32, reflected polynomial 0xEDB88320: zlib's folding implementation (the library the codecs
// already use), which keeps the running value complemented; this one keeps it plain.
#include "codec/crc32.h"

#include <zlib.h>

void build_crc_table() {
    // zlib's tables are constant data; nothing to build. Kept as the start-up step callers expect.
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFul, static_cast<const Bytef*>(data), length));
}
