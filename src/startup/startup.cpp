// Start-up: the command line, the order of the start-up steps, the memory helpers, the exit
// clean-up and the one way out of the process.
#include "startup/startup.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "core/messages.h"
#include "core/settings.h"
#include "codec/crc32.h"
#include "exec/exec.h"
#include "platform/host.h"
#include "core/node.h"
#include "script/reader.h"
#include "library/library.h"
#include "sysinfo/answers.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/payload.h"
#include "startup/startup_internal.h"
#include "vars/vars.h"


namespace {

// The exit clean-up runs once; the exit hook reaches it without arguments.
uint8_t g_cleanup_guard = 0;
// The run's session: engine_main makes it, the exit clean-up destroys it. Only these two reach
// it here (the exit hook has no other way to the session); everything else is handed it.
std::unique_ptr<Session> g_run_session;
// Start-up buffers: their owners keep their own tables; the blocks are taken here so that the
// start-up needs the memory it always needed.
constexpr size_t kKeyTableSize = 6096;     // twelve global key records of 508 bytes
constexpr size_t kReadBufferSize = 4096;   // the script read buffer

constexpr size_t kPathLimit = 80;
constexpr size_t kCommandValueLimit = 255;
constexpr size_t kSwapDirLimit = 16;

void debug_text(const StartupState& startup, const char* text) {
    if (debug_flag(startup, 1)) host::console_write(text);
}

// Message 39 for the exit clean-up: the text kept in start-up's record, fetched now if it was not.
const std::vector<std::string>& out_of_memory_text(Session& session, std::vector<std::string>& scratch) {
    if (!session.has_state<StartupRecord>()) return scratch = fetch_message(session, 39);
    PayloadState& p = session.state<StartupRecord>().payload;
    if (!p.out_of_memory_text_fetched) {
        p.out_of_memory_text = fetch_message(session, 39);
        p.out_of_memory_text_fetched = true;
    }
    return p.out_of_memory_text;
}

std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

// ---- text helpers shared by the start-up files ----------------------------------------------

std::string directory_of(const std::string& path) {
    size_t cut_at = path.find_last_of("\\:");
    std::string dir = cut_at == std::string::npos ? std::string() : path.substr(0, cut_at + 1);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return dir;
}

std::string collapse_double_backslashes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
    return out;
}

bool exit_cleanup(Session* session) {
    // 1. The preview's simulated library and installation directory go on every way out.
    if (session && session->install_mode == 2) preview_exit_cleanup(*session);
    // 2. Once only.
    if (g_cleanup_guard) return false;
    g_cleanup_guard = 1;
    // 3. Pending keys are dropped.
    host::flush_keys();
    // 4, 5. Screen contents, cursor and video state (only a session's screen was taken over).
    if (g_run_session) restore_screen_at_exit(*g_run_session);
    // 6. Out of memory.
    if (g_memory.out_of_memory[0] || g_memory.out_of_memory[1]) {
        // Message 39 from the session's module; without a module (or a session) the fixed form.
        if (session && language_module_loaded(*session)) {
            std::vector<std::string> scratch;
            for (const std::string& line : out_of_memory_text(*session, scratch))
                host::console_printf("\n%s", line.c_str());
        } else {
            host::console_printf("\nError Code %d", 2126);
        }
        host::console_write("\n");
    }
    // 7. The script's exit message.
    if (session && !session->run.exit_message.empty())
        host::console_printf("\n\n%s\n", session->run.exit_message.c_str());
    // 8.
    host::console_write("\n");
    // 9. Ctrl-Break needs nothing: the host keeps Ctrl-C and Ctrl-Break ordinary keys.
    // 10. Work directory and swap file.
    if (session) remove_work_directory(*session);
    if (session) remove_exec_swap_file(*session);
    // 11. The saved screen is released with the window system (restore_screen_at_exit).
    host::console_flush();
    return true;
}

void run_exit_cleanup() {
    // 12. The session goes, and with it every subsystem's state record (and the critical-error
    // handler that was given it).
    if (!exit_cleanup(g_run_session.get())) return;
    if (g_run_session) host::set_critical_handler(nullptr, nullptr);
    g_run_session.reset();
}

// ---- command line ------------------------------------------------------------------------------

