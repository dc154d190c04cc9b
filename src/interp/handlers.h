#pragma once
// The interpreter's command handlers (its rows are in command_table.cpp). Handlers read the
// prepared work line and the argument vector (core/line.h).
#include <cstdint>

#include "core/keywords.h"
#include "core/node.h"

#include "core/commands.h"

// Registers the interpreter's rows and the fate of the keywords nothing else carries out.
void register_interp_commands();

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
void cmd_SetInstallModeTo();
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
// GetMenuChoice: the menu block marks the chosen items in the InCase choice table.
void cmd_GetMenuChoice();

// ---- hooks ----------------------------------------------------------------------------------
// Extract mode: the extract-mode script that replaces the read one (start-up registers the
// builder; without one the read script runs).
using ExtractScriptBuilder = LineNode* (*)();
void set_extract_script_builder(ExtractScriptBuilder builder);
