// Child programs: the three runners (DOSBox, host processes, none), leaving the engine's screen
// while a child runs, and the confinement of DOSBox to the mounted drives.
#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_internal.h"

extern char** environ;

// Rights of later Landlock versions that older kernel headers do not name yet.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace host {
using namespace detail;

ChildRunner child_runner() {
    switch (g.exec) {
        case ExecMode::Dosbox: return ChildRunner::Dosbox;
        case ExecMode::Host: return ChildRunner::Host;
        case ExecMode::Off: break;
    }
    return ChildRunner::Off;
}

namespace {

void runner_message(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Waits for the child; a stop signal cuts the wait short and is passed on to the child, and the
// engine then ends (with its clean-up) once the child has gone. Returns the wait status.
int wait_for(pid_t pid) {
    int status = 0;
    bool passed_on = false;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    long step_ns = 100 * 1000L;  // without a process descriptor: short sleeps, growing to 20 ms
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        int sig = recorded_stop_signal();
        if (!passed_on && sig != 0) {
            kill(pid, sig);
            passed_on = true;
        }
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, 200);  // a signal ends it early (EINTR)
        } else {
            struct timespec step = {0, step_ns};
            nanosleep(&step, nullptr);
            step_ns = std::min(step_ns * 2, 20 * 1000000L);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return status;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

// In a forked child: standard input from /dev/null when headless (keys come from the script).
void child_standard_input() {
    signal(SIGXFSZ, SIG_DFL);  // ignored by the engine only
    if (!g.headless) return;
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        dup2(null_fd, STDIN_FILENO);
        close(null_fd);
    }
}

// Host directory of the current DOS directory of the current drive ("" when it does not resolve).
std::string current_host_directory() { return host_path_of("."); }

// Blank-separated words of a command tail: each becomes one argument (no shell, no quoting).
std::vector<std::string> tail_words(const std::string& tail) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        size_t start = i;
        while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
        if (i > start) words.push_back(tail.substr(start, i - start));
    }
    return words;
}

// ---- host runner -------------------------------------------------------------------------------

ChildStart start_host_child(const ChildRequest& r, int& exit_code) {
    std::string dir = current_host_directory();
    if (dir.empty()) return CHILD_NOT_STARTED;
    std::vector<std::string> args;
    std::string file;
    if (r.interpreter) {
        if (r.command.empty()) {
            if (g.headless) return exit_code = 0, CHILD_RAN;
            const char* shell = std::getenv("SHELL");
            file = shell && *shell == '/' ? shell : "/bin/sh";
            args = {file};
        } else {
            file = "/bin/sh";
            args = {"sh", "-c", cp437_to_utf8(r.command)};
        }
    } else {
        file = host_path_of(r.program);
        struct stat st;
        if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0)
            return CHILD_NOT_STARTED;
        args = {file};
        for (std::string& w : tail_words(r.tail)) args.push_back(cp437_to_utf8(w));
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn reports a failed exec itself, so a child that ends with 127 stays a child.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);  // ignored by the engine only
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    if (g.headless) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    int e = posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e == ENOMEM || e == EAGAIN) return CHILD_NO_MEMORY;
    if (e != 0) return CHILD_NOT_STARTED;
    exit_code = exit_code_of(wait_for(pid));
    return CHILD_RAN;
}

// ---- DOSBox runner -----------------------------------------------------------------------------

std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (!dir.empty()) {
            std::string file = dir + "/" + name;
            struct stat st;
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
        }
        start = end + 1;
    }
    return "";
}

// A text put into a DOSBox batch line: '%' doubled (batch lines expand variables), line ends and
// other control characters become blanks, so one text stays one line.
std::string batch_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '%') out += "%%";
        else if (u < 32 || u == 127) out += ' ';
        else out += c;
    }
    return out;
}

