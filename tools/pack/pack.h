#pragma once
// quillset-pack sub-commands. Each takes the arguments after its name; returns the exit status.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using PackArgs = std::vector<std::string>;
int pack_lrm(const PackArgs& args);        // lrm.cpp
int pack_errors(const PackArgs& args);     // errors.cpp
int pack_scramble(const PackArgs& args);   // scramble.cpp
int pack_installer(const PackArgs& args);  // installer.cpp
int pack_library(const PackArgs& args);    // library.cpp
int pack_verify(const PackArgs& args);     // library.cpp
int pack_check(const PackArgs& args);      // check.cpp
int pack_build(const PackArgs& args);      // build.cpp
int pack_list(const PackArgs& args);       // list.cpp
int pack_extract(const PackArgs& args);    // extract.cpp
int pack_patch(const PackArgs& args);      // patch.cpp
int pack_modem(const PackArgs& args);      // modem.cpp
int pack_screens(const PackArgs& args);    // screens.cpp

// The patch that turns `old_text` into `new_text` when the engine applies it to the installed file
// `name` (patch.cpp). False with `error` for a name that is no 8.3 name or files over 4 GB.
bool build_patch(const std::string& old_text, const std::string& new_text, const std::string& name,
                 std::string& out, std::string& error);

// The manifest's "patch-from=OLD" on the line of member `member`: empty when it can be built,
// otherwise what is wrong with it (patch.cpp).
std::string patch_from_problem(const std::string& patch_from, const std::string& member);
// Replaces `data` (the new version) with the patch from OLD to it; OLD is relative to the
// manifest's folder. On failure prints "quillset-pack library: ..." and returns false (patch.cpp).
bool make_patch_member(const std::string& patch_from, const std::filesystem::path& manifest_dir, std::string& data);

// An 8.3 DOS file name (no directory, no wildcard, no blank): what a member or a patched file may be called.
bool pack_valid_dos_name(const std::string& name);

// An output file. A regular file (or a new name) is written under a unique temporary beside it
// (".NAME.qsp-XXXXXX", locked with flock until it is renamed or removed) and renamed over it by
// commit(); until then the old file is untouched. open() first removes the unlocked temporaries
// of the same name that a killed builder left.
// A character device or FIFO is written directly. A symbolic link is followed: the link stays and
// what it names is written by these rules. A directory, block device or socket is refused.
// Failures print "quillset-pack: ..." and remove the temporary; so do the destructor without
// commit() and SIGINT, SIGTERM and SIGHUP (install_output_signal_handlers).
class OutputFile {
  public:
    static constexpr mode_t kDefaultMode = static_cast<mode_t>(-1);  // 0666 less the umask
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `mode`: the permissions the file gets when it is put in place.
    bool open(const std::string& path, mode_t mode = kDefaultMode);
    bool write(const void* data, size_t size);
    bool write(const std::string& data) { return write(data.data(), data.size()); }
    bool close();   // everything written out; the temporary waits for commit()
    bool commit();  // close() and put in place
    void abandon();
    const std::string& path() const { return path_; }
    uint64_t written() const { return written_; }  // bytes written so far

  private:
    void release_lock();
    std::string path_, real_, temp_;
    int fd_ = -1;
    int lock_fd_ = -1;  // holds the temporary's lock from open() to commit() or abandon()
    int slot_ = -1;
    bool direct_ = false;
    mode_t mode_ = 0;
    uint64_t written_ = 0;
};

// The builder's signal handling: the handlers above, and SIGXFSZ ignored so that a file-size
// limit fails the write. Called once at start.
void install_output_signal_handlers();

// Reads or writes a whole host file (written as OutputFile writes); on failure prints
// "quillset-pack: ..." and returns false.
bool pack_read_file(const std::string& path, std::string& out);
bool pack_write_file(const std::string& path, const std::string& data, mode_t mode = OutputFile::kDefaultMode);

// ---- scripts (check.cpp) ---------------------------------------------------------------------

// What the check of one script found.
struct CheckResult {
    int errors = 0;
    int warnings = 0;
};
// Checks one script file's contents (plain or scrambled) as `quillset-pack check` does; the
// problems are printed on standard error with `name` as the file name.
CheckResult pack_check_script(const std::string& name, const std::string& text);
// The header a scrambled script file begins with (itself scrambled).
inline constexpr char kScrambledHeader[] = "Encrypted";
inline constexpr size_t kScrambledHeaderSize = sizeof kScrambledHeader - 1;
// Every byte combined by exclusive-or with the engine's script key: scrambles and descrambles.
std::string pack_scramble_bytes(std::string text);
// A scrambled script file: it starts with "Encrypted" scrambled by the engine's key.
bool pack_is_scrambled_script(const std::string& text);
// The script's plain text: a scrambled file descrambled without its header, a plain one as it is.
std::string pack_plain_script(const std::string& text);
bool pack_has_bare_line_feed(const std::string& text);
// The text with every bare line feed made a carriage return + line feed.
std::string pack_with_crlf(const std::string& text);

// Error description source lines "NUMBER TEXT" (errors.cpp); false with `error` set when bad.
bool pack_parse_error_source(const std::string& text, std::map<int, std::string>& out, std::string& error);

// ---- installer files (installer.cpp) ---------------------------------------------------------

// "[ENGLISH.LRM ]": the module file's name upper-cased, cut or padded to 12, in brackets.
std::string pack_module_label(const std::string& path);
// A module file's contents start with its tag.
bool pack_is_module(const std::string& data);
// The script as stored in the payload: scrambled, without the "Encrypted" header.
std::string pack_payload_script(const std::string& text);
// The 48-byte trailer at the end of an installer file (positions 0 for absent parts).
struct PayloadPositions {
    uint32_t module = 0, script = 0, library_trailer = 0, library = 0, library_directory = 0;
    std::string label = "[QSM         ]";
};
std::string pack_installer_trailer(const PayloadPositions& at);
// The script check the installer file's makers run first; false (printed) when it has errors.
bool pack_script_passes(const std::string& command, const std::string& name, const std::string& text);
