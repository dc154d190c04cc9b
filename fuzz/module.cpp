// Fuzz target: a language module from arbitrary bytes, read from memory, then every message
// fetched with arguments at each wrap width. Loader failures end through the exit interceptor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/host.h"

#include "fuzz_support.h"

namespace {

using fuzz_support::Ended;

// The module's bytes and how far the loader has read. `at` never passes `size`, so the subtraction
// in input_read cannot wrap.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Running out of bytes is not a failure: the result stays true and only `got` tells. With 10
// bytes, `at` 8 and `count` 4, `got` is 2, and the next read gets 0.
bool input_read(void* buffer, size_t count, size_t& got, void* param) {
    auto& in = *static_cast<Input*>(param);
    got = count < in.size - in.at ? count : in.size - in.at;
    std::memcpy(buffer, in.data + in.at, got);
    in.at += got;
    return true;
}

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_support::start_host({"fuzz_module", "--keys-text="});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    Input in{data, size};
    Session session;
    fuzz_support::quiet_console(session);
    try {
        load_language_module_from(session, input_read, &in, false);
    } catch (const Ended&) {
        return 0;
    }
    int count = message_count(session);
    // The cap bounds the time one input takes. The loop below includes `count` itself, so at the
    // cap it asks for 401 numbers, 0 to 400.
    if (count > 400) count = 400;
    for (int borders = 0; borders < 3; ++borders) {
        // The widths are 80, 78 and 76.
        set_message_wrap_width(session, 80 - 2 * borders);
        for (int n = 0; n <= count; ++n) {
            // Caught for each number, so one message that ends the program does not keep the later
            // ones from being fetched.
            try {
                (void)fetch_message(session, n, {"first", "%2 second", "a longer third argument with blanks"});
                (void)fetch_message_line(session, n, {"x"});
            } catch (const Ended&) {
            }
        }
    }
    (void)yes_char(session);
    (void)no_char(session);
    release_language_module(session);
    return 0;
}
