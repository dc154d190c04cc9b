// Fuzz target: the drive map built from arbitrary IOCTL, equipment and current-drive answers,
// then DefineDrive lines and the drive tests over the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/handlers.h"
#include "core/line.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "sysinfo/answers.h"
#include "sysinfo/command_table.h"
#include "sysinfo/sysinfo.h"

#include "fuzz_support.h"

namespace {

using fuzz_support::Ended;

// Reads past the end give zeros, so an input of any length answers every question put to it. `at`
// stops at `size`, which the later subtraction `size - in.at` depends on.
struct Bytes {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(next() | next() << 8); }
};

struct Fuzzed : sysinfo::MachineAnswers {
    Bytes* in = nullptr;
    sysinfo::Regs int11() override {
        sysinfo::Regs r;
        r.ax = in->word();
        return r;
    }
    // Each call answered here uses up nine input bytes: four register words, then one byte whose
    // low bit becomes the carry. Other calls go to the base class and use none.
    sysinfo::Regs int21(sysinfo::Regs r) override {
        uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
        if (ah == 0x19 || r.ax == 0x4409 || r.ax == 0x4408 || r.ax == 0x440E || ah == 0x36 || ah == 0x32) {
            sysinfo::Regs out;
            out.ax = in->word();
            out.bx = in->word();
            out.cx = in->word();
            out.dx = in->word();
            out.carry = in->next() & 1;
            return out;
        }
        return MachineAnswers::int21(r);
    }
    // One byte is used per call. An odd value passes the question to the base class; an even one
    // returns a fixed signature cut to `length`.
    std::string vector_bytes(int vector, int offset, int length) override {
        return (in->next() & 1) ? MachineAnswers::vector_bytes(vector, offset, length)
                                : std::string(vector == 0xFF ? "D-Net" : "EMMXXXX0").substr(0, static_cast<size_t>(length));
    }
};

// The fuzzer calls the entry point many times in one process, so the host is started once and
// shared by later inputs.
void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string scratch = fuzz_support::scratch_directory("sysinfo_drivemap");
    fuzz_support::start_host({"fuzz", "--keys-text=", "--drive=C:" + scratch, "--floppy=B:", "--exec=off"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    setup();
    Bytes in{data, size};
    Fuzzed answers;
    answers.in = &in;
    // The major version falls in 2 to 10 and the minor in 0 to 99.
    g_startup.dos_major = 2 + in.next() % 9;
    g_startup.dos_minor = in.next() % 100;
    sysinfo::set_answers_for_tests(session, &answers);
    host::set_critical_handler(critical_error_handler, &session);
    try {
        build_drive_map(session);
        // The rest of the input: DefineDrive lines.
        std::string rest(reinterpret_cast<const char*>(data) + in.at, size - in.at);
        size_t start = 0;
        while (start < rest.size()) {
            size_t nl = rest.find('\n', start);
            std::string line = "DefineDrive " + rest.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            start = nl == std::string::npos ? rest.size() : nl + 1;
            // strcpy needs a line with room for its terminator and no NUL inside. `start` has
            // already moved on, so skipping cannot stall the loop.
            if (line.size() >= kWorkLineSize || line.find('\0') != std::string::npos) continue;
            std::strcpy(session.line.text, line.c_str());
            record_arguments(session.line);
            // Ended is caught per line, so one line that ends the run does not keep the later
            // lines or the drive tests from being tried.
            try {
                cmd_DefineDrive(session, session.line);
            } catch (const Ended&) {
            }
        }
        // Copying the text into `rest` did not advance `in`, so answers needed from here on are
        // drawn from those same bytes, and then from zeros.
        for (char l = 'A'; l <= 'Z'; ++l) {
            (void)free_space(session, l - 'A' + 1);
            (void)drive_is_ram(session, l);
            (void)drive_is_bernoulli(session, l);
        }
    } catch (const Ended&) {
    }
    // The answers and the session are locals of this call while the host lives on, so both
    // pointers are cleared and the current drive is set back before returning.
    sysinfo::set_answers_for_tests(session, nullptr);
    host::set_critical_handler(nullptr, nullptr);
    host::set_current_drive(2);
    return 0;
}
