// Language module layout: header fields, message source parsing, index and text layout.
#include "core/lrm_format.h"

#include <cstring>

#include "codec/crc32.h"
#include "codec/implode.h"

namespace lrm {

namespace {

constexpr char kTag[] = "[LRMZ]";

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string get_name(const uint8_t* field) {
    size_t n = field[0];
    if (n > kNameMax) n = kNameMax;
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}
void put_name(std::string& s, size_t at, const std::string& name) {
    size_t n = name.size() > kNameMax ? kNameMax : name.size();
    s[at] = static_cast<char>(n);
    std::memcpy(&s[at + 1], name.data(), n);
}

std::string where(size_t line_number) { return "line " + std::to_string(line_number) + ": "; }

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool parse_header(const uint8_t* bytes, Header& out) {
    if (std::memcmp(bytes + 1, kTag, 6) != 0) return false;
    out.language = get_name(bytes + 7);
    out.title = get_name(bytes + 48);
    out.index_size = get16(bytes + 93);
    out.text_size = get16(bytes + 95);
    out.scratch_size = get16(bytes + 99);
    out.crc = get32(bytes + 103);
    return true;
}

std::string write_header(const Header& h) {
    std::string s(kHeaderSize, '\0');
    s[0] = 6;
    std::memcpy(&s[1], kTag, 6);
    put_name(s, 7, h.language);
    put_name(s, 48, h.title);
    put16(s, 93, h.index_size);
    put16(s, 95, h.text_size);
    put16(s, 99, h.scratch_size);
    put32(s, 103, h.crc);
    return s;
}

bool parse_source(std::string_view text, Source& out, std::string& error) {
    out = Source{};
    bool have_language = false, have_title = false;
    bool in_message = false;
    size_t line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!line.empty() && line[0] == '@' && !(line.size() > 1 && line[1] == '@')) {
            std::string_view rest = line.substr(1);
            if (!rest.empty() && rest[0] == '#') continue;  // comment
            size_t word_end = rest.find_first_of(" \t");
            std::string_view word = rest.substr(0, word_end);
            std::string_view value;
            if (word_end != std::string_view::npos) {
                value = rest.substr(word_end);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            }
            if (all_digits(word)) {
                if (word.size() > 6) {
                    error = where(line_number) + "message number too large";
                    return false;
                }
                size_t number = std::stoul(std::string(word));
                if (number != out.messages.size()) {
                    error = where(line_number) + "message " + std::string(word) + " out of order: expected @" +
                            std::to_string(out.messages.size());
                    return false;
                }
                if (number >= kMessagesMax) {
                    error = where(line_number) + "too many messages (at most " + std::to_string(kMessagesMax) + ")";
                    return false;
                }
                out.messages.emplace_back();
                in_message = true;
            } else if (word == "language" || word == "title") {
                if (value.size() > kNameMax) {
                    error = where(line_number) + "@" + std::string(word) + " longer than 40 characters";
                    return false;
                }
                bool& seen = word == "language" ? have_language : have_title;
                if (seen) {
                    error = where(line_number) + "@" + std::string(word) + " given twice";
                    return false;
                }
                seen = true;
                (word == "language" ? out.language : out.title) = std::string(value);
            } else {
                error = where(line_number) + "unknown directive '@" + std::string(word) + "'";
                return false;
            }
            continue;
        }
        if (!line.empty() && line[0] == '@') line.remove_prefix(1);  // "@@" stands for "@"
        if (!in_message) {
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            error = where(line_number) + "text before the first message number (@0)";
            return false;
        }
        if (line.size() > kLineMax) {
            error = where(line_number) + "line of message " + std::to_string(out.messages.size() - 1) + " has " +
                    std::to_string(line.size()) + " characters (at most 255)";
            return false;
        }
        for (unsigned char c : line) {
            if (c == 0xFF || c == 0) {
                error = where(line_number) + "byte " + std::to_string(c) + " cannot be stored in a message";
                return false;
            }
        }
        if (out.messages.back().size() >= kLinesPerMessageMax) {
            error = where(line_number) + "too many lines in one message";
            return false;
        }
        out.messages.back().emplace_back(line);
    }
    if (out.messages.empty()) {
        error = "no messages (a source starts with @0)";
        return false;
    }
    return true;
}

bool layout_messages(const std::vector<Message>& messages, std::string& index, std::string& text,
                     std::string& error) {
    index.clear();
    text.clear();
    if (messages.size() > kMessagesMax) {
        error = "too many messages (at most " + std::to_string(kMessagesMax) + ")";
        return false;
    }
    index.assign(messages.size() * 4, '\0');
    for (size_t n = 0; n < messages.size(); ++n) {
        const Message& m = messages[n];
        if (m.size() > kLinesPerMessageMax) {
            error = "message " + std::to_string(n) + " has too many lines";
            return false;
        }
        if (text.size() > 0xFFFF) {
            error = "message " + std::to_string(n) + " starts beyond the 64 KB text";
            return false;
        }
        put16(index, n * 4, static_cast<uint16_t>(text.size()));
        put16(index, n * 4 + 2, static_cast<uint16_t>(m.size()));
        for (const std::string& line : m) {
            if (line.size() > kLineMax) {
                error = "message " + std::to_string(n) + " has a line of " + std::to_string(line.size()) +
                        " characters (at most 255)";
                return false;
            }
            if (line.find('\xFF') != std::string::npos) {
                error = "message " + std::to_string(n) + " holds a 0xFF byte";
                return false;
            }
            text.push_back(static_cast<char>(line.size()));
            text += line;
        }
    }
    if (text.size() > kTextMax) {
        error = "the messages need " + std::to_string(text.size()) + " bytes of text (at most 65535)";
        return false;
    }
    return true;
}

bool build_module(const Source& source, std::string& out, std::string& error, const BuildOptions& options) {
    if (source.language.size() > kNameMax || source.title.size() > kNameMax) {
        error = "language name or title longer than 40 characters";
        return false;
    }
    if (options.dictionary_size != 1024 && options.dictionary_size != 2048 && options.dictionary_size != 4096) {
        error = "dictionary size must be 1024, 2048 or 4096";
        return false;
    }
    std::string index, text;
    if (!layout_messages(source.messages, index, text, error)) return false;
    Header h;
    h.language = source.language;
    h.title = source.title;
    h.index_size = static_cast<uint16_t>(index.size());
    h.text_size = static_cast<uint16_t>(text.size());
    h.scratch_size = options.scratch_size;
    h.crc = options.store_crc ? crc32_of(text.data(), text.size()) : 0;
    out = write_header(h);
    out += index;
    out += implode_buffer(text, ImplodeLiterals::Ascii, options.dictionary_size);
    return true;
}

}  // namespace lrm
