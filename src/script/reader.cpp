// Script reader: blocks of up to 4095 bytes, descrambled, split into logical lines, one node
// per line, texts stored in one allocation per block.
#include "script/reader.h"

#include <cstring>
#include <new>
#include <string>

#include "script/script_internal.h"
#include "core/runtime.h"
#include "vars/register.h"

void create_script_state(Session& session) { session.create_state<ScriptState>(); }
const Module kScriptModule = {"script", {}, {}, {}, nullptr, {}, {}, create_script_state};

void release_block(void* block);  // startup: frees what allocate_zeroed gave

namespace script {

void progress_start(ScriptState& state) {
    host::console_write(std::string(21, ' '));
    state.bar_shown = true;
}

void progress_show(ScriptState& state, uint32_t done, uint32_t total) {
    if (!total || !state.bar_shown) return;
    uint64_t n = (uint64_t)done * 20 / total;
    if (n > 20) n = 20;
    std::string bar(20, '\b');
    bar.append(n, '\xFE');
    bar.append(20 - n, ' ');
    host::console_write(bar);
}

void progress_clear(ScriptState& state) {
    if (!state.bar_shown) return;
    state.bar_shown = false;
    std::string bar(20, '\b');
    bar.append(20, ' ');
    bar.append(21, '\b');
    host::console_write(bar);
}

}  // namespace script

