// quillset-pack scramble: plain script -> scrambled script file ("Encrypted" and the text, every
// byte combined by exclusive-or with the engine's script key).
#include <cstdio>
#include <string>

#include "pack.h"

namespace {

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
    if (pack_is_scrambled_script(text)) {
        std::fprintf(stderr, "quillset-pack scramble: %s is already a scrambled script\n", files[0].c_str());
        return 1;
    }
    if (crlf) {
        text = pack_with_crlf(text);
    } else if (pack_has_bare_line_feed(text)) {
        std::fprintf(stderr,
                     "quillset-pack scramble: warning: %s has lines ended by a bare line feed; the engine "
                     "reads them as one line (use --crlf)\n",
                     files[0].c_str());
    }
    if (!pack_write_file(files[1], pack_scramble_bytes(kScrambledHeader + text))) return 1;
    return 0;
}
