// One Run of a trivial program through the engine's runners against starting the same program
// directly, in the same run: a DOS program that only ends (mov ax,4C00h; int 21h) in DOSBox
// headless, and /bin/true through the host runner.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/startup_e2e.h"
#include "../tests/test_support.h"
#include "exec/exec.h"
#include "platform/host.h"

// Measures the cost of launching a child process in two pairs: through run_child with a started
// host, and directly through spawn_and_wait. Drive supplies a temporary directory holding the
// small programs, and it must exist before start names it as C: and outlive the runs. Each engine
// benchmark starts the host, opens a session, loops over run_child and then stops the host.
// Directly spawned children inherit this process's environment through environ.
extern char** environ;

namespace {

using namespace startup_e2e;

bool have_dosbox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

struct Drive {
    TempDir tmp;
    // Built from tmp, so it must stay declared after it.
    std::string c = tmp / "C";
    Drive() {
        fs::create_directories(c);
        // The explicit length 5 is needed because the second byte is zero; a plain C string would
        // end after the first.
        spit(c + "/QUIT.COM", std::string("\xB8\x00\x4C\xCD\x21", 5));
        fs::copy_file("/bin/true", c + "/TRUE.EXE");  // a DOS name, so the program search finds it
    }
};

void start(const Drive& d, const char* runner) {
    test_support::start_host({"quillset", "--drive=C:" + d.c, "--keys-text=", std::string("--exec=") + runner});
}

int spawn_and_wait(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const auto& e : env_extra) env.push_back(e);
    // Pointers are taken only once env is complete, as a later push_back could move the strings
    // and leave them dangling. Both arrays end with a null pointer, as posix_spawn requires.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn wants non-const char pointers, so the arguments are copied into writable
    // strings.
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These redirections apply in the child only, keeping its output out of the benchmark's
    // report.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = 0;
    // posix_spawn does not search PATH, so callers give a full path as the first argument.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return status;
}

void BM_RunDosProgramInDosbox(benchmark::State& state) {
    if (!have_dosbox()) {
        state.SkipWithError("dosbox is not installed");
        return;
    }
    Drive d;
    start(d, "dosbox");
    test_support::TestSession session;
    for (auto _ : state) {
        SwapRequest r;
        r.program = "C:\\QUIT.COM";
        if (run_child(session, r) != 0) state.SkipWithError("the program did not end with code 0");
    }
    test_support::stop_host();
}
// The work happens in other processes, whose CPU time is not this process's own, so wall-clock
// time is what counts.
BENCHMARK(BM_RunDosProgramInDosbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// DOSBox started by hand with the same devices switched off, the drive mounted and the program run.
void BM_DosboxDirectly(benchmark::State& state) {
    if (!have_dosbox()) {
        state.SkipWithError("dosbox is not installed");
        return;
    }
    Drive d;
    std::string conf = d.tmp / "direct.conf";
    // The autoexec section ends with EXIT, so DOSBox quits after the program and waitpid can
    // return.
    spit(conf, "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
               "[midi]\nmpu401=none\nmididevice=none\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
               "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[joystick]\njoysticktype=none\n"
               "[autoexec]\nMOUNT C \"" + d.c + "\"\nC:\nQUIT.COM\nEXIT\n");
    std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + d.tmp.path};
    for (auto _ : state) spawn_and_wait({"/usr/bin/dosbox", "-conf", conf, "-exit"}, env);
}
BENCHMARK(BM_DosboxDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RunTrueOnTheHost(benchmark::State& state) {
    Drive d;
    start(d, "host");
    test_support::TestSession session;
    for (auto _ : state) {
        SwapRequest r;
        r.program = "C:\\TRUE.EXE";
        if (run_child(session, r) != 0) state.SkipWithError("true did not end with code 0");
    }
    test_support::stop_host();
}
// No fixed iteration count here: the library picks one, unlike for the DOSBox runs.
BENCHMARK(BM_RunTrueOnTheHost)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TrueDirectly(benchmark::State& state) {
    for (auto _ : state) spawn_and_wait({"/bin/true"}, {});
}
BENCHMARK(BM_TrueDirectly)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
