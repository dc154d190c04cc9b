#pragma once
// Engine settings that script commands change (the session's `settings`). The retry limit, clear-screen-on-exit, direct
// video, the script viewer and extended error information live in the start-up records
// (the session's `critical` and `startup`); the completion status and the escaped flag in VarsState::builtin_state; the
// expansion override in the variable store; the prompt settings (allow escape, allow exit,
// exit confirmation, one-moment box) and AbortDialog's mark in the screen's session record
// (UiState's prompts and abort_dialog_mark).
#include <cstdint>
#include <string>

struct EngineSettings {
    uint8_t backup_mode = 0;            // 0 sequential, 1 bak
    uint16_t copy_attribute = 256;      // 256: keep each source file's attributes
    bool check_marks = true;
    uint8_t display_mode = 0;           // 0 Text, 1 CUA
    uint8_t max_menu_length = 8;
    bool read_only_inquiry = true;
    bool replacement_inquiry = true;
    bool sys_file_confirmation = true;
    bool sound = true;
    bool directory_inquiry = true;      // accepted, changes nothing
    bool logging = false;
    std::string log_file;               // at most 96 characters
};

// The engine settings a nested run may change, kept per call level in the session
// (Session::level_settings) and put back when that run ends.
struct EngineLevelSettings {
    bool check_marks = true;
    bool sound = true;
    bool directory_inquiry = true;
};