namespace {

void parse_option(Session& session, const std::string& arg) {
    StartupState& s = session.startup;
    if (arg.size() < 2) return;
    std::string_view after_first = std::string_view(arg).substr(1);
    switch (ascii_upper(arg[1])) {
    case '?':
    case 'H': s.help = 1; break;
    case 'V': s.version = 1; break;
    case 'C':
        s.no_direct_video = 1;
        s.direct_video = 0;
        break;
    case 'D':
        if (arg.size() < 3) break;
        if (ascii_upper(arg[2]) == 'G') {
            if (arg.size() >= 4 && arg[3] >= '1' && arg[3] <= '5') {
                int n = arg[3] - '0';
                s.debug_flags |= static_cast<uint8_t>(1u << (n - 1));
                if (n == 2) s.debug_trace_file = cut(arg.substr(4), kPathLimit);
            }
        } else if (ascii_upper(arg[2]) == 'P') {
            s.installer_path = cut(arg.substr(3), kPathLimit);
            s.explicit_path = 1;
        }
        break;
    case 'F': s.map_mode = 1; break;
    case 'X': s.extract_mode = 1; break;
    case 'J': s.plain_frames = 1; break;
    case 'L': s.block_keyword_warning = 1; break;
    case 'M': s.monochrome = 1; break;
    case 'P':
        if (starts_with_nocase(after_first, "preview")) {
            s.preview = 1;
            session.install_mode = 2;
        }
        break;
    case 'Q': s.drive_probe_diag = 1; break;
    case 'S':
        if (starts_with_nocase(after_first, "scriptview")) s.script_viewer = 1;
        break;
    default: break;
    }
}

std::string clean_swap_dir(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return cut(out, kSwapDirLimit);
}

}  // namespace

void parse_command_line(Session& session, const std::vector<std::string>& args) {
    StartupState& s = session.startup;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            parse_option(session, arg);
            continue;
        }
        // ON DRIVE x: a letter forces the installation drive, anything else is remembered
        // as the invalid drive character. Without both further words ON is a plain argument.
        if (equal_nocase(arg, "ON") && i + 2 < args.size() && equal_nocase(args[i + 1], "DRIVE")) {
            unsigned char c = args[i + 2].empty() ? ' ' : static_cast<unsigned char>(args[i + 2][0]);
            if (is_letter(c)) {
                s.forced_drive = static_cast<char>(ascii_upper(c));
                s.forced_drive_given = true;
            } else {
                s.invalid_drive_char = static_cast<char>(c);
            }
            i += 2;
            continue;
        }
        // SPEAK name: the module file is the name as typed, ".LRM" added unless present.
        if (equal_nocase(arg, "SPEAK") && i + 1 < args.size()) {
            std::string name = args[i + 1];
            if (!ends_with_nocase(name, ".LRM"))
                name += ".LRM";
            s.module_name = cut(name, kPathLimit);
            s.module_given = 1;
            i += 1;
            continue;
        }
        if (starts_with_nocase(arg, "SwapDir=")) {
            s.swap_dir = clean_swap_dir(std::string_view(arg).substr(8));
            s.swap_dir_given = true;
            continue;
        }
        std::string upper = ascii_upper(arg);
        if (upper.find(".PVL") != std::string::npos || upper.find(".001") != std::string::npos) {
            s.library_name = cut(upper, kPathLimit);
            continue;
        }
        s.script_name = cut(upper, kPathLimit);
    }
}

// ---- start-up steps --------------------------------------------------------------------------------

