// Patch application in-process over a mounted drive: the record and data phases, the old file's
// last byte, records and inserted runs straddling the 4096-byte pieces, the file to patch and its
// backup name, and every refused or failing patch leaving the old version as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "patch/patch.h"
#include "platform/host.h"
#include "library_support.h"
#include "startup_e2e.h"
#include "test_support.h"
#include "ui/screen.h"
#include "ui_test_support.h"
#include "vars/vars.h"

namespace {

namespace fs = std::filesystem;
using startup_e2e::slurp;
using startup_e2e::spit;

void put32(std::string& s, uint32_t v) { startup_e2e::put32(s, v); }

// A patch header naming `name`.
std::string header(const std::string& name = "PROG.EXE") {
    // Signature, 16 filler bytes, then the name in a field of exactly 12 characters. The filler is
    // the same whatever the old version is, and the cases here still expect such a patch to apply.
    std::string h(kPatchSignature, kPatchSignatureSize);
    h.append(16, '\x11');
    std::string n = name;
    // Pads a short name with spaces and would cut a longer one, so the header keeps its length and
    // the first record starts at a fixed offset.
    n.resize(12, ' ');
    return h + n;
}

// One step of a patch: copy the old version from the current position P up to `copy_limit`, write
// `inserted`, then set P to `resume`. Without inserted bytes it takes 12 bytes, three numbers of
// 4. After the last record the old version is copied from P to its end.
std::string record(uint32_t copy_limit, const std::string& inserted, uint32_t resume) {
    std::string r;
    put32(r, copy_limit);
    put32(r, static_cast<uint32_t>(inserted.size()));
    r += inserted;
    put32(r, resume);
    return r;
}

// Each letter stands at its own offset, A at 0, K at 10, T at 19, so an expected result shows
// which offsets were copied. Length 20 is the L of the case names.
const std::string kTwenty = "ABCDEFGHIJKLMNOPQRST";

class PatchApply : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    startup_e2e::TempDir tmp;
    // Text the run shows, collected by the callback set in start(); the tests search it for
    // messages.
    std::string console;
    PatchOutcome outcome = PO_Applied;    // how the last application ended

    // Starts the host with the temporary folder as drive C:, plus any `extra` options. It also
    // resets the backup mode and the console callbacks, so a test that wants others must set them
    // after this call.
    void start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"quillset", "--keys-text=", "--drive=C:" + tmp.path, "--floppy=A:", "--exec=off"};
        args.insert(args.end(), extra.begin(), extra.end());
        test_support::start_host(args);
        ui_test::load_english(session);
        ui_of(session).display.windows_open = false;
        // Off means numbered backups, PROG.01 to PROG.99; on means the single name PROG.BAK.
        vars_state(session).builtin_state.bak_backup_mode = false;
        // Every question is answered Y, so a refused patch returns 0 to the test instead of ending
        // the run.
        session.console = {[this](std::string_view t) { console += t; }, []() -> uint16_t { return 'Y'; }};
    }
    void SetUp() override { start(); }
    void TearDown() override {
        // The language module was loaded after the host started, so it is released before the host
        // stops.
        release_language_module(session);
        test_support::stop_host();
    }
    std::string file(const std::string& name) const { return tmp / name; }
    // Names in the drive's root, sorted (temporaries included).
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp.path)) out.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Writes both files afresh, then applies the patch under its drive path. Returns 1 when the
    // patch was applied and 0 when it was refused; `outcome` tells why. A test that needs
    // attributes on PROG.EXE must write the files itself.
    int apply(const std::string& patch, const std::string& old_version = kTwenty) {
        spit(file("PROG.EXE"), old_version);
        spit(file("PROG.PAT"), patch);
        return apply_patch(session, "C:\\PROG.PAT", &outcome);
    }
};

// ---- what the records make of the old version ---------------------------------------------------

struct Applied {
    const char* name;
    std::string old_version;
    std::string records;
    std::string expected;
};
// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const Applied& a, std::ostream* os) { *os << a.name; }

class PatchResult : public PatchApply, public ::testing::WithParamInterface<Applied> {};

TEST_P(PatchResult, GivesTheNewVersion) {
    const Applied& a = GetParam();
    EXPECT_EQ(apply(header() + a.records, a.old_version), 1) << console;
    EXPECT_EQ(outcome, PO_Applied);
    EXPECT_EQ(slurp(file("PROG.EXE")), a.expected);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});   // no backup, no patch file, no temporary
    // A patch that applies shows nothing.
    EXPECT_EQ(console, "");
}

