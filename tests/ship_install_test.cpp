// Shipping the programs: the version both print, cmake --install into a DESTDIR with a prefix,
// and the .deb made by cpack unpacked into a scratch root, whose programs build and run the demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// Takes the programs through the routes by which users get them and proves each result by running
// it. One test installs the build tree into a staging folder, another unpacks a Debian package,
// and both hand the resulting prefix to the same demo run, which packs a library, installs it and
// then provokes a script error. The version test uses the programs straight from the build.
// Everything is written below a temporary folder, so no root rights are needed.
const std::string kDemoKeys = "x{Down}{Enter}{Ctrl-Enter}x" "n" "{Enter}{Enter}y" "x";  // the minimal install

// Sets one variable through the callable given to start, replacing a value that is already there.
// The seconds are passed on to finish.
RunResult run_with_env(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& name, const std::string& value, int seconds = 240) {
    return finish(start(program, args, cwd, [&] { setenv(name.c_str(), value.c_str(), 1); }), seconds);
}

// A directory of that name does not count, and a missing path gives false.
bool is_file(const std::string& path) { return fs::is_regular_file(path); }

// Builds the demo's library with the installed builder from the installed demo and runs the
// installed engine on it; returns drive C:'s folder.
void run_installed_demo(const TempDir& tmp, const std::string& prefix) {
    std::string media = tmp / "media", c = tmp / "c";
    fs::create_directories(media);
    fs::create_directories(c);
    std::string demo = prefix + "/share/quillset/demo";
    RunResult r = run(prefix + "/bin/quillset-pack", {"library", demo + "/demo.manifest", media + "/DEMO.PVL"}, tmp.path);
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    fs::copy_file(demo + "/demo.inf", media + "/demo.inf");
    // The free space is given as 50 * 1024 * 1024 = 52428800 bytes, so the result does not depend
    // on the disk the test runs on.
    r = run(prefix + "/bin/quillset",
            {"--source=" + media, "--drive=C:" + c, "--free=C:52428800", "--keys-text=" + kDemoKeys, "demo.inf"},
            tmp.path);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Lantern Notes 2.1 is installed in C:\\LANTERN"), std::string::npos) << r.out;
    // Compared with the source tree, not the installed demo, so damage at any stage shows:
    // installing the demo, packing the library or unpacking it.
    EXPECT_EQ(slurp(c + "/LANTERN/LANTERN.EXE"), slurp(std::string(QS_SOURCE_DIR) + "/examples/demo/files/LANTERN.EXE"));
    EXPECT_TRUE(is_file(c + "/LANTERN/INSTALL.LOG"));

    // The error descriptions come from the share directory: the media folder holds none.
    spit(media + "/bad.inf", "Frobnicate the thing\r\nSoLong\r\n");
    r = run(prefix + "/bin/quillset", {"--source=" + media, "--drive=C:" + c, "--keys-text=x", "bad.inf"}, tmp.path);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // The description must follow the number on the next line; the bare number would not be
    // enough.
    EXPECT_NE(r.out.find("Error Code 2025\nUnrecognized line\n"), std::string::npos) << r.out;
}

