#pragma once
#include "script/node.h"
// Runs the compiled script from `head` until it ends.
void run_interpreter(LineNode* head);