// A first record whose inserted bytes make the second record start at `at` in the patch file.
std::string first_record_ending_at(size_t at) { return record(0, std::string(at - kPatchHeaderSize - 12, 'f'), 0); }
// The bytes the first record inserts, which therefore open the expected result. The length must
// match first_record_ending_at: 12 is the record's three numbers. That record has limit 0 and
// resume 0, so it copies nothing and leaves P at 0 for the second one.
std::string fill_ending_at(size_t at) { return std::string(at - kPatchHeaderSize - 12, 'f'); }

// The first case copies A to J (0 to 9), inserts xyz and resumes at 12, dropping K and L: 10 + 3 +
// 8 = 21 bytes. For the straddling cases, a number starting at 4094 fills 4094 to 4097 and so
// crosses 4096. A record at 4090 puts its insert count there; one at 4083 puts its resume offset
// there, after 8 bytes of numbers and 3 inserted. From 4000, the 5000 inserted bytes run from 4008
// to 9007, over three pieces.
INSTANTIATE_TEST_SUITE_P(
    Records, PatchResult,
    ::testing::Values(
        Applied{"TwentyBytesGiveTwentyOne", kTwenty, record(10, "xyz", 12), "ABCDEFGHIJxyzMNOPQRST"},
        // The copy stops before the last byte, the insert goes there, resume L ends the piece.
        Applied{"CopyLimitLDropsTheLastByte", kTwenty, record(20, "xy", 20), "ABCDEFGHIJKLMNOPQRSxy"},
        Applied{"FinalCopyStartingOnTheLastByteCopiesNothing", kTwenty, record(5, "", 19), "ABCDE"},
        Applied{"FinalCopyBeforeTheLastByteCopiesIt", kTwenty, record(5, "", 18), "ABCDEST"},
        Applied{"ResumeLIgnoresTheRestOfThePiece", kTwenty, record(3, "-", 20) + record(4, "never", 5), "ABC-"},
        Applied{"EmptyOldVersionTakesInsertedBytes", "", record(0, "new", 0), "new"},
        Applied{"OneByteOldVersionIsItsOwnLastByte", "Q", record(0, "ab", 1), "ab"},
        Applied{"RecordsOutOfOrderCopyFromAnywhere", kTwenty, record(0, "", 10) + record(15, "", 0) + record(5, "", 19),
                "KLMNOABCDE"},
        // The second record starts where its copy limit, its insert count or its resume offset
        // straddles the first 4096-byte piece and the next; its inserted bytes run over two pieces.
        Applied{"CopyLimitStraddlesTwoPieces", kTwenty, first_record_ending_at(4094) + record(10, "xyz", 12),
                fill_ending_at(4094) + "ABCDEFGHIJxyzMNOPQRST"},
        Applied{"InsertCountStraddlesTwoPieces", kTwenty, first_record_ending_at(4090) + record(10, "xyz", 12),
                fill_ending_at(4090) + "ABCDEFGHIJxyzMNOPQRST"},
        Applied{"ResumeOffsetStraddlesTwoPieces", kTwenty, first_record_ending_at(4083) + record(10, "xyz", 12),
                fill_ending_at(4083) + "ABCDEFGHIJxyzMNOPQRST"},
        Applied{"InsertedBytesStraddleThreePieces", kTwenty, first_record_ending_at(4000) + record(10, std::string(5000, 'i'), 12),
                fill_ending_at(4000) + "ABCDEFGHIJ" + std::string(5000, 'i') + "MNOPQRST"}),
    [](const ::testing::TestParamInfo<Applied>& info) { return std::string(info.param.name); });

// ---- refused and failing patches ---------------------------------------------------------------

struct Refused {
    const char* name;
    std::string patch;
    std::string old_version;
    PatchOutcome outcome;
    // Only a part of the console text, so a case may give just the file name.
    const char* shown;    // in the continue box
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class PatchRefused : public PatchApply, public ::testing::WithParamInterface<Refused> {};

// The default answer Y lets apply_patch return here. The patch file is gone afterwards even though
// it was refused.
TEST_P(PatchRefused, LeavesTheOldVersion) {
    const Refused& r = GetParam();
    std::string old_version = r.old_version;
    EXPECT_EQ(apply(r.patch, old_version), 0);
    EXPECT_EQ(outcome, r.outcome);
    EXPECT_EQ(slurp(file("PROG.EXE")), old_version);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});
    EXPECT_NE(console.find(r.shown), std::string::npos) << console;
    EXPECT_NE(console.find(fetch_message_line(session, 60)), std::string::npos) << console;   // the continue question
}

