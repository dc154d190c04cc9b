// quillset-pack: the author's builder. Dispatches to one sub-command.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pack.h"
#include "platform/host.h"

namespace {
// Picks the sub-command named by the first argument from a table and hands it the remaining
// arguments; its return value becomes the exit status. The same table supplies the help text, so a
// new entry is both callable and listed. The whole-file read and write helpers that sub-commands
// share are here too.
struct SubCommand {
    const char* name;
    int (*run)(const PackArgs&);
    const char* summary;
};
}  // namespace

// The first string is compared with what the user types; the last is the full help line and
// repeats the name, so a rename has to change both.
static const SubCommand kCommands[] = {
    {"lrm", pack_lrm, "lrm SOURCE OUTPUT.LRM        message source -> language module"},
    {"errors", pack_errors, "errors SOURCE listerrs.idx     error descriptions -> description file"},
    {"scramble", pack_scramble, "scramble PLAIN OUTPUT          plain script -> scrambled script file"},
    {"installer", pack_installer, "installer --engine E --module M [--script S] [--library L] --output O"},
    {"library", pack_library, "library MANIFEST OUTPUT        files + manifest -> library"},
    {"verify", pack_verify, "verify LIBRARY                 unpack every member in memory, check CRCs"},
    {"check", pack_check, "check SCRIPT...                read and compile scripts as the engine does, report problems"},
    {"build", pack_build, "build MANIFEST -o SETUP        manifest + script -> one installer file"},
    {"list", pack_list, "list FILE [PATTERN...]         the members of a library or an installer file"},
    {"extract", pack_extract, "extract FILE [-d DIR] [PAT...] unpack members into DIR, checking their CRCs"},
    {"screens", pack_screens, "screens LOG -o PAGE.html        screen log -> coloured page of every snapshot"},
    {"patch", pack_patch, "patch [--name N] OLD NEW OUTPUT old + new file -> patch member"},
    {"modem", pack_modem, "modem SOURCE MODEM.DAT         modem list -> modem database (--list MODEM.DAT prints one)"},
};

static void usage(FILE* out) {
    std::fprintf(out, "usage: quillset-pack COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.summary);
    std::fprintf(out, "\n'quillset-pack COMMAND --help' describes one command.\n");
}

// Reads in binary mode so that carriage returns and other bytes arrive unchanged. An empty file
// succeeds with an empty `out`; when the file can't be opened `out` keeps its old value.
bool pack_read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quillset-pack: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The chain stops at the first step that fails, and OutputFile has printed the reason by then.
// Without a commit the destructor removes the temporary, and a regular file at `path` keeps its
// old contents.
bool pack_write_file(const std::string& path, const std::string& data, mode_t mode) {
    OutputFile out;
    return out.open(path, mode) && out.write(data) && out.commit();
}

int main(int argc, char** argv) {
    // Help that was asked for goes to standard output with status 0; a missing command prints the
    // same text to standard error with status 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("quillset-pack %s\n", host::project_version());
        return 0;
    }
    // Has to come before a sub-command opens an output, or an early stop signal would leave its
    // temporary behind.
    install_output_signal_handlers();
    // Skips the program and command names; with argc 2 the range is empty, which is valid.
    PackArgs args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        if (!c.run) {
            std::fprintf(stderr, "quillset-pack: the %s sub-command is not available in this build\n", c.name);
            return 1;
        }
        return c.run(args);
    }
    std::fprintf(stderr, "quillset-pack: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
