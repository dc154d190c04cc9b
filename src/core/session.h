#pragma once
// A run as a value: the line being run and where the script stands, and one state record per
// subsystem. Start-up makes one session, every command handler gets it with its prepared line,
// and the exit clean-up destroys it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/line.h"
#include "core/messages.h"
#include "core/module.h"
#include "core/node.h"
#include "core/port.h"
#include "core/report.h"
#include "core/runtime.h"
#include "core/settings.h"

// A subsystem's state record. The subsystem creates it in the session (create_state) and destroys
// it there (destroy_state); the session destroys what is left when it goes.
class ModuleState {
public:
    virtual ~ModuleState() = default;
};

// A state record names its place with `static constexpr int kModuleSlot`: its folder's position in
// the layer order (platform 0, codec 1, core 2, ... startup 13), so two folders never share one.
constexpr int kModuleSlots = 16;

constexpr int kPortSlots = 2 * kModuleSlots;   // SessionPort places (core/port.h)

// What a run has learnt about itself and leaves behind: the exit code and message, the reminder
// to restart, the error code a nested run ended with, the compile errors counted, the support
// information.
struct RunFacts {
    uint8_t exit_code = 31;             // [QUILLSETExitCode] changes it
    std::string exit_message;           // SetExitMessageTo: printed by the exit clean-up when not empty
    bool reboot_needed = false;         // a boot file was changed: the end of the run reminds the user
    uint16_t script_error_code = 0;     // [ScriptErrorCode]: the error that ended a nested run
    uint16_t compile_error_count = 0;   // counted compile and variable-definition errors
    SupportInfo support_info;           // SetSupportInformation block
};

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        destroy_states();
        release_language_module(*this);
    }

    Line line;                       // the prepared line of the node being run
    LineNode* node = nullptr;        // the node being run; handlers that jump set it
    int line_number = 0;             // its line number (0-based)
    ScriptSlot script_table[kScriptSlots];   // the run's scripts: slot 0 the main one, then LoadScript's
    int current_script_slot = 0;             // the slot the script reader fills
    EngineSettings settings;         // as the settings commands leave them
    EngineLevelSettings level_settings[kSavedLevels];   // `settings` kept per call level
    CriticalState critical;          // the critical-error handler's counters and box
    RunFacts run;                    // the run's facts: exit code and message, errors, support text
    StartupState startup;            // the command line's options and the start-up's findings
    uint8_t install_mode = 0;        // 0 install, 1 uninstall, 2 preview

    // The expansion split_arguments applies when asked to expand (start-up gives the variable
    // store's segment expansion); without one the text stays as it is.
    ArgumentExpander argument_expander = nullptr;
    // The upper-case table of the run (prepare_case_conversion).
    CaseTable case_table;
    // The language module in use and the width its messages wrap to (messages.h).
    Language language;
    // Where the reports and the module loader write and read keys without windows (report.h).
    ReportConsole console;

    // The modules of the run (start-up's table) and the indexes built from them that dispatch,
    // expansion and the condition evaluator look names up in.
    void use_modules(ModuleTable table) { modules_.build(table); }
    const ModuleIndex& modules() const { return modules_; }

    // The line number reports show for the current line.
    int report_line() const { return line_number + 1; }

    template <class T> T& state() {
        static_assert(T::kModuleSlot >= 0 && T::kModuleSlot < kModuleSlots, "module slot out of range");
        return static_cast<T&>(*states_[T::kModuleSlot]);
    }
    template <class T> bool has_state() const { return states_[T::kModuleSlot] != nullptr; }
    // Makes (or makes again) the state record of T's subsystem.
    template <class T, class... Args> T& create_state(Args&&... args) {
        static_assert(T::kModuleSlot >= 0 && T::kModuleSlot < kModuleSlots, "module slot out of range");
        states_[T::kModuleSlot] = std::make_unique<T>(std::forward<Args>(args)...);
        return static_cast<T&>(*states_[T::kModuleSlot]);
    }
    template <class T> void destroy_state() { states_[T::kModuleSlot].reset(); }
    // The object that answers port T, or null.
    template <class T> T* port() const {
        static_assert(T::kPortSlot >= 0 && T::kPortSlot < kPortSlots, "port slot out of range");
        return static_cast<T*>(ports_[T::kPortSlot].get());
    }
    // Hands the session the object that answers port T (null: nobody answers).
    template <class T> void set_port(std::unique_ptr<T> answer) {
        static_assert(T::kPortSlot >= 0 && T::kPortSlot < kPortSlots, "port slot out of range");
        ports_[T::kPortSlot] = std::move(answer);
    }
    // Every state record, the highest layer's first.
    void destroy_states() {
        for (int i = kModuleSlots - 1; i >= 0; --i) states_[i].reset();
    }

private:
    ModuleIndex modules_;
    std::unique_ptr<SessionPort> ports_[kPortSlots];
    std::unique_ptr<ModuleState> states_[kModuleSlots];
};

// Core's own part of the level settings (the modules keep theirs): the session's settings a
// nested run may change, kept for call level `level` and put back (outside 0..9: ignored).
inline void save_engine_level(Session& session, int level) {
    if (!is_saved_level(level)) return;
    EngineLevelSettings& s = session.level_settings[level];
    s.check_marks = session.settings.check_marks;
    s.sound = session.settings.sound;
    s.directory_inquiry = session.settings.directory_inquiry;
}
inline void restore_engine_level(Session& session, int level) {
    if (!is_saved_level(level)) return;
    const EngineLevelSettings& s = session.level_settings[level];
    session.settings.check_marks = s.check_marks;
    session.settings.sound = s.sound;
    session.settings.directory_inquiry = s.directory_inquiry;
}
