#include "platform/audio/Sound.h"

#include "platform/audio/Resampler.h"
#include "platform/core/Trace.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace kite {

namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 2;

/// mpg123 reads the file from memory through these.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, std::size_t bytes) {
    auto* r = static_cast<MemoryReader*>(handle);
    const std::size_t n = std::min(bytes, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(r->pos);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(r->size);
    else if (whence != SEEK_SET)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(r->size)) return -1;
    r->pos = static_cast<std::size_t>(target);
    return target;
}

/// Owns one mpg123 handle.
struct Mpg123Handle {
    mpg123_handle* h = nullptr;
    ~Mpg123Handle() {
        if (h) {
            mpg123_close(h);
            mpg123_delete(h);
        }
    }
};

bool initMpg123() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
    return ok;
}

/// A gapless decoder of a file in memory that gives 44100 Hz only, mono or stereo s16: what a streamed
/// sound plays without resampling. Not movable: mpg123 holds the reader's address.
struct OutputRateDecoder {
    Mpg123Handle m;
    MemoryReader reader{nullptr, 0};

    OutputRateDecoder() = default;
    OutputRateDecoder(const OutputRateDecoder&) = delete;
    OutputRateDecoder& operator=(const OutputRateDecoder&) = delete;

    bool open(const std::uint8_t* data, std::size_t size) {
        if (!data || size == 0 || !initMpg123()) return false;
        int err = MPG123_OK;
        m.h = mpg123_new(nullptr, &err);
        if (!m.h) return false;
        mpg123_param(m.h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
        mpg123_format_none(m.h);
        mpg123_format(m.h, OUTPUT_RATE, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        reader = MemoryReader{data, size};
        return mpg123_replace_reader_handle(m.h, readMemory, seekMemory, nullptr) == MPG123_OK &&
               mpg123_open_handle(m.h, &reader) == MPG123_OK;
    }
};

/// Rate, channels and exact (gapless) length of a file that can stream, read from its frame headers.
struct StreamShape {
    int channels = 0;
    std::int64_t frames = 0;
};

std::optional<StreamShape> probeStream(const std::uint8_t* data, std::size_t size) {
    OutputRateDecoder d;
    if (!d.open(data, size) || mpg123_scan(d.m.h) != MPG123_OK) return std::nullopt;
    // The file's own rate: the decoder would convert another one to the output rate itself, not as
    // decodeMp3 does.
    mpg123_frameinfo info{};
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_info(d.m.h, &info) != MPG123_OK || info.rate != OUTPUT_RATE ||
        mpg123_getformat(d.m.h, &rate, &channels, &encoding) != MPG123_OK || rate != OUTPUT_RATE ||
        (channels != 1 && channels != 2))
        return std::nullopt;
    const off_t length = mpg123_length(d.m.h);
    if (length <= 0) return std::nullopt;
    return StreamShape{channels, static_cast<std::int64_t>(length)};
}

/// Decodes a streamed sound's file in pieces. Past the last frame the decoder gives (a damaged tail),
/// the sound's length is made up with silence, so the stream always lasts the length the sound reports.
class Mp3Stream final : public SoundStream {
public:
    Mp3Stream(std::shared_ptr<const std::vector<std::uint8_t>> file, int channels, std::int64_t remaining)
        : _file(std::move(file)), _channels(channels), _remaining(remaining) {}

    bool open(std::int64_t from) {
        if (!_decoder.open(_file->data(), _file->size())) return false;
        if (from == 0) return true;
        // The decoder's synthesis filter keeps its history in a ring of 16 slots and moves one slot per 32
        // samples, so its phase at an MP3 frame depends on how many frames were decoded before it. Some of
        // its implementations (NEON on arm64) round differently in each phase, and a seek restarts the ring
        // wherever it stands: decoding then restarts at a frame whose count from the file's first frame is
        // a multiple of the ring's period, with enough frames before the first one heard to refill the bit
        // reservoir and the overlap, so every frame is decoded exactly as in the whole decode. The samples
        // up to `from` are decoded and dropped.
        mpg123_handle* h = _decoder.m.h;
        mpg123_frameinfo info{};
        if (mpg123_info(h, &info) != MPG123_OK) return false;
        const long frameSamples = info.layer == 1                                 ? 384
                                  : info.layer == 3 && info.version != MPG123_1_0 ? 576
                                                                                  : 1152;
        const long period = 16 / std::gcd(frameSamples / 32, 16L);
        const long lead =
            info.layer == 3 ? LAYER3_LEAD_FRAMES : 2; // the decoder takes at most 2 for layers 1 and 2
        mpg123_param(h, MPG123_PREFRAMES, lead, 0);
        // The output sample of a frame's start is at most the frame's index times its samples.
        const long firstDecoded = (static_cast<long>(from / frameSamples) - lead) / period * period;
        std::int64_t at = 0;
        if (firstDecoded > 0) {
            if (mpg123_seek_frame(h, static_cast<off_t>(firstDecoded + lead), SEEK_SET) < 0) return false;
            at = mpg123_tell(h);
            if (at < 0 || at > from) return false;
        }
        return skip(from - at);
    }

