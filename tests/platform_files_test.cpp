// File services: containment beneath the drive root, case-insensitive lookup, attributes, dates,
// find, the create-and-rename rule and DOS error codes.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "faulty_system.h"
#include "platform_test_support.h"

using namespace platform_test;
using test_support::FaultySystem;

namespace {

// Packs a date the DOS way: years since 1980 from bit 9, the month from bit 5, the day in the low
// five bits. 5 March 1995 gives 15, 3 and 5, which is 0x1E65. The seven year bits cover 1980 to
// 2107.
uint16_t dos_date(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
// Hours start at bit 11, minutes at bit 5, and the low five bits count two-second steps. 14:05:10
// becomes 0x70A5; an odd second is rounded down.
uint16_t dos_time(int h, int mi, int s) { return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

std::string read_dos(const std::string& dos) {
    host::Handle h;
    if (host::open_file(dos, host::OPEN_READ, h) != host::E_OK) return "<none>";
    std::string out;
    char buf[256];
    size_t got = 0;
    while (host::read_file(h, buf, sizeof buf, got) == host::E_OK && got > 0) out.append(buf, got);
    host::close_file(h);
    return out;
}

// Returns the first error met. The handle is closed even after a failed write, and a close error
// counts as well, because a created file only takes its real name when it is closed.
int write_dos(const std::string& dos, const std::string& data, uint8_t attr = 0) {
    host::Handle h;
    int e = host::create_file(dos, attr, h);
    if (e != host::E_OK) return e;
    size_t put = 0;
    e = host::write_file(h, data.data(), data.size(), put);
    int c = host::close_file(h);
    return e != host::E_OK ? e : c;
}

class Files : public HostTest {
protected:
    std::string root, outside;
    void SetUp() override {
        HostTest::SetUp();
        root = mkdir("root");
        outside = mkdir("outside");
        spit(outside + "/SECRET.TXT", "secret");
        spit(root + "/SUB/IN.TXT", "inside");
        spit(root + "/readme.txt", "lower");
        symlink("../outside", (root + "/ESC").c_str());
        symlink(outside.c_str(), (root + "/ABS").c_str());
        symlink("../../outside/SECRET.TXT", (root + "/SUB/UP").c_str());
        symlink("SUB", (root + "/INLINK").c_str());
        symlink("IN.TXT", (root + "/SUB/SAME").c_str());
        symlink("..", (root + "/SUB/BACK").c_str());
        symlink("../..", (root + "/SUB/UP2").c_str());
        start({"--drive=D:" + root, "--drive=E:" + mkdir("other"), "--keys-text="});
        ASSERT_EQ(host::set_current_drive(3), host::E_OK);
    }
};

// Every way of naming something outside D:'s root fails, and nothing outside is touched; with
// the kernel's resolver and with the hand walk used where it is missing.
TEST_F(Files, NoPathReachesOutsideTheDrive) {
    for (bool walk : {false, true}) {
        FaultySystem system;
        if (walk) system.lack(host::Capability::Openat2);
        struct {
            const char* path;
            std::string want;  // content, or "<none>" when the open must fail
        } reads[] = {
            {"D:\\..\\..\\SECRET.TXT", "<none>"},       // ".." stops at the root
            {"D:\\..\\outside\\SECRET.TXT", "<none>"},
            {"D:\\ESC\\SECRET.TXT", "<none>"},          // relative link out of the root
            {"D:\\ABS\\SECRET.TXT", "<none>"},          // absolute link
            {"D:\\SUB\\UP", "<none>"},                  // link to a file outside
            {"D:/etc/passwd", "<none>"},                // host-style absolute names stay inside
            {"D:\\SUB\\..\\..\\..\\SUB\\IN.TXT", "inside"},
            {"D:\\INLINK\\IN.TXT", "inside"},           // links inside the root work
            {"D:\\SUB\\SAME", "inside"},
            {"D:\\SUB\\BACK\\readme.txt", "lower"},          // a link up that stays inside
            {"D:\\SUB\\BACK\\SUB\\BACK\\SUB\\IN.TXT", "inside"},
            {"D:\\SUB\\UP2\\outside\\SECRET.TXT", "<none>"}, // a link up past the root
            {"D:SUB\\IN.TXT", "inside"},
        };
        for (const auto& r : reads) EXPECT_EQ(read_dos(r.path), r.want) << r.path << " walk=" << walk;

        host::Handle h = -1;
        EXPECT_EQ(host::open_file("D:\\ESC\\SECRET.TXT", host::OPEN_READ, h), host::E_PATH_NOT_FOUND);
        EXPECT_NE(write_dos("D:\\ESC\\NEW.TXT", "x"), host::E_OK);
        EXPECT_NE(write_dos("D:\\SUB\\UP", "x"), host::E_OK);
        EXPECT_NE(host::delete_file("D:\\ESC\\SECRET.TXT"), host::E_OK);
        EXPECT_NE(host::make_directory("D:\\ESC\\NEWDIR"), host::E_OK);
        EXPECT_NE(host::rename_file("D:\\ESC\\SECRET.TXT", "D:\\GOT.TXT"), host::E_OK);
        EXPECT_NE(host::set_attributes("D:\\ABS\\SECRET.TXT", host::ATTR_READONLY), host::E_OK);
        EXPECT_NE(host::change_directory("D:\\ESC"), host::E_OK);
        std::vector<host::FindEntry> found;
        EXPECT_EQ(host::find_files("D:\\ESC\\*.*", 0x16, found), host::E_PATH_NOT_FOUND);
        EXPECT_EQ(host::host_path_of("D:\\ESC\\SECRET.TXT"), "");
    }
    EXPECT_EQ(slurp(outside + "/SECRET.TXT"), "secret");
    EXPECT_FALSE(fs::exists(outside + "/NEW.TXT"));
    EXPECT_FALSE(fs::exists(outside + "/NEWDIR"));
    EXPECT_TRUE(fs::exists(outside + "/SECRET.TXT"));
    EXPECT_FALSE(fs::exists(root + "/GOT.TXT"));
    // Links leading out are not listed either.
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\*.*", 0x16, found), host::E_OK);
    for (const auto& f : found) {
        EXPECT_NE(f.name, "ESC");
        EXPECT_NE(f.name, "ABS");
    }
}

TEST_F(Files, LookupIgnoresCaseAndNewNamesKeepTheirSpelling) {
    EXPECT_EQ(read_dos("D:\\README.TXT"), "lower");
    EXPECT_EQ(read_dos("d:\\ReadMe.Txt"), "lower");
    EXPECT_EQ(read_dos("D:\\sub\\in.txt"), "inside");
    // Rewriting an existing file keeps the host's spelling: no second file appears.
    ASSERT_EQ(write_dos("D:\\README.TXT", "upper"), host::E_OK);
    EXPECT_EQ(slurp(root + "/readme.txt"), "upper");
    EXPECT_FALSE(fs::exists(root + "/README.TXT"));
    ASSERT_EQ(write_dos("D:\\SUB\\NewFile.Txt", "n"), host::E_OK);
    // A new name is stored as typed, without being folded to upper case.
    EXPECT_TRUE(fs::exists(root + "/SUB/NewFile.Txt"));
    // The umask can only be read by setting it, so the old value is put back at once. With a umask
    // of 022 the expected mode is 0644.
    mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(fs::status(root + "/SUB/NewFile.Txt").permissions() & fs::perms::all,
              static_cast<fs::perms>(0666 & ~mask));  // as a plain create would make it
    ASSERT_EQ(host::make_directory("D:\\MixedDir"), host::E_OK);
    EXPECT_TRUE(fs::is_directory(root + "/MixedDir"));
    // The name differs only in case, so it counts as existing and cannot be created again.
    EXPECT_EQ(host::make_directory("D:\\MIXEDDIR"), host::E_ACCESS_DENIED);
    // A file name with a trailing dot is the name without an extension.
    spit(root + "/NOEXT", "bare");
    EXPECT_EQ(read_dos("D:\\NOEXT."), "bare");
    // Renaming to another spelling of the same name is allowed.
    ASSERT_EQ(host::rename_file("D:\\README.TXT", "D:\\ReadMe.TXT"), host::E_OK);
    EXPECT_TRUE(fs::exists(root + "/ReadMe.TXT"));
    EXPECT_FALSE(fs::exists(root + "/readme.txt"));
}

// Two numberings meet here: get_current_directory takes 0 for the current drive and 1 for A:, so
// D: is 4, while set_current_drive and current_drive count from zero, so D: is 3.
TEST_F(Files, CurrentDirectoriesPerDrive) {
    ASSERT_EQ(host::change_directory("D:\\sub"), host::E_OK);
    std::string cwd;
    ASSERT_EQ(host::get_current_directory(4, cwd), host::E_OK);
    // The result has neither drive letter nor leading backslash, and gives SUB although the change
    // was asked for in lower case.
    EXPECT_EQ(cwd, "SUB");
    EXPECT_EQ(read_dos("IN.TXT"), "inside");
    EXPECT_EQ(read_dos("..\\SUB\\IN.TXT"), "inside");
    EXPECT_EQ(host::change_directory("D:\\NOPE"), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::change_directory("D:\\readme.txt"), host::E_PATH_NOT_FOUND);
    // The current directory has an error code of its own, checked ahead of the fact that SUB is
    // not empty, which would give access denied.
    EXPECT_EQ(host::remove_directory("D:\\SUB"), host::E_CURRENT_DIRECTORY);
    ASSERT_EQ(host::change_directory("E:\\"), host::E_OK);
    EXPECT_EQ(host::current_drive(), 3);  // changing E:'s directory leaves the current drive
    ASSERT_EQ(host::get_current_directory(0, cwd), host::E_OK);
    // SUB is still current, so neither the two failed changes nor the change on E: disturbed it.
    EXPECT_EQ(cwd, "SUB");
    EXPECT_EQ(host::get_current_directory(26, cwd), host::E_INVALID_DRIVE);
    EXPECT_EQ(host::set_current_drive(7), host::E_INVALID_DRIVE);
    EXPECT_EQ(host::host_path_of("."), root + "/SUB");
}

// Fixes which DOS code belongs to which failure, since callers may branch on the exact number. A
// missing last part gives file not found; a missing directory before it gives path not found.
TEST_F(Files, ErrorCodes) {
    host::Handle h;
    EXPECT_EQ(host::open_file("D:\\MISSING.TXT", host::OPEN_READ, h), host::E_FILE_NOT_FOUND);
    EXPECT_EQ(host::open_file("D:\\NODIR\\X.TXT", host::OPEN_READ, h), host::E_PATH_NOT_FOUND);
    // An unknown drive in a file name counts as a bad path here, whereas set_current_drive reports
    // an invalid drive.
    EXPECT_EQ(host::open_file("Q:\\X.TXT", host::OPEN_READ, h), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::open_file("D:\\SUB", host::OPEN_READ, h), host::E_ACCESS_DENIED);
    // Wildcards are refused when opening, even though readme.txt would match this pattern.
    EXPECT_EQ(host::open_file("D:\\*.TXT", host::OPEN_READ, h), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::create_file("D:\\SUB", 0, h), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::delete_file("D:\\MISSING.TXT"), host::E_FILE_NOT_FOUND);
    EXPECT_EQ(host::delete_file("D:\\SUB"), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::make_directory("D:\\SUB"), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::make_directory("D:\\NODIR\\NEW"), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::remove_directory("D:\\SUB"), host::E_ACCESS_DENIED);  // not empty
    EXPECT_EQ(host::remove_directory("D:\\NOPE"), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::remove_directory("D:\\readme.txt"), host::E_PATH_NOT_FOUND);
    // Rename does not overwrite: an existing target is refused and both files stay as they are.
    EXPECT_EQ(host::rename_file("D:\\readme.txt", "D:\\SUB\\IN.TXT"), host::E_ACCESS_DENIED);
    // Moving between drives is left to the caller, who has to copy instead; the code tells this
    // case apart from a refused target.
    EXPECT_EQ(host::rename_file("D:\\readme.txt", "E:\\readme.txt"), host::E_NOT_SAME_DEVICE);
    EXPECT_EQ(host::rename_file("D:\\MISSING", "D:\\X"), host::E_FILE_NOT_FOUND);
    size_t got = 0;
    EXPECT_EQ(host::read_file(99, nullptr, 0, got), host::E_INVALID_HANDLE);
    EXPECT_EQ(host::close_file(99), host::E_INVALID_HANDLE);

    // Read-only blocks deleting, recreating and opening for writing, but not reading. The
    // attribute has to be cleared before the delete below can succeed.
    ASSERT_EQ(host::set_attributes("D:\\readme.txt", host::ATTR_READONLY), host::E_OK);
    EXPECT_EQ(host::delete_file("D:\\readme.txt"), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::create_file("D:\\readme.txt", 0, h), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::open_file("D:\\readme.txt", host::OPEN_READWRITE, h), host::E_ACCESS_DENIED);
    ASSERT_EQ(host::open_file("D:\\readme.txt", host::OPEN_READ, h), host::E_OK);
    host::close_file(h);
    ASSERT_EQ(host::set_attributes("D:\\readme.txt", 0), host::E_OK);
    EXPECT_EQ(host::delete_file("D:\\readme.txt"), host::E_OK);
    EXPECT_FALSE(fs::exists(root + "/readme.txt"));
    // The directory attribute describes what an entry is and cannot be given to a file.
    EXPECT_EQ(host::set_attributes("D:\\SUB\\IN.TXT", host::ATTR_DIRECTORY), host::E_ACCESS_DENIED);

    // Handles: a read handle cannot write; seeking before the start fails.
    ASSERT_EQ(host::open_file("D:\\SUB\\IN.TXT", host::OPEN_READ, h), host::E_OK);
    size_t put = 0;
    EXPECT_EQ(host::write_file(h, "x", 1, put), host::E_ACCESS_DENIED);
    uint32_t pos = 0;
    EXPECT_EQ(host::seek_file(h, -1, host::SEEK_FROM_START, pos), host::E_INVALID_FUNCTION);
    // The file holds the six bytes "inside", so two back from the end is position 4.
    EXPECT_EQ(host::seek_file(h, -2, host::SEEK_FROM_END, pos), host::E_OK);
    EXPECT_EQ(pos, 4u);
    uint32_t len = 0;
    EXPECT_EQ(host::file_length(h, len), host::E_OK);
    EXPECT_EQ(len, 6u);
    host::close_file(h);
}

// Opening for read and write changes the existing file directly. Writing XY at position 2 turns
// "inside" into "inXYde", and the empty write then cuts the file at position 4.
TEST_F(Files, WriteAndTruncateInPlace) {
    host::Handle h;
    ASSERT_EQ(host::open_file("D:\\SUB\\IN.TXT", host::OPEN_READWRITE, h), host::E_OK);
    uint32_t pos;
    ASSERT_EQ(host::seek_file(h, 2, host::SEEK_FROM_START, pos), host::E_OK);
    size_t put = 0;
    ASSERT_EQ(host::write_file(h, "XY", 2, put), host::E_OK);
    EXPECT_EQ(put, 2u);
    ASSERT_EQ(host::write_file(h, "", 0, put), host::E_OK);  // nothing written: the file ends here
    host::close_file(h);
    EXPECT_EQ(slurp(root + "/SUB/IN.TXT"), "inXY");
}

TEST_F(Files, AttributesRoundTrip) {
    const uint8_t cases[] = {0x00, host::ATTR_ARCHIVE, host::ATTR_READONLY, host::ATTR_HIDDEN | host::ATTR_SYSTEM,
                             host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE};
    // Read in one call by name where the kernel can, and through the file's descriptor where not;
    // find, which reads them by name for every entry, tells the same, through a link too.
    for (bool by_descriptor : {false, true}) {
        FaultySystem system;
        if (by_descriptor) system.lack(host::Capability::Getxattrat);
        for (uint8_t a : cases) {
            SCOPED_TRACE(std::string(by_descriptor ? "by descriptor, " : "by name, ") + std::to_string(a));
            ASSERT_EQ(host::set_attributes("D:\\SUB\\IN.TXT", a), host::E_OK);
            uint8_t got = 0xFF;
            ASSERT_EQ(host::get_attributes("D:\\SUB\\IN.TXT", got), host::E_OK);
            EXPECT_EQ(got, a);
            struct stat st;
            ASSERT_EQ(stat((root + "/SUB/IN.TXT").c_str(), &st), 0);
            EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (a & host::ATTR_READONLY) != 0);
            std::vector<host::FindEntry> found;
            ASSERT_EQ(host::find_files("D:\\SUB\\*.*", host::ATTR_HIDDEN | host::ATTR_SYSTEM, found), host::E_OK);
            std::string listed;
            for (const auto& f : found) {
                listed += f.name + " ";
                EXPECT_EQ(f.attr, a) << f.name;
            }
            EXPECT_EQ(listed, "IN.TXT SAME ");
        }
    }
    // Where the file system keeps user xattrs, they hold the "0xNN" text.
    ASSERT_EQ(host::set_attributes("D:\\SUB\\IN.TXT", host::ATTR_HIDDEN), host::E_OK);
    char buf[32];
    ssize_t n = getxattr((root + "/SUB/IN.TXT").c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n > 0) {
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "0x02");
    }
    // A fresh file counts as archived; a directory as a directory.
    uint8_t got = 0;
    ASSERT_EQ(host::get_attributes("D:\\readme.txt", got), host::E_OK);
    EXPECT_EQ(got, host::ATTR_ARCHIVE);
    ASSERT_EQ(host::get_attributes("D:\\SUB", got), host::E_OK);
    EXPECT_EQ(got, host::ATTR_DIRECTORY);
    // A created file takes the attributes it was created with, archive added.
    ASSERT_EQ(write_dos("D:\\HID.SYS", "h", host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_READONLY), host::E_OK);
    ASSERT_EQ(host::get_attributes("D:\\HID.SYS", got), host::E_OK);
    EXPECT_EQ(got, host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_READONLY | host::ATTR_ARCHIVE);
    // find leaves hidden and system files out unless asked for them.
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\*.SYS", 0, found), host::E_NO_MORE_FILES);
    ASSERT_EQ(host::find_files("D:\\*.SYS", host::ATTR_HIDDEN | host::ATTR_SYSTEM, found), host::E_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "HID.SYS");
}

// A child made by fork opens files through its own descriptors, not through those of the process
// that made it (whose descriptor numbers mean other files or nothing there).
TEST_F(Files, AForkedChildOpensItsOwnFiles) {
    ASSERT_EQ(read_dos("D:\\SUB\\IN.TXT"), "inside");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool same = read_dos("D:\\readme.txt") == "lower" && read_dos("D:\\SUB\\IN.TXT") == "inside";
        _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_dos("D:\\readme.txt"), "lower");
}

