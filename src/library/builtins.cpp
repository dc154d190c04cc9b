// The built-in values and the condition word the library and its file queue answer: their rows
// (the module in command_table.cpp points to them).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cursor.h"
#include "core/line.h"
#include "core/report.h"
#include "library/command_table.h"
#include "library/library.h"
#include "vars/vars.h"

namespace {

using Operand = const std::string&;
using Out = std::string&;

// CRCOFLIBRARYFILE: the stored CRC of the member named by the operand's first word.
void crc_of_library_file(Session& session, Operand o, Out v) {
    std::string name = o;
    trim_leading(name);
    size_t blank = name.find_first_of(" \t");
    if (blank != std::string::npos) name.resize(blank);
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(crc_of_library_member(session, name)));
    v = text;
}

void disk_count(Session& session, Operand, Out v) {
    if (!ensure_library_loaded(session)) {
        v = "0";
        return;
    }
    v = std::to_string(library_of(session).disks.empty() ? 1 : library_of(session).disks.size());
}

// SIZEOFGROUP: an unknown group is reported (and the value is 0).
void size_of_group(Session& session, Operand o, Out v) {
    int error = 0;
    uint32_t size = size_of_groups(session, o, &error);
    if (error) {
        report_error(session, error, session.report_line(), true);
        v = "0";
        return;
    }
    v = std::to_string(size);
}

void temp_directory(Session& session, Operand o, Out v) {
    v = make_work_directory(session, static_cast<uint32_t>(std::strtoul(o.c_str(), nullptr, 10)));
}

}  // namespace

constexpr BuiltinValueRow kLibraryValues[] = {
    {"CRCOFLIBRARYFILE", 8, ValueOperand::Word, 116, crc_of_library_file},
    {"DISKCOUNT", 13, ValueOperand::None, 0, disk_count},
    {"REQUIREDSPACEFORINSTALL", 45, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = std::to_string(required_space(session)); }},
    {"QUESIZE", 46, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = std::to_string(queue_of(session).quesize); }},
    {"SIZEOFGROUP", 49, ValueOperand::Word, 0, size_of_group},
    {"TEMPDIRECTORY", 52, ValueOperand::Digits, 0, temp_directory},
};

namespace {

// FILEISINLIBRARY: a library is open and a member matches the name or pattern (it becomes the
// current member).
bool file_is_in_library(Session& session, Operand pattern, int&) {
    if (!library_of(session).available && !find_library_file(session)) return false;
    if (!library_of(session).loaded) load_library(session);
    if (!library_of(session).loaded || library_of(session).count == 0) return false;
    NamePattern p = parse_name_pattern(pattern);
    for (int i = 0; i < library_of(session).count; ++i)
        if (name_matches(p, member_name(session, i))) {
            queue_of(session).current_member = i;
            return true;
        }
    return false;
}

}  // namespace

constexpr ConditionWordRow kLibraryWords[] = {
    {"FILEISINLIBRARY", ConditionOperand::Word, 64, 0, file_is_in_library},
};
