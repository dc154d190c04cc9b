#pragma once
// The engine in-process for a test: a fresh host started with given arguments, whose exit
// throws Ended instead of ending the test program.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "startup/startup.h"

namespace test_support {

// What the exit interceptor throws: the program ended with `code`.
struct Ended : std::runtime_error {
    int code;
    explicit Ended(int c) : std::runtime_error("ended"), code(c) {}
};

// A fresh host started with `args` (the program name first); ending the program throws Ended.
// Returns the engine's arguments.
inline std::vector<std::string> start_host(std::vector<std::string> args) {
    host::reset_for_tests();
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> rest = host::init(static_cast<int>(args.size()), argv.data());
    register_subsystems();
    host::set_exit_interceptor([](int code) { throw Ended(code); });
    return rest;
}

}  // namespace test_support
