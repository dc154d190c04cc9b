// Fuzz target: expansion, assignment lines and the string functions over a small store.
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
    register_line_variables("[Number1] [Number2] [String1] [String2] [String3] [YesOrNo1] [Dir1]", 1);
    static char line0[] = "DefineVariables";
    static char line1[] = "TextArray [List]";
    static char line2[] = "EndDefineVariables";
    static LineNode n2{line2}, n1{line1}, n0{line0};
    n0.next = &n1;
    n1.next = &n2;
    define_variables(&n0, false);
    set_variable_from_text("[Number1]", "2");
    set_variable_from_text("[String1]", "[Number1] and [String3]");
    set_variable_from_text("[String2]", "[String2]");
    assign_line("[List][1] := one");
    assign_line("[List][2] := [String1]");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    if (size > 700 || size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        g_expansion_override = data[0] & 1;
        switch ((data[0] >> 1) % 4) {
            case 0: expand_text(text); break;
            case 1: expand_segment(text, true); break;
            case 2: {
                std::string line = "[String3] := " + text;
                assign_line(line.c_str());
                line = "[Number2] := " + text;
                assign_line(line.c_str());
                line = "[List][2] := " + text;
                assign_line(line.c_str());
                break;
            }
            default: text_array_element_text(text); break;
        }
        set_variable_from_text("[String3]", "");
    } catch (const Ended&) {
    }
    return 0;
}
