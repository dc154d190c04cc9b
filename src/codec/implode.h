#pragma once
// Encoder of the implode format, for the builder.
#include <cstdint>
#include <string>
#include <string_view>

enum class ImplodeLiterals { Binary = 0, Ascii = 1 };
// dictionary_size: 1024, 2048 or 4096. Any other value, or data of 2 GB or more, gives an empty
// string, which is no stream.
// The whole result is built in memory; empty input gives the 4-byte stream of header and end code.
std::string implode_buffer(std::string_view data, ImplodeLiterals mode, int dictionary_size);
