// Fuzz target: conditions over a small store (numbered and named variables, a TextArray).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/register.h"
#include "vars/vars.h"

#include "fuzz_support.h"

namespace {
using fuzz_support::Ended;

// The static flag lets the body run on the first call only, so the host is started once per
// process, before any variable is registered.
void setup(Session& session) {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_support::start_vars_host("condition");
    register_line_variables(session, "[Number1] [Number2] [String1] [String2] [YesOrNo1] [Dir1]", 1);
    fuzz_support::define_list_array(session);
    set_variable_from_text(session, "[Number1]", "4");
    set_variable_from_text(session, "[String1]", "abc");
    // The variable's text is its own name, which gives conditions a self-reference to meet.
    set_variable_from_text(session, "[String2]", "[String2]");
    set_variable_from_text(session, "[YesOrNo1]", "Y");
    assign_line(session, "[List][1] := one");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::VarsSession session;
    setup(session);
    if (size > 600) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Results are dropped because only a crash or hang counts. When the first evaluator throws
    // Ended, the second is not tried on that input.
    try {
        (void)evaluate_condition(session, text);
        (void)evaluate_simple_condition(session, text);
    } catch (const Ended&) {
    }
    return 0;
}
