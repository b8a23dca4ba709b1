#include "platform/audio/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kite;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// notice that themselves.
std::vector<std::uint8_t> readFile(const std::string& name) {
    std::ifstream in(std::string(VELMI_FIXTURES) + "/audio/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct WavInfo {
    int rate = 0, channels = 0;
    std::int64_t frames = 0;
};

// Reads the format and data chunks of a 16-bit PCM WAV file.
WavInfo wavInfo(const std::vector<std::uint8_t>& b) {
    // WAV numbers are little-endian, so the low byte comes first; u32 joins two such halves.
    auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16); };
    WavInfo info;
    // Chunks start after the 12-byte RIFF header. Each has an 8-byte header and is padded to an
    // even length, so a chunk with 5 bytes of data moves the position by 8 + 5 + 1 = 14.
    for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            info.channels = u16(at + 10);
            info.rate = static_cast<int>(u32(at + 12));
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            // A frame takes two bytes per channel, so 8820 bytes of stereo are 2205 frames. The
            // channel count must already be known from the format chunk, which comes before the
            // data.
            info.frames = u32(at + 4) / (2 * info.channels);
        }
    }
    return info;
}

} // namespace

TEST(SoundTest, ConstructionCountsFramesAndRejectsBadShapes) {
    // 882 samples in two channels are 441 frames, which last 10 ms at 44100 Hz.
    Sound s(44100, 2, std::vector<std::int16_t>(882, 1));
    EXPECT_EQ(s.frames(), 441);
    EXPECT_DOUBLE_EQ(s.lengthMs(), 10.0);
    EXPECT_THROW(Sound(44100, 2, std::vector<std::int16_t>(3)), std::invalid_argument);
    EXPECT_THROW(Sound(0, 2, {}), std::invalid_argument);
    EXPECT_THROW(Sound(44100, 0, {}), std::invalid_argument);
}

TEST(SoundTest, SilentHasALengthAndNoSamples) {
    auto s = Sound::silent(1500);
    // 1500 ms at 44100 Hz is 66150 frames. The length is kept without samples behind it, so code
    // that reads samples() cannot rely on frames() for its size.
    EXPECT_EQ(s->frames(), 66150);
    EXPECT_DOUBLE_EQ(s->lengthMs(), 1500.0);
    EXPECT_TRUE(s->samples().empty());
    EXPECT_EQ(Sound::silent(-5)->frames(), 0);
}

// Each MP3 was encoded from the WAV beside it; gapless decoding gives back its exact length, at 44100 Hz
// whatever the file's rate, and with the file's channels (a mono word takes half the memory).
TEST(SoundTest, DecodesMp3ToTheSourceLengthAt44100WithItsChannels) {
    struct Case {
        const char* mp3;
        const char* wav;
        int channels;
    };
    for (const Case& c : {Case{"hello44.mp3", "hello44.wav", 1}, Case{"hello22.mp3", "hello22.wav", 1},
                          Case{"hello48.mp3", "hello48.wav", 2}}) {
        SCOPED_TRACE(c.mp3);
        const WavInfo wav = wavInfo(readFile(c.wav));
        // Stops here if the WAV could not be read, before its rate is used as a divisor below.
        ASSERT_GT(wav.frames, 0);
        auto sound = Sound::decodeMp3(readFile(c.mp3));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->sampleRate(), 44100);
        EXPECT_EQ(sound->channels(), c.channels);
        // Adding half the rate before the integer division rounds to the nearest frame: 20225
        // frames at 48000 Hz give 18582, where plain division would give 18581.
        const std::int64_t expected = (wav.frames * 44100 + wav.rate / 2) / wav.rate;
        EXPECT_EQ(sound->frames(), expected);
        EXPECT_EQ(sound->samples().size(), static_cast<std::size_t>(expected * c.channels));
        // The tolerance covers the rounding to whole frames: one frame at 44100 Hz lasts about
        // 0.023 ms.
        EXPECT_NEAR(sound->lengthMs(), wav.frames * 1000.0 / wav.rate, 0.05);
        // Not silence: the word is there.
        int peak = 0;
        for (auto v : sound->samples())
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 3000);
    }
}

