// The queue's rules in process: name patterns, mode bytes, dependent groups, the group list of
// UnQueFileGroup and the member field accessor, over a library built with quillset-pack.
#include <gtest/gtest.h>

#include "interp_test_support.h"
#include "library/library.h"
#include "library_support.h"
#include "startup/startup.h"

using namespace interp_test;

TEST(LibraryRules, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } const cases[] = {
        {"README", "README", true},       {"README", "README.TXT", false}, {"README.*", "README", true},
        {"README.*", "README.TXT", true}, {"*.EXE", "SETUP.EXE", true},    {"*.EXE", "SETUP.EX", false},
        {"A?.TXT", "A.TXT", true},        {"A?.TXT", "AB.TXT", true},      {"A?.TXT", "ABC.TXT", false},
        {"readme.txt", "README.TXT", true}, {"*.*", "NOEXT", true},        {"*", "NOEXT", true},
        {"*", "HAS.EXT", false},          {"LONGERNAME9.TXT", "LONGERNA.TXT", true},
        {"F?LE.T?T", "FILE.TXT", true},   {"FILE.T?", "FILE.TXT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_matches(parse_name_pattern(c.pattern), c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(LibraryRules, FieldsAndMethods) {
    EXPECT_EQ(member_field_place(18).size, 0);
    EXPECT_EQ(member_field_place(-1).size, 0);
    EXPECT_EQ(member_field_place(MF_Queue).offset, 54);
    EXPECT_EQ(packing_method(0x08 | 0x10 | 0x02), PM_Stored);
    EXPECT_EQ(packing_method(0x80 | 0x02), PM_Implode);
    EXPECT_EQ(packing_method(0x42), PM_Deflate);
    EXPECT_EQ(packing_method(0x04 | 0x40), PM_None);
    EXPECT_EQ(round_up_2048(0), 0u);
    EXPECT_EQ(round_up_2048(1), 2048u);
    EXPECT_EQ(round_up_2048(2048), 2048u);
    EXPECT_EQ(round_up_2048(2049), 4096u);
}

class LibraryQueueRules : public ::testing::Test {
protected:
    library_test::Product product;
    test_support::TestSession session;   // the session whose library record the fixture resets

    void SetUp() override {
        for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) product.source(n, "x");
        product.source("big.txt", std::string(2049, 'y'));
        ASSERT_EQ(product.library("product P\nversion 1\n"
                                  "file src/a.txt groups=1 depends=2 mode=ifnewer\n"
                                  "file src/b.txt groups=2 depends=3 mode=noreplace\n"
                                  "file src/c.txt groups=3\n"
                                  "file src/d.txt groups=123\n"
                                  "file src/e.txt groups=5,1234 mode=0x80\n"
                                  "file src/big.txt groups=6\n",
                                  "C/LIB.PVL").code,
                  0);
        start_headless_host({"--drive=C:" + product.c});
        reset_library_state(session);
        g_startup.library_name = "C:\\LIB.PVL";
        g_install_mode = 0;
    }
    void TearDown() override { reset_library_state(session); }
    uint8_t queue_byte(int i) { return member_byte(session, i, MF_Queue); }
};

TEST_F(LibraryQueueRules, ModeBytes) {
    Script s{"QueFiles ifnewer", "C.TXT", "EndQueFiles"};
    s.run(session);
    EXPECT_EQ(queue_byte(2), 0x81);
    EXPECT_EQ(queue_of(session).queued, 1);

    // Without mode words every member keeps its own default; the group rule adds 0x02 to a word.
    Script t{"QueFileGroup 5", "QueFileGroup 6 always", "QueFiles", "A.TXT", "EndQueFiles"};
    t.run(session);
    EXPECT_EQ(queue_byte(4), 0x80);   // E's default
    EXPECT_EQ(queue_byte(5), 0x02);   // group "always": 0x02 cleared, then added
    EXPECT_EQ(queue_byte(0), 0x01);   // A's default
    // A's dependent group 2 brings B, whose dependent group 3 brings C (queued once).
    EXPECT_EQ(queue_byte(1), 0x04);
    EXPECT_EQ(queue_byte(2), 0x81);   // C was queued already: the chain neither counts nor changes it
    EXPECT_EQ(queue_of(session).queued, 5);
    EXPECT_EQ(queue_byte(3), 0);      // D is in no queued group
    // QUESIZE: four single units and BIG's two.
    EXPECT_EQ(queue_of(session).quesize, 4u * 2048 + 4096);
}

