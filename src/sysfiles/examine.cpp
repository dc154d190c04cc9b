// Text-file examination: ExamineTextFile, ForgetTextFile and the value forms an assignment's
// right-hand side may hold. The file is read anew for every value, 4096 bytes at a time, and
// never written.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "sysfiles/command_table.h"
#include "sysfiles/sysfiles.h"

namespace sysfiles {

namespace {

constexpr size_t kChunk = 4096;

bool begins(std::string_view text, std::string_view prefix) { return starts_with_nocase(text, prefix); }

size_t skip_spaces(const std::string& t) {
    size_t i = 0;
    while (i < t.size() && is_space(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

// Reads the digits at the front and stops at the first other character, so "12abc" gives 12 and
// "abc" gives 0. The value is held at INT32_MAX after each digit, which keeps the 64-bit product
// in range however many digits follow.
int32_t leading_number(const std::string& t) {
    int64_t v = 0;
    size_t i = 0;
    while (i < t.size() && is_digit(static_cast<unsigned char>(t[i]))) {
        v = v * 10 + (t[i] - '0');
        if (v > INT32_MAX) v = INT32_MAX;
        ++i;
    }
    return static_cast<int32_t>(v);
}

// One scan over the file's lines for one form.
class Scan {
public:
    Scan(ExamineForm form, const std::string& operand, bool include_disabled)
        : form_(form), include_disabled_(include_disabled), operand_(operand) {
        if (form == FORM_LINE) wanted_ = leading_number(operand);
        // Both match forms need their words before the first line arrives. The list runs from the
        // first "(" to the next ")", or to the end of the operand when there is none. Without a
        // "(" the words stay empty and matches() refuses every line.
        if (form == FORM_LINE_WITH || form == FORM_LINE_NUMBER_WITH) {
            size_t open = operand.find('('), close = operand.find(')', open == std::string::npos ? 0 : open);
            if (open != std::string::npos)
                parse_match_words(std::string_view(operand).substr(
                                      open, close == std::string::npos ? std::string::npos : close - open + 1),
                                  words_);
        }
    }
    // False once the result is known, or at the first Ctrl-Z: the text ends there.
    bool feed(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '\x1A') return false;
            // Lines end at the CR, so the LF of a CR LF pair becomes the first character of the
            // next line's text. Code that looks at the start of a line other than the first has to
            // allow for it. The state lives in members, so a line may span two calls of feed.
            if (p[i] == '\r') {
                ++crs_;
                if (!end_line()) return false;
                line_.clear();
                ++number_;
            } else if (line_.size() < kLineScanLimit) {
                line_ += p[i];
            }
        }
        return true;
    }
    std::string result() {
        // Text behind the last CR has not been examined yet, so it is looked at here, unless a
        // form that stops early already has its answer. For the CR count this adds nothing: "A",
        // CR LF, "B" gives 1.
        if (!done_) end_line();
        switch (form_) {
            case FORM_LINE_NUMBER_WITH: case FORM_PATH_LINE_NUMBER: return std::to_string(found_number_);
            case FORM_TEXT_LINE_COUNT: return std::to_string(crs_);
            default: return found_text_;
        }
    }

private:
    // The first word fixes where the match starts; the others may follow in any order, as each is
    // searched from that same point. With the words DEVICE and HIMEM, "DEVICE=HIMEM.SYS" matches
    // either way, while "REM DEVICE=HIMEM.SYS" matches only when disabled lines are included,
    // because then the first word may stand anywhere.
    bool matches(const std::string& t) const {
        if (words_.empty()) return false;
        size_t from;
        if (include_disabled_) {
            from = find_nocase(t, words_[0]);
            if (from == std::string::npos) return false;
        } else {
            from = skip_spaces(t);
            if (!begins(std::string_view(t).substr(from), words_[0])) return false;
        }
        std::string_view rest = std::string_view(t).substr(from);
        for (size_t i = 1; i < words_.size(); ++i)
            if (find_nocase(rest, words_[i]) == std::string_view::npos) return false;
        return true;
    }

    // Looks at the line just ended; false when the scan can stop.
    bool end_line() {
        switch (form_) {
            case FORM_LINE:
                // A wanted number below 1, as an operand without leading digits gives, fits no
                // line, and the result stays empty.
                if (wanted_ < 1 || number_ != wanted_) return true;
                // After a CR the next character (the LF of CR LF) is passed by position.
                found_text_ = number_ == 1 ? line_ : line_.substr(line_.empty() ? 0 : 1);
                done_ = true;
                return false;
            case FORM_LINE_WITH: case FORM_LINE_NUMBER_WITH:
                // The scan goes on after a match, so a later matching line replaces an earlier one
                // and the last in the file wins. With no match the number stays 0.
                if (matches(line_)) {
                    found_text_ = line_;
                    found_number_ = number_;
                }
                return true;
            case FORM_PATH_LINE_NUMBER: {
                std::string_view t(line_);
                if (number_ > 1 && !t.empty() && t[0] == '\n') t.remove_prefix(1);
                // A "SET PATH=" line counts only when no second "=" follows its nine-character
                // prefix: "SET PATH=C:\DOS" counts, "SET PATH=A=B" does not. Leading blanks are
                // not skipped, and the last line that fits wins.
                bool path = begins(t, "SET PATH =") ||
                            (begins(t, "SET PATH=") && t.substr(9).find('=') == std::string_view::npos) ||
                            begins(t, "PATH ") || begins(t, "PATH=") || begins(t, "PATH =");
                if (path) found_number_ = number_;
                return true;
            }
            case FORM_SETTING_FOR: {
                size_t s = skip_spaces(line_);
                std::string_view t = std::string_view(line_).substr(s);
                const std::string& name = operand_;
                // The size test comes first because the character right after the name is read
                // next. That character must be a blank or "=", which keeps the name FILES from
                // matching "FILESHIGH=30".
                if (!begins(t, name) || t.size() <= name.size()) return true;
                char after = t[name.size()];
                if (!(is_space(static_cast<unsigned char>(after)) || after == '=')) return true;
                size_t eq = t.find('=', name.size());
                if (eq == std::string_view::npos) return true;
                // For "FILES = 30" the "=" is at 6 and the value starts at 8, giving "30". The
                // first such line ends the scan, so later settings of the same name are not seen,
                // even when this value is empty.
                size_t v = eq + 1;
                while (v < t.size() && is_space(static_cast<unsigned char>(t[v]))) ++v;
                found_text_ = std::string(t.substr(v));
                done_ = true;
                return false;
            }
            case FORM_TEXT_LINE_COUNT: return true;
        }
        return true;
    }

    ExamineForm form_;
    bool include_disabled_;
    std::string operand_;
    std::vector<std::string> words_;
    int32_t wanted_ = 0;
    std::string line_;
    int32_t number_ = 1;
    int64_t crs_ = 0;
    bool done_ = false;
    std::string found_text_;
    int32_t found_number_ = 0;
};

// Takes out each LF, including the one a line carries over from the CR LF before it, then the
// trailing blanks. The length limit applies to what is left.
void finish_result(std::string& r) {
    std::string out;
    for (char c : r)
        if (c != '\n') out += c;
    while (!out.empty() && is_space(static_cast<unsigned char>(out.back()))) out.pop_back();
    if (out.size() > kResultLimit) out.resize(kResultLimit);
    r = out;
}

struct FileSource {
    host::Handle h;
};

// A read error returns 0, just like the end of the file, so the scan finishes with the lines it
// got so far.
size_t read_handle(char* buffer, size_t room, void* param) {
    size_t got = 0;
    if (host::read_file(static_cast<FileSource*>(param)->h, buffer, room, got) != host::E_OK) return 0;
    return got;
}

struct StringSource {
    const std::string* bytes;
    size_t at = 0;
};

size_t read_string(char* buffer, size_t room, void* param) {
    auto* s = static_cast<StringSource*>(param);
    size_t n = std::min(room, s->bytes->size() - s->at);
    std::copy(s->bytes->data() + s->at, s->bytes->data() + s->at + n, buffer);
    s->at += n;
    return n;
}

}  // namespace

// A null `read` is allowed and acts as an empty file: the number forms give "0" and the text forms
// an empty string. Reading stops at the end of the source or as soon as the scan wants no more.
std::string examine_source(ExamineForm form, const std::string& operand, bool include_disabled, ByteSource read,
                           void* param) {
    Scan scan(form, operand, include_disabled);
    std::vector<char> buffer(kChunk);
    if (read)
        for (;;) {
            size_t got = read(buffer.data(), buffer.size(), param);
            if (got == 0 || !scan.feed(buffer.data(), got)) break;
        }
    std::string r = scan.result();
    finish_result(r);
    return r;
}

std::string examine_bytes(ExamineForm form, const std::string& operand, bool include_disabled,
                          const std::string& bytes) {
    StringSource s{&bytes};
    return examine_source(form, operand, include_disabled, read_string, &s);
}

// False means the text is not one of these forms, or no file is being examined, and `text` is left
// as it was. True means it was handled, and `text` then holds the value, or nothing after an
// operand error.
bool text_file_value(Session& session, std::string& text) {
    if (!session.has_state<SysFileState>()) return false;
    SysFileState& st = session.state<SysFileState>();
    if (!st.examining) return false;
    ArgumentList args = split_arguments(session, text.c_str(), true);
    static const struct {
        const char* word;
        ExamineForm form;
    } kForms[] = {{"Line", FORM_LINE},
                  {"LineWith", FORM_LINE_WITH},
                  {"LineNumberWith", FORM_LINE_NUMBER_WITH},
                  {"PathLineNumber", FORM_PATH_LINE_NUMBER},
                  {"SettingFor", FORM_SETTING_FOR},
                  {"TextLineCount", FORM_TEXT_LINE_COUNT}};
    bool have_form = false, have_operand = false, include_disabled = false;
    ExamineForm form = FORM_LINE;
    std::string operand;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (equal_nocase(a, "IncludeDisabled")) {
            include_disabled = true;
            continue;
        }
        bool is_form = false;
        for (const auto& f : kForms)
            if (equal_nocase(a, f.word)) {
                form = f.form;
                have_form = is_form = true;
            }
        // Words may come in any order: whatever is neither a form nor IncludeDisabled is the
        // operand, and the last one given counts. It is copied because the arguments are released
        // before the scan uses it.
        if (!is_form) {
            operand = std::string(a);
            have_operand = true;
        }
    }
    release_arguments(args);
    if (!have_form) return false;
    bool needs_operand = form == FORM_LINE || form == FORM_LINE_WITH || form == FORM_LINE_NUMBER_WITH ||
                         form == FORM_SETTING_FOR;
    bool needs_list = form == FORM_LINE_WITH || form == FORM_LINE_NUMBER_WITH;
    if ((needs_operand && !have_operand) || (needs_list && (operand.empty() || operand[0] != '('))) {
        report_error(session, 116, session.report_line(), true);
        text.clear();
        return true;
    }
    FileSource source{};
    bool open = host::open_file(st.examined, host::OPEN_READ, source.h) == host::E_OK;
    // When the file can't be opened and the run goes on, the null reader below still produces a
    // value, "0" or empty according to the form.
    if (!open) ask_continue(session, fetch_message_line(session, 92, {st.examined}), session.report_line());
    text = examine_source(form, operand, include_disabled, open ? read_handle : nullptr, &source);
    if (open) host::close_file(source.h);
    return true;
}

}  // namespace sysfiles

