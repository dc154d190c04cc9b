#pragma once
// The library's byte layout, shared by the engine's reader (reader.cpp and the member window of
// queue.cpp), the payload check of start-up and the builder (quillset-pack library, build,
// installer, list, extract, verify). Integers are little-endian; a counted text is a length byte
// and its characters in a field of fixed width.
//
// A separate library file (one .PVL file, or the first volume of a set NAME.001, NAME.002 ...):
//   0        member data (each member's packed bytes start at its data offset)
//   D        directory tag: length byte 5 and "[PVM]" (6 bytes)
//   D + 6    the member entries, all of one entry size: 59 (long form) or 55 (short form)
//   T        trailer block: product block (263), 107 unused bytes, directory count (16-bit),
//            directory records (88 each), disk count (8-bit, 0 counts as 1), disk records (117 each)
//   end - 16 tail: 4 unused, T, 4 unused, D
// Further volumes hold member data only. Inside an installer file the library part begins with
// length byte 5 and "[PVL]"; the payload trailer gives T and D there, and data offsets count
// from the byte behind that tag.
//
// Member entry, by field number (offset, size):
//   0 mark, 28 (0, 1)            1 data offset (1, 4)          2 packing flags (5, 1)
//   3 name, 8.3, NUL-ended (6, 13)  4 attributes (19, 1)       5 packed size (20, 4)
//   6 DOS date (24, 2)           7 DOS time (26, 2)            8 CRC-32, 0 = none (28, 4)
//   9 unused (32, 1)             10 disk, 1-based (33, 1)      11 flag byte (34, 1)
//   12 unpacked size (35, 4)     13 groups (39, 3 x 2)         14 dependent groups (45, 3 x 2)
//   15 directory index (51, 2)   16 default replacement mode (53, 1)   17 queue byte (54, 1)
//   the long form's 4 bytes from 55 are not read.
//
// Product block (263): product name (0, 81), version (81, 81), a third text (162, 81), disk
// identity mode (243), drive choice (244), 4 unused bytes (245), default directory (249, 14).
// Disk record (117): disk name (0, 83), volume label (83, 26), start of the disk's data in the
// whole packed stream (109, 4), 4 unused bytes (113).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- member entries ------------------------------------------------------------------------------
constexpr int kEntrySizeLong = 59;          // "5.XXz"
constexpr int kEntrySizeShort = 55;         // "4.XXz"
constexpr uint8_t kEntryMark = 28;
constexpr size_t kEntryNameMax = 12;        // 8.3 characters in the 13-byte name field

// Member field numbers.
enum MemberField : int {
    MF_Mark = 0, MF_Offset = 1, MF_Packing = 2, MF_Name = 3, MF_Attributes = 4, MF_PackedSize = 5,
    MF_Date = 6, MF_Time = 7, MF_Crc = 8, MF_Unused9 = 9, MF_Disk = 10, MF_Flag11 = 11,
    MF_Size = 12, MF_Groups = 13, MF_DependentGroups = 14, MF_DirIndex = 15, MF_DefaultMode = 16,
    MF_Queue = 17,
};
// Offset and size of a field inside an entry; size 0 for an unknown field number.
struct FieldPlace { int offset; int size; };
FieldPlace member_field_place(int field);

// Packing flags (field 2). Stored wins over implode and implode over deflate; 0x40, which
// libraries carry beside 0x02, is not examined.
constexpr uint8_t kPackDeflate = 0x02, kPackPatch = 0x04, kPackStored = 0x08;
constexpr uint8_t kPackImplode = 0x10;                      // the implode flag the builder writes
constexpr uint8_t kPackImplodeMask = 0x10 | 0x20 | 0x80;
constexpr uint8_t kPackDeflateCompanion = 0x40;
enum PackMethod : int { PM_None = 0, PM_Stored = 1, PM_Implode = 2, PM_Deflate = 3 };
PackMethod packing_method(uint8_t flags);
// Attribute bits (field 4): the DOS attributes given to the installed file.
constexpr uint8_t kMemberReadOnly = 0x01, kMemberHidden = 0x02, kMemberSystem = 0x04, kMemberArchive = 0x20;
// Replacement mode bits (fields 16 and 17).
constexpr uint8_t kModeIfNewer = 0x01, kModeAlways = 0x02, kModeNoReplace = 0x04, kModeInquire = 0x80;

// The entry size of a directory of `length` entry bytes: 59 when it is a multiple of 59, else 55
// when it is a multiple of 55, else 0 (no library).
int entry_size_for_length(uint32_t length);
// The version the listing names for an entry size: 59 "5.XXz", 55 "4.XXz", 53 "5.XXn",
// anything else "Unsupported".
const char* library_version_name(int entry_size);

