#pragma once
// CRC-32 (reflected polynomial 0xEDB88320). Callers start with 0xFFFFFFFF and complement at the end.
#include <cstddef>
#include <cstdint>

void build_crc_table();                  // start-up step; crc32_update also works without it
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);
inline uint32_t crc32_of(const void* data, size_t length) {
    return ~crc32_update(0xFFFFFFFFu, data, length);
}
