// The interpreter's hot loop: a 1,000,000-iteration While loop with IncrementNumber and an If,
// run through the engine in-process, against the same loop in bash.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>

#include "core/session.h"
#include "startup/startup.h"
#include "interp/control.h"
#include "interp/interpreter.h"
#include "core/line.h"
#include "core/keywords.h"
#include "core/node.h"
#include "vars/register.h"
#include "vars/vars.h"

namespace {

struct LoopLine {
    const char* text;
    int token;
    uint8_t if_level;
};

// The loop as the compile pass leaves it: 1000 x 1000 iterations of the inner body, so that
// no counter value spells a built-in name (a value such as 80186 would be read as one).
const LoopLine kLoop[] = {
    {"[Number3] := 0", TK_Assignment, 0},
    {"[Number1] := 0", TK_Assignment, 0},
    {"While [Number1] < 1000", TK_While, 0},
    {"IncrementNumber [Number1]", TK_IncrementNumber, 0},
    {"[Number2] := 0", TK_Assignment, 0},
    {"While [Number2] < 1000", TK_While, 0},
    {"IncrementNumber [Number2]", TK_IncrementNumber, 0},
    {"IncrementNumber [Number3]", TK_IncrementNumber, 0},
    {"If [Number2] = 500", TK_If, 1},
    {"EndIf", TK_EndIf, 1},
    {"EndWhile", TK_EndWhile, 0},
    {"EndWhile", TK_EndWhile, 0},
};

void BM_EngineWhileLoop(benchmark::State& state) {
    std::deque<std::string> texts;
    std::deque<LineNode> nodes;
    for (const LoopLine& l : kLoop) {
        texts.emplace_back(l.text);
        nodes.emplace_back();
        LineNode& n = nodes.back();
        n.text = texts.back().data();
        n.token = static_cast<int16_t>(l.token);
        n.if_level = l.if_level;
        n.line = static_cast<int16_t>(nodes.size() - 1);
    }
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    Session session;
    create_session_states(session);   // the command rows the loop's keywords run through
    for (const LineNode& n : nodes) register_line_variables(session, n.text, n.line);
    define_variables(session, &nodes.front(), false);
    for (auto _ : state) {
        session.state<InterpState>().control = ControlState{};
        session.state<InterpState>().main_list_head = &nodes.front();
        session.node = &nodes.front();
        run_lines(session);
    }
    int32_t* v = nullptr;
    if (!find_number_variable(session, "[Number3]", v) || !v || *v != 1000000)
        state.SkipWithError(("the loop counted to " + std::to_string(v ? *v : -7)).c_str());
}

void BM_BashWhileLoop(benchmark::State& state) {
    for (auto _ : state) {
        int rc = std::system(
            "bash -c 'i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); "
            "if [ $i -eq 500000 ]; then :; fi; done'");
        if (rc != 0) state.SkipWithError("bash failed");
    }
}

}  // namespace

BENCHMARK(BM_EngineWhileLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BashWhileLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
