#pragma once
// System files: the modification blocks of text files and boot files, the boot-file questions
// and the modify mode, and the examination of text files. The run-wide state is one record;
// the built-in values read it through VarsState::builtin_state (mirrored on every change) and the
// text-file value forms through text_file_value. The record lives in the session.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sysfiles/edit.h"
#include "core/session.h"

struct LineNode;

namespace sysfiles {

enum ModifyMode : uint8_t { MODE_UNDECIDED = 1, MODE_MODIFY = 2, MODE_EXAMPLE = 4, MODE_BYPASS = 8 };
enum BootFile : int { BOOT_AUTOEXEC = 0, BOOT_CONFIG = 1, BOOT_STARTUP = 2, kBootFiles = 3 };

// Block options of the first line of a modification block.
enum BlockOption : uint8_t {
    OPT_QUIETLY = 0x01, OPT_NO_BACKUP = 0x02, OPT_NO_INQUIRY = 0x04, OPT_INCLUDE_DISABLED = 0x08,
    OPT_NO_CLONE = 0x10,
};

// This folder's record in the session (created by create_sysfiles_state, gone with the session).
struct SysFileState : ModuleState {
    static constexpr int kModuleSlot = 9;   // sysfiles' place in the layer order
    // Flags by file kind (KIND_AUTOEXEC, KIND_CONFIG, KIND_STARTUP, KIND_WININI).
    uint8_t modified = 0;          // changed while the mode was MODIFY
    uint8_t backed_up = 0;         // a backup was made in this run
    bool text_file_modified = false;
    bool path_too_long = false;
    // Boot files.
    // Bit 0: AUTOEXEC.BAT, bit 1: CONFIG.SYS, bit 2: STARTUP.CMD: the script (a loaded script
    // included once ExecuteScript compiles it) has a block of that file (CompileResult::system_files).
    uint8_t system_files = 0;
    uint8_t mode = MODE_UNDECIDED;
    bool mode_decided = false;
    bool example = false;          // EXAMPLE was chosen once
    bool no_inquiry = false;       // NoInquiry given; stays for the run
    bool located = false;          // the boot drive and file questions have been asked
    bool boot_drive_asked = false;
    std::string path[kBootFiles];       // where each boot file is edited
    std::string confirmed[kBootFiles];  // as the user confirmed it
    bool example_prepared[kBootFiles] = {};
    // Examination.
    bool examining = false;
    std::string examined;          // at most 79 characters
};

constexpr size_t kExaminedNameLimit = 79;
constexpr size_t kResultLimit = 499;

void create_sysfiles_state(Session& session);
// Adds the boot files a compile pass found blocks of (CompileResult::system_files, the bits of
// SysFileState::system_files): the mode menu lists them and the file questions ask for them.
void note_system_files(SysFileState& state, uint8_t system_files);

// The text-file value forms (Line, LineWith, LineNumberWith, PathLineNumber, SettingFor,
// TextLineCount) of an assignment's right-hand side: true and `text` replaced by the result when
// it is one and a file is under examination.
bool text_file_value(Session& session, std::string& text);

// The forms over a file's bytes (also for the tests and the fuzz target). `read` fills up to
// `room` bytes of `buffer` and returns how many, 0 at the end. Lines end at CR; each line is
// looked at in its first kLineScanLimit bytes.
enum ExamineForm : int { FORM_LINE, FORM_LINE_WITH, FORM_LINE_NUMBER_WITH, FORM_PATH_LINE_NUMBER,
                         FORM_SETTING_FOR, FORM_TEXT_LINE_COUNT };
constexpr size_t kLineScanLimit = 65536;
using ByteSource = size_t (*)(char* buffer, size_t room, void* param);
std::string examine_source(ExamineForm form, const std::string& operand, bool include_disabled,
                           ByteSource read, void* param);
std::string examine_bytes(ExamineForm form, const std::string& operand, bool include_disabled,
                          const std::string& bytes);

// Which of the driver names (upper case) a CONFIG.SYS loads with a DEVICE= line: lines end at CR,
// each is looked at in its first 255 characters, blank runs reduced, upper-cased.
std::vector<bool> active_drivers(std::string_view config, const std::vector<std::string>& names);

// ---- what the other files of this folder share ------------------------------------------------
// Runs the editing engine's block from `start` (the block's first line, already prepared in the
// session's line) to `end`, on `path` with the kind given. Leaves the session's node on `end`.
void modify_text_file(Session& session, const std::string& path, FileKind kind, uint8_t options, LineNode* start, LineNode* end);
// Parses the block options at the end of the line's arguments; `keep_first`: argument 1
// is the file name and never an option. NoInquiry is kept in the record for the run.
uint8_t parse_block_options(SysFileState& state, const Line& line, bool keep_first);
// The boot-file block of boot file `which`, ending at `end` (ModifyAutoexecBat, ModifyConfigSys,
// ModifyStartupCmd, and ModifyTextFile naming a boot file).
void boot_file_block(Session& session, BootFile which, uint8_t options, LineNode* start, LineNode* end);
// Locates the boot files (boot drive question, file questions); `mask_extra` adds boot files to
// the ones the script changes for this call, `mark` records that they are located.
void locate_boot_files(Session& session, uint8_t mask_extra, bool mark, uint8_t options);
// VarsState::builtin_state and the reboot reminder (the run's reboot_needed) brought up to date with the record.
void publish_state(Session& session, const SysFileState& state);
FileKind boot_kind(BootFile which);
// The boot file itself (never its example copy): as confirmed, or in the boot drive's root.
std::string boot_file_path(Session& session, const SysFileState& state, BootFile which);

}  // namespace sysfiles
