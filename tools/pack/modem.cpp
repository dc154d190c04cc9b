// quillset-pack modem: modem source text -> MODEM.DAT, and --list MODEM.DAT back to the source
// form. The record layout and the source form are the engine's own (modem/modem.h); see
// docs/modem-database.md.
#include <cstdio>
#include <string>
#include <vector>

#include "modem/modem.h"
#include "pack.h"

namespace {

// Converts between modem source text and a database that is nothing but fixed-size records end to
// end. Building parses the text into records and joins them; --list cuts the file back into
// records and prints them as source. The layout itself belongs to parse_modem_source and
// modem_source_text.
const char kModemUsage[] =
    "usage: quillset-pack modem SOURCE MODEM.DAT\n"
    "       quillset-pack modem --list MODEM.DAT\n"
    "\n"
    "Builds the modem database from SOURCE: one modem per block of Key=value lines (keys as\n"
    "MODEMSEL.LOG names them: Manufacturer, Model, SInit, MaxDTE, FC, ...), blocks separated by\n"
    "blank lines, '#' starts a comment line, \\xNN in a value is the byte NN. A value that does not\n"
    "fit its field is refused. --list prints a database in the same form. See docs/modem-database.md.\n";

}  // namespace

int pack_modem(const PackArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kModemUsage, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(kModemUsage, stderr);
        return 2;
    }
    std::string input;
    // Recognised only as the first argument; the second is then the database to read, and nothing
    // is written to it.
    if (args[0] == "--list") {
        if (!pack_read_file(args[1], input)) return 1;
        std::vector<std::string> records;
        // Takes whole records only. A file of two records and 5 bytes gives two rounds, and the 5
        // bytes are reported below without changing the exit status.
        for (size_t at = 0; at + kModemRecordSize <= input.size(); at += kModemRecordSize)
            records.push_back(input.substr(at, kModemRecordSize));
        std::fputs(modem_source_text(records).c_str(), stdout);
        if (input.size() % kModemRecordSize)
            std::fprintf(stderr, "quillset-pack modem: %s: %zu bytes after the last whole record are not listed\n",
                         args[1].c_str(), input.size() % kModemRecordSize);
        // Output is buffered, so a full disk may show only at the flush; checking it keeps a
        // cut-off listing from ending with status 0.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!pack_read_file(args[0], input)) return 1;
    std::vector<std::string> records;
    std::string error;
    if (!parse_modem_source(input, records, error)) {
        std::fprintf(stderr, "quillset-pack modem: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    // Stops before the write, so a source without modems can't replace a database with an empty
    // file.
    if (records.empty()) {
        std::fprintf(stderr, "quillset-pack modem: %s: no modem given\n", args[0].c_str());
        return 1;
    }
    // Only a note: the records past the limit are still written.
    if (records.size() > kModemMenuMax)
        std::fprintf(stderr, "quillset-pack modem: note: the engine lists the first %d of the %zu modems\n",
                     kModemMenuMax, records.size());
    // No header or separator goes in, because --list finds the records by their size alone.
    std::string out;
    for (const std::string& r : records) out += r;
    return pack_write_file(args[1], out) ? 0 : 1;
}
