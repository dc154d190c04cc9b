#pragma once
// The walk to a block's closing line. Where the running script stands (the node being run and
// its line) is the session's (core/session.h); block commands walk their data lines from there.
#include "core/node.h"

class Session;

// ---- blocks ----------------------------------------------------------------------------------
// The closing line of the block `start` opens: the first line after it whose token is `token`;
// null when the script ends first (or `start` is null).
LineNode* block_end(LineNode* start, int token);
// Leaves the session's current line on the block's closing line (or the script's last line).
void finish_block(Session& session, LineNode* end);
