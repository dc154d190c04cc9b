// quillset-pack lrm: message source -> language module.
#include <cstdio>
#include <string>

#include "core/lrm_format.h"
#include "pack.h"

namespace {

// Builds a language module in memory, from source text through lrm::parse_source and
// lrm::build_module, and writes it out last. A source that can't be read, parsed or built
// therefore leaves an existing output file untouched. A wrong command line gives status 2, a
// failure in the work itself 1.
void lrm_usage(FILE* out) {
    std::fprintf(out,
                 "usage: quillset-pack lrm [--no-crc] SOURCE OUTPUT.LRM\n"
                 "\n"
                 "Builds a language module from a message source (see docs/language-modules.md):\n"
                 "'@language NAME' and '@title TEXT' name the module, '@N' starts message N\n"
                 "(numbered from 0 without gaps), every other line is a line of the message.\n"
                 "\n"
                 "  --no-crc   store 0 in place of the text's CRC-32 (the loader skips the check)\n");
}

}  // namespace

int pack_lrm(const PackArgs& args) {
    bool store_crc = true;
    std::vector<std::string> files;
    // Options may stand before, between or after the two names; only the order of the names
    // counts, source first.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            lrm_usage(stdout);
            return 0;
        }
        if (a == "--no-crc") {
            store_crc = false;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "quillset-pack lrm: unknown option '%s'\n", a.c_str());
            lrm_usage(stderr);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "quillset-pack lrm: expected SOURCE and OUTPUT\n");
        lrm_usage(stderr);
        return 2;
    }
    std::string text;
    // No message is printed here or after pack_write_file, since both report their own failures;
    // the parser and the builder hand back `error` instead, to be printed with the source's name.
    if (!pack_read_file(files[0], text)) return 1;
    lrm::Source source;
    std::string error;
    if (!lrm::parse_source(text, source, error)) {
        std::fprintf(stderr, "quillset-pack lrm: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    lrm::BuildOptions options;
    options.store_crc = store_crc;
    std::string module;
    if (!lrm::build_module(source, module, error, options)) {
        std::fprintf(stderr, "quillset-pack lrm: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    if (!pack_write_file(files[1], module)) return 1;
    return 0;
}
