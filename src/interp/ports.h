#pragma once
// The interpreter's answers to what the folders below ask of the run: the reporter's run port,
// the screen's, the variable store's value sources and the compile pass's. Start-up makes them
// and hands them to the session.
#include <memory>

#include "core/report.h"
#include "script/compile.h"
#include "ui/boxes.h"
#include "vars/vars.h"

std::unique_ptr<ReportRun> make_report_run();
std::unique_ptr<ScreenRun> make_screen_run();
std::unique_ptr<ValueSources> make_value_sources();
std::unique_ptr<CompileRun> make_compile_run();