TEST(Ship, BothProgramsPrintTheProjectVersion) {
    TempDir tmp;
    struct Case {
        const char* program;
        std::vector<std::string> args;
    };
    // The third case puts another option first: --version must still print just the one line and
    // exit with 0.
    for (const Case& k : {Case{"quillset", {"--version"}}, Case{"quillset-pack", {"--version"}},
                          Case{"quillset", {"--drive=C:/", "--version"}}}) {
        RunResult r = run(bin(k.program), k.args, tmp.path);
        EXPECT_EQ(r.code, 0) << k.program << r.err;
        EXPECT_EQ(r.out, std::string(k.program) + " " + QS_PROJECT_VERSION + "\n") << k.program;
    }
    RunResult r = run(bin("quillset"), {"--version=2"}, tmp.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--version takes no value"), std::string::npos) << r.err;
}

TEST(Ship, InstallIntoDestdirWithAPrefix) {
    TempDir tmp;
    std::string dest = tmp / "stage";
    // CMake puts DESTDIR in front of the prefix, so /opt/qs ends up as stage/opt/qs.
    RunResult r = run_with_env(QS_CMAKE_COMMAND, {"--install", QS_BIN_DIR, "--prefix", "/opt/qs"}, tmp.path, "DESTDIR", dest);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string prefix = dest + "/opt/qs";
    for (const char* rel : {"bin/quillset", "bin/quillset-pack", "share/quillset/quillset-bare",
                            "share/quillset/ENGLISH.LRM", "share/quillset/listerrs.idx", "share/quillset/demo/demo.inf",
                            "share/quillset/demo/demo.manifest", "share/quillset/demo/files/LANTERN.EXE",
                            "share/man/man1/quillset.1", "share/man/man1/quillset-pack.1"})
        EXPECT_TRUE(is_file(prefix + "/" + rel)) << rel;
    // The check above proves only that the file exists; this one asks for permission to execute
    // it.
    EXPECT_EQ(access((prefix + "/bin/quillset").c_str(), X_OK), 0);
    EXPECT_EQ(slurp(prefix + "/share/quillset/listerrs.idx"), slurp(bin("listerrs.idx")));
    // Nothing lands outside DESTDIR's prefix.
    for (const auto& e : fs::directory_iterator(dest)) EXPECT_EQ(e.path().filename(), "opt");
    run_installed_demo(tmp, prefix);

    // An author builds an installer file from the installed share directory alone.
    std::string share = prefix + "/share/quillset";
    // Engine and module both come from the installed share directory, so a file left out of the
    // install makes this fail even though the build tree has it.
    r = run(prefix + "/bin/quillset-pack",
            {"installer", "--engine", share + "/quillset-bare", "--module", share + "/ENGLISH.LRM", "--output", tmp / "SETUP"},
            tmp.path);
    EXPECT_EQ(r.code, 0) << r.err;
    // The built installer is itself a program and answers with the engine's name, not its own file
    // name.
    r = run(tmp / "SETUP", {"--version"}, tmp.path);
    EXPECT_EQ(r.out, std::string("quillset ") + QS_PROJECT_VERSION + "\n");
}

TEST(Ship, DebianPackageDeclaresItsDependenciesAndRunsTheDemoFromAScratchRoot) {
    // The shell's exit status tells whether the tool exists; without it the test is skipped, not
    // failed.
    if (system("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir tmp;
    // The package goes to a folder of its own through -B, and the time limit is raised from the
    // usual default to 300 seconds.
    RunResult r = run(QS_CPACK_COMMAND, {"--config", std::string(QS_BIN_DIR) + "/CPackConfig.cmake", "-B", tmp / "pkg"},
                      tmp.path, 300);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string deb;
    // The package's file name is not assumed; it is found by its extension, and the loop does not
    // enter subfolders.
    for (const auto& e : fs::directory_iterator(tmp / "pkg"))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << r.out;

    r = run("/usr/bin/dpkg-deb", {"-f", deb, "Package", "Version", "Depends"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Package: quillset\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("Version: ") + QS_PROJECT_VERSION), std::string::npos) << r.out;
    // Matches names only, so version constraints after them do not matter.
    for (const char* dep : {"zlib1g", "libncursesw6", "libc6", "libstdc++6"})
        EXPECT_NE(r.out.find(dep), std::string::npos) << dep << " in " << r.out;

    std::string root = tmp / "root";
    // With -x the files are just extracted: nothing is registered with the system and no package
    // scripts run.
    r = run("/usr/bin/dpkg-deb", {"-x", deb, root}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(is_file(root + "/usr/share/man/man1/quillset.1"));
    // The package installs under /usr, so that is the prefix within the scratch root.
    run_installed_demo(tmp, root + "/usr");
}

}  // namespace
