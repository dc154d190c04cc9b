// quillset-pack check: a script read and compiled by the engine's own reader and compile pass,
// offline, and then looked over for what would only fail while it runs: GoTo and Do targets
// that do not exist, variables used but never defined, keywords this engine does not carry out,
// bare line feeds and lines over the reader's limit.
//
// The engine's code ends the process on the first fatal problem; here its exit is caught and its
// console output kept off standard output, so one run reports everything it can find. Problems
// the builder finds before the engine reads (bare line feeds, overlong lines) are repaired in
// memory first, so the engine's pass still sees the rest of the script.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/commands.h"
#include "core/keywords.h"
#include "core/node.h"
#include "core/report.h"
#include "core/session.h"
#include "interp/interpreter.h"
#include "pack.h"
#include "platform/host.h"
#include "script/compile.h"
#include "script/reader.h"
#include "startup/startup.h"
#include "vars/vars.h"

namespace {

constexpr size_t kLineLimit = 511;  // the longest line the reader takes

const char kUsage[] =
    "usage: quillset-pack check [--quiet] SCRIPT...\n"
    "\n"
    "Reads and compiles each SCRIPT (plain or scrambled) with the engine's own reader and compile\n"
    "pass, then checks what would otherwise fail only while the script runs: GoTo and Do targets\n"
    "that do not exist, variables used but never defined, keywords this engine does not carry\n"
    "out, bare line feeds, lines over 511 characters. Each problem is printed on standard error as\n"
    "  FILE:LINE: error NNNN: text      (or warning NNNN)\n"
    "followed by the line. LINE counts the file's lines as an editor does. Exit status 0 when no\n"
    "script has errors (warnings allowed), 1 when any has, 2 for a bad command line.\n"
    "  --quiet   no summary line for scripts without problems\n";

// The engine's error descriptions (lang/errors.txt, built in).
const char kErrorSource[] =
#include "error_source.inc"
    ;

std::string description_of(int number) {
    static std::map<int, std::string> table;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::string error;
        if (!pack_parse_error_source(kErrorSource, table, error)) table.clear();
    }
    auto it = table.find(number);
    return it == table.end() ? "error " + std::to_string(2000 + number) : it->second;
}

// The program ending inside the engine's code: thrown by the exit interceptor.
struct EngineEnded {
    int code;
};

struct Problem {
    int physical;    // line of the file as an editor counts (1-based), 0 for the whole file
    std::string line;  // the offending line as written
    int number;      // error number (the code is 2000 + number)
    bool error;
    std::string text;
};

// Standard output kept aside while the engine's code runs: what it prints on its console goes
// into an unnamed temporary file and is dropped.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        FILE* sink = std::tmpfile();
        if (!sink) return;
        saved_ = ::dup(STDOUT_FILENO);
        if (saved_ >= 0) ::dup2(fileno(sink), STDOUT_FILENO);
        std::fclose(sink);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

