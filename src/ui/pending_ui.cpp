// Weak stand-ins for entry points the screen and prompts call whose owners have not landed yet.
// Each owner's own definition replaces the stand-in at link time.
#include <string>
#include <vector>

#include "interp/messages.h"
#include "interp/report.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "ui/boxes.h"

#define QS_WEAK __attribute__((weak))

// Interpreter: the LetButton key table.
QS_WEAK uint16_t run_key_procedure(uint16_t key) { return key; }

// Extraction engine: the quit procedure.
QS_WEAK void quit_installation(bool) { end_program(); }

// Messages and error reporting (their owners replace these).
QS_WEAK std::vector<std::string> fetch_message(int number, MessageArgs) {
    return {"message " + std::to_string(number)};
}
QS_WEAK std::string fetch_message_line(int number, MessageArgs) { return "message " + std::to_string(number); }
QS_WEAK char yes_char() { return 'Y'; }
QS_WEAK char no_char() { return 'N'; }
QS_WEAK bool g_main_border_drawn = false;
QS_WEAK bool g_popup_border_drawn = false;
QS_WEAK bool g_windows_open = false;

// Drive map and file commands (their owners replace these): facts from the host's drives.
#include "ui/drives.h"

QS_WEAK DriveFacts drive_facts(char letter) {
    DriveFacts d;
    if (letter < 'A' || letter > 'Z') return d;
    host::DriveInfo info = host::drive_info(letter - 'A');
    if (info.kind == host::DRV_ABSENT) return d;
    d.present = true;
    d.remote = info.kind == host::DRV_NETWORK;
    d.cdrom = info.kind == host::DRV_CDROM;
    d.ram = info.kind == host::DRV_RAMDRIVE;
    d.type = info.kind == host::DRV_REMOVABLE ? DT_REMOVABLE : DT_FIXED;
    uint64_t free_bytes = 0, total = 0;
    if (d.type != DT_REMOVABLE && host::disk_space(letter - 'A', free_bytes, total) == host::E_OK)
        d.free = static_cast<int64_t>(free_bytes);
    return d;
}

namespace {
// The levels of "X:\A\B" that did not exist and were made, in order.
std::vector<std::string> make_levels(const std::string& path) {
    std::vector<std::string> made;
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') continue;
        std::string level = path.substr(0, i);
        if (level.size() <= 3) continue;
        uint8_t attr = 0;
        if (host::get_attributes(level, attr) == host::E_OK) continue;
        if (host::make_directory(level) == host::E_OK) made.push_back(level);
    }
    return made;
}
}  // namespace

QS_WEAK bool make_directory_levels(const std::string& path) {
    make_levels(path);
    uint8_t attr = 0;
    return path.size() <= 3 || host::get_attributes(path, attr) == host::E_OK;
}

QS_WEAK bool network_rights_test(const std::string& directory) {
    std::vector<std::string> made = make_levels(directory);
    std::string file = directory + (directory.back() == '\\' ? "" : "\\") + "AMMAGATL.EDZ";
    bool ok = false;
    host::Handle h = -1;
    if (host::create_file(file, 0, h) == host::E_OK) {
        size_t put = 0;
        bool wrote = host::write_file(h, "TEST", 4, put) == host::E_OK && put == 4;
        host::close_file(h);
        char back[4] = {};
        size_t got = 0;
        if (wrote && host::open_file(file, host::OPEN_READ, h) == host::E_OK) {
            ok = host::read_file(h, back, 4, got) == host::E_OK && got == 4 && std::string(back, 4) == "TEST";
            host::close_file(h);
        }
        host::delete_file(file);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) host::remove_directory(*it);
    return ok;
}