bool plain_host_path(const std::string& path) {
    for (char c : path)
        if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

bool write_whole(const std::string& file, const std::string& text) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

std::string read_small(const std::string& file) {
    std::string out;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[64];
    ssize_t n;
    while (out.size() < 256 && ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// The scratch directory of one DOSBox run: its configuration, the batch, the loader and its
// request, and the exit code file.
struct Scratch {
    std::string dir;
    ~Scratch() {
        if (dir.empty()) return;
        static constexpr const char* kFiles[] = {"dosbox.conf", "RUN.BAT",      "LOADER.COM",
                                       "RUN.DAT",     "EXITCODE.TXT", "dosbox.log"};
        for (const char* f : kFiles) unlink((dir + "/" + f).c_str());
        // DOSBox keeps its own settings under HOME (the scratch directory); whatever it made goes.
        std::string sub = dir + "/.dosbox";
        std::string conf = sub + "/dosbox-0.74-3.conf";
        unlink(conf.c_str());
        rmdir(sub.c_str());
        rmdir(dir.c_str());
    }
};

// ---- confinement -------------------------------------------------------------------------------
// DOSBox offers its own MOUNT to whatever runs inside it; the process is therefore confined with
// Landlock: it may read and run the system's program files, use a few devices, and reach only
// the mounted drives (read-only drives for reading) and its scratch directory.

uint64_t landlock_fs_rights(int abi) {
    uint64_t all = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
    if (abi >= 2) all |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) all |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return all;
}

constexpr uint64_t kReadRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

int landlock_abi() {
    long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return v < 0 ? 0 : static_cast<int>(v);
}

struct Grant {
    std::string path;
    uint64_t rights;
};

// In the forked child, before exec: false when the rules cannot be put in place.
bool confine(const std::vector<Grant>& grants, int abi) {
    uint64_t handled = landlock_fs_rights(abi);
    struct landlock_ruleset_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.handled_access_fs = handled;
    int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return false;
    for (const Grant& gr : grants) {
        int fd = open(gr.path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;  // not on this system
        struct stat st;
        uint64_t rights = gr.rights & handled;
        if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
            rights &= LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                      (abi >= 3 ? LANDLOCK_ACCESS_FS_TRUNCATE : 0);
        struct landlock_path_beneath_attr beneath;
        std::memset(&beneath, 0, sizeof beneath);
        beneath.allowed_access = rights;
        beneath.parent_fd = fd;
        long r = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        close(fd);
        if (r != 0) {
            close(ruleset);
            return false;
        }
    }
    bool ok = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return ok;
}

const char* mount_type(DriveKind kind) {
    switch (kind) {
        case DRV_REMOVABLE: return " -t floppy";
        case DRV_CDROM: return " -t cdrom";
        default: return "";
    }
}

// The DOSBox configuration: no sound devices, the drives mounted at their letters, the DOS
// environment, the current drive and directory, then the batch on the scratch drive.
std::string dosbox_config(char scratch_letter, const std::string& scratch_dir, bool shell_only,
                          std::vector<Grant>& grants) {
    std::string c =
        "[sdl]\noutput=surface\nautolock=false\n"
        "[dosbox]\nmemsize=16\ncaptures=" + scratch_dir + "\n"
        "[cpu]\ncycles=max\n"
        "[mixer]\nnosound=true\n"
        "[midi]\nmpu401=none\nmididevice=none\n"
        "[sblaster]\nsbtype=none\n"
        "[gus]\ngus=false\n"
        "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
        "[joystick]\njoysticktype=none\n"
        "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
        "[ipx]\nipx=false\n"
        "[autoexec]\n@ECHO OFF\n";
    for (int d = 0; d < 26; ++d) {
        const Drive& drive = g.drives[d];
        const Medium* m = drive.medium();
        if (!m || drive.kind == DRV_ABSENT || !plain_host_path(m->root)) continue;
        char letter = static_cast<char>('A' + d);
        c += std::string("MOUNT ") + letter + " \"" + m->root + "\"" + mount_type(drive.kind);
        std::string label;
        for (char ch : m->label)
            if (ch != ' ' && ch != '"' && ch != '%' && static_cast<unsigned char>(ch) >= 33) label += ch;
        if (!label.empty()) c += " -label " + label;
        c += " >NUL\n";
        bool read_only = drive.read_only || drive.kind == DRV_CDROM;
        grants.push_back({m->root, read_only ? kReadRights : ~uint64_t{0}});
    }
    c += std::string("MOUNT ") + scratch_letter + " \"" + scratch_dir + "\" >NUL\n";
    for (const std::string& e : g.env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        c += "SET " + batch_text(e) + "\n";
    }
    int cur = g.current_drive;
    if (cur >= 0 && cur < 26 && g.drives[cur].medium()) {
        c += std::string(1, static_cast<char>('A' + cur)) + ":\n";
        c += "CD \\" + batch_text(g.drives[cur].cwd) + "\n";
    }
    if (!shell_only) c += std::string("CALL ") + scratch_letter + ":\\RUN.BAT\nEXIT\n";
    return c;
}

// ---- how a program is started inside DOSBox -----------------------------------------------------
// A program file (.COM, .EXE) is started by the loader with the DOS exec call, so its command
// tail reaches it byte for byte and no shell reads it. A batch file can only run in the shell:
// its tail is then read by the shell, so a tail that the shell would take as a redirection or a
// pipe is refused. Any other file is not a program DOSBox starts.

// The loader (src/platform/dos_loader.asm, assembled at build time).
constexpr unsigned char kDosLoader[] = {
#include "dos_loader.inc"
};

constexpr size_t kLoaderRequestMax = 511;   // the loader reads 512 bytes at most and needs fewer
// A command tail's length byte says 127 at most. The program's copy (80h to FFh of its PSP)
// holds the length byte, the tail and the closing CR, so the CR of a 127-character tail falls off
// there, as DOS's exec call does it.
constexpr size_t kDosTailMax = 127;

enum class DosStart { Loader, Batch, Refused };

DosStart dos_start_of(const std::string& program) {
    size_t cut = program.find_last_of("\\/:");
    size_t dot = program.rfind('.');
    bool has_ext = dot != std::string::npos && (cut == std::string::npos || dot > cut);
    std::string ext = has_ext ? program.substr(dot) : "";
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (ext == ".COM" || ext == ".EXE") return DosStart::Loader;
    if (ext == ".BAT") return DosStart::Batch;
    return DosStart::Refused;
}

// The loader's request: the result file, the program (each a DOS path and a NUL), the tail's
// length byte, the tail as it is and a CR. "" when it does not fit the loader.
std::string loader_request(const ChildRequest& r, char scratch_letter) {
    if (r.tail.size() > kDosTailMax || r.program.find('\0') != std::string::npos) return "";
    std::string q = std::string(1, scratch_letter) + ":\\EXITCODE.TXT";
    q += '\0';
    q += r.program;
    q += '\0';
    q += static_cast<char>(r.tail.size());
    q += r.tail;
    q += '\r';
    return q.size() <= kLoaderRequestMax ? q : "";
}

// The batch for the loader: it names only files of the scratch drive, so no text of the script
// is in a line the shell reads.
std::string loader_batch(char scratch_letter) {
    std::string drive(1, scratch_letter);
    return "@ECHO OFF\r\n" + drive + ":\\LOADER.COM " + drive + ":\\RUN.DAT\r\n";
}

// The batch: the child, then its exit code written to the scratch drive (each IF ERRORLEVEL
// line that holds raises the value; the last one that holds is the code).
std::string dosbox_batch(const ChildRequest& r, char scratch_letter) {
    std::string b = "@ECHO OFF\r\n";
    if (r.interpreter) b += "CALL " + batch_text(r.command) + "\r\n";
    else b += "CALL " + batch_text(r.program) + (r.tail.empty() ? "" : " " + batch_text(r.tail)) + "\r\n";
    b += "SET QSEXIT=0\r\n";
    for (int i = 1; i <= 255; ++i) b += "IF ERRORLEVEL " + std::to_string(i) + " SET QSEXIT=" + std::to_string(i) + "\r\n";
    b += std::string("ECHO %QSEXIT% >") + scratch_letter + ":\\EXITCODE.TXT\r\n";
    return b;
}

ChildStart start_dosbox_child(const ChildRequest& r, int& exit_code) {
    bool shell_only = r.interpreter && r.command.empty();
    // DOSBox shows its screen and reads its keys only in a window: without one an interactive
    // shell could never be left, so it is not started.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool windowed = !g.headless && ((display && *display) || (wayland && *wayland));
    if (shell_only && !windowed) {
        if (!g.headless)
            runner_message("quillset: no DOS shell: DOSBox needs a display (DISPLAY or WAYLAND_DISPLAY) to show it");
        return exit_code = 0, CHILD_RAN;
    }
    DosStart how = r.interpreter ? DosStart::Batch : dos_start_of(r.program);
    if (how == DosStart::Refused) {
        runner_message("quillset: cannot start " + cp437_to_utf8(r.program) +
                       ": DOSBox starts .COM and .EXE programs and .BAT batch files only");
        return CHILD_NOT_STARTED;
    }
    if (how == DosStart::Batch && !r.interpreter && r.tail.find_first_of("<>|") != std::string::npos) {
        runner_message("quillset: cannot start the batch file " + cp437_to_utf8(r.program) +
                       ": its command tail holds <, > or |, which DOSBox's shell would read as a redirection "
                       "or a pipe (OSCommand runs a command line through the shell)");
        return CHILD_NOT_STARTED;
    }
    std::string dosbox = find_on_path("dosbox");
    if (dosbox.empty()) {
        runner_message("quillset: cannot start the child program: dosbox is not installed "
                       "(install the Debian package dosbox, or choose --exec=host or --exec=off)");
        return CHILD_NOT_STARTED;
    }
    int abi = landlock_abi();
    if (abi < 1) {
        runner_message("quillset: cannot start the child program: this kernel cannot keep DOSBox to the "
                       "mounted drives (Landlock is not available); choose --exec=host or --exec=off");
        return CHILD_NOT_STARTED;
    }
    char scratch_letter = 0;
    for (int d = 24; d >= 3 && !scratch_letter; --d)
        if (g.drives[d].kind == DRV_ABSENT) scratch_letter = static_cast<char>('A' + d);
    if (!scratch_letter) {
        runner_message("quillset: cannot start the child program: no drive letter is left for DOSBox's scratch drive");
        return CHILD_NOT_STARTED;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string templ = base + "/quillset-dosbox-XXXXXX";
    Scratch scratch;
    if (!mkdtemp(templ.data())) {
        runner_message("quillset: cannot start the child program: no scratch directory for DOSBox in " + base);
        return CHILD_NO_MEMORY;
    }
    scratch.dir = templ;
    if (!plain_host_path(scratch.dir)) return CHILD_NO_MEMORY;
    std::vector<Grant> grants;
    std::string conf = dosbox_config(scratch_letter, scratch.dir, shell_only, grants);
    if (!write_whole(scratch.dir + "/dosbox.conf", conf)) return CHILD_NO_MEMORY;
    if (how == DosStart::Loader) {
        std::string request = loader_request(r, scratch_letter);
        if (request.empty()) {
            runner_message("quillset: cannot start " + cp437_to_utf8(r.program) +
                           ": its path or command tail is too long for DOS");
            return CHILD_NOT_STARTED;
        }
        std::string loader(reinterpret_cast<const char*>(kDosLoader), sizeof kDosLoader);
        if (!write_whole(scratch.dir + "/LOADER.COM", loader) || !write_whole(scratch.dir + "/RUN.DAT", request) ||
            !write_whole(scratch.dir + "/RUN.BAT", loader_batch(scratch_letter)))
            return CHILD_NO_MEMORY;
    } else if (!shell_only && !write_whole(scratch.dir + "/RUN.BAT", dosbox_batch(r, scratch_letter))) {
        return CHILD_NO_MEMORY;
    }
    grants.push_back({scratch.dir, ~uint64_t{0}});
    for (const char* sys : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/sbin", "/etc/ld.so.cache",
                            "/etc/alsa", "/etc/fonts", "/etc/localtime", "/etc/nsswitch.conf", "/etc/passwd",
                            "/etc/group", "/etc/X11", "/proc/self", "/sys/devices/system/cpu"})
        grants.push_back({sys, kReadRights});
    for (const char* dev : {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/random", "/dev/tty"})
        grants.push_back({dev, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE});
    // The window system's socket directory, when the child is shown in a window.
    if (windowed) {
        grants.push_back({"/tmp/.X11-unix", kReadRights | LANDLOCK_ACCESS_FS_WRITE_FILE});
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime == '/') grants.push_back({runtime, kReadRights | LANDLOCK_ACCESS_FS_WRITE_FILE});
    }

    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
            entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + scratch.dir);  // DOSBox's own settings file goes there
    if (!windowed) env_text.push_back("SDL_VIDEODRIVER=dummy");
    env_text.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string conf_file = scratch.dir + "/dosbox.conf";
    std::string log_file = scratch.dir + "/dosbox.log";
    std::vector<std::string> args = {dosbox, "-conf", conf_file};
    if (!shell_only) args.push_back("-exit");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return CHILD_NO_MEMORY;
    if (pid == 0) {
        // DOSBox is the engine's helper: it goes when the engine goes, however that happens.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        child_standard_input();
        int log_fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log_fd >= 0) {
            dup2(log_fd, STDOUT_FILENO);
            dup2(log_fd, STDERR_FILENO);
            close(log_fd);
        }
        if (chdir(scratch.dir.c_str()) != 0 || !confine(grants, abi)) _exit(126);
        execve(dosbox.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = wait_for(pid);
    if (shell_only) {
        exit_code = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) < 126 ? CHILD_RAN : CHILD_FAILED;
    }
    std::string code = read_small(scratch.dir + "/EXITCODE.TXT");
    // The loader writes "E" and the DOS error number when the exec call failed.
    bool exec_error = how == DosStart::Loader && !code.empty() && code[0] == 'E';
    if (exec_error) code.erase(0, 1);
    int value = 0, digits = 0;
    for (char ch : code) {
        if (ch >= '0' && ch <= '9') {
            value = value * 10 + (ch - '0');
            if (++digits > 3) break;
        } else if (digits) {
            break;
        }
    }
    if (digits == 0 || digits > 3 || value > 255) {
        runner_message("quillset: DOSBox ended without reporting the program's exit code (status " +
                       std::to_string(exit_code_of(status)) + ")");
        return CHILD_FAILED;
    }
    if (exec_error) {
        runner_message("quillset: DOSBox could not start " + cp437_to_utf8(r.program) + " (DOS error " +
                       std::to_string(value) + ")");
        if (value == 8) return CHILD_NO_MEMORY;  // not enough memory for the program
        return value == 2 || value == 3 || value == 5 || value == 11 ? CHILD_NOT_STARTED : CHILD_FAILED;
    }
    exit_code = value;
    return CHILD_RAN;
}

}  // namespace

namespace detail {
ChildStart start_child(const ChildRequest& request, int& exit_code) {
    exit_code = 0;
    std::fflush(stdout);
    std::fflush(stderr);
    if (!request.interpreter && request.program.empty()) return CHILD_NOT_STARTED;
    switch (g.exec) {
        case ExecMode::Dosbox: return start_dosbox_child(request, exit_code);
        case ExecMode::Host: return start_host_child(request, exit_code);
        case ExecMode::Off: break;
    }
    return CHILD_NOT_STARTED;
}
}  // namespace detail

ChildStart run_child_program(const ChildRequest& request, int& exit_code) {
    act_on_stop_signal();
    bool had_screen = !g.headless;
    if (had_screen) release_screen();
    ChildStart started = start_child(request, exit_code);
    if (had_screen) {
        // Keys typed for the child stay with it: whatever is left unread is dropped.
        tcflush(STDIN_FILENO, TCIFLUSH);
        take_over_screen();
    }
    act_on_stop_signal();
    return started;
}

// ---- the plain shell command -----------------------------------------------------------------
bool run_program(std::string_view command_line, int& exit_code) {
    exit_code = 0;
    if (g.exec == ExecMode::Off) return false;
    std::string dir = current_host_directory();
    if (dir.empty()) return false;
    std::string command(command_line);
    bool had_screen = !g.headless;
    if (had_screen) release_screen();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        if (had_screen) take_over_screen();
        return false;
    }
    if (pid == 0) {
        child_standard_input();
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = wait_for(pid);
    if (had_screen) take_over_screen();
    exit_code = exit_code_of(status);
    if (WIFEXITED(status) && exit_code == 127) return false;  // the shell could not find or start it
    return true;
}

}  // namespace host
