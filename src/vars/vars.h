#pragma once
// Variable store, expansion, string functions, integer expressions, built-in values and
// conditions. Every entry point runs on the interpreter's thread and reports failures by
// number through core/report.h. When a fatal report returns (a nested run with windows
// open is ended instead of the program), the entry point gives up its work and returns a
// neutral result (false, 0, text left as far as it got); callers need not check anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/session.h"

// ---- kinds and limits ------------------------------------------------------------------------
enum VarKind : int {
    VK_None = 0, VK_Number = 1, VK_Directory = 2, VK_Text = 3, VK_Logical = 4, VK_TextArray = 5
};
constexpr int kCallLevels = 10;          // call levels 0..9
constexpr int kWorkTextMax = 499;        // characters an expanded text may hold
constexpr int kAssignedTextMax = 254;    // texts stored by assignment lines
constexpr int kTextArraySlots = 10;

// ---- level tables (kinds 1-4), keyed by call level ------------------------------------------
struct NumberEntry  { std::string name; int32_t value = 0; };
struct TextEntry    { std::string name; std::string value; };   // Directory and Text
struct LogicalEntry { std::string name; uint8_t value = 0; };
struct LevelTables {
    bool created = false;                // a DefineVariables block (or the compile set-up) made them
    std::vector<NumberEntry> numbers;
    std::vector<TextEntry> directories;
    std::vector<TextEntry> texts;
    std::vector<LogicalEntry> logicals;
};

// ---- TextArrays (shared by all levels) -------------------------------------------------------
struct TextArrayElement { bool present = false; std::string text; };
struct TextArraySlot {
    std::string name;                    // empty: slot free
    std::vector<TextArrayElement> elements;   // element i at index i-1
};

// ---- predefined variables --------------------------------------------------------------------
// Owned here; the interpreter's predefined assignments write them, the level settings of a
// nested run save and restore the first group (VarsState::predefined). Command-line texts live in
// the session's startup.command_line, the exit code in the session's run.exit_code (core/session.h).
struct PredefinedValues {
    int32_t additional_space_required = 0;
    char boot_drive = 'C';
    std::string installation_directory;  // at most 79
    char installation_drive = 0;         // upper-case letter of its first character, or 0
    bool installation_directory_set = false;
    std::string install_from_directory;  // at most 79
    char install_from_drive = 'A';
    std::string windows_directory;       // at most 79, set by the machine survey
};

// The store's values a nested run may change, kept per call level (VarsState::level_settings) and
// put back when that run ends: the escaped flag and the first group of predefined variables.
struct VarsLevelSettings {
    bool escaped = false;
    char boot_drive = 0, installation_drive = 0, install_from_drive = 0;
    int32_t additional_space = 0;
    std::string installation_directory, install_from_directory;
};

// ---- engine state read by built-in values and boolean built-ins ------------------------------
// Plain record: the subsystem named beside each field sets it.
struct BuiltinState {
    std::string active_button;           // dialogs: label of the button that closed the last one
    std::string choice_text;             // menus: text of the item chosen last
    std::string autoexec_name = "C:\\AUTOEXEC.BAT";   // boot files
    std::string config_name = "C:\\CONFIG.SYS";
    std::string startup_name = "C:\\STARTUP.CMD";
    uint8_t completion_status = 0;       // SetCompletionStatusTo: 0 dontcare, 1 unfinished, 2 finished
    int32_t dos_error_code = 0;          // external programs: error code of the last run
    int32_t dos_exit_code = 0;           // external programs: exit code of the last run
    bool escaped = false;                // prompts, menus, dialogs: user left with Esc
    uint8_t boot_file_record = 0;        // boot files: 1 AUTOEXEC, 2 CONFIG, 4 STARTUP, 8 WIN.INI, 16-128 backups
    bool text_file_modified = false;     // text file editing: last edit changed a file
    bool bak_backup_mode = false;        // text file editing: backups named .BAK
    bool modifying_boot_file = false;    // boot files: a boot-file command is running
    bool copy_files_in_progress = false;
    bool get_qued_files_in_progress = false;
    bool determine_drive_in_progress = false;
    bool determine_directory_in_progress = false;
    bool modify_text_file_in_progress = false;
    bool modify_autoexec_in_progress = false;
    bool modify_config_in_progress = false;
    bool modify_startup_in_progress = false;
    bool modem_use_dtr_disc = false;     // modem support
    bool modem_use_flow_control = false;
};

// Errors are reported at the line the session is running (Session::report_line).

// A seam for tests and tools, held by the session as vars' second port: when set, errors of this
// folder go to it instead of the reporter (`counted` for the counted compile errors, which go
// on; any other error is then treated as fatal).
class VarsErrors : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 3 + 1;  // vars' second port
    virtual void error(Session& session, int number, const std::string& text, bool counted) = 0;
};

