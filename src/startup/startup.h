#pragma once
// Start-up: the command line, the order of the start-up steps, the exit clean-up and the wiring
// of the subsystems.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/session.h"

// The exit clean-up; registered as the exit hook, runs once (guarded): the steps for the run's
// session, which then goes.
void run_exit_cleanup();
// The clean-up steps themselves for `session` (the run's, a test's, or none); the session stays.
// False when the clean-up already ran.
bool exit_cleanup(Session* session);

// ---- entry points ----------------------------------------------------------------------------
// Gives `session` the table of every subsystem's module (its command rows, built-in values and
// condition words; a keyword without a fate or a place of the search order without a row ends
// the process, code 255) and the argument expander.
void use_engine_modules(Session& session);
// use_engine_modules, then every module's state record and the objects that answer the ports
// (engine_main does it for the run's session; in-process tests do it for theirs).
void create_session_states(Session& session);
// Extract mode's own script (registered with the interpreter).
struct LineNode;
LineNode* extract_mode_script(Session& session);
int engine_main(const std::vector<std::string>& args);
// Command-line parse into the session's startup options and install mode (arguments after the
// program name). Pure: no output.
void parse_command_line(Session& session, const std::vector<std::string>& args);
// Puts the start-up globals of the exit path back to their initial state (tests).
void reset_startup_for_tests();