TEST_F(LibraryQueueRules, GroupUnqueueUsesThreeDigits) {
    Script s{"QueAllFiles", "UnQueFileGroup 1234"};
    s.run(session);
    // 1234 is read as 123: D goes, E (group 1234) stays.
    EXPECT_EQ(queue_byte(3), 0);
    EXPECT_NE(queue_byte(4), 0);
    EXPECT_EQ(queue_of(session).queued, 5);
    EXPECT_FALSE(queue_of(session).all_queued);
}

TEST_F(LibraryQueueRules, BlockAfterQueAllFilesChangesNothing) {
    Script s{"QueAllFiles noreplace", "QueFiles always", "A.TXT", "EndQueFiles"};
    s.run(session);
    EXPECT_EQ(queue_byte(0), 0x84);
    EXPECT_EQ(queue_of(session).queued, 6);
}

TEST_F(LibraryQueueRules, FaultyArgumentsAreErrors) {
    for (const char* line : {"QueFileGroup", "QueFileGroup x", "QueFileGroup 0", "QueAllFiles to"}) {
        reset_library_state(session);
        Script s{line};
        try {
            s.run(session);
            ADD_FAILURE() << line << " ran without an error";
        } catch (const Ended&) {
            // The fatal report waits for a key, which the empty key script does not give.
        }
    }
}

TEST(LibraryVolumes, SpanningReadAndDiskNumbers) {
    test_support::TestSession session;
    library_test::Product p;
    p.source("one.bin", library_test::pattern_bytes(1024, 1));
    p.source("two.bin", library_test::pattern_bytes(1536, 2));
    ASSERT_EQ(p.library("product P\nversion 1\nmethod stored\ndisk-size 1024\n"
                        "file src/one.bin\nfile src/two.bin\n", "vol/PROD.001").code, 0);
    // On a fixed drive the volumes lie side by side and no disk is asked for.
    for (int n = 1; n <= 3; ++n) {
        std::string name = "PROD.00" + std::to_string(n);
        std::filesystem::copy_file(p.tmp / ("vol/DISK" + std::to_string(n) + "/" + name), p.c + "/" + name);
    }
    start_headless_host({"--drive=C:" + p.c});
    reset_library_state(session);
    g_startup.library_name = "C:\\PROD.001";
    load_library(session);
    ASSERT_EQ(member_count(session), 2);
    ASSERT_EQ(library_of(session).disks.size(), 3u);
    EXPECT_EQ(member_byte(session, 1, MF_Disk), 2);
    EXPECT_EQ(member_long(session, 1, MF_Offset), 0u);

    ASSERT_TRUE(switch_to_disk(session, 1));
    ASSERT_TRUE(seek_library(session, 0));
    std::string buf(1024, '\0');
    EXPECT_EQ(read_library_data(session, buf.data(), 1024), 1024u);
    EXPECT_EQ(library_of(session).current_disk, 1);  // exactly at the limit: no switch
    EXPECT_TRUE(buf == library_test::pattern_bytes(1024, 1));
    char one = 0;
    EXPECT_EQ(read_library_data(session, &one, 1), 1u);
    EXPECT_EQ(library_of(session).current_disk, 2);  // one byte more: the next volume, from its start
    EXPECT_EQ(one, library_test::pattern_bytes(1536, 2)[0]);
    // The rest of TWO.BIN runs on into volume 3.
    std::string rest(1535, '\0');
    EXPECT_EQ(read_library_data(session, rest.data(), 1535), 1535u);
    EXPECT_EQ(library_of(session).current_disk, 3);
    EXPECT_TRUE(one + rest == library_test::pattern_bytes(1536, 2));
    EXPECT_TRUE(switch_to_disk(session, 3));   // the current disk: nothing to do
    EXPECT_FALSE(switch_to_disk(session, 4));  // beyond the disk table
    EXPECT_FALSE(switch_to_disk(session, 0));
    reset_library_state(session);
}