// In a batch each directory is synced once for its run of files, when the next file goes to another
// directory and when the outermost batch ends; outside one, after every file. Every file is in
// place with its contents either way.
TEST_F(Files, ABatchSyncsEachDirectoryOnceForItsRunOfFiles) {
    ASSERT_EQ(host::make_directory("D:\\BATCH"), host::E_OK);
    const char* order[] = {"D:\\SUB\\1", "D:\\SUB\\2", "D:\\SUB\\3", "D:\\BATCH\\4", "D:\\BATCH\\5", "D:\\SUB\\6"};
    auto write_all = [&](const std::string& suffix) {
        for (const char* name : order) ASSERT_EQ(write_dos(name + suffix, name), host::E_OK) << name;
    };
    FaultySystem system;
    uint64_t before = system.directory_syncs();
    host::begin_file_batch();
    host::begin_file_batch();
    write_all(".A");
    host::end_file_batch();
    EXPECT_EQ(system.directory_syncs() - before, 2u);  // SUB when BATCH began, BATCH when SUB came back
    host::end_file_batch();
    EXPECT_EQ(system.directory_syncs() - before, 3u);  // SUB at the end of the outer batch
    host::end_file_batch();                                    // one end too many changes nothing
    before = system.directory_syncs();
    write_all(".B");
    EXPECT_EQ(system.directory_syncs() - before, 6u);
    for (const char* name : order)
        for (const char* suffix : {".A", ".B"}) EXPECT_EQ(read_dos(name + std::string(suffix)), name);
}

