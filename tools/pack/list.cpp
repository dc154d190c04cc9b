// quillset-pack list: the members of a library, an installer file's library or a volume set,
// with their sizes, packing, date, CRC-32 and the folder extract puts them in.
#include <cstdio>
#include <string>
#include <vector>

#include "pack.h"
#include "reader.h"

namespace {

// Turns a FILE and optional patterns into a table on standard output. The arguments are sorted
// first, then LibraryReader opens the file and pack_choose_members picks the members and collects
// the patterns that matched none. One pass over the chosen members prints the rows and adds up the
// totals. Diagnostics go to standard error, so the table can be piped. The command line and the
// open both fail with 2, before any of the table is printed.
const char kUsage[] =
    "usage: quillset-pack list FILE [PATTERN...]\n"
    "\n"
    "Lists the members of FILE: a library (.PVL), the first volume of a set (NAME.001; the others\n"
    "beside it or in ../DISKn) or an installer file with a library in its payload. With patterns\n"
    "only the members they match ('*' and '?', letter case ignored; a pattern with a '/' is\n"
    "matched against FOLDER/NAME, one without against the name). Exit status 0; 1 when a pattern\n"
    "matches nothing; 2 when FILE is no library or the command line is wrong.\n";

const char* method_name(const LibraryMember& m) {
    switch (m.method) {
        case PM_Stored: return "stored";
        case PM_Implode: return "implode";
        case PM_Deflate: return "deflate";
        default: return "?";
    }
}

// Each flag has a fixed column and a clear one keeps its dash, so rows line up: archive plus
// read-only gives "AR--".
std::string attributes(uint8_t a) {
    std::string s = "----";
    if (a & kMemberArchive) s[0] = 'A';
    if (a & kMemberReadOnly) s[1] = 'R';
    if (a & kMemberHidden) s[2] = 'H';
    if (a & kMemberSystem) s[3] = 'S';
    return s;
}

}  // namespace

int pack_list(const PackArgs& args) {
    std::string file;
    std::vector<std::string> patterns;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // A lone "-" is no option and passes on as a file name or pattern.
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack list: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        }
        if (file.empty()) file = a;
        else patterns.push_back(a);
    }
    if (file.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    LibraryReader lib;
    std::string error;
    if (!lib.open(file, error)) {
        std::fprintf(stderr, "quillset-pack list: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    std::printf("%s: %s %s, %zu members%s\n", file.c_str(), pack_printable(lib.product).c_str(),
                pack_printable(lib.version).c_str(), lib.members.size(),
                lib.embedded ? " (the library of an installer file)" : "");
    std::printf("Attr       Size     Packed  Method   Date       Time      CRC       Name\n");
    std::vector<std::string> unmatched;
    std::vector<const LibraryMember*> chosen = pack_choose_members(lib, patterns, unmatched);
    // The sums are 64 bits wide because together the members can pass the 4 GB that the 32-bit
    // columns hold.
    uint64_t size = 0, packed = 0;
    size_t shown = chosen.size();
    for (const LibraryMember* member : chosen) {
        const LibraryMember& m = *member;
        size += m.unpacked;
        packed += m.packed;
        // The date packs years since 1980, month and day in 7, 4 and 5 bits; the time packs hours,
        // minutes and two-second steps in 5, 6 and 5. So 0x226F and 0x73C5 print as 1997-03-15
        // 14:30:10. Nothing is range-checked: a zero date shows as 1980-00-00.
        std::printf("%s %10u %10u  %-7s  %04u-%02u-%02u %02u:%02u:%02u  %08X  %s\n", attributes(m.attr).c_str(), m.unpacked,
                    m.packed, method_name(m), 1980u + (m.date >> 9), (m.date >> 5) & 15u, m.date & 31u, m.time >> 11,
                    (m.time >> 5) & 63u, (m.time & 31u) * 2, m.crc, pack_printable(m.path()).c_str());
    }
    std::printf("     %10llu %10llu  %zu member%s\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(packed), shown, shown == 1 ? "" : "s");
    // A pattern without a match doesn't stop the listing: members found by the others are already
    // printed, and only the status becomes 1.
    for (const std::string& p : unmatched)
        std::fprintf(stderr, "quillset-pack list: no member of %s matches '%s'\n", file.c_str(), p.c_str());
    int status = unmatched.empty() ? 0 : 1;
    return status;
}
