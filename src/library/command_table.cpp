// The command table of the file queue, installation, the file and directory commands and media
// verification: keyword, handler, preparation flags.
#include "library/command_table.h"

#include "core/module.h"
#include "library/library.h"

namespace {

constexpr CommandRow kRows[] = {
    {"AppendFile",                 cmd_AppendFile, 0},
    {"BrowseFile",                 cmd_BrowseFile, CMD_CLEARS_ESCAPED},
    {"ChangeDirectoryTo",          cmd_ChangeDirectoryTo, 0},
    {"ConcatenateFile",            cmd_ConcatenateFile, 0},
    {"CopyFiles",                  cmd_CopyFiles, 0},
    {"CopyTree",                   cmd_CopyTree, 0},
    {"CreateDirectoryIfNecessary", cmd_CreateDirectoryIfNecessary, 0},
    {"CreateFile",                 cmd_CreateFile, 0},
    {"DeleteDirectory",            cmd_DeleteDirectory, 0},
    {"DeleteFiles",                cmd_DeleteFiles, 0},
    {"RemoveDirectoryTree",        cmd_RemoveDirectoryTree, 0},
    {"RenameDirectory",            cmd_RenameDirectory, 0},
    {"RenameFile",                 cmd_RenameFile, 0},
    {"SetFileAttrTo",              cmd_SetFileAttrTo, 0},
    {"SetLogFileTo",               cmd_SetLogFileTo, 0},
    {"InstallSeries",      cmd_InstallSeries, 0},
    {"SetCurrentMediaTo",  cmd_SetCurrentMediaTo, 0},
    {"VerifyCorrectMedia", cmd_VerifyCorrectMedia, 0},
    {"GetQuedFiles",   cmd_GetQuedFiles, CMD_CLEARS_ESCAPED},
    {"QueAllFiles",    cmd_QueAllFiles, 0},
    {"QueFileGroup",   cmd_QueFileGroup, 0},
    {"QueFiles",       cmd_QueFiles, 0},
    {"UnQueAllFiles",  cmd_UnQueAllFiles, 0},
    {"UnQueFileGroup", cmd_UnQueFileGroup, 0},
    {"UnQueFiles",     cmd_UnQueFiles, 0},
};

}  // namespace

const Module kLibraryModule = {"library", kRows, {}, {}, nullptr, kLibraryValues, kLibraryWords, create_library_state};
