// Language module loading, message fetching, the yes and no characters and upper-casing.
#include "core/messages.h"

#include <cstring>

#include "core/ascii.h"
#include "core/lrm_format.h"
#include "core/report.h"
#include "codec/crc32.h"
#include "codec/explode.h"
#include "core/runtime.h"
#include "core/session.h"

namespace {

constexpr int kUnrecognizedError = 90;
constexpr size_t kLineBuffer = 500;       // substitution buffer per source line (with its NUL)
constexpr size_t kMaxFetchedLines = 27;
// The wrap width the screen may set: the cut looks back up to 16 characters from width - 6 and
// must stay after the start of the line's rest; any other width counts as no border drawn.
constexpr int kMinWrapWidth = 23;
constexpr int kMaxWrapWidth = 80;
constexpr int kReadTries = 15;
constexpr int kSlack = 20;                 // every module buffer is allocated 20 bytes larger

// Upper-case values of 0x80..0xA5 in code page 437 order.
constexpr uint8_t kOwnCaseTable[38] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
    0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
};

// ---- loading -----------------------------------------------------------------------------

[[noreturn]] void module_failure(Session& session, int code) {
    report_console_write(session, "\nError Code " + std::to_string(code) + "\n");
    end_program(255);
}

// The unpacking of a module's text: the packed bytes come through the loader's read routine and
// the text goes into the module being loaded.
struct ModuleUnpack final : ByteSource, ByteSink {
    ModuleRead fetch;
    void* param;
    LoadedModule& module;
    bool overflow = false;

    ModuleUnpack(ModuleRead f, void* p, LoadedModule& m) : fetch(f), param(p), module(m) {}

    unsigned read(char* buffer, unsigned size) override {
        size_t got = 0;
        for (int attempt = 0; attempt < kReadTries; ++attempt) {
            got = 0;
            if (fetch(buffer, size, got, param)) break;
            got = 0;
        }
        if (got > size) got = size;
        return static_cast<unsigned>(got);
    }

    SinkStatus write(char* buffer, unsigned size) override {
        size_t n = size;
        for (size_t i = 0; i < n; ++i)
            if (static_cast<uint8_t>(buffer[i]) == 0xFF) buffer[i] = 0;
        // The text buffer holds what the header announced; more is a broken module.
        if (module.text_length + n > module.header.text_size) {
            overflow = true;
            return SinkStatus::Stop;
        }
        std::memcpy(module.text + module.text_length, buffer, n);
        module.text_length += n;
        module.running_crc = crc32_update(module.running_crc, buffer, n);
        return SinkStatus::Continue;
    }
};

bool read_exact(ModuleRead read, void* param, void* buffer, size_t count) {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        size_t got = 0;
        if (!read(out + done, count - done, got, param) || got == 0) return false;
        done += got > count - done ? count - done : got;
    }
    return true;
}

struct HostSource {
    host::Handle file;
};

bool host_read(void* buffer, size_t count, size_t& got, void* param) {
    auto& src = *static_cast<HostSource*>(param);
    got = 0;
    return host::read_file(src.file, buffer, count, got) == host::E_OK;
}

uint16_t index_word(const LoadedModule& module, size_t at) {
    return static_cast<uint16_t>(module.index[at] | (module.index[at + 1] << 8));
}

// Walks the lines of message `number` (already within the index) and calls `fn` for each.
template <class Fn>
void for_each_line(const LoadedModule& module, int number, size_t max_lines, Fn fn) {
    size_t at = index_word(module, static_cast<size_t>(number) * 4);
    size_t lines = index_word(module, static_cast<size_t>(number) * 4 + 2);
    if (lines > max_lines) lines = max_lines;
    for (size_t i = 0; i < lines && at < module.text_length; ++i) {
        size_t length = static_cast<uint8_t>(module.text[at]);
        ++at;
        if (length > module.text_length - at) length = module.text_length - at;
        fn(std::string_view(module.text + at, length));
        at += length;
    }
}

char first_char_of(const LoadedModule& module, int number, char fallback) {
    if (number >= module.count) return fallback;
    char c = fallback;
    bool first = true;
    for_each_line(module, number, 1, [&](std::string_view line) {
        if (first && !line.empty()) c = line[0];
        first = false;
    });
    return c;
}

// ---- fetching ------------------------------------------------------------------------------