// The limits are tested from just outside. Eleven bytes after the header are one short of the
// smallest record, which refuses the header rather than reporting damage. The record with xyz has
// 15 bytes, so cutting it at 13 leaves half of its resume offset; cutting the longer one at 14
// leaves 6 of 12 inserted bytes. Limit 11 lies behind P, which the record before set to 12. Resume
// 21 is past the 20 bytes, while 20 itself is accepted above.
INSTANTIATE_TEST_SUITE_P(
    BadPatches, PatchRefused,
    ::testing::Values(
        Refused{"ShorterThanItsHeader", header().substr(0, 40), kTwenty, PO_PatchNotAvailable, "file C:\\PROG.PAT not available"},
        Refused{"HeaderWithoutARecord", header() + "0123456789a", kTwenty, PO_HeaderRefused, "C:\\PROG.PAT"},
        Refused{"WrongSignature", "Patcher ver. 1.01" + header().substr(17) + record(10, "xyz", 12), kTwenty,
                PO_HeaderRefused, "unrecognized packing type: C:\\PROG.PAT"},
        Refused{"TruncatedInTheNumbers", header() + record(10, "xyz", 12).substr(0, 13), kTwenty, PO_Damaged,
                "unrecognized packing type: C:\\PROG.PAT"},
        Refused{"TruncatedInTheInsertedBytes", header() + record(10, "xyzxyzxyzxyz", 12).substr(0, 14),
                kTwenty, PO_Damaged, "C:\\PROG.PAT"},
        Refused{"CopyLimitBehindP", header() + record(10, "", 12) + record(11, "", 0), kTwenty, PO_Damaged, "C:\\PROG.PAT"},
        Refused{"ResumeBeyondTheEnd", header() + record(10, "", 21), kTwenty, PO_Damaged, "C:\\PROG.PAT"},
        Refused{"CopyFromAnEmptyOldVersion", header() + record(1, "", 0), "", PO_Damaged, "C:\\PROG.PAT"},
        Refused{"NameWithADirectory", header("..\\AUTOEXEC") + record(0, "", 0), kTwenty, PO_BadName,
                "file C:\\..\\AUTOEXEC not available"},
        Refused{"NameWithAWildcard", header("PROG.*") + record(0, "", 0), kTwenty, PO_BadName, "file C:\\PROG.* not available"},
        Refused{"NameOfThePatchItself", header("PROG.PAT") + record(0, "", 0), kTwenty, PO_BadName,
                "file C:\\PROG.PAT not available"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(PatchApply, MissingFileIsNamedAndNoBackupIsMade) {
    spit(file("PROG.PAT"), header("GONE.EXE") + record(0, "x", 0));
    EXPECT_EQ(apply_patch(session, "C:\\PROG.PAT", &outcome), 0);
    EXPECT_EQ(outcome, PO_FileNotFound);
    EXPECT_NE(console.find("file C:\\GONE.EXE not available"), std::string::npos) << console;
    // The patch file is removed too, although there was nothing to patch.
    EXPECT_TRUE(names().empty());
}

TEST_F(PatchApply, MissingPatchFileIsNamed) {
    EXPECT_EQ(apply_patch(session, "C:\\NONE.PAT", &outcome), 0);
    EXPECT_EQ(outcome, PO_PatchNotAvailable);
    EXPECT_NE(console.find("file C:\\NONE.PAT not available"), std::string::npos) << console;
}

TEST_F(PatchApply, HiddenAndReadOnlyFileIsFoundAndGetsOrdinaryAttributes) {
    // Written here and not through apply(), which would write PROG.EXE again after its attributes
    // were set.
    spit(file("PROG.EXE"), kTwenty);
    ASSERT_EQ(host::set_attributes("C:\\PROG.EXE", host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_ARCHIVE), host::E_OK);
    spit(file("PROG.PAT"), header() + record(10, "xyz", 12));
    EXPECT_EQ(apply_patch(session, "C:\\PROG.PAT", &outcome), 1) << console;
    EXPECT_EQ(slurp(file("PROG.EXE")), "ABCDEFGHIJxyzMNOPQRST");
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("C:\\PROG.EXE", attr), host::E_OK);
    // The new version does not inherit read-only or hidden.
    EXPECT_EQ(attr, host::ATTR_ARCHIVE);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});
}