using namespace sysfiles;

void cmd_ExamineTextFile(Session& session, Line& line) {
    SysFileState& st = session.state<SysFileState>();
    // The earlier file is forgotten before the argument is checked, so a command without a name
    // leaves no file under examination.
    st.examining = false;
    st.examined.clear();
    if (!has_argument(line, 1)) {
        report_error(session, 11, session.report_line(), true);
        return;
    }
    std::string name = argument_rest(line, 1);
    trim_trailing(name);
    collapse_backslashes(name);
    name = ascii_upper(name);
    static const struct {
        const char* name;
        BootFile which;
    } kBoot[] = {{"CONFIG.SYS", BOOT_CONFIG}, {"AUTOEXEC.BAT", BOOT_AUTOEXEC}, {"STARTUP.CMD", BOOT_STARTUP}};
    for (const auto& b : kBoot) {
        // Only a name that begins with a boot file's name is replaced by the located path; one
        // given with a drive or directory stays as written. The comparison minds case, so it
        // relies on the upper-casing above.
        if (name.rfind(b.name, 0) != 0) continue;
        locate_boot_files(session, static_cast<uint8_t>(1 << b.which), false, 0);
        name = boot_file_path(session, st, b.which);
        break;
    }
    if (name.size() > kExaminedNameLimit) name.resize(kExaminedNameLimit);
    st.examined = name;
    st.examining = true;
}

void cmd_ForgetTextFile(Session& session, Line&) {
    SysFileState& st = session.state<SysFileState>();
    // From here on text_file_value returns false at its `examining` test until another file is
    // named.
    st.examining = false;
    st.examined.clear();
}
