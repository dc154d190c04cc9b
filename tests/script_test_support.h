#pragma once
// Shared set-up for the script reader and compile pass tests: a headless host, scripts read from
// memory, exits turned into exceptions, console output captured, compile reports collected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/report.h"
#include "platform/host.h"
#include "script/compile.h"
#include "core/keywords.h"
#include "core/node.h"
#include "interp/interpreter.h"
#include "script/reader.h"
#include "startup/startup.h"
#include "vars/vars.h"

#include "test_support.h"

class ScriptTest : public ::testing::Test {
protected:
    using Ended = test_support::Ended;
    static inline std::vector<std::pair<int, int>> reports;  // (number, 1-based line)
    struct CollectReports final : CompileReports {
        void report(Session&, int number, int line) override { reports.push_back({number, line}); }
    };
    test_support::TestSession session;   // the run the reader and the compile pass report in

    void SetUp() override {
        test_support::start_host({"quillset", "--keys-text="});
        reset_compile_state(session);
        g_startup.no_direct_video = 0;
        g_startup.direct_video = 1;
        g_startup.block_keyword_warning = 0;
        session.current_script_slot = 0;
        session.state<InterpState>().control.call_level = 0;
        session.run.compile_error_count = 0;
        reports.clear();
        session.set_port<CompileReports>(std::make_unique<CollectReports>());
    }
    void TearDown() override {
        session.set_port<CompileReports>(nullptr);
        release_script_list(session.state<ScriptState>().reader.head);
        session.state<ScriptState>().reader = ReaderState{};
        session.script_table[0].head = nullptr;
        reset_compile_state(session);
        test_support::stop_host();
    }

    // Reads `text` as a whole script file; returns the nodes in order.
    std::vector<LineNode*> read(const std::string& text, bool scrambled = false, uint32_t start = 0) {
        read_script_memory(session, text.data(), text.size(), start, static_cast<uint32_t>(text.size() - start), scrambled);
        return nodes();
    }
    std::vector<LineNode*> nodes() {
        std::vector<LineNode*> out;
        for (LineNode* n = session.state<ScriptState>().reader.head; n; n = n->next) out.push_back(n);
        return out;
    }
    static std::string text_of(const LineNode* n) { return n->text ? n->text : "<null>"; }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (LineNode* n : nodes()) out.push_back(text_of(n));
        return out;
    }
    // Joins lines with CR LF (and a final CR LF).
    static std::string crlf(const std::vector<std::string>& lines) {
        std::string out;
        for (const auto& l : lines) out += l + "\r\n";
        return out;
    }
    // Runs `body`; returns the exit code it ended with, or -1 when it returned.
    template <class F> static int exit_code_of(F&& body) {
        try {
            body();
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }
};
