// Program entry: the host layer takes its options, then the engine starts.
#include <string>
#include <vector>

int engine_main(const std::vector<std::string>& args);  // startup.cpp

#include "platform/host.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = host::init(argc, argv);
    host::exit_process(engine_main(args));
}
