// The installer file's payload: the trailer behind the marker, the part tags, the language
// module, and the choice of the script between the payload and a separate file.
#include "startup/payload.h"

#include <cstring>

#include "core/messages.h"
#include "library/library.h"
#include "platform/host.h"
#include "core/node.h"
#include "script/reader.h"
#include "startup/startup.h"
#include "startup/startup_internal.h"
#include "vars/vars.h"


namespace {

// Needs four readable bytes at `p`; decode_trailer checks that range before it calls.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads up to `count` bytes at `position`; returns how many arrived.
size_t read_at(host::Handle file, uint32_t position, void* buffer, size_t count) {
    uint32_t where = 0;
    if (host::seek_file(file, position, host::SEEK_FROM_START, where) != host::E_OK) return 0;
    size_t total = 0;
    // A read may deliver less than asked, so it repeats until the count is reached, the file ends
    // or a read fails. Bytes already read still count, and callers compare the result with the
    // size they need.
    while (total < count) {
        size_t got = 0;
        if (host::read_file(file, static_cast<uint8_t*>(buffer) + total, count - total, got) != host::E_OK ||
            got == 0)
            break;
        total += got;
    }
    return total;
}

// The last 2048 bytes of the file (or all of a shorter file) into `window`.
size_t read_tail_window(host::Handle file, uint8_t* window, uint32_t& window_position) {
    uint32_t length = 0;
    // A length that cannot be had counts as 0: nothing is read, and the marker search then finds
    // nothing.
    if (host::file_length(file, length) != host::E_OK) length = 0;
    // A file of 5000 bytes gives position 2952 and a full window; one of 1500 bytes gives position
    // 0 and 1500 bytes.
    window_position = length > kTrailerWindow ? length - static_cast<uint32_t>(kTrailerWindow) : 0;
    return read_at(file, window_position, window, length - window_position);
}

[[noreturn]] void no_module() {
    host::console_printf("\nError Code %d\n", 2232);
    end_program(255);
}

[[noreturn]] void no_script(Session& session, int message) {
    host::console_printf("\n%s\n", fetch_message_line(session, message).c_str());
    end_program(session);
}

std::string cut80(std::string text) {
    if (text.size() > 80) text.resize(80);
    return text;
}

}  // namespace

// ---- pure parts (also fuzzed) ---------------------------------------------------------------

long find_marker(const uint8_t* data, size_t size) {
    // The size test also keeps the unsigned subtraction below from wrapping.
    if (!data || size < kMarkerLength) return -1;
    // Searches backwards, so the last marker in the window wins. With size equal to kMarkerLength,
    // `at` starts at 1 and the loop tests offset 0 alone.
    for (size_t at = size - kMarkerLength + 1; at-- > 0;)
        if (std::memcmp(data + at, kPayloadMarker, kMarkerLength) == 0) return static_cast<long>(at);
    return -1;
}

// Turns the bytes around the marker at index `at` into a trailer. Offsets count from the marker's
// first byte, negative ones for the module record in front of it. A field not wholly inside `data`
// becomes 0, which open_installer_payload reads as "no such part" for the script and the library.
PayloadTrailer decode_trailer(const uint8_t* data, size_t size, size_t at, uint32_t window_position) {
    PayloadTrailer t;
    t.marker = window_position + static_cast<uint32_t>(at);
    auto field = [&](long offset) -> uint32_t {
        // Signed, so that a field before the start of the buffer comes out negative and is refused
        // instead of wrapping to a large index.
        long from = static_cast<long>(at) + offset;
        if (from < 0 || static_cast<size_t>(from) + 4 > size) return 0;
        return le32(data + from);
    };
    t.module_position = field(-20);
    long label_from = static_cast<long>(at) - 15;
    if (label_from >= 0 && static_cast<size_t>(label_from) + kModuleLabelSize <= size)
        t.module_label.assign(reinterpret_cast<const char*>(data + label_from), kModuleLabelSize);
    t.script_position = field(12);
    t.library_trailer_position = field(16);
    t.library_position = field(20);
    t.library_directory_position = field(24);
    return t;
}

bool module_label_means_payload(const std::string& label) {
    // A label left empty by decode_trailer means no module in the payload, and so does one
    // starting with "[QSM"; another label that starts with "[" means there is one.
    return !label.empty() && label[0] == '[' && label.compare(0, 4, "[QSM") != 0;
}

