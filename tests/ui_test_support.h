#pragma once
// Screen test support: a headless host driven by a key script that writes a screen log, the
// English module the build makes, and the snapshots read back from the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "core/node.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"

#include "test_support.h"

namespace ui_test {

using test_support::Ended;

// The English module the build makes, loaded into `session`, so that the boxes show their real
// texts.
inline void load_english(Session& session) {
    if (language_module_loaded(session)) return;
    static std::ifstream in;
    in.open(std::string(QS_BIN_DIR) + "/ENGLISH.LRM", std::ios::binary);
    ASSERT_TRUE(in.good());
    load_language_module_from(
        session, [](void* buffer, size_t count, size_t& got, void*) {
            in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
            got = static_cast<size_t>(in.gcount());
            return true;
        },
        nullptr, false);
    in.close();
}

// Every screen snapshot in a screen log: 25 text lines before each line of 80 '='.
inline std::vector<std::vector<std::string>> read_snapshots(const std::string& log_path) {
    std::ifstream in(log_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::vector<std::string>> out;
    for (size_t i = 25; i < lines.size(); ++i)
        if (lines[i] == std::string(80, '='))
            out.emplace_back(lines.begin() + static_cast<long>(i - 25), lines.begin() + static_cast<long>(i));
    return out;
}

// A block as line nodes: the first line gets `open`, the last `close`, the rest are data lines.
struct Block {
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<std::unique_ptr<LineNode>> nodes;
    LineNode* head() { return nodes.front().get(); }
    LineNode* last() { return nodes.back().get(); }
};

inline Block block(const std::vector<std::string>& lines, int open, int close) {
    Block b;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto node = std::make_unique<LineNode>();
        node->line = static_cast<int16_t>(i);
        node->token = i == 0 ? static_cast<int16_t>(open) : i + 1 == lines.size() ? static_cast<int16_t>(close) : static_cast<int16_t>(TK_DataLine);
        if (!lines[i].empty()) {
            auto text = std::make_unique<char[]>(lines[i].size() + 1);
            std::memcpy(text.get(), lines[i].c_str(), lines[i].size() + 1);
            node->text = text.get();
            b.texts.push_back(std::move(text));
        }
        if (!b.nodes.empty()) b.nodes.back()->next = node.get();
        b.nodes.push_back(std::move(node));
    }
    return b;
}

// A fixture for the screen's boxes, menus and dialogs: start() brings up a headless host that
// reads `keys` and logs every screen to log_path, then a fresh screen with windowing on in the
// test's session.
class ScreenTest : public ::testing::Test {
protected:
    // `name` makes the log's file name, one a test program and fixture.
    explicit ScreenTest(const std::string& name)
        : log_path((std::filesystem::temp_directory_path() /
                    ("qs_ui_" + name + "_" + std::to_string(::getpid()) + ".log"))
                       .string()) {}

    std::string log_path;
    test_support::TestSession session;   // the run the test works in

    void TearDown() override {
        host::set_exit_interceptor(nullptr);
        release_language_module(session);
        std::filesystem::remove(log_path);
    }

    void start(Session& session, const std::string& keys, const std::vector<std::string>& options = {}) {
        std::filesystem::remove(log_path);
        std::vector<std::string> args{"quillset", "--keys-text=" + keys, "--screen-log=" + log_path};
        args.insert(args.end(), options.begin(), options.end());
        test_support::start_host(std::move(args));
        load_english(session);
        create_ui_state(session);  // a fresh screen
        session.startup = StartupState{};
        ui_of(session).prompts = PromptSettings{};
        vars_state(session).builtin_state.escaped = false;
        ui_of(session).windows.pending_title.clear();
        start_windowing(session);
        ui_of(session).startup_flag = false;
    }

    std::vector<std::vector<std::string>> snapshots() const { return read_snapshots(log_path); }
    static bool contains(const std::vector<std::string>& screen, const std::string& text) {
        for (const std::string& line : screen)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string yes() const { return std::string(1, yes_char(session)); }
    std::string no() const { return std::string(1, no_char(session)); }
};

}  // namespace ui_test
