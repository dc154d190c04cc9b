#pragma once
// The commands of the drive map, the built-in values and condition words of the survey and the
// drive map, and this folder's module.

#include "core/session.h"

void cmd_DefineDrive(Session& session, Line& line);

// The rows of built-in values and condition words (builtins.cpp; a row added there counts here).
extern const BuiltinValueRow kSysinfoValues[13];
extern const ConditionWordRow kSysinfoWords[43];
// The module: the command rows, the rows above and the state record (start-up lists it).
extern const Module kSysinfoModule;
