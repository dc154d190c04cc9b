// Fuzzes the payload trailer decoding: marker search, trailer fields and part tag tests.
#include <cstddef>
#include <cstdint>

#include "startup/payload.h"

// Finds the marker, decodes the trailer there and tests for part tags at the three positions it
// names. Without a marker nothing is decoded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    long at = find_marker(data, size);
    if (at >= 0) {
        PayloadTrailer t = decode_trailer(data, size, static_cast<size_t>(at), 0);
        (void)module_label_means_payload(t.module_label);
        auto tag_at = [&](uint32_t pos) {
            // Positions come from the input and may be any 32-bit value, so the bound is checked
            // before the pointer is formed.
            if (pos < size) {
                (void)is_script_tag(data + pos, size - pos);
                (void)is_library_tag(data + pos, size - pos);
                (void)is_directory_tag(data + pos, size - pos);
            }
        };
        tag_at(t.script_position);
        tag_at(t.library_position);
        tag_at(t.library_directory_position);
    }
    return 0;
}
