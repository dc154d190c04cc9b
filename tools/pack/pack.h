#pragma once
// quillset-pack sub-commands. Each takes the arguments after its name; returns the exit status.
#include <string>
#include <vector>

using PackArgs = std::vector<std::string>;
int pack_lrm(const PackArgs& args);        // lrm.cpp
int pack_errors(const PackArgs& args);     // errors.cpp
int pack_scramble(const PackArgs& args);   // scramble.cpp
int pack_installer(const PackArgs& args);  // installer.cpp
int pack_library(const PackArgs& args);    // library.cpp
int pack_verify(const PackArgs& args);     // library.cpp

// Reads or writes a whole host file; on failure prints "quillset-pack: ..." and returns false.
bool pack_read_file(const std::string& path, std::string& out);
bool pack_write_file(const std::string& path, const std::string& data);
