#pragma once
// Shared set-up for the variable store tests: a fresh store, errors caught by number, scripts
// built from lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/node.h"
#include "startup/startup.h"
#include "vars/register.h"
#include "vars/vars.h"

#include "test_support.h"

class VarsTest : public ::testing::Test {
protected:
    using Ended = test_support::Ended;
    static inline std::vector<std::pair<int, std::string>> errors;
    struct CollectErrors final : VarsErrors {
        void error(Session&, int number, const std::string& text, bool) override { errors.push_back({number, text}); }
    };
    test_support::TestSession session;   // the run the store's entry points report in

    // A fresh host: headless, fixed clock, the host's current directory as drive C:, plus `options`.
    static void start_host(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"quillset", "--keys-text=", "--machine=date=1995-03-05",
                                          "--machine=time=14:05:10"};
        args.insert(args.end(), options.begin(), options.end());
        test_support::start_host(std::move(args));
    }

    void SetUp() override {
        start_host();
        errors.clear();
        session.state<InterpState>().control.call_level = 0;
        session.run.compile_error_count = 0;
        session.set_port<VarsErrors>(std::make_unique<CollectErrors>());
    }
    void TearDown() override {
        host::reset_for_tests();
        session.set_port<VarsErrors>(nullptr);
        session.state<InterpState>().control.call_level = 0;
    }
    static int last_error() { return errors.empty() ? 0 : errors.back().first; }

    // A script as a node list; empty strings become empty lines.
    struct Script {
        // Owns the characters the nodes point at. Texts and nodes are separate heap blocks, so
        // moving a Script keeps the raw pointers valid; they die with it.
        std::vector<std::unique_ptr<char[]>> texts;
        std::vector<std::unique_ptr<LineNode>> nodes;
        LineNode* head() { return nodes.empty() ? nullptr : nodes.front().get(); }
        LineNode* at(size_t i) { return nodes[i].get(); }
    };
    Script script(const std::vector<std::string>& lines, bool register_lines = true) {
        Script s;
        for (size_t i = 0; i < lines.size(); ++i) {
            auto node = std::make_unique<LineNode>();
            node->line = (int16_t)i;
            if (!lines[i].empty()) {
                auto text = std::make_unique<char[]>(lines[i].size() + 1);
                std::memcpy(text.get(), lines[i].c_str(), lines[i].size() + 1);
                node->text = text.get();
                s.texts.push_back(std::move(text));
                if (register_lines) register_line_variables(session, node->text, (int)i + 1);
            }
            if (!s.nodes.empty()) s.nodes.back()->next = node.get();
            s.nodes.push_back(std::move(node));
        }
        return s;
    }
    // Compiles the DefineVariables block of `lines`; returns the first node to interpret.
    LineNode* define(Script& s) { return define_variables(session, s.head(), false); }

    std::string value_of(const std::string& name) {
        std::string buffer = name;
        variable_value_text(session, buffer);
        return buffer;
    }
    std::string expanded(std::string text) {
        expand_text(session, text);
        return text;
    }
};
