#pragma once
// The text-file editing engine without its screens: a file's lines in a list, the subcommands of a
// modification block applied to them, and the lines written back. Nothing here reads keys, draws
// or reports; callers get error numbers and decide. Expansion of subcommand arguments is the
// caller's (a function is passed in), so the engine runs the same under tests and fuzzing.
#include <cstdint>
#include <functional>
#include <list>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace sysfiles {

// One line of the file: its text with a final "\n" (the last line of a file may lack it; the
// line of a file that did not exist has no text at all and is never written, and the empty text
// of an empty file writes nothing). `bare_lf`: the line ended in a line feed alone in the file,
// and is written back that way.
struct TextLine {
    std::string text;
    bool present = true;
    bool bare_lf = false;
};
using TextLines = std::pmr::list<TextLine>;

// The file as the engine holds it. Its text ends at the first Ctrl-Z, as DOS reads it: the lines
// are the text before it, and the Ctrl-Z with everything behind it is kept apart, untouched by
// the subcommands, and written back after the lines byte for byte. Line ends are written as the
// file had them: each old line keeps its own, new lines get the first one the file used (CR LF
// when it had none).
struct TextDocument {
    // The list's nodes come from one arena that lives as long as the document: they lie side by
    // side in file order, so the walks of the subcommands stay fast on large files, and the whole
    // list is given back at once. Nodes of deleted lines are not reused (a block deletes few).
    std::pmr::monotonic_buffer_resource arena;
    TextLines lines{&arena};
    bool new_file = false;     // the file did not exist
    bool bare_lf = false;      // the style new lines get
    std::string tail;          // the first Ctrl-Z and every byte after it; empty without one
};

// Builds the lines from the file's bytes, given in pieces of any size (memory stays at the size
// of the lines). `finish` closes the last line.
class LineReader {
public:
    explicit LineReader(TextDocument& doc);
    void feed(const char* data, size_t size);
    void finish();

private:
    void end_line(bool bare_lf);
    TextDocument& doc_;
    std::string pending_;
    bool saw_cr_ = false;      // the last byte fed was a CR
    bool style_known_ = false;
    bool in_tail_ = false;     // the first Ctrl-Z has been fed: the rest goes to the tail
};

// The starting state of a file that does not exist: one line without text.
void start_new_document(TextDocument& doc);
// The whole document from bytes (tests, the fuzz target).
void parse_document(std::string_view bytes, TextDocument& doc);

// Writes the lines that have text, each with its own line end (a line that lacks its "\n" gets
// one unless it is the last), then the tail. An empty text writes nothing. `sink` takes pieces of the output.
template <class Sink> void write_document(const TextDocument& doc, Sink&& sink);
std::string document_bytes(const TextDocument& doc);

// The kinds of file a block edits; they decide PATH line forms and which flags a change sets.
enum FileKind : uint8_t { KIND_AUTOEXEC = 1, KIND_CONFIG = 2, KIND_STARTUP = 4, KIND_WININI = 8, KIND_OTHER = 16 };

constexpr size_t kPathLineLimit = 122;    // characters of a PATH line, its "\n" included
constexpr size_t kMatchWordLimit = 100;   // words in a match list
constexpr size_t kEnvironmentPathLimit = 255;

// Engine errors (numbers of the error reporter).
enum EditError : int {
    EDIT_OK = 0,
    EDIT_UNKNOWN_SUBCOMMAND = 10,
    EDIT_SECTION_SYNTAX = 102,
    EDIT_BAD_NUMBER = 117,
    EDIT_MALFORMED = 200,
};

// Expands a subcommand's argument (empty: the argument stays as written).
using Expander = std::function<void(std::string& text)>;

// One block's run over a document: the section in force and what the subcommands did.
class TextEditor {
public:
    TextEditor(TextDocument& doc, FileKind kind, std::string environment_path, Expander expand);
    // Runs one subcommand line (the keyword and its argument, not expanded yet). Empty lines do
    // nothing. Returns an EditError.
    int run(std::string_view line);
    bool changed() const { return changed_; }
    bool path_too_long() const { return path_too_long_; }
    // Subcommands by name and argument (already expanded, except Replace's two texts).
    int add_or_change_line_with(const std::string& arg);
    int add_path_component(const std::string& arg);
    int delete_path_component(const std::string& arg);
    int insert_at_line(const std::string& arg);
    int delete_line(const std::string& arg);
    int set_buffers_to_at_least(const std::string& arg);
    int set_files_to_at_least(const std::string& arg);
    int in_section(const std::string& arg);
    int delete_section(const std::string& arg);
    int replace(const std::string& arg);

private:
    using It = TextLines::iterator;
    It section_begin();
    It section_end();                 // one past the last line of the section
    bool boundary(const TextLine& line) const;
    bool placeholder() const;
    It insert_before(It at, std::string text);
    void append_line(std::string text);
    It nth_line(int32_t n);           // end() when the section has no line
    bool path_line(const std::string& text) const;
    void tidy_path_line(std::string& text) const;
    void warn_if_long(It line);
    // Each present `key` (or `spaced_key`) line of the section whose number is below `n` is given
    // to `raise` with the number's extent; with no such line, "KEYn" goes in after the section's
    // last line.
    void raise_setting(const char* key, const char* spaced_key, int32_t n,
                       const std::function<void(std::string&, size_t, size_t)>& raise);

    TextDocument& doc_;
    FileKind kind_;
    std::string environment_path_;
    Expander expand_;
    std::string section_name_;        // empty: the whole file
    It section_start_;                // with a name: where its lines begin (end(): nowhere)
    bool changed_ = false;
    bool path_too_long_ = false;
};

// ---- pieces shared with text-file examination ------------------------------------------------
// The words of a "(" words ")" list: ",)" read as ")", cut at "(", "," and ")", empty pieces
// dropped, each trimmed, upper-cased and unquoted. False when there are more than the limit.
bool parse_match_words(std::string_view list, std::vector<std::string>& words);

template <class Sink> void write_document(const TextDocument& doc, Sink&& sink) {
    std::string out;
    auto last = doc.lines.end();
    for (auto it = doc.lines.begin(); it != doc.lines.end(); ++it)
        if (it->present && !it->text.empty()) last = it;
    for (auto it = doc.lines.begin(); it != doc.lines.end(); ++it) {
        if (!it->present || it->text.empty()) continue;
        const std::string& t = it->text;
        bool has_lf = !t.empty() && t.back() == '\n';
        out.append(t, 0, has_lf ? t.size() - 1 : t.size());
        if (has_lf || it != last) out += it->bare_lf ? "\n" : "\r\n";
        if (out.size() >= 65536) {
            sink(out.data(), out.size());
            out.clear();
        }
    }
    if (!out.empty()) sink(out.data(), out.size());
    if (!doc.tail.empty()) sink(doc.tail.data(), doc.tail.size());
}

}  // namespace sysfiles