// The engine's state set up once for the builder: a headless host whose exit throws, the
// command registry filled (each keyword's fate).
void start_engine_once() {
    static bool started = false;
    if (started) return;
    started = true;
    std::vector<std::string> args = {"quillset-pack", "--keys-text=", "--exec=off"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    host::init(static_cast<int>(args.size()), argv.data());
    host::set_exit_interceptor([](int code) { throw EngineEnded{code}; });
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Byte offsets where each logical line starts, following the reader's rules for line ends
// (carriage return or Ctrl-Z, with the line feed after it) and for "->" joins.
std::vector<size_t> logical_line_starts(const std::string& t) {
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < t.size()) {
        starts.push_back(i);
        while (i < t.size() && t[i] != 13 && t[i] != 26) {
            if (t[i] == '-' && i + 1 < t.size() && t[i + 1] == '>') {
                i += 2;
                while (i < t.size() && is_blank(t[i])) ++i;
                while (i + 1 < t.size() && t[i] == 13 && t[i + 1] == 10) i += 2;
                while (i < t.size() && is_blank(t[i])) ++i;
                continue;
            }
            ++i;
        }
        if (i < t.size()) ++i;
        if (i < t.size() && t[i] == 10) ++i;
    }
    return starts;
}

// The check of one script text; `name` is used in the messages.
class ScriptCheck {
  public:
    ScriptCheck(const std::string& name, std::string text) : name_(name), text_(std::move(text)) {
        create_session_states(session_);
    }

    CheckResult run() {
        descramble();
        index_line_feeds();
        repair_line_ends();
        index_line_feeds();
        repair_long_lines();
        index_line_feeds();
        starts_ = logical_line_starts(text_);
        {
            QuietStdout quiet;
            run_engine();
        }
        if (engine_ok_ && compiled_) check_lines();
        release();
        return print();
    }

  private:
    std::string name_, text_;
    std::vector<size_t> starts_;
    std::vector<size_t> line_feeds_;
    std::vector<Problem> problems_;
    bool engine_ok_ = false;       // the reader finished (the list is complete)
    bool reading_ = false;         // the reader is running (line numbers come from it)
    Session session_;              // the engine's reader and compile pass run in it
    bool compiled_ = false;        // the compile pass gave the lines their tokens

    // A problem on the line that starts at `offset` of the text as it stands.
    void add_at_offset(size_t offset, int number, bool error, std::string text) {
        if (offset >= text_.size()) problems_.push_back({0, "", number, error, std::move(text)});
        else problems_.push_back({physical_line(offset), line_text(offset), number, error, std::move(text)});
    }
    // A problem on a logical line as the engine counts them (1-based; 0: the whole script).
    void add_at_line(int logical, int number, bool error, std::string text) {
        size_t offset = logical >= 1 && static_cast<size_t>(logical) <= starts_.size() ? starts_[logical - 1] : text_.size();
        add_at_offset(offset, number, error, std::move(text));
    }

    void descramble() { text_ = pack_plain_script(text_); }

    // Bare line feeds are no line ends to the engine: a file written with them reads as one long
    // line, and one inside a CR LF file joins two lines. Reported, then read as CR LF.
    void repair_line_ends() {
        bool any_crlf = false, reported_file = false;
        for (size_t i = 0; i + 1 < text_.size(); ++i)
            if (text_[i] == 13 && text_[i + 1] == 10) any_crlf = true;
        for (size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] != '\n' || (i > 0 && text_[i - 1] == '\r')) continue;
            size_t start = text_.rfind('\n', i == 0 ? 0 : i - 1);
            start = start == std::string::npos || i == 0 ? 0 : start + 1;
            if (!any_crlf) {
                if (!reported_file)
                    add_at_offset(0, 189, true,
                                  "the lines end in bare line feeds (LF); the engine needs CR LF and reads this "
                                  "file as one line ('build' and 'scramble --crlf' convert it)");
                reported_file = true;
            } else {
                add_at_offset(start, 189, true,
                              "a bare line feed (LF) ends this line; the engine joins it with the next one");
            }
        }
        if (reported_file || any_crlf) text_ = pack_with_crlf(text_);
    }

    // A physical line over the limit ends the engine's reading at once; reported, then cut.
    void repair_long_lines() {
        std::string out;
        out.reserve(text_.size());
        size_t i = 0;
        while (i < text_.size()) {
            size_t end = text_.find('\r', i);
            if (end == std::string::npos) end = text_.size();
            if (end - i > kLineLimit) {
                add_at_offset(i, 189,
                              true, "the line has " + std::to_string(end - i) + " characters; at most " +
                                        std::to_string(kLineLimit) + " are read");
                out.append(text_, i, kLineLimit);
            } else {
                out.append(text_, i, end - i);
            }
            // The line end: the carriage return and the line feed after it.
            if (end < text_.size()) {
                out += '\r';
                ++end;
                if (end < text_.size() && text_[end] == '\n') {
                    out += '\n';
                    ++end;
                }
            }
            i = end;
        }
        if (out.size() != text_.size()) text_ = out;
    }

    // The engine's compile reports and the variable store's errors, collected as findings.
    class Reports final : public CompileReports {
    public:
        explicit Reports(ScriptCheck& check) : check_(check) {}
        void report(Session&, int number, int line) override {
            check_.add_at_line(line, number, number != 246, description_of(number));
        }

    private:
        ScriptCheck& check_;
    };
    class Errors final : public VarsErrors {
    public:
        explicit Errors(ScriptCheck& check) : check_(check) {}
        void error(Session&, int number, const std::string& text, bool) override {
            std::string what = description_of(number);
            if (!text.empty() && text != "*" && text != "%d") what += " (" + text + ")";
            check_.add_at_line(check_.report_line_now(), number, true, what);
        }

    private:
        ScriptCheck& check_;
    };

    int report_line_now() { return reading_ ? session_.state<ScriptState>().reader.line_counter : session_.report_line(); }

    void run_engine() {
        reset_compile_state(session_);
        create_vars_state(session_);
        session_.state<InterpState>().control.call_level = 0;
        session_.run.compile_error_count = 0;
        session_.current_script_slot = 0;
        session_.startup.block_keyword_warning = 0;
        session_.startup.no_direct_video = 1;
        session_.set_port<CompileReports>(std::make_unique<Reports>(*this));
        session_.set_port<VarsErrors>(std::make_unique<Errors>(*this));
        reading_ = true;
        try {
            read_script_memory(session_, text_.data(), text_.size(), 0, static_cast<uint32_t>(text_.size()), false, true);
            reading_ = false;
            engine_ok_ = true;
        } catch (const EngineEnded&) {
            reading_ = false;
            engine_ended_while_reading();
        }
        if (engine_ok_) {
            try {
                compile_script(session_, session_.state<ScriptState>().reader.head);
            } catch (const EngineEnded&) {
                // The pass stopped where the engine would; its reports are in. After errors on
                // lines the engine stops before its checks of the whole script: they are
                // read from the state the pass left.
                if (session_.state<ScriptState>().compile.error) unbalanced_at_end();
            } catch (...) {
                // A definition the variable store gave up on (reported through its hook).
            }
            for (LineNode* n = session_.state<ScriptState>().reader.head; n && !compiled_; n = n->next) compiled_ = n->token != TK_NotCompiled;
        }
        session_.set_port<CompileReports>(nullptr);
        session_.set_port<VarsErrors>(nullptr);
    }

    void unbalanced_at_end() {
        const CompileState& c = session_.state<ScriptState>().compile;
        if (c.last_token == TK_DataLine || c.pending_block != 0x20) add_at_line(c.last_line + 2, 219, true, description_of(219));
        if (c.incase_depth != 0) add_at_line(c.last_incase_line, 155, true, description_of(155));
        if (c.if_depth != 0) add_at_line(0, 217, true, description_of(217));
        if (c.procedure_depth != 0) add_at_line(0, 218, true, description_of(218));
    }

    // The reader ended the run: a logical line too long for it, or InCase lines not balanced.
    void engine_ended_while_reading() {
        if (session_.state<ScriptState>().reader.incase_balance != 0 && session_.state<ScriptState>().reader.consumed >= text_.size()) {
            engine_ok_ = true;  // the whole list is there
            int last = 0;
            for (LineNode* n = session_.state<ScriptState>().reader.head; n; n = n->next) {
                if (!n->text) continue;
                bool open = starts_with_nocase(n->text, "InCase"), close = starts_with_nocase(n->text, "EndInCase");
                if ((session_.state<ScriptState>().reader.incase_balance > 0 && open) || (session_.state<ScriptState>().reader.incase_balance < 0 && close)) last = n->line + 1;
            }
            add_at_line(last, 242,
                        true, session_.state<ScriptState>().reader.incase_balance > 0 ? "more InCase lines than EndInCase lines"
                                                          : "more EndInCase lines than InCase lines");
            return;
        }
        add_at_line(session_.state<ScriptState>().reader.line_counter + 1, 189, true,
                    "the logical line is too long for the reader (with its continuations)");
    }

    void release() {
        release_script_list(session_.state<ScriptState>().reader.head);
        session_.state<ScriptState>().reader = ReaderState{};
        session_.script_table[0].head = nullptr;
        reset_compile_state(session_);
        create_vars_state(session_);
    }

    // ---- the checks over the compiled lines ----------------------------------------------------

    static std::string first_word(const char* t) {
        while (*t && is_blank(*t)) ++t;
        std::string w;
        while (*t && !is_space(static_cast<unsigned char>(*t))) w += *t++;
        return w;
    }
    static std::string rest_after_word(const char* t) {
        while (*t && is_blank(*t)) ++t;
        while (*t && !is_space(static_cast<unsigned char>(*t))) ++t;
        while (*t && is_space(static_cast<unsigned char>(*t))) ++t;
        return t;
    }
    // The text of a line without an InCase case label in front.
    static const char* command_text(const LineNode* n) {
        const char* t = n->text;
        if ((n->flags & kNodeCaseLabel) && *t == '=') {
            const char* colon = std::strchr(t, ':');
            t = colon ? colon + 1 : t + std::strlen(t);
        }
        while (*t && is_space(static_cast<unsigned char>(*t))) ++t;
        return t;
    }
    // A name the engine works out while the script runs: it holds a variable reference.
    static bool computed(const std::string& s) { return s.find('[') != std::string::npos || s.find('%') != std::string::npos; }

    void check_lines() {
        std::set<std::string> labels, procedures, defined;
        std::vector<std::string> procedure_lines;
        bool in_definitions = false, ended = false;
        const LineNode* end = nullptr;  // the EndScript line: nothing after it is compiled
        for (LineNode* n = session_.state<ScriptState>().reader.head; n; n = n->next) {
            if (!n->text) continue;
            if (n->token == TK_EndScript && !end) end = n;
            ended = end != nullptr;
            if (n->token == TK_PvPoint) {
                if (n->text[0] == ':') labels.insert(ascii_upper(std::string(n->text + 1)));
                else labels.insert(ascii_upper(std::string(n->text)));
            }
            if (n->token == TK_Procedure && !ended) {
                procedures.insert(ascii_upper(first_word(rest_after_word(command_text(n)).c_str())));
                procedure_lines.push_back(ascii_upper(std::string(n->text)));
            }
            // Every DefineVariables block counts, also those run inside procedures and loaded
            // scripts: its names exist once it has run.
            if (n->token == TK_DefineVariables) in_definitions = true;
            else if (n->token == TK_EndDefineVariables) in_definitions = false;
            else if (in_definitions) defined.insert(ascii_upper(first_word(rest_after_word(n->text).c_str())));
        }
        for (LineNode* n = session_.state<ScriptState>().reader.head; n && n != end; n = n->next) {
            if (!n->text) continue;
            const int line = n->line + 1;
            const int token = n->token;
            const char* t = command_text(n);
            if (token == TK_GoTo) {
                std::string target = rest_after_word(t);
                while (!target.empty() && is_space(static_cast<unsigned char>(target.back()))) target.pop_back();
                if (!target.empty() && !computed(target) && !labels.count(ascii_upper(target)))
                    add_at_line(line, 158, true, "GoTo target \"" + target + "\" is no label of this script");
            } else if (token == TK_Do) {
                std::string name = first_word(rest_after_word(t).c_str());
                if (!name.empty() && !computed(name) && !procedures.count(ascii_upper(name)))
                    add_at_line(line, 165, true, "no Procedure " + name + " in this script");
            } else if (token == TK_LetButton) {
                std::string rest = rest_after_word(t);
                std::string after_key = rest_after_word(rest.c_str());
                std::string name = ascii_upper(first_word(rest_after_word(after_key.c_str()).c_str()));
                bool found = name.empty() || name == "NOTHING" || computed(name);
                for (const auto& p : procedure_lines) found = found || p.find(name) != std::string::npos;
                if (!found) add_at_line(line, 120, true, "no Procedure line names " + name);
            }
            if (token > 0 && session_.modules().fate(token) == KeywordFate::NotCarriedOut)
                add_at_line(line, 134, true, first_word(t) + " is not carried out by this engine");
            check_references(n, line, token, defined);
        }
    }

    void check_references(const LineNode* n, int line, int token, const std::set<std::string>& defined) {
        if (token == TK_DefineVariables || token == TK_EndDefineVariables) return;
        const std::string text = n->text;
        const std::string target = token == TK_Assignment ? first_word(command_text(n)) : "";
        std::set<std::string> seen;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '[' || i + 1 >= text.size() || !is_letter(text[i + 1])) continue;
            size_t end = i + 1;
            while (end < text.size() && text[end] != ']' && text[end] != '[' && !is_space(static_cast<unsigned char>(text[end])))
                ++end;
            if (end >= text.size() || text[end] != ']') continue;
            std::string ref = text.substr(i, end - i + 1);
            if (!seen.insert(ascii_upper(ref)).second || known(ref, defined)) continue;
            bool assigned = token == TK_Assignment && equal_nocase(target.substr(0, ref.size()), ref) && i == static_cast<size_t>(command_text(n) - n->text);
            if (assigned)
                add_at_line(line, 99, true, "assignment to " + ref + ", which is no variable of this script");
            else
                add_at_line(line, 99, false, ref + " is never defined; it is shown as written");
        }
    }

    static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    bool known(const std::string& ref, const std::set<std::string>& defined) {
        if (defined.count(ascii_upper(ref))) return true;
        if (starts_with_nocase(ref.c_str(), "[Point")) return true;
        if (find_keyword(ref.c_str(), ref.size()) != 0) return true;
        return kind_of_reference(session_, ref.c_str()) != 0;
    }

    // ---- output --------------------------------------------------------------------------------

    // Line feeds of the text as it stands, for physical line numbers.
    void index_line_feeds() {
        line_feeds_.clear();
        for (size_t i = 0; i < text_.size(); ++i)
            if (text_[i] == '\n') line_feeds_.push_back(i);
    }
    int physical_line(size_t offset) const {
        return 1 + static_cast<int>(std::lower_bound(line_feeds_.begin(), line_feeds_.end(), offset) - line_feeds_.begin());
    }
    // The physical line from `offset`, cut for the display.
    std::string line_text(size_t offset) const {
        constexpr size_t kShown = 160;
        size_t end = text_.find_first_of("\r\n\x1a", offset);
        size_t length = (end == std::string::npos ? text_.size() : end) - offset;
        if (length > kShown) return text_.substr(offset, kShown) + "...";
        return text_.substr(offset, length);
    }

    CheckResult print() {
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const Problem& a, const Problem& b) { return a.physical < b.physical; });
        CheckResult r;
        for (const Problem& p : problems_) {
            (p.error ? r.errors : r.warnings)++;
            std::fprintf(stderr, "%s:%d: %s %d: %s\n", name_.c_str(), p.physical, p.error ? "error" : "warning",
                         2000 + p.number, p.text.c_str());
            if (p.physical) std::fprintf(stderr, "    %s\n", p.line.c_str());
        }
        return r;
    }
};

}  // namespace

