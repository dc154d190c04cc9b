// Files the engine writes in place (the log, the trace file, the library header dump) under names
// that are links: a hard link or a symbolic link to a file outside the mounted drive never gets a
// byte, the name on the drive gets its lines in a file of its own. And CopyFiles onto a name that
// is no file (a named pipe, a socket) says which file could not be made, at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "library_support.h"

using namespace library_test;

namespace {

std::string script(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

struct stat status_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

const std::string kOutside = "the user's own file outside the drive\r\n";
const std::string kEarlier = "an earlier run\r\n";

// A product with one small member and a file to copy, and a file outside the drive C:.
struct LinkProduct : Product {
    std::string outside;
    LinkProduct() {
        source("a.txt", "a\r\n");
        EXPECT_EQ(library("product P\nversion 1\nfile src/a.txt date=1993-03-15 time=14:05:10\n").code, 0);
        fs::create_directories(c + "/SRC");
        spit(c + "/SRC/B.TXT", "b\r\n");
        fs::create_directories(tmp / "outside");
        outside = tmp / "outside/KEEP.TXT";
        spit(outside, kOutside);
    }
};

struct WriterCase {
    const char* name;
    const char* file;                // the file written in place, below C:
    std::vector<std::string> lines;  // the script
    std::vector<std::string> options;
    std::string written;             // what the run adds to the file
};
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

const WriterCase kWriters[] = {
    {"LogOfGetQuedFiles", "DEST/LOGFILE",
     {"[InstallationDirectory] := C:\\DEST", "Logging On", "QueAllFiles", "GetQuedFiles", "SoLong Quietly"},
     {},
     "==========\r\nExtracting Files:\r\nC:\\DEST\\A.TXT\r\n   3/15/93  14: 5:10  3\r\n"},
    {"LogOfCopyFiles", "LOGS/COPY.LOG",
     {"Logging On", "SetLogFileTo C:\\LOGS\\COPY.LOG", "CopyFiles from C:\\SRC to C:\\DST", "B.TXT", "EndCopyFiles",
      "SoLong Quietly"},
     {},
     "==========\r\nCopying files from C:\\SRC\\ to C:\\DST\\\r\n  B.TXT\r\n\r\n"},
    {"TraceFile", "TRACE.TXT", {"Delay 0", "SoLong Quietly"}, {"-DG2C:\\TRACE.TXT"}, "1. Delay 0\r\n2. SoLong Quietly\r\n"},
    {"LibraryHeaderDump", "VETCH.HDR", {"QueAllFiles", "SoLong Quietly"}, {"-DG5"}, "\r\n=============================="},
};

class WriterOverALink : public ::testing::TestWithParam<WriterCase> {};

// The name is a second hard link of a file outside the drive: that file keeps its bytes and its
// inode, the name on the drive becomes a file of its own holding the earlier bytes and the run's.
// A second run appends to that same file in place.
TEST_P(WriterOverALink, AHardLinkToAFileOutsideTheDrive) {
    const WriterCase& w = GetParam();
    LinkProduct p;
    std::string name = p.target(w.file);
    fs::create_directories(fs::path(name).parent_path());
    spit(p.outside, kEarlier);
    chmod(p.outside.c_str(), 0640);
    ASSERT_EQ(link(p.outside.c_str(), name.c_str()), 0);
    const struct stat before = status_of(p.outside);
    RunResult r = p.engine(script(w.lines), "", w.options);
    ASSERT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(slurp(p.outside), kEarlier);
    const struct stat out = status_of(p.outside), in = status_of(name);
    EXPECT_EQ(out.st_ino, before.st_ino);
    EXPECT_EQ(out.st_nlink, 1u);
    EXPECT_TRUE(S_ISREG(in.st_mode));
    EXPECT_NE(in.st_ino, out.st_ino);
    EXPECT_EQ(in.st_mode & 07777, 0640u);  // the copy keeps the file's permission bits
    std::string log = slurp(name);
    EXPECT_EQ(log.rfind(kEarlier + w.written, 0), 0u) << log;
    for (const auto& e : fs::directory_iterator(fs::path(name).parent_path()))
        EXPECT_NE(e.path().filename().string().rfind(".~qs", 0), 0u) << e.path();

    r = p.engine(script(w.lines), "Y", w.options);
    ASSERT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_EQ(status_of(name).st_ino, in.st_ino);
    EXPECT_EQ(slurp(name).rfind(log + w.written, 0), 0u) << slurp(name);
    EXPECT_EQ(slurp(p.outside), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(LibraryLinks, WriterOverALink, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

const std::vector<std::string> kCopyWithLog = {
    "Logging On", "SetLogFileTo C:\\LOGS\\COPY.LOG", "CopyFiles from C:\\SRC to C:\\DST", "B.TXT", "EndCopyFiles",
    "CreateFile C:\\AFTER", "SoLong Quietly"};

// A log name that is a symbolic link: one leading off the drive is refused as the log that cannot
// be opened (message 89), its target untouched; one leading to a file on the drive that shares its
// inode with a file outside gives way to a file of its own, and neither of the two changes.
TEST(LibraryLinks, ALogNameThatIsASymbolicLink) {
    {
        LinkProduct p;
        fs::create_directories(p.target("LOGS"));
        fs::create_symlink(p.outside, p.target("LOGS/COPY.LOG"));
        RunResult r = p.engine(script(kCopyWithLog), "Y");
        EXPECT_NE(r.err, "timed out");
        EXPECT_NE(p.screen_text().find("File C:\\LOGS\\COPY.LOG not open"), std::string::npos) << p.screen_text();
        EXPECT_EQ(slurp(p.outside), kOutside);
        EXPECT_TRUE(fs::is_symlink(p.target("LOGS/COPY.LOG")));
        EXPECT_FALSE(fs::exists(p.target("DST/B.TXT")));
    }
    {
        LinkProduct p;
        fs::create_directories(p.target("LOGS"));
        ASSERT_EQ(link(p.outside.c_str(), p.target("SHARED.LOG").c_str()), 0);
        fs::create_symlink("../SHARED.LOG", p.target("LOGS/COPY.LOG"));
        RunResult r = p.engine(script(kCopyWithLog), "");
        ASSERT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
        EXPECT_EQ(slurp(p.outside), kOutside);
        EXPECT_EQ(status_of(p.target("SHARED.LOG")).st_ino, status_of(p.outside).st_ino);
        EXPECT_FALSE(fs::is_symlink(p.target("LOGS/COPY.LOG")));
        EXPECT_EQ(slurp(p.target("LOGS/COPY.LOG")),
                  kOutside + "==========\r\nCopying files from C:\\SRC\\ to C:\\DST\\\r\n  B.TXT\r\n\r\n");
        EXPECT_EQ(slurp(p.target("DST/B.TXT")), "b\r\n");
    }
}

// A kill while the log, once a hard link to a file outside, takes lines: the name holds its
// earlier lines and every line written before the kill, the outside file none of them.
TEST(LibraryLinks, AKilledRunKeepsTheLinesOfALogThatWasALink) {
    Product p;
    p.source("small.txt", "small\r\n");
    p.source("big.bin", std::string(64u << 20, '\0'));
    ASSERT_EQ(p.library("product P\nversion 1\nlevel 1\nfile src/small.txt date=1993-03-15 time=14:05:10\n"
                        "file src/big.bin method=deflate\n").code, 0);
    fs::remove(p.src + "/big.bin");
    fs::create_directories(p.target("DEST"));
    fs::create_directories(p.tmp / "outside");
    std::string outside = p.tmp / "outside/KEEP.TXT";
    spit(outside, kEarlier);
    ASSERT_EQ(link(outside.c_str(), p.target("DEST/LOGFILE").c_str()), 0);
    const std::string lines = kEarlier + "==========\r\nExtracting Files:\r\nC:\\DEST\\SMALL.TXT\r\n"
                              "   3/15/93  14: 5:10  7\r\nC:\\DEST\\BIG.BIN\r\n";
    Started s = p.start_engine(
        script({"[InstallationDirectory] := C:\\DEST", "Logging ON", "QueAllFiles", "GetQuedFiles", "SoLong Quietly"}), "");
    ASSERT_TRUE(kill_once_file_holds(s, p.target("DEST/LOGFILE"), lines))
        << "the log never showed its lines while the engine ran: " << slurp(p.target("DEST/LOGFILE"));
    EXPECT_EQ(slurp(p.target("DEST/LOGFILE")), lines);
    EXPECT_EQ(slurp(outside), kEarlier);
}

// ---- CopyFiles onto names that are no files -------------------------------------------------------

struct NotAFile {
    const char* name;
    std::function<void(const std::string& c)> make;  // puts it in place below the drive's folder
    std::string destination;
    std::string message;  // on the screen and as the log's error line
};
void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

void make_socket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

class CopyOntoNotAFile : public ::testing::TestWithParam<NotAFile> {};

// The copy is refused at once with the name of the file that could not be made (or of the
// directory that could not be), the name stays what it was, and the block and script go on.
TEST_P(CopyOntoNotAFile, NamesTheFileThatCannotBeMade) {
    const NotAFile& n = GetParam();
    // A socket's path must be short: the product folder goes in the memory folder or /tmp.
    Product p(memory_folder().empty() ? "/tmp" : memory_folder());
    fs::create_directories(p.c + "/SRC");
    spit(p.c + "/SRC/A.TXT", "a\r\n");
    spit(p.c + "/SRC/B.TXT", "b\r\n");
    fs::create_directories(p.c + "/DST");
    n.make(p.c);
    const struct stat before = status_of(p.c + "/DST/A.TXT");
    RunResult r = p.engine(script({"Logging On", "SetLogFileTo C:\\COPY.LOG", "CopyFiles from C:\\SRC to " + n.destination,
                                   "A.TXT", "B.TXT", "EndCopyFiles", "CreateFile C:\\AFTER", "SoLong Quietly"}),
                           "YY", {}, "", 20);
    ASSERT_NE(r.err, "timed out");
    EXPECT_EQ(r.code, 31) << r.out << r.err << p.screen_text();
    EXPECT_NE(p.screen_text().find(n.message), std::string::npos) << p.screen_text();
    EXPECT_EQ(p.screen_text().find("unable to create directory C:\\DST\\A.TXT"), std::string::npos) << p.screen_text();
    EXPECT_NE(slurp(p.c + "/COPY.LOG").find("     " + n.message + "\r\n"), std::string::npos) << slurp(p.c + "/COPY.LOG");
    EXPECT_TRUE(fs::exists(p.c + "/AFTER"));
    const struct stat after = status_of(p.c + "/DST/A.TXT");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
}

INSTANTIATE_TEST_SUITE_P(
    LibraryLinks, CopyOntoNotAFile,
    ::testing::Values(
        NotAFile{"NamedPipe", [](const std::string& c) { ASSERT_EQ(mkfifo((c + "/DST/A.TXT").c_str(), 0644), 0); },
                 "C:\\DST", "creating a binary file: C:\\DST\\A.TXT"},
        NotAFile{"Socket", [](const std::string& c) { make_socket(c + "/DST/A.TXT"); }, "C:\\DST",
                 "creating a binary file: C:\\DST\\A.TXT"},
        // The destination itself is a pipe: the directory cannot be made.
        NotAFile{"DestinationIsANamedPipe", [](const std::string& c) { ASSERT_EQ(mkfifo((c + "/PIPE").c_str(), 0644), 0); },
                 "C:\\PIPE", "unable to create directory C:\\PIPE"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