TEST(SoundTest, BytesThatAreNoMp3GiveNull) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(20000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    const std::string text = "<?xml version=\"1.0\"?><cards/>";
    auto mp3 = readFile("hello44.mp3");
    // Four bytes are just the size of an MPEG audio frame header, with no room for sound data.
    std::vector<std::uint8_t> headerOnly(mp3.begin(), mp3.begin() + 4);
    // An ID3 tag header that declares an empty tag, with no audio after it.
    std::vector<std::uint8_t> tagOnly = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};

    for (const auto& bytes :
         {std::vector<std::uint8_t>{}, noise, std::vector<std::uint8_t>(text.begin(), text.end()),
          readFile("hello44.wav"), headerOnly, tagOnly}) {
        EXPECT_EQ(Sound::decodeMp3(bytes), nullptr) << bytes.size() << " bytes";
    }
}

TEST(SoundTest, DamagedMp3DecodesWhatItCanWithoutCrashing) {
    auto mp3 = readFile("hello44.mp3");
    // The cut is made by byte count, without regard to where an MP3 frame ends, and the part
    // before it must still decode.
    std::vector<std::uint8_t> half(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 2));
    auto s = Sound::decodeMp3(half);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->frames(), 0);

    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        // Each round damages a fresh copy, so damage does not add up over the rounds.
        auto broken = mp3;
        for (int i = 0; i < 50; ++i)
            broken[rng() % broken.size()] = static_cast<std::uint8_t>(rng());
        Sound::decodeMp3(broken); // any result but a crash
    }
}

TEST(SoundTest, DecodesOnSeveralThreadsAtOnce) {
    const auto mp3 = readFile("hello22.mp3");
    const auto reference = Sound::decodeMp3(mp3);
    ASSERT_NE(reference, nullptr);
    std::vector<std::thread> workers;
    // One int per thread lets the workers write their own elements without a lock. A vector<bool>
    // would not do, because its packed bits share memory.
    std::vector<int> same(6, 0);
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                auto s = Sound::decodeMp3(mp3);
                // Adds one only if decoding succeeded and the samples match, so a worker without
                // failures ends at 5. The checks wait until all workers are joined.
                same[t] += s && s->samples() == reference->samples();
            }
        });
    for (auto& w : workers)
        w.join();
    for (int n : same)
        EXPECT_EQ(n, 5);
}

TEST(SoundTest, ALongFileStreamsSampleForSampleAsItDecodesWhole) {
    const auto mp3 = readFile("six-seconds.mp3");
    const auto whole = Sound::decodeMp3(mp3);
    ASSERT_NE(whole, nullptr);
    const auto streamed = Sound::fromMp3(mp3);
    ASSERT_NE(streamed, nullptr);
    ASSERT_TRUE(streamed->streamed());
    // A streamed sound knows its channels and length but holds no samples; they are read through
    // openStream.
    EXPECT_TRUE(streamed->samples().empty());
    EXPECT_EQ(streamed->channels(), whole->channels());
    EXPECT_EQ(streamed->frames(), whole->frames());

    // Read in uneven pieces, from the start and from a frame in the middle of an MP3 frame, and past the
    // end: the samples are the whole decode's, and the stream stops at the sound's length.
    const int ch = whole->channels();
    for (std::int64_t from : {std::int64_t{0}, std::int64_t{100003}}) {
        SCOPED_TRACE(from);
        auto stream = streamed->openStream(from);
        ASSERT_NE(stream, nullptr);
        std::vector<std::int16_t> got, piece;
        // Seeding inside the loop gives both starting positions the same series of piece sizes.
        std::mt19937 rng(3);
        for (;;) {
            const std::int64_t want = std::uniform_int_distribution<std::int64_t>(1, 3000)(rng);
            piece.assign(std::size_t(want * ch), 0);
            // read counts frames, while the buffer holds frames times channels, hence the factor
            // ch when copying. Only the n frames delivered are kept, not the zeros after them.
            const std::int64_t n = stream->read(piece.data(), want);
            got.insert(got.end(), piece.begin(), piece.begin() + n * ch);
            // A short read marks the end. If a piece ends exactly at the last frame, the next read
            // returns 0 and ends the loop too.
            if (n < want) break;
        }
        const std::vector<std::int16_t> expected(whole->samples().begin() + from * ch,
                                                 whole->samples().end());
        // Comparing inside EXPECT_TRUE makes a failure print the two sizes instead of sample
        // values.
        EXPECT_TRUE(got == expected) << got.size() << " samples against " << expected.size();
        EXPECT_EQ(stream->read(piece.data(), 10), 0);
    }
    EXPECT_EQ(streamed->openStream(streamed->frames() + 1), nullptr);
    EXPECT_EQ(whole->openStream(0), nullptr); // decoded sounds have no stream
}

