// Fuzz target: the modem source form the builder reads. Whatever parses must print back to a
// text that parses to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "modem/modem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> records, again;
    std::string error;
    if (!parse_modem_source(text, records, error)) return 0;
    for (const std::string& r : records)
        if (r.size() != kModemRecordSize) std::abort();
    if (!parse_modem_source(modem_source_text(records), again, error) || again != records) std::abort();
    return 0;
}
