// quillset-pack build: one command from a product's manifest to its installer file. The library
// is packed straight into the installer file behind the engine, the language module and the
// checked script; the file is written under a temporary name beside the target and put in place
// when whole (a device, FIFO or symbolic link target is written through, never replaced).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "manifest.h"
#include "pack.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace {

// Turns one manifest into an installer file: the engine comes first, then the language module, an
// optional script, the packed library and a closing trailer. Options are parsed first, then the
// parts are located, and the script is converted and checked before any output is opened. While
// writing, the start of each part is taken from the output's running byte count and collected in
// one positions record, which the trailer stores last. The output is committed only after that, so
// an earlier failure returns with nothing put in place.
const char kUsage[] =
    "usage: quillset-pack build MANIFEST -o SETUP [--engine ENGINE] [--module MODULE.LRM] [--quiet] [-v]\n"
    "\n"
    "Builds one installer file from a library manifest that also names the product's script:\n"
    "  script PATH      the installation script (plain or from 'scramble'); checked as 'check'\n"
    "                   does and refused with errors; LF line ends become CR LF; stored scrambled\n"
    "  module PATH      the language module (default: ENGLISH.LRM)\n"
    "  engine PATH      the bare engine (default: quillset-bare)\n"
    "Paths are relative to the manifest. The engine and the module are looked for beside\n"
    "quillset-pack, then in ../share/quillset beside it, then in " QS_SHARE_DIR ".\n"
    "  -o SETUP         the installer file to write\n"
    "  --engine, --module   take these files instead of the manifest's or the defaults\n"
    "  -q, --quiet      no summary line, no progress bar\n"
    "  -v, --verbose    one line per member: its size, packed size and packing\n"
    "The rest of the manifest is the library's (docs/library-format.md); a volume set (disk-size)\n"
    "cannot be put in an installer file.\n";

// Returns 1, the status of a failed build, so a caller can report and leave in one statement. Bad
// command lines return 2 instead.
int fail(const std::string& text) {
    std::fprintf(stderr, "quillset-pack build: %s\n", text.c_str());
    return 1;
}

// `name` beside this program, in ../share/quillset beside it, or in the installed share folder.
std::string find_part(const std::string& name) {
    // The link gives the running program's real path whatever the current directory is. For
    // /opt/q/bin/quillset-pack the tries are /opt/q/bin/NAME, then /opt/q/share/quillset/NAME. If
    // the link cannot be read, only the installed share folder is tried.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> tries;
    if (!ec) {
        tries.push_back(self.parent_path() / name);
        tries.push_back(self.parent_path().parent_path() / "share" / "quillset" / name);
    }
    tries.push_back(fs::path(QS_SHARE_DIR) / name);
    for (const fs::path& p : tries)
        if (fs::is_regular_file(p, ec)) return p.string();
    // An empty result means not found; the caller tests for it and names the missing part.
    return "";
}

// The stored bit is tested before the deflate bit, and implode is the answer when neither is set.
const char* method_name(uint8_t flags) {
    if (flags & kPackStored) return "stored";
    if (flags & kPackDeflate) return "deflate";
    return "implode";
}

}  // namespace

