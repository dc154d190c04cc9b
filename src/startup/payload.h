#pragma once
// The installer file: its payload trailer, the part tags, and the choice for each part between
// the payload and a separate file beside the installer file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "core/session.h"

constexpr char kPayloadMarker[] = "934730434875";   // 12 characters
constexpr size_t kMarkerLength = 12;
constexpr size_t kTrailerWindow = 2048;            // bytes searched at the end of the file
constexpr size_t kTrailerSize = 48;                // module record .. last library position
constexpr size_t kModuleLabelSize = 14;

// The fields of one trailer (positions are offsets from the start of the installer file).
struct PayloadTrailer {
    uint32_t marker = 0;                   // M, position of the marker text
    uint32_t module_position = 0;          // from M-20
    std::string module_label;              // 14 bytes from M-15, as stored
    uint32_t script_position = 0;          // M+12
    uint32_t library_trailer_position = 0; // M+16
    uint32_t library_position = 0;         // M+20, the "[PVL]" tag
    uint32_t library_directory_position = 0;  // M+24, the "[PVM]" tag
};

// State the payload step leaves for the rest of the engine.
struct PayloadState {
    PayloadTrailer trailer;
    bool module_in_payload = false;
    bool script_in_payload = false;
    bool library_in_payload = false;       // the library reader takes its positions from trailer
    std::string script_file;               // separate script file (empty when in the payload)
    uint32_t script_start = 0, script_length = 0;
    bool script_scrambled = false;
    std::vector<std::string> out_of_memory_text;  // message 39, kept for the exit clean-up
    bool out_of_memory_text_fetched = false;
};
extern PayloadState g_payload;

// Offset of the marker nearest the end of `data`, or -1.
long find_marker(const uint8_t* data, size_t size);
// Reads the trailer fields around marker offset `at` of a window that starts at file position
// `window_position`. Fields that fall outside the window read as 0 (label as empty).
PayloadTrailer decode_trailer(const uint8_t* data, size_t size, size_t at, uint32_t window_position);
// The module label's test: first character '[' and not beginning with "[QSM".
bool module_label_means_payload(const std::string& label);
// Part tag tests on the bytes read at a part position.
bool is_script_tag(const uint8_t* bytes, size_t size);    // 8, "[SCRIPT]" any case
bool is_library_tag(const uint8_t* bytes, size_t size);   // 5, "[PVL]" exact
bool is_directory_tag(const uint8_t* bytes, size_t size); // 5, "[PVM]" exact

// Searches the last 2048 bytes of the open file; returns M or prints 2229 and ends with 31.
uint32_t find_payload_trailer(host::Handle file);
// The self-location scan over the current directory's *.EXE files (DOS below 3).
void locate_installer_file(Session& session);
// Opens the installer file, loads the language module and reads the script (when asked).
void open_installer_payload(Session& session, bool read_script);