// ---- reading time ----------------------------------------------------------------------------
// register_line_variables (vars/register.h) registers the numbered references of a line.
// The numbered register, in order of first mention.
struct NumberedRegister {
    std::vector<int> numbers[4];         // Number, Dir, String, YesOrNo
    int total = 0;
};

// ---- the store's state in the session ---------------------------------------------------------
// Everything the variable store holds for one run: made by create_vars_state (start-up's
// create_session_states), reached with session.state<VarsState>() or vars_state(session).
class VarsState : public ModuleState {
public:
    static constexpr int kModuleSlot = 3;   // vars' place in the layer order
    LevelTables level_tables[kCallLevels];
    int last_defined_level = -1;         // level of the last DefineVariables processed
    TextArraySlot text_arrays[kTextArraySlots];
    NumberedRegister numbered_register;
    bool no_syntax_check = false;        // DefineVariables NoSyntaxCheck; stays on for the run
    bool directory_checking = false;     // set by the compile pass on "DirectoryAssignmentChecking"
    bool expansion_override = false;     // SetExpansionOverride on/off
    PredefinedValues predefined;
    BuiltinState builtin_state;
    std::string address_text;            // memory address text of the Text variable found last
    int entry_depth = 0;                 // entry points of this folder running (the outermost one
                                         // turns an abandoned work into its neutral result)
    VarsLevelSettings level_settings[kSavedLevels];   // kept per call level (the module's level entries)
};
// Makes (or makes again) the store's record in `session`: an empty store.
void create_vars_state(Session& session);
inline VarsState& vars_state(Session& session) { return session.state<VarsState>(); }
// The module's level entries: the escaped flag and the predefined drives, directories and
// additional space kept for call level `level`, and put back.
void save_vars_level(Session& session, int level);
void restore_vars_level(Session& session, int level);

// ---- TextArrays ------------------------------------------------------------------------------
// Slot 0..9 of the array `name` (blank runs collapsed, compared ignoring case), or -1.
int find_text_array(Session& session, const std::string& name);
// Elements counted up to the first missing one.
int text_array_count(Session& session, int slot);
// Element `index` (1-based); empty when missing or beyond the list.
std::string text_array_element(Session& session, int slot, int index);
// Replaces the whole list (menus, dialogs, file lists).
void set_text_array(Session& session, int slot, const std::vector<std::string>& elements);

// ---- compile time and run time ---------------------------------------------------------------
// DefineVariables processing. At compile time (`at_run_time` false) `head` is the script's
// first node; the call returns the first node to interpret (the node after EndDefineVariables,
// or `head` when the script does not start with the block). At run time `head` is the
// DefineVariables node; the call returns the EndDefineVariables node, where the walk goes on
// (the block is skipped when the current level is the one last defined).
LineNode* define_variables(Session& session, LineNode* head, bool at_run_time);
// Label (96) and Procedure (97) name check: the first word of `text` must not be a prefix of
// any variable name (ignoring case). A clash ends through report_name_clash. Skipped when
// NoSyntaxCheck is on.
void check_name_collision(Session& session, int number, const char* text, int line);

// ---- lookup and values -----------------------------------------------------------------------
// Kind 0..5 of the reference at the start of `text` (cut after its first "]"); searches
// TextArrays, then levels 0 up to the call level (variable_level).
int kind_of_reference(Session& session, const char* text);
// The memory address text ("%04X:%04X") of the Text variable last found by kind_of_reference.
const std::string& last_reference_address(Session& session);
// `buffer` starts with a variable name (leading blanks skipped, ends at the first blank);
// replaced by the value as text. Unchanged when it names no variable.
void variable_value_text(Session& session, std::string& buffer);
// Stores `text` into the variable named by the first word of `name` (errors 84, 87, 88).
void set_variable_from_text(Session& session, const std::string& name, const std::string& text);
// Number variable access for commands (IncrementNumber...): false when no such Number.
bool find_number_variable(Session& session, const std::string& name, int32_t*& value);
// The handler for an assignment line (name ":=" value).
void assign_line(Session& session, const char* line);
// The variable listing of the script viewer.
std::vector<std::string> list_variables(Session& session);


