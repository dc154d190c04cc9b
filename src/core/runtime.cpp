// The run's shared facts, the memory helpers and the way out of the process.
#include "core/runtime.h"

#include <cstdlib>
#include <cstring>

#include "core/session.h"
#include "platform/host.h"

StartupState g_startup;
uint8_t g_install_mode = 0;
MemoryUse g_memory;

namespace {
// Every block carries its size in front so that release can account for it; 16 bytes keep
// the caller's block aligned for any type.
constexpr size_t kBlockHeader = 16;

}  // namespace

// ---- memory --------------------------------------------------------------------------------

uint32_t free_memory() { return host::largest_free_block(); }

void* allocate_zeroed(Session& session, size_t size) {
    if (size > free_memory()) {
        g_memory.out_of_memory[0] = 1;
        end_program(session);
    }
    void* raw = std::calloc(1, size + kBlockHeader);
    if (!raw) {
        g_memory.out_of_memory[0] = 1;
        end_program(session);
    }
    std::memcpy(raw, &size, sizeof size);
    g_memory.bytes_in_use += size;
    return static_cast<uint8_t*>(raw) + kBlockHeader;
}

void release_block(void* block) {
    if (!block) return;
    uint8_t* raw = static_cast<uint8_t*>(block) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    size_t& in_use = g_memory.bytes_in_use;
    in_use -= size <= in_use ? size : in_use;
    std::free(raw);
}

// ---- exit ------------------------------------------------------------------------------------

void end_program(int code) { host::exit_process(code); }

void end_program(Session& session) { end_program(session.run.exit_code); }