std::string substitute(Session& session, std::string_view line, MessageArgs args) {
    std::string out;
    out.reserve(line.size());
    const size_t limit = kLineBuffer - 1;
    for (size_t i = 0; i < line.size() && out.size() < limit; ++i) {
        char c = line[i];
        if (c == '%' && i + 1 < line.size() && line[i + 1] >= '1' && line[i + 1] <= '9') {
            size_t n = static_cast<size_t>(line[i + 1] - '1');
            ++i;
            if (n < args.size()) {
                std::string_view value = args.begin()[n];
                out.append(value.substr(0, limit - out.size()));
            } else if (!session.language.reporting_missing_argument) {
                // The report fetches messages itself; a broken module must not loop here.
                struct Reporting {
                    bool& flag;
                    explicit Reporting(bool& f) : flag(f) { flag = true; }
                    ~Reporting() { flag = false; }
                } reporting(session.language.reporting_missing_argument);
                report_error(session, 999, 0, true);
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

void wrap_into(const std::string& line, size_t width, std::vector<std::string>& out) {
    size_t start = 0;
    while (line.size() - start > width && out.size() < kMaxFetchedLines) {
        size_t p = start + width - 6;
        int moved = 0;
        while (moved < 16 && !is_space(line[p])) {
            --p;
            ++moved;
        }
        out.push_back(line.substr(start, p - start));
        start = is_space(line[p]) ? p + 1 : p;
    }
    if (out.size() < kMaxFetchedLines) out.push_back(line.substr(start));
}

int effective_number(const LoadedModule& module, int number) {
    if (number < 0 || number >= module.count) number = kUnrecognizedError;
    return number;
}

}  // namespace

void set_message_wrap_width(Session& session, int width) {
    session.language.wrap_width = width >= kMinWrapWidth && width <= kMaxWrapWidth ? width : kMaxWrapWidth;
}

namespace {

// ---- case tables ---------------------------------------------------------------------------

struct CaseEntry {
    uint8_t from, to;
};
// Country tables the simulated DOS hands out for code pages 437 and 850.
constexpr CaseEntry kDos437[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F}, {0x87, 0x80},
    {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92},
    {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41},
    {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
};
constexpr CaseEntry kDos850[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F}, {0x87, 0x80},
    {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7}, {0x8D, 0xDE}, {0x91, 0x92},
    {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x98, 0x59}, {0x9B, 0x9D},
    {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1},
    {0xD5, 0x49}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
};

// What INT 21h function 65h subfunction 02h returns: the size word and 128 values.
void fetch_dos_case_table(int codepage, uint8_t* table) {
    table[0] = 128;
    table[1] = 0;
    for (int i = 0; i < 128; ++i) table[2 + i] = static_cast<uint8_t>(0x80 + i);
    auto apply = [&](const CaseEntry* entries, size_t n) {
        for (size_t i = 0; i < n; ++i) table[2 + entries[i].from - 0x80] = entries[i].to;
    };
    if (codepage == 850)
        apply(kDos850, sizeof kDos850 / sizeof kDos850[0]);
    else
        apply(kDos437, sizeof kDos437 / sizeof kDos437[0]);
}

}  // namespace

// ---- loading -------------------------------------------------------------------------------

void release_language_module(Session& session) {
    release(session.language.module.index);
    release(session.language.module.text);
    session.language.module = LoadedModule{};
}

namespace {
// Owns the blocks of a load in progress: a failed load (which ends the program, or throws from
// a test's exit interceptor) gives them back and leaves the previous module as it was.
struct LoadGuard {
    LoadedModule& current;
    LoadedModule previous;
    char* scratch = nullptr;
    char* work = nullptr;
    bool done = false;
    // Keeps the new module (success) or gives it back and puts the previous one in place.
    void finish(bool success) {
        if (done) return;
        done = true;
        release(scratch);
        release(work);
        if (success) {
            release(previous.index);
            release(previous.text);
        } else {
            release(current.index);
            release(current.text);
            current = previous;
        }
    }
    explicit LoadGuard(LoadedModule& module) : current(module) {}
    ~LoadGuard() { finish(false); }
};

[[noreturn]] void fail_load(Session& session, LoadGuard& guard, int code) {
    guard.finish(false);
    module_failure(session, code);
}
}  // namespace

void load_language_module_from(Session& session, ModuleRead read, void* param, bool keep) {
    if (!keep) release_language_module(session);

    uint8_t raw[lrm::kHeaderSize] = {};
    lrm::Header header;
    if (!read_exact(read, param, raw, sizeof raw) || !lrm::parse_header(raw, header)) module_failure(session, 2231);

    // The module in use stays until the new one is complete.
    LoadedModule& module = session.language.module;
    LoadGuard guard(module);
    guard.previous = module;
    module = LoadedModule{};
    module.header = header;
    module.index = static_cast<uint8_t*>(allocate_zeroed(session, header.index_size + kSlack));
    module.text = static_cast<char*>(allocate_zeroed(session, header.text_size + kSlack));
    guard.scratch = static_cast<char*>(allocate_zeroed(session, header.scratch_size + kSlack));
    guard.work = static_cast<char*>(allocate_zeroed(session, kExplodeWorkSize));

    if (!read_exact(read, param, module.index, header.index_size)) fail_load(session, guard, 2232);
    module.count = header.index_size / 4;
    module.running_crc = 0xFFFFFFFFu;

    ModuleUnpack unpack(read, param, module);
    if (explode(unpack, unpack, guard.work) != ExplodeResult::Ok || unpack.overflow)
        fail_load(session, guard, 2232);

    uint32_t crc = ~module.running_crc;
    if (header.crc != 0 && header.crc != crc) fail_load(session, guard, 2233);

    module.yes = first_char_of(module, 2, 'Y');
    module.no = first_char_of(module, 4, 'N');
    module.loaded = true;
    guard.finish(true);
}

void load_language_module(Session& session, host::Handle file, uint32_t position, bool keep) {
    uint32_t at = 0;
    if (host::seek_file(file, position, host::SEEK_FROM_START, at) != host::E_OK) module_failure(session, 2231);
    HostSource src{file};
    load_language_module_from(session, host_read, &src, keep);
}

void load_language_module(Session& session, host::Handle file, bool keep) {
    uint32_t at = 0;
    if (host::seek_file(file, 0, host::SEEK_FROM_CURRENT, at) != host::E_OK) at = 0;
    load_language_module(session, file, at, keep);
}

bool language_module_loaded(const Session& session) { return session.language.module.loaded; }
int message_count(const Session& session) { return session.language.module.count; }
char yes_char(const Session& session) { return session.language.module.yes; }
char no_char(const Session& session) { return session.language.module.no; }

// ---- fetching ------------------------------------------------------------------------------

std::vector<std::string> fetch_message(Session& session, int number, MessageArgs args) {
    std::vector<std::string> out;
    const LoadedModule& module = session.language.module;
    number = effective_number(module, number);
    if (number >= module.count) return out;
    size_t width = static_cast<size_t>(session.language.wrap_width);
    for_each_line(module, number, lrm::kLinesPerMessageMax, [&](std::string_view line) {
        if (out.size() >= kMaxFetchedLines) return;
        wrap_into(substitute(session, line, args), width, out);
    });
    return out;
}

std::string fetch_message_line(Session& session, int number, MessageArgs args) {
    std::string out;
    const LoadedModule& module = session.language.module;
    number = effective_number(module, number);
    if (number >= module.count) return out;
    for_each_line(module, number, 1, [&](std::string_view line) { out = substitute(session, line, args); });
    return out;
}

// ---- case conversion -----------------------------------------------------------------------

void prepare_case_conversion(Session& session) {
    CaseTable& table = session.case_table;
    table.own = true;
    const StartupState& startup = session.startup;
    bool version_ok = startup.dos_major > 3 || (startup.dos_major == 3 && startup.dos_minor >= 30);
    if (!version_ok) return;
    if (host::machine_fact("country").empty()) return;  // no country information
    int country = host::machine_fact_int("country", 1);
    if (country == 1) return;
    fetch_dos_case_table(host::machine_fact_int("codepage", 437), table.dos);
    table.own = false;
}

bool using_own_case_table(const Session& session) { return session.case_table.own; }

uint8_t upper_case_char(const Session& session, uint8_t c) {
    if (c < 0x81) return ascii_upper(c);
    if (!session.case_table.own) return session.case_table.dos[2 + (c - 0x80)];
    if (c <= 0xA5) return kOwnCaseTable[c - 0x80];
    return c;
}

void upper_case_text(const Session& session, std::string& text) {
    for (char& c : text) c = static_cast<char>(upper_case_char(session, static_cast<uint8_t>(c)));
}

std::string upper_cased(const Session& session, std::string_view text) {
    std::string out(text);
    upper_case_text(session, out);
    return out;
}

void upper_case_text(const Session& session, char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(upper_case_char(session, static_cast<uint8_t>(*text)));
}