bool is_script_tag(const uint8_t* bytes, size_t size) {
    // The tag is a length byte, 8, and eight characters, compared without regard to case. The size
    // test comes first, so a short read is refused before a byte is looked at.
    if (size < 9 || bytes[0] != 8) return false;
    return equal_nocase(std::string_view(reinterpret_cast<const char*>(bytes + 1), 8), "[SCRIPT]");
}

bool is_library_tag(const uint8_t* bytes, size_t size) { return begins_with_tag(bytes, size, kLibraryPartTag); }

bool is_directory_tag(const uint8_t* bytes, size_t size) { return begins_with_tag(bytes, size, kDirectoryTag); }

// ---- the installer file --------------------------------------------------------------------------

uint32_t find_payload_trailer(host::Handle file) {
    uint8_t window[kTrailerWindow];
    uint32_t window_position = 0;
    size_t got = read_tail_window(file, window, window_position);
    long at = find_marker(window, got);
    if (at < 0) {
        host::console_printf("\nError Code %d\n", 2229);
        end_program(31);
    }
    return window_position + static_cast<uint32_t>(at);
}

void locate_installer_file(Session& session) {
    StartupState& startup = session.startup;
    std::string current;
    host::get_current_directory(0, current);
    std::string directory = std::string(1, static_cast<char>('A' + host::current_drive())) + ":\\" + current;
    directory = cut80(directory);
    std::string pattern = collapse_double_backslashes(directory + "\\*.EXE");
    std::vector<host::FindEntry> found;
    host::find_files(pattern,
                     host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_DIRECTORY |
                         host::ATTR_ARCHIVE,
                     found);
    for (const host::FindEntry& entry : found) {
        std::string path = collapse_double_backslashes(directory + "\\" + entry.name);
        host::Handle file;
        if (host::open_file(path, host::OPEN_READ, file) != host::E_OK) break;
        uint8_t window[kTrailerWindow];
        uint32_t window_position = 0;
        size_t got = read_tail_window(file, window, window_position);
        host::close_file(file);
        if (find_marker(window, got) >= 0) {
            startup.installer_path = cut80(path);
            return;
        }
    }
    startup.installer_path.clear();
    host::console_printf("\nError Code %d, file %s\n", 2020, startup.installer_path.c_str());
    end_program(session);
}