namespace {

void read_dos_version(StartupState& s) {
    int major = 0, minor = 0;
    sysinfo::machine_dos_version(major, minor);
    s.dos_major = major;
    s.dos_minor = minor;
    s.dos_below_310 = major < 3 || (major == 3 && minor < 10);
}

// The program's own path as DOS passes it: the host answers with the installer file's DOS path.
std::string program_path(const std::vector<std::string>& args) {
    std::string path = host::installer_dos_path();
    if (path.empty() && !args.empty()) path = args[0];
    return cut(path, kPathLimit);
}

std::string base_name_of(const std::string& path) {
    size_t slash = path.find_last_of("\\:/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return ascii_upper(name);
}

// The extract mode's own script: QueFiles, one pattern per command-line value that is not the
// library name, "-x" or "speak" (with its name), EndQueFiles, GetQuedFiles.
LineNode* build_extract_script(Session& session) {
    const StartupState& startup = session.startup;
    std::vector<std::string> lines{"QueFiles"};
    for (int i = 1; i <= 9; ++i) {
        const std::string& value = startup.command_line[i];
        if (value.empty()) break;
        if (equal_nocase(value, "speak")) {
            ++i;
            continue;
        }
        if (equal_nocase(value, startup.library_name)) continue;
        if (value.size() >= 2 && (value[0] == '-' || value[0] == '/') &&
            ascii_upper(value[1]) == 'X')
            continue;
        lines.push_back(value);
    }
    lines.push_back("EndQueFiles");
    lines.push_back("GetQuedFiles");

    LineNode* head = nullptr;
    LineNode* tail = nullptr;
    int16_t number = 0;
    for (const std::string& text : lines) {
        auto* node = new (allocate_zeroed(session, sizeof(LineNode))) LineNode();
        node->text = static_cast<char*>(allocate_zeroed(session, text.size() + 1));
        std::memcpy(node->text, text.data(), text.size());
        node->line = number++;
        node->owns_block = 1;
        if (tail) tail->next = node; else head = node;
        tail = node;
    }
    session.script_table[0].head = head;  // the slot owns the list from here on
    return head;
}

}  // namespace

LineNode* extract_mode_script(Session& session) { return build_extract_script(session); }

void create_startup_state(Session& session) { session.create_state<StartupRecord>(); }

int engine_main(const std::vector<std::string>& args) {
    // The exit hook goes in before the first allocation, so that even a refusal of the very
    // first buffer ends with its message.
    host::set_exit_hook(run_exit_cleanup);
    g_run_session = std::make_unique<Session>();
    Session& session = *g_run_session;
    StartupState& s = session.startup;
    create_session_states(session);
    StartupRecord& found = session.state<StartupRecord>();

    // 1. Start-up buffers.
    s.drive_probe_diag = 0;
    s.invalid_drive_char = 0;
    uint8_t* key_table_block = static_cast<uint8_t*>(allocate_zeroed(session, kKeyTableSize));
    uint8_t* read_buffer_block = static_cast<uint8_t*>(allocate_zeroed(session, kReadBufferSize));

    // 2. DOS version.
    read_dos_version(s);

    // 3. Exit hook (registered above; the flags are not parsed yet, so this stays silent).
    debug_text(s, "Registering atexit function\n");

    // 4. Library name buffer.
    uint8_t* library_name_block = static_cast<uint8_t*>(allocate_zeroed(session, kPathLimit));   // the 80-byte library name buffer

    // 5. A screen with fewer than 25 rows: blank frames, BIOS output, plain frames, DBCS mode.
    if (host::screen_rows() < 25) {
        std::memset(session.critical.box_frame, ' ', sizeof session.critical.box_frame);
        s.no_direct_video = 1;
        s.direct_video = 0;
        s.plain_frames = 1;
        s.clear_screen_on_exit = 1;
        s.dbcs_mode = 1;
    }

    // 6. Command line.
    std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    parse_command_line(session, rest);

    // 7. Extract mode: a library name with a drive gives the install-from drive.
    if (s.extract_mode && s.library_name.size() >= 2 && s.library_name[1] == ':' &&
        is_letter(static_cast<unsigned char>(s.library_name[0]))) {
        s.install_from_drive = s.library_name[0];
        found.install_drive_from_library = true;
    }

    // 8. The installer file.
    if (!s.explicit_path) {
        if (s.dos_major < 3) locate_installer_file(session);
        else {
            s.installer_path = program_path(args);
            found.installer_is_program = true;
        }
    }
    s.engine_directory = directory_of(s.installer_path);
    s.engine_directory_fixed = s.engine_directory;

    // 9. A script named without a drive is looked for in the engine directory.
    if (!s.script_name.empty() && !(s.script_name.size() >= 2 && s.script_name[1] == ':')) {
        size_t slash = s.script_name.find_last_of('\\');
        std::string last = slash == std::string::npos ? s.script_name : s.script_name.substr(slash + 1);
        s.script_name = cut(s.engine_directory + last, kPathLimit);
    }

    // 10. Program base name.
    s.base_name = base_name_of(s.installer_path);

    // 11. CRC-32 table.
    build_crc_table();

    // 12.
    debug_text(s, "\n");
    debug_text(s, "Parsing command line arguments\n");

    // 13. The ten command-line values.
    uint8_t* command_line_block = static_cast<uint8_t*>(allocate_zeroed(session, 10 * 256));   // the ten values, 2560 bytes
    s.command_line[0] = cut(s.installer_path, kCommandValueLimit);
    for (int i = 1; i < 10; ++i)
        s.command_line[i] = i < static_cast<int>(args.size()) ? cut(args[i], kCommandValueLimit) : std::string();

    // 14. Critical-error handler.
    debug_text(s, "Installing critical error handler\n");
    if (s.dos_major < 10) host::set_critical_handler(critical_error_handler, &session);

    // 15. Ctrl-C and Ctrl-Break are ordinary ignored keys in the host layer.
    debug_text(s, "Installing control-Break handler\n");

    // 16. Machine survey.
    debug_text(s, "Getting hardware configuration\n");
    run_machine_survey(session);
    if (s.drive_probe_diag) end_program(255);

    // 17.
    debug_text(s, "Initializing multilingual case handler\n");
    prepare_case_conversion(session);

    // 18.
    debug_text(s, "Setting cursor off\n");
    host::show_cursor(false);

    // 19.
    host::console_printf("\n%s\n", s.base_name.c_str());

    // 20. Payload, language module and script.
    debug_text(s, "Reading script\n");
    session.current_script_slot = 0;
    bool want_script = !(s.help || s.version);
    open_installer_payload(session, want_script);

    // 21.
    debug_text(s, "\nCompiling script\n");
    if (want_script && !s.extract_mode && !s.map_mode) compile_run_script(session, session.script_table[0].head);

    // 22. Version (help shows the version line as well).
    if (s.version || s.help) {
        host::console_printf("\nVersion 6.05de - %s\n", s.base_name.c_str());
        if (!s.help) end_program(255);
    }
    // 23. Help.
    if (s.help) {
        for (const std::string& line : fetch_message(session, 114)) host::console_printf("\n%s", line.c_str());
        host::console_write("\n");
        end_program(255);
    }
    // 24. ON DRIVE with something that is no letter.
    if (s.invalid_drive_char) {
        std::string c(1, s.invalid_drive_char);
        host::console_printf("\n%s\n", fetch_message_line(session, 71, {c}).c_str());
        end_program(255);
    }

    // 25. Screen and windows.
    debug_text(s, "Initializing windowing routines\n");
    if (!s.map_mode) start_windowing(session);

    // 26. ON DRIVE with a letter.
    if (s.forced_drive_given) {
        bool removable = forced_drive_question(session, s.forced_drive);
        set_forced_drive_entry(session, s.forced_drive, removable ? 1 : 2);
    }

    // 27. Interpret (or list, or extract).
    debug_text(s, "Calling script interpreter\n");
    if (s.map_mode) {
        list_library_map(session);
    } else if (s.extract_mode) {
        std::string dir;
        host::get_current_directory(0, dir);
        std::string here = std::string(1, static_cast<char>('A' + host::current_drive())) + ":\\" + dir;
        vars_state(session).predefined.installation_directory = cut(here, 79);
        vars_state(session).predefined.installation_drive = here[0];
        vars_state(session).predefined.installation_directory_set = true;
        run_interpreter(session, session.script_table[0].head);  // runs the extract-mode script instead
    } else {
        run_interpreter(session, session.script_table[0].head);
    }

    // 28. Release and clean up.
    release_library_buffers(session);
    release(key_table_block);
    release(read_buffer_block);
    release(library_name_block);
    release(command_line_block);
    release_language_module(session);
    found.payload.out_of_memory_text.clear();
    found.payload.out_of_memory_text_fetched = false;
    release_variable_store(session);
    g_cleanup_guard = 0;
    int code = session.run.exit_code;
    run_exit_cleanup();  // the session goes here
    return code;
}

void reset_startup_for_tests() {
    g_memory.out_of_memory[0] = g_memory.out_of_memory[1] = 0;
    g_cleanup_guard = 0;
}