namespace {

constexpr size_t kBlockBytes = 4095;    // one read; the buffer holds one byte more
constexpr size_t kLineLimit = 512;      // a line of this many characters is refused

// Where the bytes come from: an open file through the host layer, or memory.
struct Source {
    virtual ~Source() = default;
    virtual size_t read(uint8_t* buffer, size_t count) = 0;
    virtual void seek(uint32_t position) = 0;
};

struct FileSource final : Source {
    host::Handle handle;
    explicit FileSource(host::Handle h) : handle(h) {}
    size_t read(uint8_t* buffer, size_t count) override {
        size_t got = 0;
        if (host::read_file(handle, buffer, count, got) != host::E_OK) return 0;
        return got > count ? count : got;
    }
    void seek(uint32_t position) override {
        uint32_t at = 0;
        host::seek_file(handle, position, host::SEEK_FROM_START, at);
    }
};

struct MemorySource final : Source {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    MemorySource(const void* d, size_t s) : data(static_cast<const uint8_t*>(d)), size(s) {}
    size_t read(uint8_t* buffer, size_t count) override {
        size_t n = at < size ? size - at : 0;
        if (n > count) n = count;
        if (n) std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    }
    void seek(uint32_t position) override { at = position; }
};

[[noreturn]] void line_too_long(Session& session) {
    host::console_printf("\nError Code %d\n", 2189);
    end_program(session);
}

// The text block of the block being split: allocated when its first non-empty line is stored.
struct TextBlock {
    char* base = nullptr;
    size_t capacity = 0;
    size_t used = 0;
};

// One finished logical line: trimmed, commented out, stored and appended as a node.
void finish_line(Session& session, std::string& raw, TextBlock& block, size_t block_bytes, bool register_variables) {
    ReaderState& r = session.state<ScriptState>().reader;
    size_t begin = 0, end = raw.size();
    while (begin < end && is_space((unsigned char)raw[begin])) ++begin;
    size_t comment = raw.find(";;", begin);
    if (comment != std::string::npos) end = comment;
    // A NUL byte ends the text as the node will see it.
    const void* nul = std::memchr(raw.data() + begin, 0, end - begin);
    if (nul) end = static_cast<size_t>(static_cast<const char*>(nul) - raw.data());
    while (end > begin && is_space((unsigned char)raw[end - 1])) --end;

    ++r.line_counter;
    LineNode* node = append_node(session, r.head, r.tail);
    node->token = -1;
    node->line = r.line_counter - 1;
    if (end == begin) return;

    size_t length = end - begin;
    if (!block.base || block.used + length + 1 > block.capacity) {
        // One allocation per block; the texts of a block always fit in its byte count plus 1,
        // the second branch only guards that bound.
        size_t capacity = block.base ? length + 1 : (block_bytes + 1 > length + 1 ? block_bytes + 1 : length + 1);
        block.base = static_cast<char*>(allocate_zeroed(session, capacity));
        block.capacity = capacity;
        block.used = 0;
        node->owns_block = 1;
    }
    char* text = block.base + block.used;
    std::memcpy(text, raw.data() + begin, length);
    text[length] = 0;
    block.used += length + 1;
    node->text = text;

    if (register_variables) register_line_variables(session, text, r.line_counter);
    if (starts_with_nocase(text, "InCase")) ++r.incase_balance;
    if (starts_with_nocase(text, "EndInCase")) --r.incase_balance;
    if (!session.startup.no_direct_video) {
        if (equal_nocase(text, "SetDirectVideo On")) session.startup.direct_video = 1;
        else if (equal_nocase(text, "SetDirectVideo Off")) session.startup.direct_video = 0;
    }
}

// Splits one block of `count` bytes that starts at script offset `base`. Returns the new count
// of bytes consumed. `more` tells that script bytes remain after this block.
uint32_t split_block(Session& session, Source& source, uint8_t* buffer, size_t count, uint32_t start, uint32_t base,
                     bool more, bool register_variables) {
    TextBlock block;
    std::string line;
    line.reserve(kLineLimit);
    size_t i = 0;
    while (i < count) {
        size_t line_start = i;
        line.clear();
        bool ended = false;
        while (i < count) {
            uint8_t c = buffer[i];
            if (c == 13 || c == 26) {
                ended = true;
                break;
            }
            if (c == '-' && i + 1 < count && buffer[i + 1] == '>') {
                // Join: trailing blanks go, one blank stands for the "->" and what it skips.
                while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
                line.push_back(' ');
                i += 2;
                while (i < count && (buffer[i] == ' ' || buffer[i] == '\t')) ++i;
                while (i + 1 < count && buffer[i] == 13 && buffer[i + 1] == 10) i += 2;
                while (i < count && (buffer[i] == ' ' || buffer[i] == '\t')) ++i;
                continue;
            }
            line.push_back(static_cast<char>(c));
            if (line.size() >= kLineLimit) line_too_long(session);
            ++i;
        }
        if (!ended && more && count == kBlockBytes) {
            // The block ends inside a line: that line is read again with the next block. A line
            // that fills a whole block can never be completed.
            if (line_start == 0) line_too_long(session);
            uint32_t back = base + static_cast<uint32_t>(line_start);
            source.seek(start + back);
            return back;
        }
        if (ended) {
            ++i;  // the carriage return (or Ctrl-Z), then its line feed when it is in this block
            if (i < count && buffer[i] == 10) ++i;
        }
        finish_line(session, line, block, count, register_variables);
    }
    return base + static_cast<uint32_t>(count);
}

void read_from(Session& session, Source& source, uint32_t start, uint32_t length, bool scrambled, bool register_variables) {
    ReaderState& r = session.state<ScriptState>().reader;
    r = ReaderState{};
    r.progress = register_variables && length > 10000;
    uint8_t* buffer = session.state<ScriptState>().buffer;
    static_assert(sizeof(ScriptState::buffer) == kBlockBytes + 1, "the buffer holds one block and one byte");

    source.seek(start);
    if (r.progress) script::progress_start(session.state<ScriptState>());
    while (r.consumed < length) {
        size_t want = length - r.consumed;
        if (want > kBlockBytes) want = kBlockBytes;
        size_t got = source.read(buffer, want);
        if (got == 0) break;
        if (scrambled)
            for (size_t k = 0; k < got; ++k) buffer[k] ^= kScriptKey;
        bool more = got == want && r.consumed + got < length;
        r.consumed = split_block(session, source, buffer, got, start, r.consumed, more, register_variables);
        if (r.progress) script::progress_show(session.state<ScriptState>(), r.consumed, length);
    }
    int slot = session.current_script_slot;
    if (slot >= 0 && slot < kScriptSlots) session.script_table[slot].head = r.head;
    if (r.incase_balance != 0) {
        host::console_printf("\nError Code %d", 2242);
        end_program(session);
    }
}

}  // namespace

const uint8_t kScriptKey = 0xA5;

LineNode* append_node(Session& session, LineNode*& head, LineNode*& tail) {
    LineNode* node = new (allocate_zeroed(session, sizeof(LineNode))) LineNode();
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    return node;
}

void release_script_list(LineNode*& head) {
    LineNode* node = head;
    while (node) {
        LineNode* next = node->next;
        if (node->owns_block && node->text) release_block(node->text);
        release_block(node);
        node = next;
    }
    head = nullptr;
}

void read_script_text(Session& session, host::Handle file, uint32_t start, uint32_t length, bool scrambled,
                      bool register_variables) {
    FileSource source(file);
    read_from(session, source, start, length, scrambled, register_variables);
}

void read_script_memory(Session& session, const void* data, size_t size, uint32_t start, uint32_t length, bool scrambled,
                        bool register_variables) {
    MemorySource source(data, size);
    read_from(session, source, start, length, scrambled, register_variables);
}
