// A sink's answer ends a decode at once: explode and raw inflate report Stop, DiskFull and Error
// by their own results, hand over nothing after the answer and read nothing more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"
#include "codec/inflate_raw.h"
#include "codec/stream.h"

namespace {

// About 48 KB of text: a couple of dozen pieces from either decoder.
std::string sample_text() {
    std::string s;
    for (int i = 0; s.size() < 48000; ++i) s += "Line " + std::to_string(i * 7919 % 10007) + " of the sample text.\r\n";
    return s;
}

// Feeds `input` 1000 bytes at a time; answers `answer` to its `stop_at`-th piece (0: never) and
// counts every call that comes after that answer.
struct Recorder final : ByteSource, ByteSink {
    std::string input;
    size_t at = 0;
    unsigned stop_at = 0;
    SinkStatus answer = SinkStatus::Continue;
    unsigned writes = 0;
    bool answered = false;
    unsigned calls_after = 0;
    std::string output;

    unsigned read(char* buffer, unsigned size) override {
        if (answered) ++calls_after;
        size_t n = std::min<size_t>({size, 1000, input.size() - at});
        std::memcpy(buffer, input.data() + at, n);
        at += n;
        return static_cast<unsigned>(n);
    }
    SinkStatus write(char* buffer, unsigned size) override {
        if (answered) ++calls_after;
        output.append(buffer, size);
        if (++writes != stop_at) return SinkStatus::Continue;
        answered = true;
        return answer;
    }
};

enum class Decoder { Explode, Inflate, InflateInstallArea };

struct Decoded {
    int result;
    Recorder rec;
};

Decoded decode(Decoder d, const std::string& input, unsigned stop_at, SinkStatus answer) {
    Decoded out{0, {}};
    Recorder& r = out.rec;
    r.input = input;
    r.stop_at = stop_at;
    r.answer = answer;
    std::vector<char> work(kInflateFastWorkSize);
    switch (d) {
        case Decoder::Explode: out.result = static_cast<int>(explode(r, r, work.data())); break;
        case Decoder::Inflate:
            out.result = static_cast<int>(inflate_raw(r, r, uint32_t(input.size()), work.data()));
            break;
        case Decoder::InflateInstallArea:
            out.result = static_cast<int>(inflate_raw(r, r, uint32_t(input.size()), work.data(), work.size()));
            break;
    }
    return out;
}

int expected_result(Decoder d, SinkStatus answer) {
    if (d == Decoder::Explode)
        return static_cast<int>(answer == SinkStatus::Stop       ? ExplodeResult::Stopped
                                : answer == SinkStatus::DiskFull ? ExplodeResult::DiskFull
                                                                 : ExplodeResult::WriteError);
    return static_cast<int>(answer == SinkStatus::Stop       ? InflateResult::Stopped
                            : answer == SinkStatus::DiskFull ? InflateResult::DiskFull
                                                             : InflateResult::WriteError);
}

TEST(CodecSinkStop, EveryAnswerEndsTheDecodeAtOnceWithItsOwnResult) {
    const std::string text = sample_text();
    const std::string imploded = implode_buffer(text, ImplodeLiterals::Ascii, 4096);
    const std::string deflated = deflate_raw_buffer(text, 6);
    for (Decoder d : {Decoder::Explode, Decoder::Inflate, Decoder::InflateInstallArea}) {
        const std::string& input = d == Decoder::Explode ? imploded : deflated;
        Decoded whole = decode(d, input, 0, SinkStatus::Continue);
        ASSERT_EQ(whole.result, 0);
        ASSERT_TRUE(whole.rec.output == text);
        const unsigned pieces = whole.rec.writes;
        ASSERT_GE(pieces, 4u);
        for (SinkStatus answer : {SinkStatus::Stop, SinkStatus::DiskFull, SinkStatus::Error})
            for (unsigned stop_at : {1u, 2u, pieces}) {
                SCOPED_TRACE(::testing::Message() << "decoder " << int(d) << " answer " << int(answer) << " at piece "
                                                  << stop_at << " of " << pieces);
                Decoded r = decode(d, input, stop_at, answer);
                EXPECT_EQ(r.result, expected_result(d, answer));
                EXPECT_EQ(r.rec.writes, stop_at);
                EXPECT_EQ(r.rec.calls_after, 0u);
                // What came out is what the whole run gives up to and including the answered piece.
                EXPECT_EQ(text.compare(0, r.rec.output.size(), r.rec.output), 0);
            }
    }
}

}  // namespace
