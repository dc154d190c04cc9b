// The one description of the library's bytes (library/library_format.h) against libraries that
// quillset-pack writes: the tail, the tag, short and long entries and the trailer block decode to
// what the manifest says, and encoding the decoded values gives the builder's bytes back.
#include <gtest/gtest.h>

#include <cstring>

#include "library/library_format.h"
#include "library_support.h"

namespace {

using library_test::Product;
using startup_e2e::slurp;

// Turns a file offset into a pointer for the decoders. The range is not checked, so callers
// compare offsets with the size first, and the pointer holds just as long as the string stays
// alive and unchanged.
const uint8_t* at(const std::string& bytes, size_t offset) { return reinterpret_cast<const uint8_t*>(bytes.data()) + offset; }

}  // namespace

TEST(LibraryFormat, BuilderBytesDecodeAndEncodeBack) {
    // The same manifest is built once with each entry size, so the expected values below must hold
    // for both layouts.
    for (int entry_size : {kEntrySizeLong, kEntrySizeShort}) {
        SCOPED_TRACE(entry_size);
        Product p;
        p.source("one.txt", "first member");
        p.source("two.bin", std::string(300, 'x'));
        std::string manifest = "entry-size " + std::to_string(entry_size) +
                               "\nproduct \"The Product\"\nversion 2.5\nspare extra\ndefault-directory prod\n"
                               "disk-id yes\ndrive-choice 3\ndirectory \\DATA\ndirectory C:\\TOOLS\\BIN\n"
                               "disk \"Disk One|VOL1\"\n"
                               "file src/one.txt method=stored groups=1,2,300 depends=4 mode=ifnewer+inquire attr=RA "
                               "dir=2 date=1999-12-31 time=23:59:58 crc=DEADBEEF\n"
                               "file src/two.bin method=deflate mark=27 mode=noreplace attr=HS dir=1\n";
        // The library has to be built before anything is read. An ASSERT stops the test here,
        // since the offsets below would otherwise be taken from a file that is not there.
        ASSERT_EQ(p.library(manifest).code, 0);
        std::string lib = slurp(p.a + "/PROD.PVL");
        ASSERT_GT(lib.size(), kLibraryTailSize);

        // Decoding starts from the end: the tail sits in the last kLibraryTailSize bytes and gives
        // the offsets of the directory and the trailer, through which everything else is found.
        LibraryTail tail = decode_library_tail(at(lib, lib.size() - kLibraryTailSize));
        ASSERT_LE(static_cast<size_t>(tail.trailer) + kTrailerFixedSize, lib.size());
        EXPECT_TRUE(directory_tag_matches(at(lib, tail.directory)));
        EXPECT_TRUE(begins_with_tag(at(lib, tail.directory), kTagSize, kDirectoryTag));
        // The directory runs from its tag to the trailer, so its length, less the tag, is the
        // number of entries times their size: 118 bytes for two long entries of 59, 110 for two
        // short ones of 55. The size is worked out from that length alone.
        uint32_t length = tail.trailer - tail.directory - static_cast<uint32_t>(kTagSize);
        ASSERT_EQ(entry_size_for_length(length), entry_size);
        ASSERT_EQ(length / static_cast<uint32_t>(entry_size), 2u);
        EXPECT_STREQ(library_version_name(entry_size), entry_size == kEntrySizeLong ? "5.XXz" : "4.XXz");

        const uint8_t* first = at(lib, tail.directory + kTagSize);
        LibraryEntry one = decode_library_entry(first);
        LibraryEntry two = decode_library_entry(first + entry_size);
        EXPECT_EQ(one.mark, kEntryMark);
        EXPECT_EQ(one.offset, 0u);
        EXPECT_EQ(one.packing, kPackStored);
        EXPECT_EQ(one.name, "ONE.TXT");
        EXPECT_EQ(one.attributes, kMemberReadOnly | kMemberArchive);
        // "first member" is 12 bytes long, and a stored member takes as much room packed as
        // unpacked.
        EXPECT_EQ(one.packed_size, 12u);
        EXPECT_EQ(one.size, 12u);
        // DOS date packing: years since 1980 from bit 9 up, the month from bit 5, the day below.
        // Here 19 * 512 + 12 * 32 + 31 = 10143.
        EXPECT_EQ(one.date, (1999 - 1980) * 512 + 12 * 32 + 31);
        // DOS time counts seconds in steps of two, so 58 seconds are held as 29. An odd second in
        // the manifest could not come back exactly.
        EXPECT_EQ(one.time, 23 * 2048 + 59 * 32 + 29);
        // The manifest's crc= value goes into the entry as given, in place of one computed from
        // the contents.
        EXPECT_EQ(one.crc, 0xDEADBEEFu);
        EXPECT_EQ(one.disk, 1);
        EXPECT_EQ(one.groups[0], 1);
        EXPECT_EQ(one.groups[1], 2);
        // 300 does not fit in one byte, so this fails if a group number is cut to eight bits.
        EXPECT_EQ(one.groups[2], 300);
        EXPECT_EQ(one.dependent_groups[0], 4);
        EXPECT_EQ(one.dependent_groups[1], 0);
        EXPECT_EQ(one.dir_index, 2);
        EXPECT_EQ(one.default_mode, kModeIfNewer | kModeInquire);
        EXPECT_EQ(one.queue, 0);
        EXPECT_EQ(two.mark, 27);
        // Member data is laid end to end: the second member starts at 12, right after the 12
        // stored bytes of the first.
        EXPECT_EQ(two.offset, 12u);
        EXPECT_EQ(packing_method(two.packing), PM_Deflate);
        EXPECT_EQ(two.name, "TWO.BIN");
        EXPECT_EQ(two.attributes, kMemberHidden | kMemberSystem);
        EXPECT_EQ(two.size, 300u);
        // The last member's data ends exactly where the directory begins, which proves the packed
        // size without fixing what the encoder produces.
        EXPECT_EQ(two.offset + two.packed_size, tail.directory);
        EXPECT_EQ(two.dir_index, 1);
        EXPECT_EQ(two.default_mode, kModeNoReplace);
        // The accessor by field number reads the same bytes.
        EXPECT_EQ(entry_field(first, MF_Crc), one.crc);
        EXPECT_EQ(entry_field(first, MF_DirIndex), one.dir_index);
        EXPECT_EQ(entry_field(first, MF_Groups), 0u);   // wider than four bytes
        EXPECT_EQ(entry_field(first, 18), 0u);          // no such field
        EXPECT_EQ(entry_name(first + entry_size), "TWO.BIN");
        for (const LibraryEntry* e : {&one, &two}) {
            const uint8_t* bytes = e == &one ? first : first + entry_size;
            // A byte for byte comparison, so a field that decoding dropped or encoding placed
            // wrongly shows up even if no check above names it.
            EXPECT_EQ(encode_library_entry(*e, entry_size), std::string(reinterpret_cast<const char*>(bytes), entry_size));
        }

        const uint8_t* block = at(lib, tail.trailer);
        ProductBlock product = decode_product_block(block);
        EXPECT_EQ(product.product, "The Product");
        EXPECT_EQ(product.version, "2.5");
        EXPECT_EQ(product.spare, "extra");
        // The manifest says "prod"; the builder stores it in capitals.
        EXPECT_EQ(product.default_directory, "PROD");
        EXPECT_EQ(product.disk_id_mode, 1);
        EXPECT_EQ(product.drive_choice, 3);
        ASSERT_EQ(trailer_directory_count(block), 2);
        // Directory records have a fixed size and follow the fixed part of the trailer without a
        // gap, so record n starts at kTrailerFixedSize + n * kDirectoryRecordSize.
        std::vector<std::string> directories = {decode_directory_record(block + kTrailerFixedSize),
                                                decode_directory_record(block + kTrailerFixedSize + kDirectoryRecordSize)};
        EXPECT_EQ(directories[0], "\\DATA");
        EXPECT_EQ(directories[1], "C:\\TOOLS\\BIN");
        // After the two directory records comes one byte with the number of disks, then the disk
        // records themselves.
        size_t disks_at = tail.trailer + kTrailerFixedSize + 2 * kDirectoryRecordSize;
        ASSERT_EQ(lib[disks_at], 1);
        DiskRecord disk = decode_disk_record(at(lib, disks_at + 1));
        EXPECT_EQ(disk.name, "Disk One");
        EXPECT_EQ(disk.label, "VOL1");
        EXPECT_EQ(disk.start, 0u);
        // The encoded trailer and tail together must equal the rest of the file, so there can be
        // no stray bytes between the disk record and the tail.
        EXPECT_EQ(encode_trailer_block(product, directories, {disk}) + encode_library_tail(tail), lib.substr(tail.trailer));
    }
}

