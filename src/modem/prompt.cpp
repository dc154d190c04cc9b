// PromptForModemType: MODEM.DAT beside the installer (or in [InstallFromDirectory]) listed in a
// menu, the chosen record's settings kept and the record written to MODEMSEL.LOG.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/line.h"
#include "core/report.h"
#include "core/runtime.h"
#include "modem/command_table.h"
#include "modem/modem.h"
#include "platform/host.h"
#include "ui/menu.h"
#include "vars/vars.h"

namespace {

// The open database, closed on every way out of the command.
struct Database {
    host::Handle handle = -1;
    ~Database() { close(); }
    void close() {
        if (handle >= 0) host::close_file(handle);
        handle = -1;
    }
    bool open_in(const std::string& directory) {
        std::string path = directory + "\\MODEM.DAT";
        collapse_backslashes(path);
        if (host::open_file(path, host::OPEN_READ, handle) == host::E_OK) return true;
        handle = -1;
        return false;
    }
    // A whole record at `at`; false when fewer bytes come back.
    bool read_record(uint32_t at, uint8_t* record) {
        uint32_t where = 0;
        size_t got = 0;
        return host::seek_file(handle, at, host::SEEK_FROM_START, where) == host::E_OK &&
               host::read_file(handle, record, kModemRecordSize, got) == host::E_OK && got == kModemRecordSize;
    }
};

// Every failure shows its text in the continue box; the program ends whatever the answer.
[[noreturn]] void fail(Session& session, Database& db, const char* text) {
    db.close();
    ask_continue(session, text, session.report_line());
    end_program(session);
}

}  // namespace

void cmd_PromptForModemType(Session& session, Line&) {
    Database db;
    if (!db.open_in(g_startup.engine_directory_fixed) && !db.open_in(vars_state(session).predefined.install_from_directory))
        fail(session, db, "MODEM.DAT not found!");
    uint32_t length = 0;
    if (host::file_length(db.handle, length) != host::E_OK) length = 0;
    uint32_t count = std::min<uint32_t>(length / kModemRecordSize, kModemMenuMax);
    std::vector<uint8_t> record(kModemRecordSize);
    std::vector<MenuItem> items;
    for (uint32_t n = 0; n < count; ++n) {
        if (!db.read_record(n * static_cast<uint32_t>(kModemRecordSize), record.data()))
            fail(session, db, "Error reading MODEM.DAT file!");
        items.push_back(MenuItem{modem_menu_line(record.data()), {}, {}});
    }
    // A database without one whole record has nothing to offer.
    if (items.empty()) fail(session, db, "Error reading MODEM.DAT file!");
    int chosen = show_menu(session, -1, -1, "NONE", items, 1);
    std::memset(record.data(), 0, record.size());
    if (chosen < 1 || !db.read_record(static_cast<uint32_t>(chosen - 1) * static_cast<uint32_t>(kModemRecordSize),
                                      record.data()))
        fail(session, db, "Error reading modem definition");
    apply_modem_record(session, record.data());
    db.close();

    host::Handle log = -1;
    if (host::create_file("MODEMSEL.LOG", 0, log) != host::E_OK) fail(session, db, "Cannot open file MODEMSEL.LOG");
    std::string text = modem_log_text(record.data());
    size_t put = 0;
    if (host::write_file(log, text.data(), text.size(), put) != host::E_OK || put != text.size()) {
        host::discard_file(log);
        fail(session, db, "Cannot write file MODEMSEL.LOG");
    }
    if (host::close_file(log) != host::E_OK) fail(session, db, "Cannot write file MODEMSEL.LOG");
}
