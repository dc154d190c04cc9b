#pragma once
// The commands of text-file editing, boot files and text-file examination, and this folder's module.

#include "core/session.h"

void cmd_ExamineTextFile(Session& session, Line& line);
void cmd_ForgetTextFile(Session& session, Line& line);
void cmd_ModifyAutoexecBat(Session& session, Line& line);
void cmd_ModifyConfigSys(Session& session, Line& line);
void cmd_ModifyStartupCmd(Session& session, Line& line);
void cmd_ModifyTextFile(Session& session, Line& line);
void cmd_RejectActiveDevices(Session& session, Line& line);
void cmd_SetModifyModeTo(Session& session, Line& line);

// The module: the rows above and the state record (start-up lists it).
extern const Module kSysfilesModule;
