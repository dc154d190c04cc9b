// Starting a child: the program search, the swap decision, the swap places and the start itself.
#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/runtime.h"
#include "exec/exec.h"
#include "platform/host.h"
#include "sysinfo/sysinfo.h"

void create_exec_state(Session& session) { session.create_state<ExecState>(); }

void remove_exec_swap_file(Session& session) {
    if (!session.has_state<ExecState>()) return;
    ExecState& exec = session.state<ExecState>();
    if (exec.swap_file.empty()) return;
    host::delete_file(exec.swap_file);
    exec.swap_file.clear();
}

namespace {

constexpr uint32_t kPageBytes = 16384;
constexpr uint32_t kSwapChunk = 16384;

bool file_exists(const std::string& path) {
    uint8_t attr = 0;
    if (host::get_attributes(path, attr) != host::E_OK) return false;
    return (attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) == 0;
}

// Drive, directory, name and extension of a DOS path.
struct PathParts {
    std::string drive_dir;   // "C:\TOOLS\" or "" (everything up to the name)
    std::string name;
    std::string ext;         // with its dot, "" when none
};

PathParts split_path(const std::string& path) {
    PathParts p;
    size_t cut = path.find_last_of("\\/:");
    p.drive_dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    size_t dot = base.rfind('.');
    p.name = dot == std::string::npos ? base : base.substr(0, dot);
    p.ext = dot == std::string::npos ? "" : base.substr(dot);
    return p;
}

// Tries one directory prefix (ending in '\' or ':' or empty): the name as given with an extension,
// else with ".COM", then ".EXE".
bool try_in(const std::string& prefix, const PathParts& p, std::string& found) {
    if (p.name.empty()) return false;
    if (!p.ext.empty()) {
        if (!file_exists(prefix + p.name + p.ext)) return false;
        found = prefix + p.name + p.ext;
        return true;
    }
    for (const char* ext : {".COM", ".EXE"}) {
        if (file_exists(prefix + p.name + ext)) {
            found = prefix + p.name + ext;
            return true;
        }
    }
    return false;
}

// The engine's memory image as the swap moves it: the saved screen, then the rest of the
// engine's memory (conventional memory less DOS's largest free block) as filler.
uint32_t image_bytes(Session& session, const ExecState& exec) {
    uint32_t cells = static_cast<uint32_t>(exec.saved_cells.size() * sizeof(uint16_t));
    uint32_t conventional = conventional_memory_kb(session) * 1024;
    uint32_t free_block = largest_dos_block(session);
    uint32_t used = conventional > free_block ? conventional - free_block : 0;
    return std::max(cells, std::min<uint32_t>(used, 655360));
}

// A new hidden swap file in `dir` under a name DOS would give it; "" when none can be made.
std::string create_swap_file(const std::string& dir, host::Handle& h) {
    std::string prefix = dir.empty() ? "" : dir + "\\";
    if (g_startup.dos_major < 3) {
        std::string name = "$$AAAAAA.AAA";
        do {
            if (file_exists(prefix + name)) continue;
            int e = host::create_new_file(prefix + name, host::ATTR_HIDDEN, h);
            if (e == host::E_OK) return prefix + name;
            if (e != host::E_FILE_EXISTS) return "";
        } while (next_dos2_swap_name(name));
        return "";
    }
    // DOS 3 and later make a unique name of hexadecimal digits from the clock.
    uint32_t seed = static_cast<uint32_t>(host::ticks_ms()) * 2654435761u;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", seed + static_cast<uint32_t>(attempt) * 0x9E3779B9u);
        int e = host::create_new_file(prefix + name, host::ATTR_HIDDEN, h);
        if (e == host::E_OK) return prefix + name;
        if (e != host::E_FILE_EXISTS) return "";
    }
    return "";
}

// Moves the image out to the swap file: 0, or the start failure.
int swap_out_to_file(Session& session, ExecState& exec, uint32_t bytes) {
    host::Handle h = -1;
    std::string file = create_swap_file(swap_directory(session), h);
    if (file.empty()) return kRunSwapPlace;
    exec.swap_file = file;
    const uint8_t* cells = reinterpret_cast<const uint8_t*>(exec.saved_cells.data());
    size_t cell_bytes = exec.saved_cells.size() * sizeof(uint16_t);
    std::vector<uint8_t> chunk(kSwapChunk);
    for (uint32_t at = 0; at < bytes; at += kSwapChunk) {
        uint32_t n = std::min(kSwapChunk, bytes - at);
        std::fill(chunk.begin(), chunk.end(), 0);
        if (at < cell_bytes) std::memcpy(chunk.data(), cells + at, std::min<size_t>(n, cell_bytes - at));
        size_t put = 0;
        if (host::write_file(h, chunk.data(), n, put) != host::E_OK || put != n) {
            host::close_file(h);
            host::delete_file(file);
            exec.swap_file.clear();
            return kRunSwapWrite;
        }
    }
    if (host::close_file(h) != host::E_OK) {
        host::delete_file(file);
        exec.swap_file.clear();
        return kRunSwapWrite;
    }
    return 0;
}