TEST_F(PatchApply, ReadOnlyOldVersionKeepsItsAttributesWhenThePatchFails) {
    spit(file("PROG.EXE"), kTwenty);
    ASSERT_EQ(host::set_attributes("C:\\PROG.EXE", host::ATTR_READONLY | host::ATTR_ARCHIVE), host::E_OK);
    // Resume 21 is past the end of the 20 bytes, so the patch fails as damaged.
    spit(file("PROG.PAT"), header() + record(10, "", 21));
    EXPECT_EQ(apply_patch(session, "C:\\PROG.PAT", &outcome), 0);
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("C:\\PROG.EXE", attr), host::E_OK);
    EXPECT_EQ(attr, host::ATTR_READONLY | host::ATTR_ARCHIVE);
    EXPECT_EQ(slurp(file("PROG.EXE")), kTwenty);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});
}

TEST_F(PatchApply, SequentialBackupNameSkipsTheTakenOneAndGoesAgain) {
    spit(file("PROG.01"), "older backup");
    EXPECT_EQ(apply(header() + record(10, "xyz", 12)), 1) << console;
    EXPECT_EQ(slurp(file("PROG.01")), "older backup");
    // The backup had to take a later number than 01, and it is deleted once the patch has
    // succeeded.
    EXPECT_EQ(names(), (std::vector<std::string>{"PROG.01", "PROG.EXE"}));
}

TEST_F(PatchApply, SequentialBackupNamesAllTakenRefuseThePatch) {
    for (int n = 1; n <= 99; ++n) spit(file("PROG." + std::string(n < 10 ? "0" : "") + std::to_string(n)), "taken");
    EXPECT_EQ(apply(header() + record(10, "xyz", 12)), 0);
    EXPECT_EQ(outcome, PO_BackupFailed);
    // The message names the last number tried.
    EXPECT_NE(console.find("file C:\\PROG.99 not available"), std::string::npos) << console;
    EXPECT_EQ(slurp(file("PROG.EXE")), kTwenty);
    EXPECT_EQ(slurp(file("PROG.99")), "taken");
    // The 99 taken names and PROG.EXE; the patch file is gone.
    EXPECT_EQ(names().size(), 100u);
}

TEST_F(PatchApply, NoFreeBackupNameRefusesThePatch) {
    // Set after SetUp, since start() switches it off. This mode has one name only, so a single
    // existing file is enough to refuse the patch.
    vars_state(session).builtin_state.bak_backup_mode = true;
    spit(file("PROG.BAK"), "kept");
    EXPECT_EQ(apply(header() + record(10, "xyz", 12)), 0);
    EXPECT_EQ(outcome, PO_BackupFailed);
    EXPECT_NE(console.find("file C:\\PROG.BAK not available"), std::string::npos) << console;
    EXPECT_EQ(slurp(file("PROG.BAK")), "kept");
    EXPECT_EQ(slurp(file("PROG.EXE")), kTwenty);
}

TEST_F(PatchApply, FullDiskLeavesTheOldVersion) {
    // The host from SetUp has no space limit, so it is stopped and started again. The temporary
    // folder stays the same.
    TearDown();
    start({"--free=C:5000"});
    std::string old_version = library_test::pattern_bytes(12000, 4);
    // The new version would need 100 + 9 + 11900 = 12009 bytes where 5000 are free, so writing
    // fails partway and the unfinished file must be removed.
    EXPECT_EQ(apply(header() + record(100, "new bytes", 100), old_version), 0);
    EXPECT_EQ(outcome, PO_DiskFull);
    EXPECT_NE(console.find("Error on drive C.  Disk is full."), std::string::npos) << console;
    EXPECT_EQ(slurp(file("PROG.EXE")), old_version);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});
}

TEST_F(PatchApply, NoAnswerEndsTheInstallation) {
    // Replaces the Y callback from start().
    session.console = {[this](std::string_view t) { console += t; }, []() -> uint16_t { return 'N'; }};
    spit(file("PROG.EXE"), kTwenty);
    spit(file("PROG.PAT"), header() + record(10, "", 99));
    // Resume 99 is past the end, so the continue question comes up, and N leaves apply_patch by an
    // exception. The checks below show that the patch and temporary files are removed on this way
    // out as well.
    EXPECT_THROW(apply_patch(session, "C:\\PROG.PAT", &outcome), test_support::Ended);
    EXPECT_EQ(slurp(file("PROG.EXE")), kTwenty);
    EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});
}

}  // namespace