// File dates in zones whose offset moves: the hour that springs forward, the one that falls back
// and a change at midnight. Each day is converted once and then reused, so the second and third
// time of a day must agree with the C library's own conversion as the first does.
TEST_F(Files, DatesOnDaysTheOffsetChanges) {
    struct Row {
        const char* zone;
        int y, m, d, hh, mm, ss;
    };
    const Row rows[] = {
        {"Europe/Berlin", 2024, 3, 31, 1, 59, 58},  {"Europe/Berlin", 2024, 3, 31, 3, 0, 0},
        {"Europe/Berlin", 2024, 3, 31, 12, 0, 0},   {"Europe/Berlin", 2024, 10, 27, 1, 0, 0},
        {"Europe/Berlin", 2024, 10, 27, 4, 0, 0},   {"Europe/Berlin", 2024, 10, 27, 23, 59, 58},
        {"Europe/Berlin", 2024, 7, 1, 0, 0, 0},     {"Europe/Berlin", 2024, 7, 1, 23, 59, 58},
        {"America/Santiago", 2024, 9, 8, 1, 0, 0},  {"America/Santiago", 2024, 9, 8, 12, 0, 0},
        {"America/Santiago", 2024, 7, 1, 12, 0, 0}, {"Australia/Lord_Howe", 2024, 10, 6, 1, 0, 0},
        {"Australia/Lord_Howe", 2024, 10, 6, 3, 0, 0}, {"Australia/Lord_Howe", 2024, 7, 1, 12, 0, 0},
        {"UTC", 2024, 7, 1, 12, 34, 56},
    };
    const char* old_zone = getenv("TZ");
    std::string saved = old_zone ? old_zone : "";
    int n = 0;
    for (const Row& r : rows) {
        setenv("TZ", r.zone, 1);
        tzset();
        std::string name = "D:\\Z" + std::to_string(n++) + ".TXT";
        host::Handle h;
        ASSERT_EQ(host::create_file(name, 0, h), host::E_OK);
        ASSERT_EQ(host::set_file_datetime(h, dos_date(r.y, r.m, r.d), dos_time(r.hh, r.mm, r.ss)), host::E_OK);
        ASSERT_EQ(host::close_file(h), host::E_OK);
        struct tm tm {};
        tm.tm_year = r.y - 1900;
        tm.tm_mon = r.m - 1;
        tm.tm_mday = r.d;
        tm.tm_hour = r.hh;
        tm.tm_min = r.mm;
        tm.tm_sec = r.ss;
        tm.tm_isdst = -1;
        time_t want = mktime(&tm);
        struct stat st;
        ASSERT_EQ(stat((root + "/Z" + std::to_string(n - 1) + ".TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, want) << r.zone << " " << r.y << "-" << r.m << "-" << r.d << " " << r.hh << ":" << r.mm;
        uint16_t gd = 0, gt = 0;
        ASSERT_EQ(host::get_path_datetime(name, gd, gt), host::E_OK);
        EXPECT_EQ(gd, dos_date(r.y, r.m, r.d)) << r.zone;
        EXPECT_EQ(gt, dos_time(r.hh, r.mm, r.ss)) << r.zone << " " << r.hh << ":" << r.mm;
    }
    if (old_zone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(Files, DatesRoundTripInTwoSecondSteps) {
    // The seconds are even, so the packed time comes back exactly; an odd value would lose one
    // second.
    uint16_t d = dos_date(1995, 3, 5), t = dos_time(14, 5, 10);
    ASSERT_EQ(host::set_path_datetime("D:\\SUB\\IN.TXT", d, t), host::E_OK);
    uint16_t gd = 0, gt = 0;
    ASSERT_EQ(host::get_path_datetime("D:\\SUB\\IN.TXT", gd, gt), host::E_OK);
    EXPECT_EQ(gd, d);
    EXPECT_EQ(gt, t);
    struct stat st;
    ASSERT_EQ(stat((root + "/SUB/IN.TXT").c_str(), &st), 0);
    struct tm tm {};
    // DOS times carry no zone, so they are stored as local time and the comparison uses
    // localtime_r instead of UTC. A tm_year of 95 is 1995.
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year, 95);
    EXPECT_EQ(tm.tm_hour, 14);
    EXPECT_EQ(tm.tm_sec, 10);
    // A date set on a handle stays although more is written before the close.
    host::Handle h;
    ASSERT_EQ(host::create_file("D:\\DATED.TXT", 0, h), host::E_OK);
    size_t put;
    host::write_file(h, "a", 1, put);
    ASSERT_EQ(host::set_file_datetime(h, dos_date(2001, 12, 31), dos_time(23, 59, 58)), host::E_OK);
    // This second write would normally move the host's modification time to now, so the date set
    // before it has to last through to the close.
    host::write_file(h, "b", 1, put);
    ASSERT_EQ(host::close_file(h), host::E_OK);
    ASSERT_EQ(host::get_path_datetime("D:\\DATED.TXT", gd, gt), host::E_OK);
    EXPECT_EQ(gd, dos_date(2001, 12, 31));
    EXPECT_EQ(gt, dos_time(23, 59, 58));
    // Find reports the same date.
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\DATED.TXT", 0, found), host::E_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].date, dos_date(2001, 12, 31));
    EXPECT_EQ(found[0].size, 2u);
}

// Needs no drive, because the matcher works on plain strings. Name and extension are compared
// separately: "*" alone demands an empty extension, while "*.*" also takes names without one.
TEST(DosWildcards, MatchTable) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.EXE", "SETUP.EXE", true},   {"*.EXE", "setup.exe", true},  {"*.EXE", "SETUP.EX", false},
        {"*.EXE", "SETUP", false},      {"S?TUP.*", "SETUP.TXT", true}, {"S?TUP.*", "STUP.TXT", false},
        {"SETUP.??", "SETUP.C", true},  {"SETUP.??", "SETUP.CPP", false}, {"*", "README", true},
        {"*", "README.TXT", false},     {"*.*", "README", true},       {"*.*", "A.B", true},
        {"A*.B", "ABC.B", true},        {"A*.B", "BAC.B", false},      {"???.TXT", "ABCD.TXT", false},
        {"???.TXT", "AB.TXT", true},    {"README", "readme", true},    {"*.", "README", true},
        {"*.", "README.TXT", false},    {"*.*", ".", true},            {"*.*", "..", true},
    };
    for (const auto& c : cases) EXPECT_EQ(host::dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Files, FindListsMatchesInOrder) {
    spit(root + "/B.EXE", "bb");
    spit(root + "/a.exe", "a");
    spit(root + "/C.TXT", "c");
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\*.EXE", 0, found), host::E_OK);
    ASSERT_EQ(found.size(), 2u);
    // The order is by character code and not alphabetical: capital B comes before small a,
    // although DOS treats the names as case-blind.
    EXPECT_EQ(found[0].name, "B.EXE");  // sorted by the host spelling
    EXPECT_EQ(found[1].name, "a.exe");
    EXPECT_EQ(found[0].size, 2u);
    ASSERT_EQ(host::find_files("D:\\S*.*", host::ATTR_DIRECTORY, found), host::E_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "SUB");
    EXPECT_EQ(found[0].attr, host::ATTR_DIRECTORY);
    ASSERT_EQ(host::find_files("D:\\SUB\\*.*", host::ATTR_DIRECTORY, found), host::E_OK);
    // A subdirectory lists "." and ".." first, ahead of the sorted entries, when directories are
    // asked for.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0].name, ".");
    EXPECT_EQ(found[1].name, "..");
    ASSERT_EQ(host::find_files("D:\\SUB\\", 0, found), host::E_OK);  // a directory means all in it
    EXPECT_EQ(host::find_files("D:\\*.ZZZ", 0, found), host::E_NO_MORE_FILES);
    // A drive alone lists its current directory.
    ASSERT_EQ(host::change_directory("D:\\SUB"), host::E_OK);
    ASSERT_EQ(host::find_files("D:", 0, found), host::E_OK);
    // BACK is missing too, since it leads to a directory and attribute 0 asks for plain files
    // only.
    ASSERT_EQ(found.size(), 2u);  // UP leads out of the drive and is not listed
    EXPECT_EQ(found[0].name, "IN.TXT");
    EXPECT_EQ(found[1].name, "SAME");
    ASSERT_EQ(host::find_files("D:*.TXT", 0, found), host::E_OK);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(host::find_files("D:\\NODIR\\*.*", 0, found), host::E_PATH_NOT_FOUND);
}

TEST_F(Files, VolumeLabelIsFoundWithTheVolumeAttribute) {
    std::vector<host::FindEntry> found;
    host::reset_for_tests();
    // The fixture has already started a host, hence the reset before this call. The refused label
    // ends the start with code 2, and another reset is needed before the valid one.
    ASSERT_EQ(start_code({"--floppy=A:" + root, "--label=A:INSTALLDISK1", "--keys-text="}), 2);  // 12 > 11
    host::reset_for_tests();
    start({"--floppy=A:" + root, "--label=A:INSTALLDISK", "--keys-text="});
    ASSERT_EQ(host::find_files("A:\\*.*", host::ATTR_VOLUME, found), host::E_OK);
    ASSERT_EQ(found.size(), 1u);
    // A label is returned in the form of a file name: the first eight characters, a dot, then the
    // remaining three. drive_info gives the same label without the dot.
    EXPECT_EQ(found[0].name, "INSTALLD.ISK");
    EXPECT_EQ(found[0].attr, host::ATTR_VOLUME);
    EXPECT_EQ(host::drive_info(0).label, "INSTALLDISK");
    // C: was given no label, so the search finds nothing instead of returning an empty name.
    ASSERT_EQ(host::find_files("C:\\*.*", host::ATTR_VOLUME, found), host::E_NO_MORE_FILES);
}

// A named pipe or a socket under a file's name is refused at once by every service that would
// open it (an open of a pipe with no writer would wait for ever), and is never replaced.
TEST_F(Files, PipesAndSocketsAreNeverOpened) {
    ASSERT_EQ(mkfifo((root + "/PIPE").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string sock_path = root + "/SOCK";
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    alarm(20);  // a wait would end the test program here
    for (const char* name : {"D:\\PIPE", "D:\\SOCK"}) {
        SCOPED_TRACE(name);
        host::Handle h;
        for (host::OpenMode mode : {host::OPEN_READ, host::OPEN_WRITE, host::OPEN_READWRITE})
            EXPECT_EQ(host::open_file(name, mode, h), host::E_ACCESS_DENIED);
        EXPECT_EQ(host::create_file(name, 0, h), host::E_ACCESS_DENIED);
        EXPECT_EQ(host::create_file(name, 0, h, true), host::E_ACCESS_DENIED);
        EXPECT_EQ(host::create_new_file(name, 0, h), host::E_FILE_EXISTS);
    }
    alarm(0);
    close(sock);
    struct stat st {};
    ASSERT_EQ(lstat((root + "/PIPE").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(sock_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// A read-only file is replaced only when the caller asks for it; the new version gets the
// attributes it was made with.
TEST_F(Files, ReadOnlyFileIsReplacedOnlyWhenAsked) {
    spit(root + "/RO.DAT", "old");
    ASSERT_EQ(host::set_attributes("D:\\RO.DAT", host::ATTR_READONLY | host::ATTR_HIDDEN), host::E_OK);
    host::Handle h;
    EXPECT_EQ(host::create_file("D:\\RO.DAT", 0, h), host::E_ACCESS_DENIED);
    ASSERT_EQ(host::create_file("D:\\RO.DAT", host::ATTR_SYSTEM, h, true), host::E_OK);
    size_t put = 0;
    ASSERT_EQ(host::write_file(h, "new", 3, put), host::E_OK);
    EXPECT_EQ(slurp(root + "/RO.DAT"), "old");
    ASSERT_EQ(host::close_file(h), host::E_OK);
    EXPECT_EQ(slurp(root + "/RO.DAT"), "new");
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("D:\\RO.DAT", attr), host::E_OK);
    EXPECT_EQ(attr, host::ATTR_SYSTEM | host::ATTR_ARCHIVE);
}

// A new file made in place is there under its real name from the start, before it is closed.
TEST_F(Files, NewFileInPlaceIsThereAtOnce) {
    host::Handle h;
    ASSERT_EQ(host::create_new_file("D:\\SUB\\NEW.LOG", 0, h), host::E_OK);
    size_t put = 0;
    ASSERT_EQ(host::write_file(h, "line\r\n", 6, put), host::E_OK);
    EXPECT_EQ(slurp(root + "/SUB/NEW.LOG"), "line\r\n");
    ASSERT_EQ(host::close_file(h), host::E_OK);
    EXPECT_EQ(host::create_new_file("D:\\SUB\\new.log", 0, h), host::E_FILE_EXISTS);
    EXPECT_EQ(host::create_new_file("D:\\SUB", 0, h), host::E_FILE_EXISTS);
    EXPECT_EQ(slurp(root + "/SUB/NEW.LOG"), "line\r\n");
}

// A second name for a file, by a link or (where links are missing) by a copy: either way the
// contents, date and attributes are the old file's, and the new name must be free.
class Duplicate : public Files, public ::testing::WithParamInterface<bool> {};

TEST_P(Duplicate, KeepsTheOldVersionUnderTheNewName) {
    FaultySystem system;
    if (GetParam()) system.lack(host::Capability::HardLinks);
    spit(root + "/K.TXT", "old k");
    ASSERT_EQ(host::set_attributes("D:\\K.TXT", host::ATTR_HIDDEN), host::E_OK);
    ASSERT_EQ(host::set_path_datetime("D:\\K.TXT", dos_date(1994, 2, 3), dos_time(4, 5, 6)), host::E_OK);
    ASSERT_EQ(host::duplicate_file("D:\\K.TXT", "D:\\K.01"), host::E_OK);
    EXPECT_EQ(host::duplicate_file("D:\\K.TXT", "D:\\k.01"), host::E_ACCESS_DENIED);
    EXPECT_EQ(host::duplicate_file("D:\\K.TXT", "E:\\K.01"), host::E_NOT_SAME_DEVICE);
    EXPECT_EQ(host::duplicate_file("D:\\NONE.TXT", "D:\\NONE.01"), host::E_FILE_NOT_FOUND);
    ASSERT_EQ(write_dos("D:\\K.TXT", "new k"), host::E_OK);
    EXPECT_EQ(slurp(root + "/K.TXT"), "new k");
    EXPECT_EQ(slurp(root + "/K.01"), "old k");
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("D:\\K.01", attr), host::E_OK);
    EXPECT_EQ(attr, host::ATTR_HIDDEN);
    uint16_t d = 0, t = 0;
    ASSERT_EQ(host::get_path_datetime("D:\\K.01", d, t), host::E_OK);
    EXPECT_EQ(d, dos_date(1994, 2, 3));
    EXPECT_EQ(t, dos_time(4, 5, 6));
    for (auto& e : fs::directory_iterator(root)) EXPECT_NE(e.path().filename().string().rfind(".~qs", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, Duplicate, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByCopy" : "ByLink"; });

// A process killed while it writes a file leaves the real name absent, or with its old content.
TEST_F(Files, KilledWriterLeavesNoHalfWrittenFile) {
    spit(root + "/OLD.DAT", "old content");
    for (const char* name : {"D:\\NEW.DAT", "D:\\OLD.DAT"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            host::Handle h;
            if (host::create_file(name, 0, h) != host::E_OK) _exit(3);
            std::string half(100000, 'x');
            size_t put;
            host::write_file(h, half.data(), half.size(), put);
            kill(getpid(), SIGKILL);
            _exit(4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << name;
    }
    EXPECT_FALSE(fs::exists(root + "/NEW.DAT"));
    EXPECT_EQ(slurp(root + "/OLD.DAT"), "old content");
    auto temporaries = [&] {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(root)) n += e.path().filename().string().rfind(".~qs", 0) == 0;
        return n;
    };
    EXPECT_EQ(temporaries(), 1u);  // the second writer's create took away what the first one left
    // The half-written temporaries are never seen through the drive.
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\*.*", 0x16, found), host::E_OK);
    for (const auto& f : found) EXPECT_EQ(f.name.find(".~qs"), std::string::npos) << f.name;
    // Discarding a created file keeps the old one as well; closing puts the new one in place. The
    // first file made in the directory takes away what the killed writers left.
    host::Handle h;
    ASSERT_EQ(host::create_file("D:\\OLD.DAT", 0, h), host::E_OK);
    EXPECT_EQ(temporaries(), 1u);  // only its own
    size_t put;
    host::write_file(h, "new", 3, put);
    EXPECT_EQ(slurp(root + "/OLD.DAT"), "old content");
    ASSERT_EQ(host::discard_file(h), host::E_OK);
    EXPECT_EQ(slurp(root + "/OLD.DAT"), "old content");
    ASSERT_EQ(write_dos("D:\\OLD.DAT", "new"), host::E_OK);
    EXPECT_EQ(slurp(root + "/OLD.DAT"), "new");
    EXPECT_EQ(temporaries(), 0u);
}

// Stale temporaries go; those of a writer still at work stay, whatever its process id says.
TEST_F(Files, OnlyStaleTemporariesAreRemoved) {
    spit(root + "/W/KEEP.DAT", "keep");
    // A writer that is alive and holds its temporary open.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        host::Handle h;
        char c = host::create_file("D:\\W\\LIVE.DAT", 0, h) == host::E_OK ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(3);
        if (read(release[0], &c, 1) < 0) _exit(4);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // Left by processes that are gone: one with a process id no process has, and one that looks
    // like this process's own but is not open here (an earlier process had the same id).
    spit(root + "/W/.~qs999999999.1.tmp", "stale");
    spit(root + "/W/.~qs" + std::to_string(getpid()) + ".4000000.tmp", "stale");
    // Names of other forms are the user's.
    spit(root + "/W/.~qsnotes.txt", "mine");
    spit(root + "/W/.~qs12.x.tmp", "mine");
    mkfifo((root + "/W/.~qs999999998.1.tmp").c_str(), 0600);
    ASSERT_EQ(write_dos("D:\\W\\NEW.DAT", "new"), host::E_OK);
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(root + "/W")) left.push_back(e.path().filename().string());
    // The live writer's temporary has the writer's id in its name, whatever that id sorts as.
    const std::string live_prefix = ".~qs" + std::to_string(writer) + ".";
    auto live = std::find_if(left.begin(), left.end(), [&](const std::string& n) { return n.rfind(live_prefix, 0) == 0; });
    ASSERT_NE(live, left.end());
    left.erase(live);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".~qs12.x.tmp", ".~qs999999998.1.tmp", ".~qsnotes.txt", "KEEP.DAT", "NEW.DAT"}));
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(writer, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Removing a directory takes the stale temporaries in it along (they are never listed, so a tree
// removal could not empty the directory otherwise).
TEST_F(Files, RemovingADirectoryTakesItsStaleTemporaries) {
    ASSERT_EQ(host::make_directory("D:\\PROD"), host::E_OK);
    spit(root + "/PROD/.~qs999999999.7.tmp", "half");
    ASSERT_EQ(host::remove_directory("D:\\PROD"), host::E_OK);
    EXPECT_FALSE(fs::exists(root + "/PROD"));
    // A directory holding anything else stays.
    ASSERT_EQ(host::make_directory("D:\\PROD"), host::E_OK);
    spit(root + "/PROD/.~qs999999999.7.tmp", "half");
    spit(root + "/PROD/USER.TXT", "mine");
    EXPECT_EQ(host::remove_directory("D:\\PROD"), host::E_ACCESS_DENIED);
    EXPECT_EQ(slurp(root + "/PROD/USER.TXT"), "mine");
}

// Rename works on directories as well as files and can move a file into another directory of the
// same drive.
TEST_F(Files, RemoveDirectoryAndRename) {
    ASSERT_EQ(host::make_directory("D:\\EMPTY"), host::E_OK);
    ASSERT_EQ(host::rename_file("D:\\EMPTY", "D:\\VACANT"), host::E_OK);
    ASSERT_EQ(host::rename_file("D:\\readme.txt", "D:\\SUB\\MOVED.TXT"), host::E_OK);
    EXPECT_EQ(slurp(root + "/SUB/MOVED.TXT"), "lower");
    // The removal names the directory in lower case, so it relies on the case-blind lookup.
    ASSERT_EQ(host::remove_directory("D:\\vacant"), host::E_OK);
    EXPECT_FALSE(fs::exists(root + "/VACANT"));
    // The root of a drive is refused whatever it contains.
    EXPECT_EQ(host::remove_directory("D:\\"), host::E_ACCESS_DENIED);
}

// find_files says which names are links; links that lead out of the drive or nowhere are listed
// only when a removal asks for every link.
TEST_F(Files, FindTellsLinksAndListsUnreachableOnesOnlyForRemoval) {
    symlink("NOWHERE", (root + "/SUB/GONE").c_str());
    auto names = [](const std::vector<host::FindEntry>& found) {
        std::string s;
        for (const auto& f : found) s += f.name + (f.link ? "@ " : " ");
        return s;
    };
    std::vector<host::FindEntry> found;
    ASSERT_EQ(host::find_files("D:\\SUB\\*.*", 0x16, found), host::E_OK);
    EXPECT_EQ(names(found), ". .. BACK@ IN.TXT SAME@ ");
    EXPECT_EQ(found[2].attr & host::ATTR_DIRECTORY, host::ATTR_DIRECTORY);  // what it leads to
    EXPECT_EQ(found[4].size, 6u);
    ASSERT_EQ(host::find_files("D:\\SUB\\*.*", 0x16, found, host::FIND_EVERY_LINK), host::E_OK);
    EXPECT_EQ(names(found), ". .. BACK@ GONE@ IN.TXT SAME@ UP@ UP2@ ");
    for (const auto& f : found)
        if (f.name == "GONE" || f.name == "UP" || f.name == "UP2") {
            EXPECT_EQ(f.attr, 0) << f.name;
            EXPECT_EQ(f.size, 0u) << f.name;
        }
    ASSERT_EQ(host::find_files("D:\\*.*", 0x16, found, host::FIND_EVERY_LINK), host::E_OK);
    EXPECT_EQ(names(found), "ABS@ ESC@ INLINK@ SUB readme.txt ");
    EXPECT_TRUE(host::is_link("D:\\INLINK"));
    EXPECT_TRUE(host::is_link("D:\\SUB\\GONE"));
    EXPECT_TRUE(host::is_link("D:\\INLINK\\SAME"));  // only the last name counts
    EXPECT_FALSE(host::is_link("D:\\INLINK\\IN.TXT"));
    EXPECT_FALSE(host::is_link("D:\\SUB"));
    EXPECT_FALSE(host::is_link("D:\\readme.txt"));
    EXPECT_FALSE(host::is_link("D:\\MISSING"));
    EXPECT_FALSE(host::is_link("D:\\"));
}

// Removing a directory that is a link takes the link; the directory it leads to stays, and a link
// that does not lead to a directory is no directory to remove.
TEST_F(Files, RemoveDirectoryTakesALinkNotItsDirectory) {
    EXPECT_EQ(host::remove_directory("D:\\SUB\\SAME"), host::E_PATH_NOT_FOUND);
    EXPECT_EQ(host::remove_directory("D:\\ESC"), host::E_PATH_NOT_FOUND);
    EXPECT_TRUE(fs::is_symlink(root + "/SUB/SAME"));
    EXPECT_TRUE(fs::is_symlink(root + "/ESC"));
    ASSERT_EQ(host::remove_directory("D:\\INLINK"), host::E_OK);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/INLINK")));
    EXPECT_EQ(slurp(root + "/SUB/IN.TXT"), "inside");
    EXPECT_EQ(slurp(outside + "/SECRET.TXT"), "secret");
}

// delete_file on a link removes the link alone, wherever it leads: a read-only file, a directory,
// the drive's root, out of the drive, nowhere, itself. With the kernel's resolver and the hand walk.
struct LinkCase {
    const char* name;
    const char* target;  // "@OUTSIDE" is the absolute host path of the folder outside the drive
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name << ": a link to " << ::testing::PrintToString(c.target); }

class DeleteLink : public Files, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(DeleteLink, RemovesTheLinkAndNothingElse) {
    ASSERT_EQ(host::set_attributes("D:\\SUB\\IN.TXT", host::ATTR_READONLY), host::E_OK);
    fs::create_directories(root + "/ZAPP");
    std::string target = GetParam().target;
    if (target == "@OUTSIDE") target = outside;
    for (bool walk : {false, true}) {
        FaultySystem system;
        if (walk) system.lack(host::Capability::Openat2);
        ASSERT_EQ(symlink(target.c_str(), (root + "/ZAPP/L").c_str()), 0);
        EXPECT_TRUE(host::is_link("D:\\ZAPP\\L"));
        std::vector<host::FindEntry> found;
        ASSERT_EQ(host::find_files("D:\\ZAPP\\*.*", 0x16, found, host::FIND_EVERY_LINK), host::E_OK);
        ASSERT_EQ(found.size(), 3u);  // ".", ".." and the link
        EXPECT_TRUE(found[2].link);
        EXPECT_EQ(host::delete_file("D:\\ZAPP\\L"), host::E_OK) << " walk=" << walk;
        EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/ZAPP/L"))) << " walk=" << walk;
    }
    EXPECT_EQ(slurp(root + "/SUB/IN.TXT"), "inside");
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("D:\\SUB\\IN.TXT", attr), host::E_OK);
    EXPECT_EQ(attr & host::ATTR_READONLY, host::ATTR_READONLY);
    EXPECT_EQ(slurp(root + "/readme.txt"), "lower");
    EXPECT_EQ(slurp(outside + "/SECRET.TXT"), "secret");
    EXPECT_TRUE(fs::is_directory(root + "/ZAPP"));
    host::set_attributes("D:\\SUB\\IN.TXT", 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DeleteLink,
                         ::testing::Values(LinkCase{"ReadOnlyFileInside", "../SUB/IN.TXT"},
                                           LinkCase{"DirectoryInside", "../SUB"},
                                           LinkCase{"UpToTheRoot", ".."},
                                           LinkCase{"PastTheRoot", "../.."},
                                           LinkCase{"DirectoryOutside", "../../outside"},
                                           LinkCase{"FileOutside", "../../outside/SECRET.TXT"},
                                           LinkCase{"AbsolutePath", "@OUTSIDE"},
                                           LinkCase{"Nowhere", "MISSING"},
                                           LinkCase{"Itself", "L"}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return test_support::name_from_words(info.param.name); });

}  // namespace
