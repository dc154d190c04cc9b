#pragma once
// The two ends of a decode: a source the packed bytes come from and a sink the decoded bytes go
// to. Both are the caller's objects and carry the state of the one decode they serve, so a
// decoder keeps nothing of its own outside its work area and decodes nest freely.
#include <cstdint>

// What a sink answers for a piece of output. Anything but Continue ends the decode at once: the
// decoder hands over nothing more, reads nothing more and reports the answer in its result.
enum class SinkStatus : uint8_t {
    Continue = 0,
    Stop = 1,      // the caller wants no more (it has seen enough, or the data is not what it expects)
    DiskFull = 2,  // the output could not all be stored: no room left
    Error = 3,     // the output could not be stored for another reason
};

// A decoder's result for the sink's answer that ended it (not Continue): `Result` names its
// Stopped, DiskFull and WriteError.
template <class Result>
constexpr Result result_of_stop(SinkStatus status) {
    return status == SinkStatus::DiskFull ? Result::DiskFull
           : status == SinkStatus::Error  ? Result::WriteError
                                          : Result::Stopped;
}

class ByteSource {
  public:
    // Places up to `size` bytes in `buffer` and returns how many it placed; 0 is the end of input.
    virtual unsigned read(char* buffer, unsigned size) = 0;

  protected:
    ~ByteSource() = default;
};

class ByteSink {
  public:
    // Takes `size` bytes (never 0). The bytes are a copy: the sink may change them in place.
    virtual SinkStatus write(char* buffer, unsigned size) = 0;

  protected:
    ~ByteSink() = default;
};
