// The library's byte layout: member entries by field number, the tags, the tail and the trailer
// block, read from and written to bytes.
#include "library/library_format.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"

namespace {

// Offsets and sizes of fields 0 to 17, in field number order.
constexpr FieldPlace kPlaces[18] = {{0, 1},  {1, 4},  {5, 1},  {6, 13}, {19, 1}, {20, 4},
                                    {24, 2}, {26, 2}, {28, 4}, {32, 1}, {33, 1}, {34, 1},
                                    {35, 4}, {39, 6}, {45, 6}, {51, 2}, {53, 1}, {54, 1}};
constexpr int kFieldCount = 18;

// Product block fields.
constexpr size_t kProductAt = 0, kVersionAt = 81, kSpareAt = 162, kDiskIdModeAt = 243, kDriveChoiceAt = 244,
                 kDefaultDirectoryAt = 249;
// Disk record fields.
constexpr size_t kDiskLabelAt = 83, kDiskStartAt = 109;
// The tail: T and D.
constexpr size_t kTailTrailerAt = 4, kTailDirectoryAt = 12;
static_assert(kDefaultDirectoryAt + kDefaultDirectoryWidth == kProductBlockSize);
static_assert(kDiskStartAt + 4 + 4 == kDiskRecordSize && kDiskLabelAt + kDiskLabelWidth == kDiskStartAt);
static_assert(kPlaces[MF_Queue].offset + 1 == kEntrySizeShort);

uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }
void put(std::string& out, uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

}  // namespace

FieldPlace member_field_place(int field) {
    if (field < 0 || field >= kFieldCount) return {0, 0};
    return kPlaces[field];
}

PackMethod packing_method(uint8_t flags) {
    PackMethod m = PM_None;
    if (flags & kPackDeflate) m = PM_Deflate;
    if (flags & kPackImplodeMask) m = PM_Implode;
    if (flags & kPackStored) m = PM_Stored;
    return m;
}

int entry_size_for_length(uint32_t length) {
    if (length % kEntrySizeLong == 0) return kEntrySizeLong;
    if (length % kEntrySizeShort == 0) return kEntrySizeShort;
    return 0;
}

const char* library_version_name(int entry_size) {
    switch (entry_size) {
        case kEntrySizeLong: return "5.XXz";
        case kEntrySizeShort: return "4.XXz";
        case 53: return "5.XXn";
        default: return "Unsupported";
    }
}

uint32_t entry_field(const uint8_t* entry, int field) {
    FieldPlace p = member_field_place(field);
    if (p.size == 0 || p.size > 4) return 0;
    uint32_t v = 0;
    for (int b = p.size - 1; b >= 0; --b) v = v << 8 | entry[p.offset + b];
    return v;
}

bool set_entry_field(uint8_t* entry, int field, uint32_t value, int size) {
    FieldPlace p = member_field_place(field);
    if (p.size == 0 || p.size != size) return false;
    for (int b = 0; b < size; ++b) entry[p.offset + b] = static_cast<uint8_t>(value >> (8 * b));
    return true;
}

std::string entry_name(const uint8_t* entry) {
    const char* n = reinterpret_cast<const char*>(entry + member_field_place(MF_Name).offset);
    return std::string(n, strnlen(n, kEntryNameMax));
}

void entry_groups(const uint8_t* entry, int field, uint16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (field != MF_Groups && field != MF_DependentGroups) return;
    const uint8_t* at = entry + member_field_place(field).offset;
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint16_t>(get16(at + 2 * k));
}

LibraryEntry decode_library_entry(const uint8_t* entry) {
    LibraryEntry e;
    e.mark = static_cast<uint8_t>(entry_field(entry, MF_Mark));
    e.offset = entry_field(entry, MF_Offset);
    e.packing = static_cast<uint8_t>(entry_field(entry, MF_Packing));
    e.name = entry_name(entry);
    e.attributes = static_cast<uint8_t>(entry_field(entry, MF_Attributes));
    e.packed_size = entry_field(entry, MF_PackedSize);
    e.date = static_cast<uint16_t>(entry_field(entry, MF_Date));
    e.time = static_cast<uint16_t>(entry_field(entry, MF_Time));
    e.crc = entry_field(entry, MF_Crc);
    e.unused9 = static_cast<uint8_t>(entry_field(entry, MF_Unused9));
    e.disk = static_cast<uint8_t>(entry_field(entry, MF_Disk));
    e.flag11 = static_cast<uint8_t>(entry_field(entry, MF_Flag11));
    e.size = entry_field(entry, MF_Size);
    entry_groups(entry, MF_Groups, e.groups);
    entry_groups(entry, MF_DependentGroups, e.dependent_groups);
    e.dir_index = static_cast<uint16_t>(entry_field(entry, MF_DirIndex));
    e.default_mode = static_cast<uint8_t>(entry_field(entry, MF_DefaultMode));
    e.queue = static_cast<uint8_t>(entry_field(entry, MF_Queue));
    return e;
}