void open_installer_payload(Session& session, bool read_script) {
    StartupState& s = session.startup;
    StartupRecord& found = session.state<StartupRecord>();
    PayloadState& p = found.payload;

    // 1. The installer file.
    // The running program's own file is opened where the host keeps it (with --source it is not
    // inside the engine directory's drive).
    host::Handle file;
    int opened = found.installer_is_program ? host::open_installer(file)
                                        : host::open_file(s.installer_path, host::OPEN_READ, file);
    if (opened != host::E_OK) {
        host::console_printf("\nError Code %d, file %s\n", 2020, s.installer_path.c_str());
        end_program(session);
    }

    // 2. Engine directory.
    s.engine_directory = directory_of(s.installer_path);
    s.engine_directory_fixed = s.engine_directory;
    vars_state(session).predefined.install_from_directory = cut80(s.engine_directory).substr(0, 79);

    // 3. Install-from drive.
    if (s.dos_major <= 2)
        s.install_from_drive = static_cast<char>('A' + host::current_drive());
    else if (!found.install_drive_from_library && !s.installer_path.empty())
        s.install_from_drive = ascii_upper(s.installer_path[0]);
    vars_state(session).predefined.install_from_drive = s.install_from_drive;

    // 4. The trailer around the marker.
    uint32_t marker = find_payload_trailer(file);
    uint8_t record[kTrailerSize] = {};
    uint32_t from = marker >= 20 ? marker - 20 : 0;
    size_t skip = marker >= 20 ? 0 : 20 - marker;
    size_t got = read_at(file, from, record + skip, kTrailerSize - skip);
    p.trailer = decode_trailer(record, skip + got, 20, from - static_cast<uint32_t>(skip));
    p.trailer.marker = marker;
    if (skip) {  // no room for a module record in front of the marker
        p.trailer.module_position = 0;
        p.trailer.module_label.clear();
    }
    p.library_in_payload = false;
    p.script_in_payload = false;

    // 5. Language module.
    p.module_in_payload = !s.module_given && module_label_means_payload(p.trailer.module_label);
    if (p.module_in_payload) {
        load_language_module(session, file, p.trailer.module_position, true);
    } else {
        std::string module_path;
        if (s.module_given) {
            module_path = s.engine_directory + s.module_name;
        } else {
            std::vector<host::FindEntry> found;
            if (host::find_files(s.engine_directory + "*.LRM", 0, found) != host::E_OK || found.empty())
                no_module();
            module_path = s.engine_directory + found.front().name;
        }
        host::Handle module;
        if (host::open_file(module_path, host::OPEN_READ, module) != host::E_OK) no_module();
        p.trailer.module_position = 0;
        load_language_module(session, module, 0, true);
        host::close_file(module);
    }

    // 6. Extract and map mode need nothing more.
    if (s.extract_mode || s.map_mode) {
        host::close_file(file);
        return;
    }

    // 7, 8. Library and script positions.
    if (p.trailer.library_position != 0) p.library_in_payload = true;
    if (p.trailer.script_position != 0) {
        uint8_t tag[9] = {};
        size_t n = read_at(file, p.trailer.script_position, tag, sizeof tag);
        p.script_in_payload = is_script_tag(tag, n);
    }
    // 9. Both library tags must stand where the trailer says.
    if (p.library_in_payload) {
        uint8_t tag[kTagSize] = {};
        size_t n = read_at(file, p.trailer.library_position, tag, sizeof tag);
        if (!is_library_tag(tag, n)) {
            p.library_in_payload = false;
        } else {
            n = read_at(file, p.trailer.library_directory_position, tag, sizeof tag);
            if (!is_directory_tag(tag, n)) p.library_in_payload = false;
        }
    }

    // 10. The out-of-memory text is kept from here on.
    p.out_of_memory_text = fetch_message(session, 39);
    p.out_of_memory_text_fetched = true;

    // The library reader takes the library's positions from here.
    PayloadLibrary& payload = session.state<LibraryState>().payload;
    payload.present = p.library_in_payload;
    payload.trailer_position = p.trailer.library_trailer_position;
    payload.position = p.trailer.library_position;
    payload.directory_position = p.trailer.library_directory_position;

    // 11. Where a payload script ends.
    uint32_t script_end = 0;
    if (p.library_in_payload) script_end = p.trailer.library_position;
    if (!p.script_in_payload)
        host::console_printf("%s", fetch_message_line(session, 54).c_str());
    else if (!p.library_in_payload)
        script_end = marker >= 20 ? marker - 20 : 0;

    // 12.
    if (!read_script) {
        host::close_file(file);
        return;
    }

    // 13. The script's extent.
    host::Handle script = file;
    if (p.script_in_payload) {
        p.script_file.clear();
        p.script_start = p.trailer.script_position + 9;
        // A library placed in front of the script would make the extent negative: nothing to read.
        p.script_length = script_end > p.script_start ? script_end - p.script_start : 0;
        p.script_scrambled = true;
        std::snprintf(session.script_table[0].path, sizeof session.script_table[0].path, "%s", s.installer_path.c_str());
    } else {
        std::string name = s.script_name;
        if (name.empty()) {
            std::vector<host::FindEntry> found;
            host::find_files(s.engine_directory + "*.inf", 0, found);
            if (found.empty()) no_script(session, 79);
            if (found.size() > 1) no_script(session, 19);
            name = s.engine_directory + found.front().name;
        }
        host::close_file(file);
        if (host::open_file(name, host::OPEN_READ, script) != host::E_OK) no_script(session, 79);
        uint32_t length = 0;
        host::file_length(script, length);
        p.script_file = name;
        p.script_start = 0;
        p.script_length = length;
        p.script_scrambled = false;
        uint8_t header[20] = {};
        size_t n = read_at(script, 0, header, sizeof header);
        for (size_t i = 0; i < n; ++i) header[i] ^= kScriptKey;
        if (n >= 9 && std::memcmp(header, "Encrypted", 9) == 0) {
            p.script_scrambled = true;
            p.script_start = 9;
            p.script_length = length - 9;
        }
        std::snprintf(session.script_table[0].path, sizeof session.script_table[0].path, "%s", name.c_str());
    }

    // 14. The reader takes it from here.
    read_script_text(session, script, p.script_start, p.script_length, p.script_scrambled, true);
    host::close_file(script);
}
