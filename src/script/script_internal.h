#pragma once
// Helpers shared by the reader and the compile pass.
#include <cstddef>
#include <cstdint>

// Whitespace of script lines is is_space (bytes above 0x7F never are); keywords and words compare
// with the case-blind helpers there.
#include "core/ascii.h"

class ScriptState;

namespace script {

// The console progress bar: 21 blanks to start, then 20 backspaces and n of 0xFE and 20 - n
// blanks for n = done * 20 / total; clearing blanks the bar and puts the cursor back. Showing
// and clearing do nothing unless the bar was started and not yet cleared.
void progress_start(ScriptState& state);
void progress_show(ScriptState& state, uint32_t done, uint32_t total);
void progress_clear(ScriptState& state);

}  // namespace script