// Brings the image back from the swap file and deletes it; false when it cannot.
bool swap_in_from_file(ExecState& exec, uint32_t bytes) {
    std::string file = exec.swap_file;
    exec.swap_file.clear();
    host::Handle h = -1;
    if (host::open_file(file, host::OPEN_READ, h) != host::E_OK) return false;
    uint32_t length = 0;
    bool ok = host::file_length(h, length) == host::E_OK && length == bytes;
    size_t cell_bytes = exec.saved_cells.size() * sizeof(uint16_t);
    std::vector<uint16_t> back(exec.saved_cells.size());
    size_t got = 0;
    if (ok && cell_bytes) ok = host::read_file(h, back.data(), cell_bytes, got) == host::E_OK && got == cell_bytes;
    host::close_file(h);
    host::delete_file(file);
    if (ok) exec.saved_cells.swap(back);
    return ok;
}

// The memory could not be brought back: the engine cannot go on. It ends through its exit
// clean-up with the exit code it has (never with a code that reads as success).
[[noreturn]] void end_unrestored(Session& session) {
    host::console_printf("\nThe installer could not be brought back from its swap file.\n");
    end_program(session);
}

}  // namespace

bool find_program(std::string& path) {
    if (path.empty()) path = environment_value("COMSPEC=");
    PathParts p = split_path(path);
    std::string found;
    if (try_in(p.drive_dir, p, found)) {
        path = found;
        return true;
    }
    if (!p.drive_dir.empty()) return false;
    std::string dirs = environment_value("PATH=");
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
            if (try_in(dir, p, found)) {
                path = found;
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

std::string swap_directory(Session& session) {
    std::string dir = environment_value("TMP=");
    if (dir.empty()) dir = environment_value("TEMP=");
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (dir.empty()) return "";
    char letter = dir.size() >= 2 && dir[1] == ':' ? ascii_upper(dir[0]) : current_drive_letter(session);
    if (!drive_present(session, letter)) return "";
    return dir;
}

bool next_dos2_swap_name(std::string& name) {
    for (size_t i = name.size(); i-- > 2;) {
        if (name[i] == '.') continue;
        if (name[i] < 'Z') {
            ++name[i];
            return true;
        }
        name[i] = 'A';
    }
    return false;
}

SwapPlace swap_place_for(Session& session, uint16_t memory_needed, uint32_t bytes) {
    if (memory_needed < largest_dos_block(session) / 16) return SwapPlace::None;
    uint32_t pages = (bytes + kPageBytes - 1) / kPageBytes;
    uint16_t handle = 0;
    if (ems_present(session) && ems_status_good(session) && ems_version(session) >= 300 && ems_allocate(session, pages, handle)) {
        ems_release(session, handle);  // the decision only; the start allocates for itself
        return SwapPlace::Expanded;
    }
    return SwapPlace::File;
}

int run_child(Session& session, const SwapRequest& request) {
    ExecState& exec = session.state<ExecState>();
    std::string program = request.program;
    bool found = find_program(program);
    // The command interpreter is the runner's own, whether or not COMSPEC names a file.
    if (!found && !request.interpreter) return kRunNotFound;
    if (request.tail.size() > kMaxCommandTail) return kRunNoMemory;
    host::ChildRequest child;
    child.program = program;
    child.tail = request.tail;
    child.interpreter = request.interpreter;
    child.command = request.command;
    if (request.spawn == 0) host::exit_into_child(child, request.banner, session.run.exit_code);

    uint32_t bytes = image_bytes(session, exec);
    SwapPlace place = swap_place_for(session, request.memory_needed, bytes);
    exec.last_swap = place;
    uint16_t handle = 0;
    if (place == SwapPlace::Expanded) {
        // The image stays in the pages held for the child's time (the simulated manager's).
        if (!ems_allocate(session, (bytes + kPageBytes - 1) / kPageBytes, handle)) return kRunSwapPlace;
    } else if (place == SwapPlace::File) {
        int e = swap_out_to_file(session, exec, bytes);
        if (e) return e;
    }
    int code = 0;
    host::ChildStart started = host::run_child_program(child, code);
    if (place == SwapPlace::Expanded) ems_release(session, handle);
    if (place == SwapPlace::File && !swap_in_from_file(exec, bytes)) end_unrestored(session);
    switch (started) {
        case host::CHILD_RAN: return code & 0xFF;
        case host::CHILD_NOT_STARTED: return kRunNotFound;
        case host::CHILD_NO_MEMORY: return kRunNoMemory;
        case host::CHILD_FAILED: break;
    }
    return kRunRunnerFailed;
}
