#pragma once
// The commands of the file queue and installation, the file and directory commands, media
// verification, the library's built-in values and condition word, and this folder's module.

#include "core/session.h"

// File and directory commands (files.cpp).
void cmd_AppendFile(Session& session, Line& line);
void cmd_BrowseFile(Session& session, Line& line);
void cmd_ChangeDirectoryTo(Session& session, Line& line);
void cmd_ConcatenateFile(Session& session, Line& line);
void cmd_CopyFiles(Session& session, Line& line);
void cmd_CopyTree(Session& session, Line& line);
void cmd_CreateDirectoryIfNecessary(Session& session, Line& line);
void cmd_CreateFile(Session& session, Line& line);
void cmd_DeleteDirectory(Session& session, Line& line);
void cmd_DeleteFiles(Session& session, Line& line);
void cmd_RemoveDirectoryTree(Session& session, Line& line);
void cmd_RenameDirectory(Session& session, Line& line);
void cmd_RenameFile(Session& session, Line& line);
void cmd_SetFileAttrTo(Session& session, Line& line);
void cmd_SetLogFileTo(Session& session, Line& line);
// Media verification (media.cpp).
void cmd_InstallSeries(Session& session, Line& line);
void cmd_SetCurrentMediaTo(Session& session, Line& line);
void cmd_VerifyCorrectMedia(Session& session, Line& line);

// File queue and installation (queue.cpp, extract.cpp).

void cmd_GetQuedFiles(Session& session, Line& line);
void cmd_QueAllFiles(Session& session, Line& line);
void cmd_QueFileGroup(Session& session, Line& line);
void cmd_QueFiles(Session& session, Line& line);
void cmd_UnQueAllFiles(Session& session, Line& line);
void cmd_UnQueFileGroup(Session& session, Line& line);
void cmd_UnQueFiles(Session& session, Line& line);

// The rows of built-in values and condition words of the library and its queue (builtins.cpp;
// a row added there counts here).
extern const BuiltinValueRow kLibraryValues[6];
extern const ConditionWordRow kLibraryWords[1];
// The module: the command rows, the rows above and the state record (start-up lists it).
extern const Module kLibraryModule;
