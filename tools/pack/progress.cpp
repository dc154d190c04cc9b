// The builder's progress bar: one line on standard error, redrawn at most ten times a second.
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/ascii.h"

namespace {
constexpr int kBarWidth = 30;
constexpr size_t kItemWidth = 32;
}  // namespace

Progress::Progress(uint64_t total, bool shown) : total_(total) {
    terminal_ = shown && isatty(STDERR_FILENO);
    start_ = last_ = std::chrono::steady_clock::now();
    if (const char* ms = std::getenv("QS_PACK_PROGRESS_DELAY_MS")) {
        char* end = nullptr;
        long v = std::strtol(ms, &end, 10);
        if (end != ms && *end == '\0' && v >= 0) delay_ = std::chrono::milliseconds(v);
    }
}

void Progress::update(uint64_t done, const std::string& item) {
    if (!terminal_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start_ < delay_) return;
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
    last_ = now;
    int percent = total_ == 0 ? 100 : static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
    int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::string shown = printable_text(item.size() > kItemWidth ? item.substr(0, kItemWidth - 3) + "..." : item);
    std::fprintf(stderr, "\r[%s] %3d%%  %-*s", bar.c_str(), percent, static_cast<int>(kItemWidth), shown.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