    std::int64_t read(std::int16_t* out, std::int64_t frames) override {
        const std::int64_t wanted = std::clamp<std::int64_t>(frames, 0, _remaining);
        const auto samples = static_cast<std::size_t>(wanted * _channels);
        std::size_t got = 0; // samples
        while (!_dry && got < samples) {
            std::size_t done = 0;
            const int r = mpg123_read(_decoder.m.h, reinterpret_cast<unsigned char*>(out + got),
                                      (samples - got) * sizeof(std::int16_t), &done);
            got += done / sizeof(std::int16_t);
            if (r == MPG123_NEW_FORMAT) {
                if (!formatFits()) _dry = true; // not what the mixer expects
            } else if (r != MPG123_OK || (done == 0 && r == MPG123_OK)) {
                _dry = true;
            }
        }
        std::fill(out + got, out + samples, std::int16_t{0});
        _remaining -= wanted;
        return wanted;
    }

private:
    // Frames decoded before the first one heard after a seek: the bit reservoir reaches 511 bytes back,
    // seven frames of the smallest layer 3 frame at 44100 Hz, and the overlap one more.
    static constexpr long LAYER3_LEAD_FRAMES = 8;

    /// Decodes and drops `frames` frames.
    bool skip(std::int64_t frames) {
        std::int16_t scratch[4096];
        const std::int64_t perPiece = static_cast<std::int64_t>(std::size(scratch)) / _channels;
        while (frames > 0) {
            const std::int64_t n = std::min(frames, perPiece);
            std::size_t done = 0;
            const int r = mpg123_read(_decoder.m.h, reinterpret_cast<unsigned char*>(scratch),
                                      static_cast<std::size_t>(n * _channels) * sizeof(std::int16_t), &done);
            frames -= static_cast<std::int64_t>(done / sizeof(std::int16_t)) / _channels;
            if (r == MPG123_NEW_FORMAT ? !formatFits() : r != MPG123_OK || done == 0) {
                _dry = true; // the rest of the sound is silence
                return true;
            }
        }
        return true;
    }

    bool formatFits() const {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(_decoder.m.h, &rate, &channels, &encoding);
        return rate == OUTPUT_RATE && channels == _channels;
    }

    std::shared_ptr<const std::vector<std::uint8_t>> _file;
    OutputRateDecoder _decoder;
    int _channels;
    std::int64_t _remaining; // frames still to give
    bool _dry = false;       // the decoder has nothing more
};

// One run of one format, resampled to the output rate: its channels and samples.
using Run = std::pair<int, std::vector<std::int16_t>>;

// Each run of one format is resampled on its own (a format change inside a file is rare but legal).
// Mono stays mono: the mixer plays it on both sides. Only a file that also holds stereo runs gives
// stereo, its mono runs doubled.
std::vector<Run> decodeRuns(mpg123_handle* h) {
    std::vector<Run> runs; // channels, samples at OUTPUT_RATE
    std::vector<std::int16_t> run;
    long runRate = 0;
    int runChannels = 0;
    auto flush = [&] {
        run.resize(run.size() - run.size() % static_cast<std::size_t>(std::max(1, runChannels)));
        if (run.empty()) return;
        auto converted = runRate == OUTPUT_RATE
                             ? std::move(run)
                             : Resampler::resample(run, runChannels, static_cast<int>(runRate), OUTPUT_RATE);
        converted.shrink_to_fit(); // grown piece by piece: up to twice the samples it holds
        runs.emplace_back(runChannels == 1 ? 1 : OUTPUT_CHANNELS, std::move(converted));
        run.clear();
    };
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        std::size_t done = 0;
        const int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h, &rate, &channels, &encoding);
            if (rate != runRate || channels != runChannels) flush();
            runRate = rate;
            runChannels = channels;
        }
        if (done > 0) {
            const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
            run.insert(run.end(), s, s + done / sizeof(std::int16_t));
        }
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            // A damaged tail keeps what decoded before it; nothing decoded is no sound.
            if (runs.empty() && run.empty()) return {};
            trace("mp3: decoding stopped early:", mpg123_strerror(h));
            break;
        }
    }
    flush();
    return runs;
}

