// Fuzz target: the text-file editing engine, the examination forms and the reading of CONFIG.SYS's
// DEVICE= lines over arbitrary file contents. The input is the file's bytes, then (after a NUL)
// subcommand lines, one per line, which also serve as the word lists, names and driver names the
// examination forms and the device check take.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sysfiles/edit.h"
#include "sysfiles/sysfiles.h"

using namespace sysfiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string file = input.substr(0, nul);
    std::string commands = nul == std::string::npos ? "" : input.substr(nul + 1);

    TextDocument doc;
    if (size % 7 == 0) start_new_document(doc);
    else parse_document(file, doc);
    // What is read and written again without an edit is the file itself, its last line end aside.
    if (size % 7 != 0) {
        std::string again = document_bytes(doc);
        if (again.size() < file.size() - (file.size() > 0 ? 1 : 0)) __builtin_trap();
    }
    FileKind kinds[] = {KIND_AUTOEXEC, KIND_CONFIG, KIND_STARTUP, KIND_WININI, KIND_OTHER};
    TextEditor editor(doc, kinds[size % 5], "C:\\DOS;C:\\WINDOWS", nullptr);
    size_t start = 0;
    int lines = 0;
    while (start < commands.size() && lines++ < 64) {
        size_t nl = commands.find('\n', start);
        if (nl == std::string::npos) nl = commands.size();
        std::string line = commands.substr(start, nl - start);
        int e = editor.run(line);
        if (e != 0 && e != 10 && e != 102 && e != 117 && e != 200) __builtin_trap();
        // The same line as an examination operand.
        examine_bytes(static_cast<ExamineForm>(lines % 6), line, lines & 1, file);
        start = nl + 1;
    }
    std::string out = document_bytes(doc);
    // The first Ctrl-Z and everything after it come out as they went in, whatever the edits did.
    size_t z = file.find('\x1A');
    if (size % 7 != 0 && z != std::string::npos &&
        (out.size() < file.size() - z || out.compare(out.size() - (file.size() - z), std::string::npos, file, z) != 0))
        __builtin_trap();
    // Written, read and written again, the bytes settle after one pass.
    TextDocument back, again;
    parse_document(out, back);
    std::string settled = document_bytes(back);
    parse_document(settled, again);
    if (document_bytes(again) != settled) __builtin_trap();
    // The file as a CONFIG.SYS that RejectActiveDevices reads, with the subcommand lines as names.
    std::vector<std::string> names;
    for (size_t at = 0; at < commands.size() && names.size() < 20;) {
        size_t nl = commands.find('\n', at);
        if (nl == std::string::npos) nl = commands.size();
        names.push_back(commands.substr(at, std::min<size_t>(nl - at, 12)));
        at = nl + 1;
    }
    if (active_drivers(file, names).size() != names.size()) __builtin_trap();
    for (int f = 0; f < 6; ++f) {
        std::string r = examine_bytes(static_cast<ExamineForm>(f), "(DEVICE,HIMEM)", f & 1, out);
        if (r.size() > kResultLimit || r.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
