// The run's shared facts, the memory helpers and the way out of the process.
#include "core/runtime.h"

#include <cstdlib>
#include <cstring>

#include "platform/host.h"

uint8_t g_exit_code = 31;
CriticalState g_critical;
uint8_t g_out_of_memory[2] = {0, 0};
size_t g_bytes_in_use = 0;

namespace {
// Every block carries its size in front so that release can account for it; 16 bytes keep
// the caller's block aligned for any type.
constexpr size_t kBlockHeader = 16;

}  // namespace

// ---- memory --------------------------------------------------------------------------------

uint32_t free_memory() { return host::largest_free_block(); }

void* allocate_zeroed(size_t size) {
    if (size > free_memory()) {
        g_out_of_memory[0] = 1;
        end_program();
    }
    void* raw = std::calloc(1, size + kBlockHeader);
    if (!raw) {
        g_out_of_memory[0] = 1;
        end_program();
    }
    std::memcpy(raw, &size, sizeof size);
    g_bytes_in_use += size;
    return static_cast<uint8_t*>(raw) + kBlockHeader;
}

void release_block(void* block) {
    if (!block) return;
    uint8_t* raw = static_cast<uint8_t*>(block) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    g_bytes_in_use -= size <= g_bytes_in_use ? size : g_bytes_in_use;
    std::free(raw);
}

// ---- exit ------------------------------------------------------------------------------------

void end_program(int code) { host::exit_process(code); }

