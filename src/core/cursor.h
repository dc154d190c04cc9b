#pragma once
// Where the running script stands: the node being run and its line, and the walk to a block's
// closing line. Block commands walk their data lines from here; reports name the line.
#include "core/node.h"

extern LineNode* g_current_node;      // the node being run; handlers that jump set it
extern int g_current_line;            // its line number (0-based; reports add 1)

// The line number reports show for the current line.
inline int report_line() { return g_current_line + 1; }

// ---- blocks ----------------------------------------------------------------------------------
// The closing line of the block `start` opens: the first line after it whose token is `token`;
// null when the script ends first (or `start` is null).
LineNode* block_end(LineNode* start, int token);
// Leaves the current line on the block's closing line (or the script's last line).
void finish_block(LineNode* end);