std::string pack_scramble_bytes(std::string text) {
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    return text;
}

bool pack_is_scrambled_script(const std::string& text) {
    return text.size() >= kScrambledHeaderSize &&
           pack_scramble_bytes(text.substr(0, kScrambledHeaderSize)) == kScrambledHeader;
}

std::string pack_plain_script(const std::string& text) {
    if (!pack_is_scrambled_script(text)) return text;
    return pack_scramble_bytes(text.substr(kScrambledHeaderSize));
}

bool pack_has_bare_line_feed(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
    return false;
}

std::string pack_with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

CheckResult pack_check_script(const std::string& name, const std::string& text) {
    start_engine_once();
    return ScriptCheck(name, text).run();
}

int pack_check(const PackArgs& args) {
    bool quiet = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--quiet" || a == "-q") quiet = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack check: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "quillset-pack check: no script named\n\n%s", kUsage);
        return 2;
    }
    bool errors = false;
    for (const std::string& f : files) {
        std::string text;
        if (!pack_read_file(f, text)) {
            errors = true;
            continue;
        }
        CheckResult r = pack_check_script(f, text);
        errors = errors || r.errors > 0;
        if (r.errors || r.warnings || !quiet)
            std::fprintf(stderr, "%s: %d error%s, %d warning%s\n", f.c_str(), r.errors, r.errors == 1 ? "" : "s",
                         r.warnings, r.warnings == 1 ? "" : "s");
    }
    return errors ? 1 : 0;
}
