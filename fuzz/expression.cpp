// Fuzz target: integer expressions. Errors are caught by number; nothing may end the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/vars.h"

#include "fuzz_support.h"

namespace {
using fuzz_support::Ended;

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_support::start_vars_host("expression");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::VarsSession session;
    setup();
    if (size > 600) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)evaluate_expression(session, text);
        (void)evaluate_flat_expression(session, text);
    } catch (const Ended&) {
    }
    return 0;
}
