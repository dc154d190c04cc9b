#pragma once
// Language module layout, shared by the engine's loader and the builder (quillset-pack lrm).
//
//   0    1   tag length (6)           1    6   "[LRMZ]"
//   7   41   language name, length-prefixed (at most 40 characters)
//   48  41   module title, length-prefixed (at most 40 characters)
//   89   4   unused                   93   2   index size in bytes (4 per message)
//   95   2   text size (decompressed) 97   2   unused
//   99   2   scratch buffer size      101  2   unused
//   103  4   CRC-32 of the decompressed text (0: no check)
//   107  3   unused
//   110      index: per message a 16-bit offset into the text and a 16-bit line count
//   110 + index size: the text, imploded. Text = lines, each a length byte and its characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lrm {

constexpr size_t kHeaderSize = 110;
constexpr size_t kNameMax = 40;          // language name and title
constexpr size_t kLineMax = 255;         // one length byte per line
constexpr size_t kTextMax = 65535;       // 16-bit text size
constexpr size_t kMessagesMax = 65532 / 4;
constexpr size_t kLinesPerMessageMax = 65535;

struct Header {
    std::string language;
    std::string title;
    uint16_t index_size = 0;
    uint16_t text_size = 0;
    uint16_t scratch_size = 0;
    uint32_t crc = 0;
};

// True when bytes 1..6 are "[LRMZ]"; fills `out` (names cut to their fields).
bool parse_header(const uint8_t* bytes, Header& out);
// The 110 header bytes.
std::string write_header(const Header& h);

// A message is its lines; the module holds messages 0..n-1.
using Message = std::vector<std::string>;

struct Source {
    std::string language;
    std::string title;
    std::vector<Message> messages;
};

// Parses a message source (format in docs/language-modules.md). On failure `error` names the
// source line and the fault.
bool parse_source(std::string_view text, Source& out, std::string& error);

// Lays out the index and the decompressed text. Fails on lines longer than 255 characters,
// 0xFF bytes (the loader turns them into 0), or sizes beyond the 16-bit fields.
bool layout_messages(const std::vector<Message>& messages, std::string& index, std::string& text,
                     std::string& error);

struct BuildOptions {
    bool store_crc = true;        // false writes 0 (no check)
    int dictionary_size = 4096;   // 1024, 2048 or 4096
    uint16_t scratch_size = 2048;
};
// Complete module: header, index, imploded text.
bool build_module(const Source& source, std::string& out, std::string& error,
                  const BuildOptions& options = {});

}  // namespace lrm