// A directory longer than the member window: names taken out of library order read their entries
// one at a time and leave the window where it is, a pass in order moves it stretch by stretch, and
// every change reaches the swap file whichever way it was made.
TEST(LibraryWindow, OutOfOrderAccessPagesOnlyForPasses) {
    test_support::TestSession session;
    constexpr int kMembers = 2000;
    library_test::Product p(library_test::memory_folder());
    std::string manifest = "product P\nversion 1\nmethod stored\n";
    for (int i = 0; i < kMembers; ++i) {
        std::string name = "M" + std::to_string(i) + ".DAT";
        p.source(name, "x");
        manifest += "file src/" + name + "\n";
    }
    ASSERT_EQ(p.library(manifest, "C/LIB.PVL").code, 0);
    start_headless_host({"--drive=C:" + p.c});
    reset_library_state(session);
    g_startup.library_name = "C:\\LIB.PVL";
    load_library(session);
    ASSERT_EQ(member_count(session), kMembers);
    ASSERT_TRUE(library_of(session).swapped);

    std::vector<int> shuffled(kMembers);
    for (int i = 0; i < kMembers; ++i) shuffled[i] = i;
    uint32_t x = 16;
    for (int i = kMembers - 1; i > 0; --i) {
        x = x * 1103515245u + 12345u;
        std::swap(shuffled[i], shuffled[(x >> 8) % static_cast<uint32_t>(i + 1)]);
    }
    auto expected_byte = [](int i) { return static_cast<uint8_t>(i % 251 + 1); };
    // Queued as a block of names out of order would queue them: read, then two fields written.
    uint64_t before = library_of(session).pages_read;
    for (int i : shuffled) {
        ASSERT_EQ(member_byte(session, i, MF_Queue), 0) << i;
        set_member_byte(session, i, MF_Queue, expected_byte(i));
        set_member_word(session, i, MF_DirIndex, static_cast<uint16_t>(0x8000 + i));
    }
    uint64_t shuffled_pages = library_of(session).pages_read - before;
    EXPECT_LE(shuffled_pages, 40u) << "the window moved for names out of order";
    // A pass in order sees every change and moves the window once per stretch (ten stretches).
    before = library_of(session).pages_read;
    for (int i = 0; i < kMembers; ++i) {
        EXPECT_EQ(member_byte(session, i, MF_Queue), expected_byte(i)) << i;
        EXPECT_EQ(member_word(session, i, MF_DirIndex), 0x8000 + i) << i;
        EXPECT_EQ(member_name(session, i), "M" + std::to_string(i) + ".DAT");
    }
    EXPECT_LE(library_of(session).pages_read - before, 12u);
    EXPECT_GE(library_of(session).pages_read - before, 9u);
    // Changes made in order are seen out of order, and the reverse, with the same memory bound.
    for (int i = 0; i < kMembers; ++i) set_member_byte(session, i, MF_Queue, 0);
    for (int k = kMembers - 1; k >= 0; --k) EXPECT_EQ(member_byte(session, shuffled[k], MF_Queue), 0) << shuffled[k];
    EXPECT_EQ(library_of(session).window.size(), static_cast<size_t>(kWindowEntries) * library_of(session).entry_size);
    reset_library_state(session);
}
