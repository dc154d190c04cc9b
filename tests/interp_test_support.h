#pragma once
// Interpreter test support: small scripts built into line nodes (with the tokens, if levels and
// case numbers the compile pass gives them) and walked by run_lines, on a headless host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "core/line.h"
#include "core/settings.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "vars/register.h"
#include "vars/vars.h"
#include "startup/startup.h"
#include "test_support.h"

namespace interp_test {

inline int keyword_token(const std::string& word) {
    for (int t = 1; t < TK_Assignment; ++t)
        if (equal_nocase(g_keyword_table[t].name, word.c_str())) return t;
    return -1;
}

// A list of nodes with the tokens, if levels and case numbers the compile pass gives them
// (enough of it for these scripts: If levels, labels, InCase labels, one kind of block).
class Script {
public:
    explicit Script(std::initializer_list<const char*> lines) {
        int if_depth = 0, incase_depth = 0, current_case = 0, line_no = 0;
        bool in_block = false;
        for (const char* l : lines) {
            const char* start = l;
            while (*start == ' ') ++start;  // as the reader does
            texts_.emplace_back(start);
            nodes_.emplace_back();
            LineNode& n = nodes_.back();
            n.line = static_cast<int16_t>(line_no++);
            std::string& t = texts_.back();
            if (t.empty()) {
                n.token = in_block ? TK_DataLine : TK_Nothing;
                continue;
            }
            n.text = t.data();
            register_line_variables(session, n.text, n.line);
            std::string rest = t;
            if (incase_depth && rest[0] == '=') {
                size_t colon = rest.find(':');
                current_case = std::atoi(rest.c_str() + 1);
                n.flags |= kNodeCaseLabel;
                size_t from = colon == std::string::npos ? rest.size() : rest.find_first_not_of(' ', colon + 1);
                rest = from == std::string::npos ? std::string() : rest.substr(from);
            }
            n.case_no = static_cast<uint8_t>(incase_depth ? current_case : 0);
            std::string word = first_word(rest.c_str());
            int token;
            if (rest.empty()) token = TK_Nothing;
            else if (rest[0] == ':' || starts_with_nocase(rest.c_str(), "[Point")) token = TK_PvPoint;
            else token = keyword_token(word);
            if (in_block) {
                if (token == TK_EndSetSupportInformation) in_block = false;
                else token = TK_DataLine;
            } else if (token == TK_SetSupportInformation) {
                in_block = true;
            } else if (token < 0 && t.find(":=") != std::string::npos) {
                token = TK_Assignment;
            }
            if (token == TK_If) ++if_depth;
            n.if_level = static_cast<uint8_t>(if_depth);
            if (token == TK_EndIf) --if_depth;
            if (token == TK_InCase) ++incase_depth;
            if (token == TK_EndInCase) { --incase_depth; current_case = 0; }
            n.token = static_cast<int16_t>(token);
        }
        for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].next = &nodes_[i + 1];
    }
    LineNode* head() { return nodes_.empty() ? nullptr : &nodes_.front(); }
    void run() { run(session); }
    // Runs the lines in the given session (one whose subsystem records outlive the script).
    void run(Session& in) {
        define_variables(in, head(), false);  // the compile pass names the numbered variables
        in.state<InterpState>().main_list_head = head();
        in.node = head();
        run_lines(in);
    }

    test_support::TestSession session;   // the run the script's lines are read and walked in

private:
    std::deque<std::string> texts_;
    std::deque<LineNode> nodes_;
};

using test_support::Ended;

// Headless host with an empty key script; `options` are further host options. A run that ends
// the program or waits for a key throws Ended instead.
inline void start_headless_host(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"quillset", "--keys-text="};
    args.insert(args.end(), options.begin(), options.end());
    test_support::start_host(std::move(args));
}

}  // namespace interp_test
