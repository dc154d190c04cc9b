#pragma once
// Language module: loading, message fetching with %1..%9, wrapping, yes/no, upper-casing.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/lrm_format.h"
#include "platform/host.h"

class Session;
struct StartupState;

using MessageArgs = std::initializer_list<std::string_view>;

// The language in use, a member of the session (`session.language`): the loaded module, whether a
// report of a missing argument is being made, and the width fetched messages wrap to. The
// session gives the module's blocks back when it goes.
struct LoadedModule {
    bool loaded = false;
    lrm::Header header;
    uint8_t* index = nullptr;              // header.index_size (+20) bytes
    char* text = nullptr;                  // header.text_size (+20) bytes
    size_t text_length = 0;                // bytes the decompression delivered
    int count = 0;                         // index size / 4
    char yes = 'Y', no = 'N';
    uint32_t running_crc = 0xFFFFFFFFu;
};
struct Language {
    LoadedModule module;
    bool reporting_missing_argument = false;
    int wrap_width = 80;                   // set_message_wrap_width
};

// Lines of message `number` from the session's module, %n substituted (n-th argument), wrapped to
// the session's message width (80 until the screen sets it). A number beyond the index gives
// message 90. A %n without argument: error 999, reported in the session. At most 27 lines; each
// source line is substituted into at most 499 characters.
std::vector<std::string> fetch_message(Session& session, int number, MessageArgs args = {});
// The width the session's messages wrap to: the screen sets it whenever its frames change (80
// less 2 for each border drawn). A width outside 23..80 counts as 80.
void set_message_wrap_width(Session& session, int width);
// First line only, substituted, not wrapped (at most 499 characters).
std::string fetch_message_line(Session& session, int number, MessageArgs args = {});
bool language_module_loaded(const Session& session);
int message_count(const Session& session);
char yes_char(const Session& session);   // first character of message 2
char no_char(const Session& session);    // first character of message 4

// Upper-casing follows the session's case table: the engine's own, or the DOS country table for
// the machine's country (DOS 3.30 and later) that prepare_case_conversion chose at start-up.
struct CaseTable {
    bool own = true;                       // the engine's own table; false: `dos`
    uint8_t dos[2 + 128] = {};             // 16-bit size word, then 0x80..0xFF
};
void prepare_case_conversion(Session& session);
uint8_t upper_case_char(const Session& session, uint8_t c);
void upper_case_text(const Session& session, std::string& text);
void upper_case_text(const Session& session, char* text);
// A copy of `text` through upper_case_char.
std::string upper_cased(const Session& session, std::string_view text);

// ---- loading ---------------------------------------------------------------------------------
// Loads the module that starts at `position` of the open file (0 for a separate .LRM file,
// the module record's position inside an installer file). With `keep` clear the module in use
// is released first. A bad module prints "\nError Code %d\n" (2231 tag, 2232 index or
// decompression, 2233 CRC) and ends the program with code 255; a refused block ends it with the
// session's exit code.
void load_language_module(Session& session, host::Handle file, uint32_t position, bool keep);
// The same from the file's current position (Speak opens the file and loads from its start).
void load_language_module(Session& session, host::Handle file, bool keep);
// Frees the session's index and text; afterwards no module is loaded.
void release_language_module(Session& session);

// The loader over any byte source (tests, fuzzing): `read` places up to `count` bytes of the
// module, in order, into `buffer`, sets `got`, and returns false when the read failed.
using ModuleRead = bool (*)(void* buffer, size_t count, size_t& got, void* param);
void load_language_module_from(Session& session, ModuleRead read, void* param, bool keep);

// The session's upper-case table: true for the engine's own, false for the DOS country table.
bool using_own_case_table(const Session& session);
