// Line preparation.
#include <string>

#include "interp/line.h"

void expand_argument_text(std::string&) {}
