// quillset-pack scramble: plain script -> scrambled script file ("Encrypted" and the text, every
// byte combined by exclusive-or with the engine's script key).
#include <cstdio>
#include <string>

#include "pack.h"
#include "script/reader.h"

namespace {

// Converts a plain script into its scrambled form: the header is put before the text and every
// byte of both is combined with the one-byte-wide script key. Input that already carries the
// scrambled header is refused. Line ends are either converted on request or merely checked, and
// this happens before scrambling, while the line feeds can still be recognised.
const char kHeader[] = "Encrypted";
// Leaves out the terminating zero: the array has 10 elements, the header 9 characters.
constexpr size_t kHeaderSize = sizeof kHeader - 1;

void scramble_usage(FILE* out) {
    std::fprintf(out,
                 "usage: quillset-pack scramble [--crlf] PLAIN OUTPUT\n"
                 "\n"
                 "Writes PLAIN as a scrambled script file (see docs/script-format.md): the header\n"
                 "\"Encrypted\" followed by the text, every byte combined by exclusive-or with the\n"
                 "engine's script key. The engine reads such a file like the plain one.\n"
                 "\n"
                 "  --crlf   turn bare line feeds into carriage return + line feed first (the engine\n"
                 "           ends lines at carriage returns only)\n");
}

// Undoes the exclusive-or on the first 9 bytes and compares them with the header. The length test
// keeps shorter or empty input from being indexed past its end.
bool is_scrambled(const std::string& text) {
    if (text.size() < kHeaderSize) return false;
    for (size_t i = 0; i < kHeaderSize; ++i)
        if ((static_cast<uint8_t>(text[i]) ^ kScriptKey) != static_cast<uint8_t>(kHeader[i])) return false;
    return true;
}

bool has_bare_line_feed(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
    return false;
}

// Puts a carriage return before each line feed that lacks one, so existing pairs stay single and a
// second pass changes nothing. For example, "a\nb\r\n" grows from 5 to 6 characters.
std::string with_crlf(const std::string& text) {
    std::string out;
    // The extra sixteenth is only a guess at the growth; text with more bare line feeds still
    // fits, as the string reallocates.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

int pack_scramble(const PackArgs& args) {
    bool crlf = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            scramble_usage(stdout);
            return 0;
        }
        if (a == "--crlf") {
            crlf = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack scramble: unknown option '%s'\n", a.c_str());
            scramble_usage(stderr);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "quillset-pack scramble: expected PLAIN and OUTPUT\n");
        scramble_usage(stderr);
        return 2;
    }
    std::string text;
    if (!pack_read_file(files[0], text)) return 1;
    // Exclusive-or is its own inverse, so a second pass would turn the old content back into plain
    // text behind a new scrambled header.
    if (is_scrambled(text)) {
        std::fprintf(stderr, "quillset-pack scramble: %s is already a scrambled script\n", files[0].c_str());
        return 1;
    }
    if (crlf) {
        text = with_crlf(text);
    } else if (has_bare_line_feed(text)) {
        // Only a warning: the file is still written and the status can still be 0.
        std::fprintf(stderr,
                     "quillset-pack scramble: warning: %s has lines ended by a bare line feed; the engine "
                     "reads them as one line (use --crlf)\n",
                     files[0].c_str());
    }
    std::string out = kHeader + text;
    for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    if (!pack_write_file(files[1], out)) return 1;
    return 0;
}
