// Measurement aid for bench/install_bench.cpp, never part of the engine: preloaded into one engine
// run (LD_PRELOAD) it makes fsync and fdatasync return at once, so the bench can show what the
// engine's syncing of each new file and its directory costs. The shipped engine always syncs.
#include <unistd.h>

extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
