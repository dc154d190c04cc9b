#pragma once
// The commands of the file queue and installation, the file and directory commands, media
// verification, the library's built-in values and condition word, and their registrars.

// File and directory commands (files.cpp).
void cmd_AppendFile();
void cmd_BrowseFile();
void cmd_ChangeDirectoryTo();
void cmd_ConcatenateFile();
void cmd_CopyFiles();
void cmd_CopyTree();
void cmd_CreateDirectoryIfNecessary();
void cmd_CreateFile();
void cmd_DeleteDirectory();
void cmd_DeleteFiles();
void cmd_RemoveDirectoryTree();
void cmd_RenameDirectory();
void cmd_RenameFile();
void cmd_SetFileAttrTo();
void cmd_SetLogFileTo();
// Media verification (media.cpp).
void cmd_InstallSeries();
void cmd_SetCurrentMediaTo();
void cmd_VerifyCorrectMedia();

// File queue and installation (queue.cpp, extract.cpp).

void cmd_GetQuedFiles();
void cmd_QueAllFiles();
void cmd_QueFileGroup();
void cmd_QueFiles();
void cmd_UnQueAllFiles();
void cmd_UnQueFileGroup();
void cmd_UnQueFiles();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_library_commands();
// Registers the rows of built-in values and condition words of the library and its queue
// (builtins.cpp) with the variable store (start-up calls it once).
void register_library_builtins();
