// Taking apart the argument texts of the file, directory and media commands.
#include "library/file_args.h"

#include "core/ascii.h"
#include "core/line.h"
#include "ui/screen.h"

namespace {

// Works on the view alone: only its two ends move, so the characters must outlive the result. Text
// that is all blanks comes back empty.
std::string_view trim_view(std::string_view t) {
    while (!t.empty() && is_space(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && is_space(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// The first word of `t` (which starts at a non-blank); `t` moves past it and the blanks after.
std::string take_word(std::string_view& t) {
    // If `t` is empty or starts with a blank, `n` stays 0 and the word comes back empty; the
    // parsers below read an empty word as a missing one.
    size_t n = 0;
    while (n < t.size() && !is_space(static_cast<unsigned char>(t[n]))) ++n;
    std::string w(t.substr(0, n));
    t.remove_prefix(n);
    // With the blanks gone, `t` is ready for the next take_word, and an empty `t` means no words
    // are left.
    t = trim_view(t);
    return w;
}

// `t` begins with `word` followed by a blank (or, with `at_end`, by nothing).
bool starts_with_word(std::string_view t, std::string_view word, bool at_end = false) {
    if (!starts_with_nocase(t, word)) return false;
    // Equal lengths must be settled here, because the next line reads the character just past
    // `word`. That character keeps "tools" from counting as "to".
    if (t.size() == word.size()) return at_end;
    return is_space(static_cast<unsigned char>(t[word.size()]));
}

// `word`, a blank and one more word at the front of `t`: that word goes to `out` and true comes back;
// false when `t` does not start so (or the word after `word` is missing).
bool take_word_after(std::string_view& t, std::string_view word, std::string& out) {
    if (!starts_with_word(t, word)) return false;
    t.remove_prefix(word.size());
    t = trim_view(t);
    if (t.empty()) return false;
    out = take_word(t);
    return true;
}

// "quietly" as the last seven characters: removed with the blanks before it.
bool take_quietly(std::string_view& t) {
    // Only the characters are compared, so no blank has to stand before "quietly".
    if (t.size() < 7 || !ends_with_nocase(t, "quietly")) return false;
    t.remove_suffix(7);
    t = trim_view(t);
    return true;
}

// The items of a text as the argument splitter cuts them (quoted parts and groups together).
bool split_items(std::string_view text, std::vector<std::string>& out) {
    // A view need not end in a zero byte, and the splitter takes a C string, hence the copy.
    std::string copy(text);
    ArgumentList list;
    if (split_argument_text(copy.c_str(), list) != 0) return false;
    for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return true;
}

// A decimal number of at most four digits (blanks around it allowed); -1 otherwise.
int small_number(std::string_view t) {
    t = trim_view(t);
    // Four digits keep `v` at 9999 or below, so the sum cannot overflow. A sign is no digit and
    // gives -1.
    if (t.empty() || t.size() > 4) return -1;
    int v = 0;
    for (char c : t) {
        if (!is_digit(static_cast<unsigned char>(c))) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "x,y)" after "@xy(": false for anything else or a corner off the screen.
bool parse_corner(std::string_view inside, int& x, int& y) {
    size_t close = inside.find(')');
    if (close == std::string_view::npos || !trim_view(inside.substr(close + 1)).empty()) return false;
    inside = inside.substr(0, close);
    size_t comma = inside.find(',');
    if (comma == std::string_view::npos) return false;
    x = small_number(inside.substr(0, comma));
    y = small_number(inside.substr(comma + 1));
    // The -1 of small_number fails the lower bounds, so bad digits need no test of their own.
    // "10,5)" gives 10 and 5; "1,2,3)" fails because "2,3" is no number. `x` and `y` may already
    // be changed when false comes back.
    return x >= 1 && x <= 80 && y >= 1 && y <= 25;
}

// VOLUMELABEL or FILENAME phrase in `rest`: removed, its value in `value`. False for a phrase
// without "=" (error 116); `found` tells whether the word occurs at all.
bool take_phrase(std::string& rest, std::string_view word, bool& found, std::string& value) {
    size_t at = find_nocase(rest, word);
    found = at != std::string::npos;
    if (!found) return true;
    size_t i = at + word.size();
    while (i < rest.size() && is_space(static_cast<unsigned char>(rest[i]))) ++i;
    // On this failure `rest` is still whole and `found` is already true.
    if (i >= rest.size() || rest[i] != '=') return false;
    ++i;
    while (i < rest.size() && is_space(static_cast<unsigned char>(rest[i]))) ++i;
    // The value ends at the next blank and is empty when nothing follows the "=".
    size_t start = i;
    while (i < rest.size() && !is_space(static_cast<unsigned char>(rest[i]))) ++i;
    value = rest.substr(start, i - start);
    // The cut runs from the word to the end of its value, and the blanks on either side stay: "MY
    // VOLUMELABEL = ABC DISK" gives the value "ABC" and leaves "MY", two blanks and "DISK".
    rest.erase(at, i - at);
    return true;
}

}  // namespace

CopyFilesArgs parse_copy_files_args(std::string_view text) {
    CopyFilesArgs a;
    std::string_view t = trim_view(text);
    // This goes first, so that "quietly" is never read as a directory or as a stray word.
    a.quiet = take_quietly(t);
    // No text is well formed: with both flags false, cmd_CopyFiles falls back to the engine
    // directory and the installation directory.
    if (t.empty()) return a;
    if (starts_with_word(t, "from")) {
        t.remove_prefix(4);
        t = trim_view(t);
        if (t.empty()) {
            a.error = 11;
            return a;
        }
        a.has_from = true;
        a.from = take_word(t);
        // `at_end` lets a bare "to" match here, so that it ends in error 11 below instead of being
        // passed over.
        if (starts_with_word(t, "to", true)) {
            t.remove_prefix(2);
            t = trim_view(t);
            if (t.empty()) {
                a.error = 11;
                return a;
            }
            a.has_to = true;
            a.to = take_word(t);
        }
        return a;
    }
    if (!take_word_after(t, "to", a.to)) {
        a.error = 11;
        return a;
    }
    a.has_to = true;
    return a;
}

DeleteFilesArgs parse_delete_files_args(std::string_view text) {
    DeleteFilesArgs a;
    std::string_view t = trim_view(text);
    a.quiet = take_quietly(t);
    // Without "from", cmd_DeleteFiles uses the installation directory and deletes nothing if that
    // is empty.
    if (t.empty()) return a;
    if (!take_word_after(t, "from", a.from)) {
        a.error = 11;
        return a;
    }
    a.has_from = true;
    return a;
}

CopyLine parse_copy_line(std::string_view line) {
    CopyLine c;
    std::string_view t = trim_view(line);
    c.pattern = take_word(t);
    if (t.empty()) return c;
    // take_word_after has to run first, since it moves `t` past the new name; anything still in
    // `t` is then an extra word and an error.
    if (!take_word_after(t, "as", c.as_name) || !t.empty()) c.error = 116;
    return c;
}

CopyTreeArgs parse_copy_tree_args(std::string_view text) {
    CopyTreeArgs a;
    std::string_view t = trim_view(text);
    // The declarations run left to right, each taking the next word. Missing words come out empty
    // and fail the test below.
    std::string w1 = take_word(t), from = take_word(t), w3 = take_word(t), to = take_word(t);
    if (!equal_nocase(w1, "From") || from.empty() || !equal_nocase(w3, "To") || to.empty()) {
        a.error = 116;
        return a;
    }
    a.from = from;
    a.to = to;
    while (!t.empty()) {
        std::string w = take_word(t);
        if (equal_nocase(w, "ExcludeHiddenFiles")) a.exclude_hidden = true;
        else if (equal_nocase(w, "ExcludeSystemFiles")) a.exclude_system = true;
        else if (equal_nocase(w, "ShowDirectoriesOnly")) a.directories_only = true;
        else if (equal_nocase(w, "Quietly")) a.quiet = true;
        else {
            a.error = 116;
            return a;
        }
    }
    return a;
}

ConcatenateArgs parse_concatenate_args(std::string_view text) {
    ConcatenateArgs a;
    std::string t = ascii_upper(text);
    collapse_blanks(t);
    // BINARY has to come off before the split, or it would stay in the target and be refused for
    // its blank. "a.txt to b.txt binary" becomes "A.TXT TO B.TXT", with " TO " found at 5 and the
    // target starting at 9.
    if (t.size() > 7 && t.compare(t.size() - 7, 7, " BINARY") == 0) {
        a.binary = true;
        t.resize(t.size() - 7);
    }
    size_t to = t.find(" TO ");
    if (to == std::string::npos) {
        a.error = 116;
        return a;
    }
    a.source = t.substr(0, to);
    a.target = t.substr(to + 4);
    if (a.source.empty() || a.target.empty() || a.source.find(' ') != std::string::npos ||
        a.target.find(' ') != std::string::npos)
        a.error = 116;
    return a;
}

BrowseArgs parse_browse_args(std::string_view text) {
    BrowseArgs a;
    std::vector<std::string> items;
    if (!split_items(text, items)) {
        a.error = 116;
        return a;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& it = items[i];
        if (starts_with_nocase(it, "MaxXY(")) {
            a.error = 13;
            return a;
        }
        if (starts_with_nocase(it, "@xy(")) {
            int x = 0, y = 0;
            // The count is tested first, so a third corner is refused before it can overwrite the
            // second.
            if (a.corners >= 2 || !parse_corner(std::string_view(it).substr(4), x, y)) {
                a.error = 13;
                return a;
            }
            if (a.corners == 0) {
                a.x1 = x;
                a.y1 = y;
            } else {
                a.x2 = x;
                a.y2 = y;
            }
            ++a.corners;
            continue;
        }
        if (equal_nocase(it, "UseHeader")) {
            if (i + 1 >= items.size()) {
                a.error = 11;
                return a;
            }
            a.has_header = true;
            // The item after UseHeader is taken unseen and skipped by the loop, so a header that
            // reads like a colour or a corner is still a header.
            const std::string& h = items[++i];
            a.header = equal_nocase(h, "BlankString") ? std::string() : h;
            continue;
        }
        // The colour must fill the whole item; an item that only begins with one is taken as the
        // file name. The empty test stops an empty item from matching a prefix of length 0.
        if (!it.empty() && colour_spec_prefix(it) == it.size()) {
            a.attr_name = it;
            continue;
        }
        a.file = it;
    }
    // Corners come in pairs, the second strictly right of and below the first: (10,5) with (70,20)
    // passes, (10,5) with (10,20) does not. A corner error wins over a missing file.
    if (a.corners == 1 || (a.corners == 2 && (a.x2 <= a.x1 || a.y2 <= a.y1))) a.error = 13;
    else if (a.file.empty()) a.error = 11;
    return a;
}

MediaArgs parse_verify_media_args(std::string_view text) {
    MediaArgs a;
    std::string_view t = trim_view(text);
    if (t.empty()) {
        a.error = 11;
        return a;
    }
    char letter = ascii_upper(t.front());
    if (!is_letter(static_cast<unsigned char>(letter))) {
        a.error = 116;
        return a;
    }
    a.drive = letter;
    t.remove_prefix(1);
    std::string rest(trim_view(t));
    // The label phrase is cut out before FILENAME is looked for, so a label containing that word
    // is not mistaken for the second phrase.
    if (!take_phrase(rest, "VOLUMELABEL", a.has_label, a.label) || !take_phrase(rest, "FILENAME", a.has_file, a.file)) {
        a.error = 116;
        return a;
    }
    // An empty value checks nothing.
    a.has_label = a.has_label && !a.label.empty();
    a.has_file = a.has_file && !a.file.empty();
    a.disk_name = std::string(trim_view(rest));
    return a;
}

SeriesArgs parse_install_series_args(std::string_view text) {
    SeriesArgs a;
    std::vector<std::string> items;
    if (!split_items(text, items)) {
        a.error = 116;
        return a;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& w = items[i];
        if (starts_with_nocase(w, "VOLUMELABEL=")) {
            a.label = w.substr(12);
            a.has_label = true;
            if (a.label.empty()) {
                a.error = 116;
                return a;
            }
        } else if (equal_nocase(w, "PROMPTFOR")) {
            // The prompt text is skipped along with its keyword, so it cannot become the library
            // name. PROMPTFOR as the last item leaves the prompt empty without an error.
            if (i + 1 < items.size()) a.prompt = items[++i];
        } else {
            a.name = w;
        }
    }
    if (a.name.size() > 12) a.error = 116;
    return a;
}

// `out` needs room for two strings, and only the first `count` of them are set; on error `count`
// is 0.
int series_candidates(const std::string& name, std::string out[2], int& count) {
    count = 0;
    if (name.size() > 12) return 116;
    if (name.empty()) {
        out[0] = "*.001";
        out[1] = "*.PVL";
        count = 2;
        return 0;
    }
    // The last dot decides: "DISK.PVL" is the sole candidate, "DISK" gives "DISK.001" and
    // "DISK.PVL", and "DISK." is refused because its extension is just the dot.
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        if (!equal_nocase(ext, ".001") && !equal_nocase(ext, ".PVL")) return 116;
        out[0] = name;
        count = 1;
        return 0;
    }
    out[0] = name + ".001";
    out[1] = name + ".PVL";
    count = 2;
    return 0;
}