TEST(LibraryFormat, FieldWritesKeepToTheirWidth) {
    std::string bytes(kEntrySizeLong, '\0');
    uint8_t* e = reinterpret_cast<uint8_t*>(bytes.data());
    // The value has its top bit set, so a field read back as a signed number would not compare
    // equal.
    EXPECT_TRUE(set_entry_field(e, MF_DirIndex, 0x8003, 2));
    EXPECT_EQ(entry_field(e, MF_DirIndex), 0x8003u);
    EXPECT_FALSE(set_entry_field(e, MF_DirIndex, 7, 1));   // a two-byte field is not written as one byte
    EXPECT_FALSE(set_entry_field(e, 18, 7, 1));
    // Both refused writes must leave the entry as it was.
    EXPECT_EQ(entry_field(e, MF_DirIndex), 0x8003u);
    // The last four bytes exist in long entries alone; they must still be zero, or writing a field
    // would overrun a short entry.
    EXPECT_EQ(bytes.substr(kEntrySizeShort), std::string(4, '\0'));
    // Sixteen letters are cut to twelve, the length of an 8.3 name with its dot. The temporary
    // holding the encoded bytes lives until the end of the full expression, so the pointer into it
    // is still good while it is decoded.
    LibraryEntry long_name;
    long_name.name = "ABCDEFGHIJKLMNOP";
    EXPECT_EQ(decode_library_entry(reinterpret_cast<const uint8_t*>(encode_library_entry(long_name, kEntrySizeShort).data())).name,
              "ABCDEFGHIJKL");
}
