#pragma once
// A synthetic script of a given number of logical lines that reads and compiles without
// errors: plain commands, continuations, comments, blocks, If and InCase blocks, procedures,
// labels and assignments. Used by the benchmark and the speed test.
#include <string>

std::string sample_script(int lines);
