#pragma once

#include "platform/audio/SoundStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// A sound: interleaved signed 16-bit PCM at a sample rate, with its exact length. It holds its samples
/// decoded, or it keeps its MP3 file and is decoded in pieces while it plays (streamed(); the mixer reads
/// it through openStream()). The fake audio engine uses sounds with a
/// length and no samples.
///
///     auto s = Sound::fromMp3(bytes);     // nullptr when the bytes are not a decodable MP3
///     s->lengthMs();
class Sound {
public:
    /// Throws when the rate or the channel count is not positive or the samples are not whole frames.
    Sound(int sampleRate, int channels, std::vector<std::int16_t> samples);
    /// A sound of a given length without samples (tests and the fake engine).
    static std::shared_ptr<Sound> silent(double lengthMs, int sampleRate = 44100, int channels = 2);
    /// Decodes a whole MP3 file to 44100 Hz, mono for a mono file and stereo otherwise (gapless: encoder
    /// delay and padding removed; other rates resampled to the frame). Thread-safe. nullptr for bytes that
    /// are no MP3.
    static std::shared_ptr<Sound> decodeMp3(const std::vector<std::uint8_t>& bytes);
    /// Keeps an MP3 file of one format at 44100 Hz as it is, to be decoded in pieces while it plays, with
    /// the exact length decodeMp3 gives (every frame header read once). Thread-safe. nullptr for bytes
    /// that are no MP3 or whose rate needs resampling.
    static std::shared_ptr<Sound> streamMp3(std::vector<std::uint8_t> bytes);
    /// What a loader uses: streamMp3 when the file can stream (at 44100 Hz, one format), so that a sound
    /// holds its file (a tenth of its samples) and is decoded only while it plays; decodeMp3 otherwise.
    static std::shared_ptr<Sound> fromMp3(const std::vector<std::uint8_t>& bytes);

    int sampleRate() const { return _rate; }
    int channels() const { return _channels; }
    /// Frames (samples per channel).
    std::int64_t frames() const { return _frames; }
    double lengthMs() const { return _rate > 0 ? _frames * 1000.0 / _rate : 0; }
    /// The decoded samples; empty for a streamed sound or one with a length only.
    const std::vector<std::int16_t>& samples() const { return _samples; }
    bool streamed() const { return _file != nullptr; }
    /// A reader of a streamed sound from frame `from` on (0 to frames()); nullptr for any other sound,
    /// or when the decoder cannot start. The reader keeps the file alive.
    std::unique_ptr<SoundStream> openStream(std::int64_t from) const;

    /// Backend-owned data (a mixer chunk, for instance), dropped with the sound.
    std::shared_ptr<void> backendData;

private:
    int _rate, _channels;
    std::int64_t _frames;
    std::vector<std::int16_t> _samples;
    std::shared_ptr<const std::vector<std::uint8_t>> _file; // a streamed sound's MP3 file
};

} // namespace kite