// ---- expansion -------------------------------------------------------------------------------
// General expansion in place ("|" pieces, override flag). Errors 199 (too long), 239 (endless
// replacement).
void expand_text(Session& session, std::string& text);
void expand_text(Session& session, char* text, size_t capacity);   // NUL-terminated buffer of `capacity` bytes
// One piece: references, predefined variables, built-in values, optional arithmetic.
void expand_segment(Session& session, std::string& text, bool arithmetic = false);
void expand_segment(Session& session, char* text, size_t capacity, bool arithmetic = false);
// Built-in value names only (one replacement per pass until none is left).
void expand_builtin_values(Session& session, std::string& text);
// Right-hand sides of assignments.
void evaluate_text_value(Session& session, std::string& text);
void evaluate_number_value(Session& session, std::string& text);
void assign_text_array(Session& session, int slot, const std::string& value, const std::string* index);
void text_array_element_text(Session& session, std::string& text);
// FullPathTo search: `text` is the argument after "FullPathTo"; replaced by the path or "".
void full_path_to(Session& session, std::string& text);
// SubStringOf: `text` is the argument after "SubStringOf"; replaced by the result.
void substring_of(Session& session, std::string& text);

// ---- numbers ---------------------------------------------------------------------------------
// Integer expression with parentheses (113 malformed, 234 division by zero).
int32_t evaluate_expression(Session& session, const std::string& text);
int32_t evaluate_flat_expression(Session& session, const std::string& text);
// Leading decimal digits (optional "-") as signed 32-bit; no digits gives 0.
int32_t text_to_number(const std::string& text);

// ---- conditions ------------------------------------------------------------------------------
// The whole condition evaluator (the caller appends " = Y" where If does).
bool evaluate_condition(Session& session, const std::string& text);
void replace_boolean_builtins(Session& session, std::string& text);
void evaluate_flat_condition(Session& session, std::string& text);
bool evaluate_simple_condition(Session& session, const std::string& text);

// ---- the directory check ---------------------------------------------------------------------
// Empty passes; a full path passes check_full_path; otherwise "A:\" + value (one leading "\"
// removed) must pass it.
bool directory_check(const std::string& value);
// Full path check (letter ":" "\" components...), shared with drive and directory selection.
bool check_full_path(const std::string& path);

// ---- built-in value and condition word rows --------------------------------------------------
// Every subsystem that answers built-in values or condition words (boolean built-ins) lists its
// rows (`BuiltinValueRow`, `ConditionWordRow`, core/module.h) in its module; expansion and the
// condition evaluator find the names in the session's index of them (`session.modules()`).
// The variable store's own module: its rows of built-in values and condition words.
extern const Module kVarsModule;

// ---- what the layers above answer beyond the rows -------------------------------------------
// A port the session holds (core/session.h): the library's file list, the text-file value forms,
// the FullPathTo status line and the call level. Without it there is no file list, no text-file
// form and no status line, and the variables are seen at level 0.
class ValueSources : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 3;      // vars' first port
    // FileListFromLibrary: members of the current library formatted as file-list entries.
    virtual std::vector<std::string> library_file_list(Session& session) = 0;
    // Text-file value forms (Line, LineWith, ...): true and `text` replaced when it is one.
    virtual bool text_file_value_form(Session& session, std::string& text) = 0;
    // FullPathTo without Quietly: shows the directory being searched in a status line.
    virtual void full_path_search_status(Session& session, const std::string& directory) = 0;
    // The call level the store's variables are seen at (the interpreter's; 0 = main script):
    // lookups see levels 0 up to it, run-time DefineVariables blocks define at it.
    virtual int call_level(Session& session) = 0;
};
// The calls through the session's port (with their empty answers).
std::vector<std::string> library_file_list(Session& session);
bool text_file_value_form(Session& session, std::string& text);
void full_path_search_status(Session& session, const std::string& directory);

// The call level through the port (nobody answering: 0), kept to 0..kCallLevels - 1.
int variable_level(Session& session);

// DIRECTORYALLOWABLE / DIRECTORYEXISTS over the host file services.
bool directory_allowable(Session& session, const std::string& path);
bool directory_exists(Session& session, const std::string& path);
// FILEEXISTS: some file matches the pattern (normal, read-only, archive, hidden and system files
// count; directories and labels do not).
bool file_exists_search(const std::string& pattern);
// One file-list entry: name, size, DOS date and time in the list's columns.
std::string file_list_entry(const std::string& name, uint32_t size, uint16_t date, uint16_t time);

// The backup name of an existing file in the backup mode in force (sequential ".01", ".02" ...
// or ".BAK"); BACKUPNAMEFOR and every writer that keeps a backup use it.
std::string backup_name_for(Session& session, const std::string& path);
// Size of a file in bytes, 0 when it does not exist or is no file: the value of SIZEOFFILE, and
// what the extraction engine weighs an existing target by.
uint32_t file_size(const std::string& path);

// Exit clean-up: the variable tables released.
void release_variable_store(Session& session);