// One sound of the runs, in order: stereo when any run is, its mono runs then doubled.
std::shared_ptr<Sound> joinRuns(std::vector<Run> runs) {
    if (runs.empty()) return nullptr;
    int channels = 1;
    for (const auto& r : runs)
        channels = std::max(channels, r.first);
    if (runs.size() == 1)
        return std::make_shared<Sound>(OUTPUT_RATE, channels, std::move(runs.front().second));
    std::vector<std::int16_t> out;
    for (const auto& [runChannelCount, samples] : runs) {
        if (runChannelCount == channels) {
            out.insert(out.end(), samples.begin(), samples.end());
            continue;
        }
        const std::size_t at = out.size();
        out.resize(at + samples.size() * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            out[at + 2 * i] = out[at + 2 * i + 1] = samples[i];
    }
    return std::make_shared<Sound>(OUTPUT_RATE, channels, std::move(out));
}

} // namespace

Sound::Sound(int sampleRate, int channels, std::vector<std::int16_t> samples)
    : _rate(sampleRate), _channels(channels), _frames(0), _samples(std::move(samples)) {
    if (sampleRate <= 0 || channels <= 0)
        throw std::invalid_argument("Sound: rate and channels must be positive");
    if (_samples.size() % static_cast<std::size_t>(channels) != 0)
        throw std::invalid_argument("Sound: samples are not a whole number of frames");
    _frames = static_cast<std::int64_t>(_samples.size()) / channels;
}

std::shared_ptr<Sound> Sound::silent(double lengthMs, int sampleRate, int channels) {
    auto sound = std::make_shared<Sound>(sampleRate, channels, std::vector<std::int16_t>{});
    if (lengthMs > 0) sound->_frames = std::llround(lengthMs * sampleRate / 1000.0);
    return sound;
}

std::shared_ptr<Sound> Sound::decodeMp3(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    if (!initMpg123()) {
        trace("mp3: the decoder library did not start");
        return nullptr;
    }
    Mpg123Handle m;
    int err = MPG123_OK;
    m.h = mpg123_new(nullptr, &err);
    if (!m.h) {
        trace("mp3: no decoder:", mpg123_plain_strerror(err));
        return nullptr;
    }
    // Gapless removes the encoder's delay and padding; every rate is accepted as it is and mono stays
    // mono until it has been resampled (we do both ourselves, half the work for mono), always as s16.
    mpg123_param(m.h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(m.h);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(m.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    MemoryReader reader{bytes.data(), bytes.size()};
    if (mpg123_replace_reader_handle(m.h, readMemory, seekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(m.h, &reader) != MPG123_OK)
        return nullptr;

    return joinRuns(decodeRuns(m.h));
}

std::shared_ptr<Sound> Sound::streamMp3(std::vector<std::uint8_t> bytes) {
    const auto shape = probeStream(bytes.data(), bytes.size());
    if (!shape) return nullptr;
    auto sound = std::make_shared<Sound>(OUTPUT_RATE, shape->channels, std::vector<std::int16_t>{});
    sound->_frames = shape->frames;
    sound->_file = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return sound;
}

std::shared_ptr<Sound> Sound::fromMp3(const std::vector<std::uint8_t>& bytes) {
    if (auto streamed = streamMp3(bytes)) return streamed;
    return decodeMp3(bytes);
}

std::unique_ptr<SoundStream> Sound::openStream(std::int64_t from) const {
    if (!_file || from < 0 || from > _frames) return nullptr;
    auto stream = std::make_unique<Mp3Stream>(_file, _channels, _frames - from);
    if (!stream->open(from)) return nullptr;
    return stream;
}

} // namespace kite
