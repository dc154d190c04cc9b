#pragma once
// The interpreter's command handlers (its rows are in command_table.cpp). Each gets the session
// it runs in and its prepared line with the argument positions (core/session.h, core/line.h).
#include <cstdint>

#include "core/keywords.h"
#include "core/node.h"

#include "core/module.h"
#include "core/session.h"
#include "interp/interpreter.h"

// The interpreter's module: its rows, the fate of the keywords nothing else carries out and its
// state record (start-up lists it).
extern const Module kInterpModule;

// ---- this folder: predefined variables, control flow, settings ---------------------------------
void assign_predefined(Session& session, Line& line);
void cmd_nothing(Session& session, Line& line);
void cmd_DefineVariables(Session& session, Line& line);     // at run time: the variable store's define_variables
void cmd_not_carried_out(Session& session, Line& line);      // error 134
void cmd_screen_setting(Session& session, Line& line);       // colour and screen settings: checked here, applied by the UI

void cmd_Beep(Session& session, Line& line);
void cmd_Delay(Session& session, Line& line);
void cmd_Do(Session& session, Line& line);
void cmd_Else(Session& session, Line& line);
void cmd_EndWhile(Session& session, Line& line);
void cmd_ExecuteScript(Session& session, Line& line);
void cmd_Exit(Session& session, Line& line);                 // also EndProcedure
void cmd_ForceError(Session& session, Line& line);
void cmd_GoTo(Session& session, Line& line);
void cmd_If(Session& session, Line& line);
void cmd_InCase(Session& session, Line& line);
void cmd_LetButton(Session& session, Line& line);
void cmd_LoadScript(Session& session, Line& line);
void cmd_Procedure(Session& session, Line& line);
void cmd_Return(Session& session, Line& line);
void cmd_SoLong(Session& session, Line& line);               // also EndScript
void cmd_Speak(Session& session, Line& line);
void cmd_UnloadScript(Session& session, Line& line);
void cmd_While(Session& session, Line& line);

void cmd_AbortDialog(Session& session, Line& line);
void cmd_DecrementNumber(Session& session, Line& line);
void cmd_DecrementString(Session& session, Line& line);
void cmd_DecryptString(Session& session, Line& line);
void cmd_DirectoryInquiry(Session& session, Line& line);
void cmd_EncryptString(Session& session, Line& line);
void cmd_FlushKeyboard(Session& session, Line& line);
void cmd_IncrementNumber(Session& session, Line& line);
void cmd_IncrementString(Session& session, Line& line);
void cmd_Logging(Session& session, Line& line);
void cmd_NoSysFileConfirmation(Session& session, Line& line);
void cmd_SetAllowEscape(Session& session, Line& line);
void cmd_SetAllowExit(Session& session, Line& line);
void cmd_SetBackupModeTo(Session& session, Line& line);
void cmd_SetCheckMarks(Session& session, Line& line);
void cmd_SetClearScreenOnExit(Session& session, Line& line);
void cmd_SetCompletionStatusTo(Session& session, Line& line);
void cmd_SetCopyAttrTo(Session& session, Line& line);
void cmd_SetDirectVideo(Session& session, Line& line);
void cmd_SetDisplayModeTo(Session& session, Line& line);
void cmd_SetExitConfirmationPrompt(Session& session, Line& line);
void cmd_SetExitMessageTo(Session& session, Line& line);
void cmd_SetExpansionOverride(Session& session, Line& line);
void cmd_SetExtendedErrorInformation(Session& session, Line& line);   // also SetBetaTestMode
void cmd_SetInstallModeTo(Session& session, Line& line);
void cmd_SetMaximumMenuLengthTo(Session& session, Line& line);
void cmd_SetOneMoment(Session& session, Line& line);
void cmd_SetReadOnlyInquiry(Session& session, Line& line);
void cmd_SetReplacementInquiry(Session& session, Line& line);
void cmd_SetRetryCountTo(Session& session, Line& line);
void cmd_SetSound(Session& session, Line& line);
void cmd_SetSupportInformation(Session& session, Line& line);
void cmd_SetTraceMode(Session& session, Line& line);

// screen commands handed to the screen's own routines (screen_commands.cpp)
void cmd_DotC(Session& session, Line& line);
void cmd_DotI(Session& session, Line& line);
void cmd_DotL(Session& session, Line& line);
void cmd_DotR(Session& session, Line& line);
void cmd_DotT(Session& session, Line& line);
void cmd_ClearScreen(Session& session, Line& line);
void cmd_GoToXY(Session& session, Line& line);
void cmd_PopUp(Session& session, Line& line);
void cmd_PressAnyKey(Session& session, Line& line);
void cmd_OpenCopyWindow(Session& session, Line& line);
void cmd_CloseCopyWindow(Session& session, Line& line);
// GetMenuChoice: the menu block marks the chosen items in the InCase choice table.
void cmd_GetMenuChoice(Session& session, Line& line);

// ---- hooks ----------------------------------------------------------------------------------
// Extract mode: the extract-mode script that replaces the read one (start-up registers the
// builder in each session's InterpState; without one the read script runs).
void set_extract_script_builder(Session& session, ExtractScriptBuilder builder);
