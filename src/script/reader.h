#pragma once
// Script reader and compile pass.
#include <cstdint>
#include "platform/host.h"
#include "script/node.h"

// Reads `length` bytes from `start` of the open file into slot g_current_script_slot's list.
// register_variables is set for the main script, clear for LoadScript.
void read_script_text(host::Handle file, uint32_t start, uint32_t length, bool scrambled,
                      bool register_variables = true);
// Gives every node of the list its token and checks the block structure; ends the run on errors.
void compile_script(LineNode* head);
// The descrambling key byte (the builder uses the same).
extern const uint8_t kScriptKey;
