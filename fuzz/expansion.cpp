// Fuzz target: expansion, assignment lines and the string functions over a small store.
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

void setup(Session& session) {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_support::start_vars_host("expansion");
    register_line_variables(session, "[Number1] [Number2] [String1] [String2] [String3] [YesOrNo1] [Dir1]", 1);
    fuzz_support::define_list_array(session);
    set_variable_from_text(session, "[Number1]", "2");
    // This text names two other variables, so expanding it leads to further references; [String3]
    // is the one the fuzzed text is assigned to below.
    set_variable_from_text(session, "[String1]", "[Number1] and [String3]");
    set_variable_from_text(session, "[String2]", "[String2]");
    assign_line(session, "[List][1] := one");
    assign_line(session, "[List][2] := [String1]");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::VarsSession session;
    setup(session);
    // The lower limit protects the reads of data[0] below; a one-byte input is valid and gives an
    // empty text.
    if (size > 700 || size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        // Bit 0 sets the override and the next two bits choose the operation. Byte 5 (binary 101)
        // sets the override and gives (5 >> 1) % 4 = 2, the assignments.
        vars_state(session).expansion_override = data[0] & 1;
        switch ((data[0] >> 1) % 4) {
            case 0: expand_text(session, text); break;
            case 1: expand_segment(session, text, true); break;
            // The same text goes to a string, a number and an array element in turn; an Ended
            // thrown by one skips the rest.
            case 2: {
                std::string line = "[String3] := " + text;
                assign_line(session, line.c_str());
                line = "[Number2] := " + text;
                assign_line(session, line.c_str());
                line = "[List][2] := " + text;
                assign_line(session, line.c_str());
                break;
            }
            default: text_array_element_text(session, text); break;
        }
        // Empties the variable that the assignment case fills, since [String1] refers to it.
        set_variable_from_text(session, "[String3]", "");
    } catch (const Ended&) {
    }
    return 0;
}
