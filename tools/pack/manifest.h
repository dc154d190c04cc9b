#pragma once
// The library manifest and the library writer, shared by 'library' and 'build' (library.cpp).
// The manifest format is described in docs/library-format.md.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/library_format.h"
#include "pack.h"

struct FileSpec {
    std::string source, name;
    int dir = 0;
    uint16_t groups[3] = {0, 0, 0}, depends[3] = {0, 0, 0};
    int mode = -1;              // default replacement mode; -1 = always (2)
    int attr = kMemberArchive;
    int date = -1, time = -1;   // DOS forms; -1 = from the source file
    std::string method;         // empty = the manifest's
    bool crc = true;
    bool force_crc = false;
    uint32_t crc_value = 0;
    bool patch = false;
    std::string patch_from;     // the old version: the member is the patch from it to the source
    int mark = kEntryMark;
    bool ascii = false;
    int line = 0;
};

struct DiskSpec {
    std::string name, label;
};

struct Manifest {
    std::string product, version, spare, default_dir;
    // Parts of an installer file ('build'); 'library' leaves them alone.
    std::string script, module, engine;
    int script_line = 0;
    bool disk_id = false;
    int drive_choice = 0;
    int entry_size = kEntrySizeLong;
    uint64_t disk_size = 0;
    std::string method = "implode";
    int level = 6;
    int dictionary = 4096;
    std::vector<std::string> directories;
    std::vector<DiskSpec> disks;
    std::vector<FileSpec> files;
};


// Reads and checks a manifest; on failure prints "quillset-pack COMMAND: FILE:LINE: ..." (COMMAND
// is `command`) and returns false.
bool read_manifest(const std::string& path, Manifest& m, const char* command = "library");

// How write_library writes. Without `into` the library goes to OUTPUT (one file or a volume set,
// each put in place when all is written). With `into` a single library is written into that open
// file at its current end, data offsets counted from there; the caller puts the file in place.
struct LibraryWrite {
    OutputFile* into = nullptr;
    const char* command = "library";  // the sub-command named in messages
    // Called for every member once it is packed: its data size, packed size and packing flags.
    std::function<void(const FileSpec&, uint64_t in, uint64_t out, uint8_t flags)> member;
    // Set when the library is written: its directory tag and trailer block positions, counted
    // from the library's first byte.
    uint32_t directory = 0, trailer = 0;
};
// Packs the members the manifest names (source paths relative to `manifest_dir`).
bool write_library(const Manifest& m, const std::filesystem::path& manifest_dir, const std::string& output,
                   LibraryWrite& how);
