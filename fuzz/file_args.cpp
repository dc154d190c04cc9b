// Fuzz target: the argument texts of the file, directory and media commands (CopyFiles and its
// lines, DeleteFiles, CopyTree, ConcatenateFile, BrowseFile, VerifyCorrectMedia, InstallSeries).
// The first byte chooses the parser; the rest is the text. Each answer must be one of the
// command's own error numbers, and a well-formed answer must hold what its command relies on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ascii.h"
#include "library/file_args.h"

namespace {

// Trapping makes a broken rule look like a crash, which the fuzzer records together with its
// input.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool no_blank(const std::string& s) {
    for (char c : s)
        if (is_space(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Values 0 to 6 have their own case and 7 falls to the default, so a first byte of 15 selects
    // the InstallSeries parser.
    unsigned which = data[0] % 8;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The parsers get text without embedded zero bytes; when there is none, find returns npos and
    // the whole text stays.
    text = text.substr(0, text.find('\0'));
    if (text.size() > 600) text.resize(600);
    switch (which) {
        case 0: {
            CopyFilesArgs a = parse_copy_files_args(text);
            check(a.error == 0 || a.error == 11);
            if (!a.error) {
                // A name is checked only when its flag says it was given; then it must be
                // non-empty and a single word.
                check(!a.has_from || (!a.from.empty() && no_blank(a.from)));
                check(!a.has_to || (!a.to.empty() && no_blank(a.to)));
            }
            break;
        }
        case 1: {
            DeleteFilesArgs a = parse_delete_files_args(text);
            check(a.error == 0 || a.error == 11);
            // The conditions short-circuit: an error or an absent source passes, and only a source
            // that was given is inspected.
            check(a.error || !a.has_from || (!a.from.empty() && no_blank(a.from)));
            break;
        }
        case 2: {
            CopyLine c = parse_copy_line(text);
            check(c.error == 0 || c.error == 116);
            // Unlike the other cases, this holds even when the line was refused with 116, so both
            // fields must be free of blanks on failure too.
            check(no_blank(c.pattern) && no_blank(c.as_name));
            break;
        }
        case 3: {
            CopyTreeArgs a = parse_copy_tree_args(text);
            check(a.error == 0 || a.error == 116);
            // Both directories are required here, with no flags for leaving one out. Blanks inside
            // them are not checked.
            check(a.error || (!a.from.empty() && !a.to.empty()));
            break;
        }
        case 4: {
            ConcatenateArgs a = parse_concatenate_args(text);
            check(a.error == 0 || a.error == 116);
            if (!a.error) check(!a.source.empty() && !a.target.empty() && no_blank(a.source) && no_blank(a.target));
            break;
        }
        case 5: {
            BrowseArgs a = parse_browse_args(text);
            check(a.error == 0 || a.error == 11 || a.error == 13 || a.error == 116);
            if (!a.error) {
                check(!a.file.empty());
                // The box is given by both corners or not at all; a single corner has to be
                // reported as an error.
                check(a.corners == 0 || a.corners == 2);
                // Columns lie in 1 to 80 and rows in 1 to 25, with the second corner strictly
                // beyond the first. Corners 1,1 and 80,25 pass; 10,5 and 10,20 fail because x1
                // equals x2.
                if (a.corners == 2)
                    check(a.x1 >= 1 && a.x1 < a.x2 && a.x2 <= 80 && a.y1 >= 1 && a.y1 < a.y2 && a.y2 <= 25);
            }
            break;
        }
        case 6: {
            // The text is upper-cased before parsing, so the drive letter is expected in A to Z.
            MediaArgs a = parse_verify_media_args(ascii_upper(text));
            check(a.error == 0 || a.error == 11 || a.error == 116);
            if (!a.error) {
                check(a.drive >= 'A' && a.drive <= 'Z');
                check(!a.has_label || (!a.label.empty() && no_blank(a.label)));
                check(!a.has_file || (!a.file.empty() && no_blank(a.file)));
            }
            break;
        }
        default: {
            SeriesArgs a = parse_install_series_args(text);
            check(a.error == 0 || a.error == 116);
            if (!a.error) {
                check(a.name.size() <= 12);
                check(!a.has_label || !a.label.empty());
                std::string names[2];
                int count = 0;
                // A name the parser accepted may still be refused here with 116. Otherwise one or
                // two candidates must come back, which is all the array can hold.
                int e = series_candidates(a.name, names, count);
                check(e == 0 || e == 116);
                check(e || count == 1 || count == 2);
            }
            break;
        }
    }
    return 0;
}
