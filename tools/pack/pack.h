#pragma once
// quillset-pack sub-commands. Each takes the arguments after its name; returns the exit status.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

using PackArgs = std::vector<std::string>;
int pack_lrm(const PackArgs& args);        // lrm.cpp
int pack_errors(const PackArgs& args);     // errors.cpp
int pack_scramble(const PackArgs& args);   // scramble.cpp
int pack_installer(const PackArgs& args);  // installer.cpp
int pack_library(const PackArgs& args);    // library.cpp
int pack_verify(const PackArgs& args);     // library.cpp
int pack_screens(const PackArgs& args);    // screens.cpp

// An output file. A regular file (or a new name) is written under a unique temporary beside it
// (".NAME.qsp-XXXXXX") and renamed over it by commit(); until then the old file is untouched.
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

  private:
    std::string path_, real_, temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool direct_ = false;
    mode_t mode_ = 0;
};

// The builder's signal handling: the handlers above, and SIGXFSZ ignored so that a file-size
// limit fails the write. Called once at start.
void install_output_signal_handlers();

// Reads or writes a whole host file (written as OutputFile writes); on failure prints
// "quillset-pack: ..." and returns false.
bool pack_read_file(const std::string& path, std::string& out);
bool pack_write_file(const std::string& path, const std::string& data, mode_t mode = OutputFile::kDefaultMode);