// Field `field` of the entry at `entry` (fields of one to four bytes); 0 for a field number the
// layout does not know and for the group fields.
uint32_t entry_field(const uint8_t* entry, int field);
// Writes `value` into field `field` when that field is `size` bytes wide; false (nothing
// written) otherwise.
bool set_entry_field(uint8_t* entry, int field, uint32_t value, int size);
// The name (field 3) up to its NUL, at most 12 characters.
std::string entry_name(const uint8_t* entry);
// The three numbers of field 13 or 14; zeros for any other field number.
void entry_groups(const uint8_t* entry, int field, uint16_t out[3]);

// One entry as values.
struct LibraryEntry {
    uint8_t mark = 0;
    uint32_t offset = 0;
    uint8_t packing = 0;
    std::string name;
    uint8_t attributes = 0;
    uint32_t packed_size = 0;
    uint16_t date = 0, time = 0;
    uint32_t crc = 0;
    uint8_t unused9 = 0, disk = 0, flag11 = 0;
    uint32_t size = 0;
    uint16_t groups[3] = {0, 0, 0}, dependent_groups[3] = {0, 0, 0};
    uint16_t dir_index = 0;
    uint8_t default_mode = 0, queue = 0;
};
LibraryEntry decode_library_entry(const uint8_t* entry);
// The `entry_size` bytes (55 or 59) of `e`: the name cut to 12 characters, the long form's last
// four bytes zero.
std::string encode_library_entry(const LibraryEntry& e, int entry_size);

// ---- tags and the tail -----------------------------------------------------------------------------
constexpr size_t kTagSize = 6;
constexpr std::string_view kDirectoryTag{"\x05[PVM]", kTagSize};    // at D
constexpr std::string_view kLibraryPartTag{"\x05[PVL]", kTagSize};  // an installer file's library part
// The five characters of the directory tag, letter case ignored, the length byte not looked at
// (how a library is loaded).
bool directory_tag_matches(const uint8_t* tag);
// `size` bytes at `bytes` begin with `tag` exactly, length byte included (the payload's checks).
bool begins_with_tag(const uint8_t* bytes, size_t size, std::string_view tag);

constexpr size_t kLibraryTailSize = 16;
struct LibraryTail { uint32_t trailer = 0, directory = 0; };   // T and D
LibraryTail decode_library_tail(const uint8_t* tail);
std::string encode_library_tail(const LibraryTail& tail);

// ---- the trailer block -----------------------------------------------------------------------------
constexpr size_t kProductBlockSize = 263;
constexpr size_t kTrailerReserved = 107;
constexpr size_t kDirectoryCountAt = kProductBlockSize + kTrailerReserved;   // inside the trailer block
constexpr size_t kTrailerFixedSize = kDirectoryCountAt + 2;   // product block, unused bytes, directory count
constexpr size_t kDirectoryRecordSize = 88;
constexpr size_t kDiskRecordSize = 117;
constexpr size_t kProductTextWidth = 81;
constexpr size_t kDefaultDirectoryWidth = 14;
constexpr size_t kDiskNameWidth = 83;
constexpr size_t kDiskLabelWidth = 26;

// The text of a counted field of `width` bytes: its count, cut to width - 1, characters as stored
// (a NUL among them included).
std::string counted_text(const uint8_t* field, size_t width);
// Appends a counted field of `width` bytes: `text` cut to width - 1 characters, zeros behind it.
void put_counted(std::string& out, std::string_view text, size_t width);

struct ProductBlock {
    std::string product, version, spare, default_directory;
    uint8_t disk_id_mode = 0, drive_choice = 0;
};
ProductBlock decode_product_block(const uint8_t* block);
// The number of directory records, from the first kTrailerFixedSize bytes of the trailer block.
uint16_t trailer_directory_count(const uint8_t* fixed);
std::string decode_directory_record(const uint8_t* record);

struct DiskRecord {
    std::string name;       // shown in the insert-disk prompt
    std::string label;      // volume label (up to 11)
    uint32_t start = 0;     // start of this disk's data in the whole packed stream
};
DiskRecord decode_disk_record(const uint8_t* record);

// The whole trailer block: the product block, the unused bytes, the directory table and the disk
// table (its count is the number of records, at most 255).
std::string encode_trailer_block(const ProductBlock& product, const std::vector<std::string>& directories,
                                 const std::vector<DiskRecord>& disks);