std::string encode_library_entry(const LibraryEntry& e, int entry_size) {
    std::string out(static_cast<size_t>(entry_size), '\0');
    uint8_t* b = reinterpret_cast<uint8_t*>(out.data());
    set_entry_field(b, MF_Mark, e.mark, 1);
    set_entry_field(b, MF_Offset, e.offset, 4);
    set_entry_field(b, MF_Packing, e.packing, 1);
    std::memcpy(b + member_field_place(MF_Name).offset, e.name.data(), std::min(e.name.size(), kEntryNameMax));
    set_entry_field(b, MF_Attributes, e.attributes, 1);
    set_entry_field(b, MF_PackedSize, e.packed_size, 4);
    set_entry_field(b, MF_Date, e.date, 2);
    set_entry_field(b, MF_Time, e.time, 2);
    set_entry_field(b, MF_Crc, e.crc, 4);
    set_entry_field(b, MF_Unused9, e.unused9, 1);
    set_entry_field(b, MF_Disk, e.disk, 1);
    set_entry_field(b, MF_Flag11, e.flag11, 1);
    set_entry_field(b, MF_Size, e.size, 4);
    for (int field : {MF_Groups, MF_DependentGroups}) {
        const uint16_t* g = field == MF_Groups ? e.groups : e.dependent_groups;
        uint8_t* at = b + member_field_place(field).offset;
        for (int k = 0; k < 3; ++k) {
            at[2 * k] = static_cast<uint8_t>(g[k] & 0xFF);
            at[2 * k + 1] = static_cast<uint8_t>(g[k] >> 8);
        }
    }
    set_entry_field(b, MF_DirIndex, e.dir_index, 2);
    set_entry_field(b, MF_DefaultMode, e.default_mode, 1);
    set_entry_field(b, MF_Queue, e.queue, 1);
    return out;
}

bool directory_tag_matches(const uint8_t* tag) {
    return equal_nocase(std::string_view(reinterpret_cast<const char*>(tag + 1), kTagSize - 1), kDirectoryTag.substr(1));
}

bool begins_with_tag(const uint8_t* bytes, size_t size, std::string_view tag) {
    return size >= tag.size() && std::memcmp(bytes, tag.data(), tag.size()) == 0;
}

LibraryTail decode_library_tail(const uint8_t* tail) {
    return {get32(tail + kTailTrailerAt), get32(tail + kTailDirectoryAt)};
}

std::string encode_library_tail(const LibraryTail& tail) {
    std::string out;
    put(out, 0, 4);
    put(out, tail.trailer, 4);
    put(out, 0, 4);
    put(out, tail.directory, 4);
    return out;
}

std::string counted_text(const uint8_t* field, size_t width) {
    size_t n = std::min<size_t>(field[0], width - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

void put_counted(std::string& out, std::string_view text, size_t width) {
    size_t n = std::min(text.size(), width - 1);
    out += static_cast<char>(n);
    out.append(text.data(), n);
    out.append(width - 1 - n, '\0');
}

ProductBlock decode_product_block(const uint8_t* block) {
    ProductBlock p;
    p.product = counted_text(block + kProductAt, kProductTextWidth);
    p.version = counted_text(block + kVersionAt, kProductTextWidth);
    p.spare = counted_text(block + kSpareAt, kProductTextWidth);
    p.disk_id_mode = block[kDiskIdModeAt];
    p.drive_choice = block[kDriveChoiceAt];
    p.default_directory = counted_text(block + kDefaultDirectoryAt, kDefaultDirectoryWidth);
    return p;
}

uint16_t trailer_directory_count(const uint8_t* fixed) { return static_cast<uint16_t>(get16(fixed + kDirectoryCountAt)); }

std::string decode_directory_record(const uint8_t* record) { return counted_text(record, kDirectoryRecordSize); }

DiskRecord decode_disk_record(const uint8_t* record) {
    DiskRecord d;
    d.name = counted_text(record, kDiskNameWidth);
    d.label = counted_text(record + kDiskLabelAt, kDiskLabelWidth);
    d.start = get32(record + kDiskStartAt);
    return d;
}

std::string encode_trailer_block(const ProductBlock& product, const std::vector<std::string>& directories,
                                 const std::vector<DiskRecord>& disks) {
    std::string out;
    put_counted(out, product.product, kProductTextWidth);
    put_counted(out, product.version, kProductTextWidth);
    put_counted(out, product.spare, kProductTextWidth);
    out += static_cast<char>(product.disk_id_mode);
    out += static_cast<char>(product.drive_choice);
    out.append(kDefaultDirectoryAt - kDriveChoiceAt - 1, '\0');
    put_counted(out, product.default_directory, kDefaultDirectoryWidth);
    out.append(kTrailerReserved, '\0');
    put(out, static_cast<uint32_t>(directories.size()), 2);
    for (const std::string& dir : directories) put_counted(out, dir, kDirectoryRecordSize);
    put(out, static_cast<uint32_t>(disks.size()), 1);
    for (const DiskRecord& d : disks) {
        put_counted(out, d.name, kDiskNameWidth);
        put_counted(out, d.label, kDiskLabelWidth);
        put(out, d.start, 4);
        out.append(kDiskRecordSize - kDiskStartAt - 4, '\0');
    }
    return out;
}
