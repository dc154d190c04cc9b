// Fuzz target: conditions over a small store (numbered and named variables, a TextArray).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/register.h"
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
    register_line_variables("[Number1] [Number2] [String1] [String2] [YesOrNo1] [Dir1]", 1);
    static char line0[] = "DefineVariables";
    static char line1[] = "TextArray [List]";
    static char line2[] = "EndDefineVariables";
    static LineNode n2{line2}, n1{line1}, n0{line0};
    n0.next = &n1;
    n1.next = &n2;
    define_variables(&n0, false);
    set_variable_from_text("[Number1]", "4");
    set_variable_from_text("[String1]", "abc");
    set_variable_from_text("[String2]", "[String2]");
    set_variable_from_text("[YesOrNo1]", "Y");
    assign_line("[List][1] := one");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    if (size > 600) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)evaluate_condition(text);
        (void)evaluate_simple_condition(text);
    } catch (const Ended&) {
    }
    return 0;
}
