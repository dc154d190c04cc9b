// The survey, the drive map and their built-ins through the real engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// Runs the real program on short scripts and judges it by its exit code, its output and its screen
// log. A Machine owns a temporary directory holding the script and the drive directories; run_with
// builds the command line from it, and has searches the log the run left there. The directory goes
// away with the object, so the log must be read while the Machine still lives. Keys are handed
// over in advance, and each test must supply as many as its script will ask for.
struct Machine {
    std::string dir;
    explicit Machine(const std::string& script) {
        // The process number keeps parallel test processes apart, and the counter keeps apart two
        // Machines alive in one test.
        dir = (fs::temp_directory_path() / ("qs_sysinfo_e2e_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(counter()++)))
                  .string();
        // A directory left by an earlier process with the same number could otherwise lend its
        // files to this run.
        fs::remove_all(dir);
        for (const char* sub : {"p", "c", "b"}) fs::create_directories(dir + "/" + sub);
        std::string crlf;
        for (char c : script) {
            // Gives the script DOS line ends: "SoLong\n" is written as "SoLong\r\n".
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        spit(dir + "/p/setup.inf", crlf);
    }
    ~Machine() { fs::remove_all(dir); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    RunResult run_with(const std::string& keys, std::vector<std::string> extra, bool with_script = true) {
        std::vector<std::string> args{"--source=" + dir + "/p", "--drive=C:" + dir + "/c", "--keys-text=" + keys,
                                      "--screen-log=" + dir + "/screen.log"};
        for (std::string& a : extra) {
            for (size_t at; (at = a.find("{T}")) != std::string::npos;) a.replace(at, 3, dir);
            args.push_back(a);
        }
        if (with_script) args.push_back("setup.inf");
        return run(bin("quillset"), args, dir, 60);
    }
    bool has(const std::string& text) const { return slurp(dir + "/screen.log").find(text) != std::string::npos; }
};

TEST(SysinfoEndToEnd, ProgressTextsWithDG1) {
    Machine m("SoLong\n");
    RunResult r = m.run_with("x", {"-DG1"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // Searched as one string, so the order of the steps counts and nothing may come between them.
    EXPECT_NE(r.out.find("Getting hardware configuration\nDetermining CPU type\nDetermining video adapter type\n"
                         "Determining keyboard type\nBuilding map of system's disk drives\n"
                         "Attempting to locate Microsoft Windows\nChecking for CD-ROM drives\n"),
              std::string::npos)
        << r.out;
}

TEST(SysinfoEndToEnd, DriveProbeTraceEndsWith255) {
    Machine m("SoLong\n");
    RunResult r = m.run_with("", {"-Q", "--machine=dos=3.00"});
    // Runs that reach SoLong end with 31, so 255 shows that the trace ended the program itself.
    EXPECT_EQ(r.code, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("Current drive? INT: 21 Service = 19 ax = 1900 dx = 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nDIGICARD is absent\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Remote drive?"), std::string::npos);  // no IOCTL before DOS 3.10
}

TEST(SysinfoEndToEnd, MachineValuesInAScript) {
    // Shows five pop-ups in all, one for each x in the keys below.
    Machine m("PopUp \"Win=[WindowsDirectory] Boot=[BootDrive] Mem=MAINMEMORY\"\n"
              "If VGA .AND. 80386 .AND. .NOT. MATHCOPROCESSORPRESENT\nPopUp \"vga386\"\nEndIf\n"
              "If DRIVEISREADY B\nPopUp \"B ready\"\nElse\nPopUp \"B not ready\"\nEndIf\n"
              "If MEDIAISPRESENT A\nPopUp \"A has a medium\"\nEndIf\n"
              "PopUp \"free FREESPACEONDRIVE C\"\nSoLong\n");
    fs::create_directories(m.dir + "/c/WINDOWS");
    spit(m.dir + "/c/WINDOWS/WIN.INI", "[windows]\r\n");
    // Windows is found through the PATH entry that holds WIN.INI. The boot drive is D so that it
    // cannot be confused with the mounted C.
    RunResult r = m.run_with("xxxxx", {"--floppy=B:", "--machine=floppies=2", "--machine=cpu=386", "--machine=fpu=no",
                                       "--machine=conventional=512", "--env=PATH=C:\\DOS;C:\\WINDOWS",
                                       "--machine=boot-drive=D", "--free=C:123456"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(m.has("Win=C:\\WINDOWS\\ Boot=D Mem=512"));
    EXPECT_TRUE(m.has("vga386"));
    EXPECT_TRUE(m.has("B not ready"));
    // The question about the empty drive B must be answered without a critical-error box.
    EXPECT_FALSE(m.has("critical error"));
    EXPECT_TRUE(m.has("A has a medium"));
    EXPECT_TRUE(m.has("free 123456"));
}

TEST(SysinfoEndToEnd, DefineDrive) {
    // The 5 in the last DefineDrive is no drive letter and must bring up message 2116; the two
    // pop-ups before it show that the valid definitions took effect.
    Machine m("DefineDrive Q remote fixed\nIf DRIVEISREMOTE Q .AND. DRIVECLASSOF Q = FIXED\nPopUp \"Q is remote\"\nEndIf\n"
              "DefineDrive C absent\nIf .NOT. DRIVEISPRESENT C\nPopUp \"C is gone\"\nEndIf\nDefineDrive 5 fixed\nSoLong\n");
    RunResult r = m.run_with("xxx", {});
    EXPECT_TRUE(m.has("Q is remote"));
    EXPECT_TRUE(m.has("C is gone"));
    EXPECT_TRUE(m.has("2116")) << r.out << r.err;
}

TEST(SysinfoEndToEnd, VolumeLabelMissingAsksToContinue) {
    Machine m("PopUp \"label <VOLUMELABELOF C>\"\nSoLong\n");
    // The y answers the question whether to continue, the x closes the pop-up, which then shows an
    // empty label.
    RunResult r = m.run_with("yx", {});
    EXPECT_TRUE(m.has("Cannot read the volume label of drive C")) << r.out << r.err;
    EXPECT_TRUE(m.has("label <>"));

    // A second Machine has its own log, so text from the first run cannot satisfy the check. With
    // a label there is no question, and one key is enough.
    Machine l("PopUp \"label <VOLUMELABELOF C>\"\nSoLong\n");
    r = l.run_with("x", {"--label=C:PROGRAMS123"});
    EXPECT_TRUE(l.has("label <PROGRAMS123>")) << r.out << r.err;
}

}  // namespace
