#pragma once
// A library as the builder's verify, list and extract read it (reader.cpp): a library file, the
// first volume of a set (the others looked for beside it and in the sibling DISKn folders) or an
// installer file with a library in its payload. Members are unpacked through fixed buffers, so
// memory does not grow with the library or a member.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library/library_format.h"

struct LibraryMember {
    std::string name;    // the 8.3 name as stored
    std::string folder;  // the member's folder below the installation directory ("" for none), '/' separated
    bool folder_climbs = false;  // the directory record held ".." parts, left out of `folder`
    uint32_t offset = 0, packed = 0, unpacked = 0, crc = 0;
    uint8_t mark = 0, flags = 0, attr = 0, disk = 0;
    uint16_t date = 0, time = 0, dir = 0;
    int method = PM_None;  // the PackMethod of the packing flags

    // FOLDER/NAME, or NAME.
    std::string path() const { return folder.empty() ? name : folder + "/" + name; }
};

class LibraryReader {
  public:
    // Reads the directory and the trailer block; false with `error` set when `path` is no library.
    bool open(const std::string& path, std::string& error);

    // Unpacks `m`, handing its bytes to `sink` in pieces (a sink that returns false stops the
    // member: "not written"). Returns "" for a sound member, otherwise what is wrong with it.
    std::string unpack(const LibraryMember& m, const std::function<bool(const char*, size_t)>& sink);

    std::string path, product, version;
    int entry_size = kEntrySizeLong;
    bool embedded = false;  // the library part of an installer file
    std::vector<std::string> directories;  // directory records as stored
    std::vector<LibraryMember> members;

  private:
    struct Volume {
        std::string path;
        uint32_t limit = 0;  // data bytes of the volume
    };
    std::vector<Volume> volumes_;
    std::ifstream in_;
    int current_ = 0;
    uint32_t position_ = 0, base_ = 0;
    bool select(int volume, uint32_t at);
    size_t read(char* buffer, size_t count);

    friend struct UnpackRun;
};

// A directory record made a relative host folder: drive and leading backslashes dropped,
// backslashes made '/', empty, "." and ".." parts left out (`climbs` set for "..").
std::string pack_folder_of_record(const std::string& record, bool& climbs);

// A pattern of list and extract: '*' (any run) and '?' (one character), letter case ignored,
// neither crossing a '/'. A pattern with a '/' (or '\') is matched against the member's
// FOLDER/NAME, one without against its name alone.
bool pack_member_matches(const LibraryMember& m, const std::string& pattern);

// The members `patterns` choose (every member without patterns), in directory order; the
// patterns that match none are put into `unmatched`.
std::vector<const LibraryMember*> pack_choose_members(const LibraryReader& lib, const std::vector<std::string>& patterns,
                                                      std::vector<std::string>& unmatched);

// `text` for a terminal: control characters (below 32, and 127) shown as '?' (the engine's
// `printable_text`), so that a name in a damaged or crafted library cannot send the terminal
// escape sequences.
std::string pack_printable(const std::string& text);
