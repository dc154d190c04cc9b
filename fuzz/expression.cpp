// Fuzz target: integer expressions. Errors are caught by number; nothing may end the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/vars.h"

namespace {
struct Ended {};
void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // Drive C: is an empty scratch directory, so file tests never reach anything else.
    static char scratch[] = "/tmp/qs_fuzz_vars_XXXXXX";
    if (!mkdtemp(scratch)) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch); });
    std::vector<std::string> args = {"fuzz", "--keys-text=", std::string("--drive=C:") + scratch, "--floppy=A:", "--exec=off"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    host::init((int)argv.size(), argv.data());
    host::set_exit_interceptor([](int) { throw Ended{}; });
    g_vars_error_hook = [](int, const std::string&, bool) {};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    if (size > 600) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)evaluate_expression(text);
        (void)evaluate_flat_expression(text);
    } catch (const Ended&) {
    }
    return 0;
}