int pack_build(const PackArgs& args) {
    std::string manifest_path, output, engine, module;
    bool quiet = false, verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option given last, with no value after it, fails the test below and ends in the
        // "incomplete option" message. Otherwise the next argument is taken as the value even if
        // it starts with a dash.
        std::string* value = a == "-o" || a == "--output" ? &output : a == "--engine" ? &engine
                           : a == "--module" ? &module : nullptr;
        if (value && i + 1 < args.size()) *value = args[++i];
        else if (a == "-q" || a == "--quiet") quiet = true;
        else if (a == "-v" || a == "--verbose") verbose = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quillset-pack build: unknown or incomplete option '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        } else if (manifest_path.empty()) manifest_path = a;
        else {
            std::fprintf(stderr, "quillset-pack build: one manifest only ('%s')\n\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (manifest_path.empty() || output.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Manifest m;
    if (!read_manifest(manifest_path, m, "build")) return 1;
    fs::path here = fs::path(manifest_path).parent_path();
    // With manifest dist/app.txt, setup.scr becomes dist/setup.scr. Absolute paths stay as they
    // are, as do all paths when the manifest is named without a folder.
    auto beside_manifest = [&](const std::string& p) { return fs::path(p).is_absolute() || here.empty() ? p : (here / p).string(); };
    if (m.disk_size != 0) return fail(manifest_path + ": a volume set (disk-size) cannot be put in an installer file");

    // The command line wins over the manifest, and the manifest over the default. Only manifest
    // paths are resolved beside the manifest; one given with --engine is used as typed.
    if (engine.empty()) engine = m.engine.empty() ? find_part("quillset-bare") : beside_manifest(m.engine);
    if (module.empty()) module = m.module.empty() ? find_part("ENGLISH.LRM") : beside_manifest(m.module);
    if (engine.empty()) return fail("no engine (quillset-bare) beside quillset-pack or in " QS_SHARE_DIR "; name one with --engine");
    if (module.empty()) return fail("no language module (ENGLISH.LRM) beside quillset-pack or in " QS_SHARE_DIR "; name one with --module");

    // Everything that can be refused is read and checked before the output is opened.
    std::string engine_data, module_data, script_text;
    if (!pack_read_file(engine, engine_data) || !pack_read_file(module, module_data)) return 1;
    if (!pack_is_module(module_data)) return fail(module + ": not a language module (no \"[LRMZ]\" tag)");
    if (!m.script.empty()) {
        std::string script = beside_manifest(m.script);
        if (!pack_read_file(script, script_text)) return 1;
        // Must come before the line feed test, which would otherwise look at scrambled bytes. A
        // plain script passes through unchanged.
        script_text = pack_plain_script(script_text);  // stored scrambled again below
        if (pack_has_bare_line_feed(script_text)) {
            script_text = pack_with_crlf(script_text);
            if (verbose) std::printf("%s: LF line ends made CR LF\n", script.c_str());
        }
        // Runs on the converted text, because the check counts each bare line feed as an error and
        // would refuse a script that has just been repaired.
        if (!pack_script_passes("build", script, script_text)) return 1;
    }
    // Only the progress bar uses this sum, so a source whose size cannot be read is left out here
    // rather than refused.
    uint64_t total = 0;
    for (const FileSpec& f : m.files) {
        std::error_code ec;
        fs::path src = fs::path(f.source).is_absolute() ? fs::path(f.source) : here / f.source;
        uint64_t size = fs::file_size(src, ec);
        if (!ec) total += size;
    }

    struct stat st {};
    mode_t mode = 0755;
    // The mask drops the file type bits, and execute is added for everyone: an engine with mode
    // 0644 gives an installer with 0755.
    if (::stat(engine.c_str(), &st) == 0) mode = (st.st_mode & 07777) | 0111;
    // The target's folder is made when missing, as 'library' does.
    fs::path folder = fs::path(output).parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    OutputFile out;
    if (!out.open(output, mode)) return 1;
    PayloadPositions at;
    if (!out.write(engine_data)) return 1;
    // Taken before the write, so it is the offset of the module's first byte. The engine needs no
    // such entry because it starts at 0.
    at.module = static_cast<uint32_t>(out.written());
    at.label = pack_module_label(module);
    if (!out.write(module_data)) return 1;
    if (!script_text.empty()) {
        at.script = static_cast<uint32_t>(out.written());
        // The 9 bytes are the length byte 8 and the eight characters of [SCRIPT], without the
        // closing null. The recorded script position is that of this tag, not of the text behind
        // it.
        if (!out.write("\x08[SCRIPT]", 9) || !out.write(pack_payload_script(script_text))) return 1;
    }
    at.library = static_cast<uint32_t>(out.written());
    if (!out.write(kLibraryPartTag.data(), kLibraryPartTag.size())) return 1;
    // Taken after the tag, unlike the library position above: the directory and trailer offsets
    // reported by the library writer count from here.
    uint64_t base = out.written();

    Progress progress(total, !quiet);
    uint64_t done = 0, bytes_in = 0, bytes_out = 0;
    LibraryWrite how;
    how.into = &out;
    how.command = "build";
    how.member = [&](const FileSpec& f, uint64_t in, uint64_t packed, uint8_t flags) {
        done += in;
        bytes_in += in;
        bytes_out += packed;
        progress.update(done, f.name);
        if (verbose) {
            progress.finish();
            std::printf("  %-12s %10llu -> %10llu  %s\n", f.name.c_str(), static_cast<unsigned long long>(in),
                        static_cast<unsigned long long>(packed), method_name(flags));
        }
    };
    if (!write_library(m, here, output, how)) return 1;
    progress.finish();
    // Positions are stored in 32 bits. The byte count only grows, so passing this test also covers
    // the module, script and library positions narrowed earlier.
    if (base + how.trailer + 48 > 0xFFFFFFFFull || out.written() + 48 > 0xFFFFFFFFull)
        return fail("the installer file would exceed 4 GB");
    // Makes the offsets absolute: with a base of 1000, a directory at 5000 in the library is
    // recorded as 6000.
    at.library_directory = static_cast<uint32_t>(base + how.directory);
    at.library_trailer = static_cast<uint32_t>(base + how.trailer);
    if (!out.write(pack_installer_trailer(at))) return 1;
    uint64_t size = out.written();
    if (!out.commit()) return 1;
    if (!quiet) {
        // A library with no input bytes counts as 100%, which avoids dividing by zero; 2000 bytes
        // in and 500 out give 25.0%.
        double ratio = bytes_in == 0 ? 100.0 : 100.0 * static_cast<double>(bytes_out) / static_cast<double>(bytes_in);
        std::printf("%s: %zu member%s, %llu bytes in, %llu bytes out (%.1f%%); installer file %llu bytes\n", output.c_str(),
                    m.files.size(), m.files.size() == 1 ? "" : "s", static_cast<unsigned long long>(bytes_in),
                    static_cast<unsigned long long>(bytes_out), ratio, static_cast<unsigned long long>(size));
    }
    return 0;
}
