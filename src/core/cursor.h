#pragma once
// Where the running script stands: the node being run, its line, the call level and the InCase
// and If state. Block commands walk their data lines from here; reports name the line.
#include <cstdint>

#include "core/node.h"

extern LineNode* g_current_node;      // the node being run; handlers that jump set it
extern int g_current_line;            // its line number (0-based; reports add 1)
extern int g_call_level;              // 0 = main script
extern uint8_t g_choice_table[256];   // entry n is 1 while InCase case n is chosen
extern uint8_t g_if_results[256];     // entry k is 1 while the If at level k took its then-part

// The line number reports show for the current line.
inline int report_line() { return g_current_line + 1; }

// ---- blocks ----------------------------------------------------------------------------------
// The closing line of the block `start` opens: the first line after it whose token is `token`;
// null when the script ends first (or `start` is null).
LineNode* block_end(LineNode* start, int token);
// Leaves the current line on the block's closing line (or the script's last line).
void finish_block(LineNode* end);
