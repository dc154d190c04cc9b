/*
 * Builds a script text by repeating a fixed unit of 24 source strings while a whole unit still
 * fits, then filling up with Beep lines to the requested count of logical lines.
 */
#include "script/sample.h"

#include <string>

std::string sample_script(int lines) {
    static const char* const kUnit[] = {
        "SetPopupAttrTo 1F   ;; colours",
        "[Number1] := [Number1] + 1",
        "If [YesOrNo1] ->",
        "      = Y",
        "   Beep",
        "Else",
        "   ClearScreen",
        "EndIf",
        "",
        "QueFiles",
        "   README.TXT",
        "   Beep this is data",
        "EndQueFiles",
        "InCase [Number2] is",
        "=1: Beep",
        "=2:",
        "   ClearScreen",
        "EndInCase",
        ":Label",
        "Procedure Work",
        "   Exit",
        "EndProcedure",
        ";; a comment line",
        "OpenStatusWindow 1 1 20 3 \"some text here\"",
    };
    // Must change with kUnit: 24 strings less the one joined by "->".
    constexpr int kUnitLines = 23;  // logical lines of one unit (one continuation)
    std::string out;
    out.reserve(static_cast<size_t>(lines) * 24);
    int made = 0;
    while (made + kUnitLines <= lines) {
        for (const char* l : kUnit) (out += l) += "\r\n";
        made += kUnitLines;
    }
    // For lines = 50, two units make 46 and four Beep lines follow.
    for (; made < lines; ++made) out += "Beep\r\n";
    return out;
}
