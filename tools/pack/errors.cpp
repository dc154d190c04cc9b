// quillset-pack errors: error description source -> listerrs.idx.
//
// Source lines are "NUMBER TEXT" (number 0..999, text at most 71 characters); blank lines and
// lines beginning with '#' are ignored. Record n of the output starts at byte n * 77: the code
// (2000 + n) and a blank, the text, blanks up to byte 75 and a carriage return at byte 76.
// Every number from 0 to the highest one given gets a record; those without text are blank.
#include <cstdio>
#include <map>
#include <string>

#include "pack.h"

namespace {

constexpr size_t kRecordSize = 77;
// Four digits and a blank. Four digits are enough because 2000 + n stays within 2000..2999.
constexpr size_t kPrefix = 5;
constexpr size_t kTextMax = kRecordSize - 1 - kPrefix;  // 71
constexpr int kNumberMax = 999;

void errors_usage(FILE* out) {
    std::fprintf(out,
                 "usage: quillset-pack errors SOURCE listerrs.idx\n"
                 "\n"
                 "Builds the error description file from lines 'NUMBER TEXT' (see\n"
                 "docs/error-descriptions.md): NUMBER from 0 to %d, TEXT at most %zu characters.\n"
                 "Blank lines and lines beginning with '#' are ignored.\n",
                 kNumberMax, kTextMax);
}

}  // namespace

bool pack_parse_error_source(const std::string& text, std::map<int, std::string>& out, std::string& error) {
    size_t pos = 0, line_number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string where = "line " + std::to_string(line_number) + ": ";
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        size_t digits_end = first;
        while (digits_end < line.size() && line[digits_end] >= '0' && line[digits_end] <= '9') ++digits_end;
        if (digits_end == first || digits_end - first > 4) {
            error = where + "expected an error number from 0 to " + std::to_string(kNumberMax);
            return false;
        }
        int number = std::stoi(line.substr(first, digits_end - first));
        if (number > kNumberMax) {
            error = where + "error number " + std::to_string(number) + " is above " + std::to_string(kNumberMax);
            return false;
        }
        if (digits_end < line.size() && line[digits_end] != ' ' && line[digits_end] != '\t') {
            error = where + "expected a blank after the error number";
            return false;
        }
        size_t text_start = line.find_first_not_of(" \t", digits_end);
        std::string description = text_start == std::string::npos ? std::string() : line.substr(text_start);
        while (!description.empty() && (description.back() == ' ' || description.back() == '\t'))
            description.pop_back();
        if (description.size() > kTextMax) {
            error = where + "description of error " + std::to_string(number) + " has " +
                    std::to_string(description.size()) + " characters (at most " + std::to_string(kTextMax) + ")";
            return false;
        }
        for (unsigned char c : description) {
            if (c < 0x20 && c != '\t') {
                error = where + "control character in the description of error " + std::to_string(number);
                return false;
            }
        }
        if (out.count(number)) {
            error = where + "error " + std::to_string(number) + " is described twice";
            return false;
        }
        out[number] = description;
    }
    if (out.empty()) {
        error = "no error descriptions";
        return false;
    }
    return true;
}

int pack_errors(const PackArgs& args) {
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            errors_usage(stdout);
            return 0;
        }
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack errors: unknown option '%s'\n", a.c_str());
            errors_usage(stderr);
            return 2;
        }
        files.push_back(a);
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "quillset-pack errors: expected SOURCE and OUTPUT\n");
        errors_usage(stderr);
        return 2;
    }
    std::string text;
    if (!pack_read_file(files[0], text)) return 1;
    std::map<int, std::string> descriptions;
    std::string error;
    if (!pack_parse_error_source(text, descriptions, error)) {
        std::fprintf(stderr, "quillset-pack errors: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    int highest = descriptions.rbegin()->first;
    std::string out;
    out.reserve(static_cast<size_t>(highest + 1) * kRecordSize);
    for (int n = 0; n <= highest; ++n) {
        std::string record(kRecordSize - 1, ' ');
        auto it = descriptions.find(n);
        if (it != descriptions.end()) {
            std::string prefix = std::to_string(2000 + n) + " ";
            record.replace(0, prefix.size(), prefix);
            record.replace(kPrefix, it->second.size(), it->second);
        }
        record += '\r';
        out += record;
    }
    if (!pack_write_file(files[1], out)) return 1;
    return 0;
}
