#pragma once
// Command handlers, one per keyword family. The dispatch table (dispatch.cpp) holds one entry
// per token. Handlers read the prepared work line and the argument vector (interp/line.h).
// The command families of other folders define their cmd_ functions there; until a folder
// does, interp/pending_handlers.cpp holds a do-nothing stand-in.
#include <cstdint>

#include "script/keywords.h"
#include "script/node.h"

using Handler = void (*)();
// The handler the token selects, nullptr for the default (assignment or nothing).
Handler handler_for_token(int token);

// ---- this folder: predefined variables, control flow, settings ---------------------------------
void assign_predefined();
void cmd_nothing();
void cmd_DefineVariables();     // at run time: the variable store's define_variables
void cmd_not_carried_out();      // error 134
void cmd_screen_setting();       // colour and screen settings: checked here, applied by the UI

void cmd_Beep();
void cmd_Delay();
void cmd_Do();
void cmd_Else();
void cmd_EndWhile();
void cmd_ExecuteScript();
void cmd_Exit();                 // also EndProcedure
void cmd_ForceError();
void cmd_GoTo();
void cmd_If();
void cmd_InCase();
void cmd_LetButton();
void cmd_LoadScript();
void cmd_Procedure();
void cmd_Return();
void cmd_SoLong();               // also EndScript
void cmd_Speak();
void cmd_UnloadScript();
void cmd_While();

void cmd_AbortDialog();
void cmd_ChangeDirectoryTo();
void cmd_CreateDirectoryIfNecessary();
void cmd_CreateFile();
void cmd_DecrementNumber();
void cmd_DecrementString();
void cmd_DecryptString();
void cmd_DirectoryInquiry();
void cmd_EncryptString();
void cmd_FlushKeyboard();
void cmd_IncrementNumber();
void cmd_IncrementString();
void cmd_Logging();
void cmd_NoSysFileConfirmation();
void cmd_RemoveDirectoryTree();
void cmd_RenameDirectory();
void cmd_RenameFile();
void cmd_SetAllowEscape();
void cmd_SetAllowExit();
void cmd_SetBackupModeTo();
void cmd_SetCheckMarks();
void cmd_SetClearScreenOnExit();
void cmd_SetCompletionStatusTo();
void cmd_SetCopyAttrTo();
void cmd_SetDirectVideo();
void cmd_SetDisplayModeTo();
void cmd_SetExitConfirmationPrompt();
void cmd_SetExitMessageTo();
void cmd_SetExpansionOverride();
void cmd_SetExtendedErrorInformation();   // also SetBetaTestMode
void cmd_SetFileAttrTo();
void cmd_SetInstallModeTo();
void cmd_SetLogFileTo();
void cmd_SetMaximumMenuLengthTo();
void cmd_SetOneMoment();
void cmd_SetReadOnlyInquiry();
void cmd_SetReplacementInquiry();
void cmd_SetRetryCountTo();
void cmd_SetSound();
void cmd_SetSupportInformation();
void cmd_SetTraceMode();

// screen commands handed to the screen's own routines (screen_commands.cpp)
void cmd_DotC();
void cmd_DotI();
void cmd_DotL();
void cmd_DotR();
void cmd_DotT();
void cmd_ClearScreen();
void cmd_GoToXY();
void cmd_PopUp();
void cmd_PressAnyKey();
void cmd_OpenCopyWindow();
void cmd_CloseCopyWindow();

// ---- other folders (stand-ins in pending_handlers.cpp) -----------------------------------------
// drive map
void cmd_DefineDrive();
// file queue and installation
void cmd_GetQuedFiles();
void cmd_QueAllFiles();
void cmd_QueFileGroup();
void cmd_QueFiles();
void cmd_UnQueAllFiles();
void cmd_UnQueFileGroup();
void cmd_UnQueFiles();
// file and directory commands
void cmd_AppendFile();
void cmd_BrowseFile();
void cmd_ConcatenateFile();
void cmd_CopyFiles();
void cmd_CopyTree();
void cmd_DeleteDirectory();
void cmd_DeleteFiles();
// media verification
void cmd_InstallSeries();
void cmd_SetCurrentMediaTo();
void cmd_VerifyCorrectMedia();
// text file editing
void cmd_ModifyTextFile();
void cmd_ModifyAutoexecBat();
void cmd_ModifyConfigSys();
void cmd_ModifyStartupCmd();
void cmd_RejectActiveDevices();
void cmd_SetModifyModeTo();
void cmd_ExamineTextFile();
void cmd_ForgetTextFile();
// screen and windows
void cmd_GetMenuChoice();
void cmd_Dialog();
void cmd_TextBox();
void cmd_DetermineInstallationDirectory();
void cmd_DetermineInstallationDrive();
// external programs
void cmd_OSCommand();
void cmd_ExitToOS();
void cmd_Reboot();
void cmd_Run();
// modem support
void cmd_PromptForModemType();

// ---- hooks other folders answer (stand-ins in pending_handlers.cpp) ----------------------------
// The per-line debug hook: trace file, free-memory display, script viewer.
void trace_script_line(const char* text, int line);
// Files still queued for installation (the file queue answers).
bool files_still_queued();
// A boot file was changed and the machine must be restarted.
bool reboot_needed();
// Extract mode: the extract-mode script that replaces the read one (start-up builds it).
LineNode* build_extract_script();
// [AdditionalSpaceRequired] changed by `delta`: the file queue's size total follows.
void adjust_queue_size(int32_t delta);
// "&NOLOAD.DAT": let the library reader pre-read its directory.
void preload_library_directory();