TEST(SoundTest, FilesAtTheOutputRateStreamAndOnesThatNeedResamplingAreDecodedWhole) {
    struct Case {
        const char* name;
        bool streamed;
    };
    for (const Case c :
         {Case{"two-seconds.mp3", true}, Case{"hello44.mp3", true}, Case{"hello22.mp3", false}}) {
        SCOPED_TRACE(c.name);
        const auto bytes = readFile(c.name);
        auto s = Sound::fromMp3(bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed(), c.streamed);
        const auto whole = Sound::decodeMp3(bytes);
        EXPECT_EQ(s->frames(), whole->frames());
        // Only a sound decoded whole has samples to compare; for a streamed one the length has to
        // do.
        if (!c.streamed) {
            EXPECT_EQ(s->samples(), whole->samples());
        }
    }
    // streamMp3 gives null where fromMp3 above fell back to decoding the same file whole.
    EXPECT_EQ(Sound::streamMp3(readFile("hello22.mp3")), nullptr);
    EXPECT_EQ(Sound::streamMp3({}), nullptr);
    EXPECT_EQ(Sound::fromMp3({'I', 'D', '3'}), nullptr);
}

// A stream started anywhere reads the samples of the whole decode from there: at the first frames, at MP3
// frame boundaries (1152 samples) and inside frames, at every phase of the decoder's filter (four frames),
// and past the bit reservoir of the smallest recordings (32 kbit/s mono) that the decoder's own seek
// leaves short. Recordings and the music of the package.
TEST(SoundTest, AStreamStartedAtAnyFrameIsTheWholeDecodeFromThatFrame) {
    auto package = [](const std::string& path) {
        std::ifstream in(std::string(VELMI_SOURCE_DIR) + "/assets/" + path, std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
    };
    for (const char* path : {"mp3/1/101_cn.mp3", "mp3/1/101_en.mp3", "sound/a_bg.mp3"}) {
        SCOPED_TRACE(path);
        const auto mp3 = package(path);
        const auto whole = Sound::decodeMp3(mp3);
        const auto streamed = Sound::streamMp3(mp3);
        ASSERT_TRUE(whole && streamed);
        const int ch = whole->channels();
        std::vector<std::int64_t> starts = {1, 575, 1151, 1152, 1153, 2303, 4608, 9000};
        // About 60 more, each a step of 3 frames (or 7, 11...) and 401 samples from the one before.
        const std::int64_t step = (whole->frames() / 60 / 4608 * 4 + 3) * 1152 + 401;
        for (std::int64_t f = 10 * 1152 + 577; f < whole->frames(); f += step)
            starts.push_back(f); // each MP3 frame a step further in the filter's phase
        starts.push_back(whole->frames() - 1);
        for (std::int64_t from : starts) {
            if (from >= whole->frames()) continue;
            SCOPED_TRACE(from);
            auto stream = streamed->openStream(from);
            ASSERT_NE(stream, nullptr);
            // A phase or a reservoir that differs shows within the first frames and stays.
            const std::int64_t n = std::min<std::int64_t>(whole->frames() - from, 6000);
            std::vector<std::int16_t> got(std::size_t(n * ch));
            ASSERT_EQ(stream->read(got.data(), n), n);
            const auto first = whole->samples().begin() + from * ch;
            const auto differs = std::mismatch(got.begin(), got.end(), first).first;
            ASSERT_TRUE(differs == got.end()) << "first differing frame +" << (differs - got.begin()) / ch;
        }
    }
}
