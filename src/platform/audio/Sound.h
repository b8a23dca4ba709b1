#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// A decoded sound: interleaved signed 16-bit PCM at a sample rate, with its exact length. The fake
/// audio engine uses sounds with a length and no samples.
///
///     auto s = Sound::decodeMp3(bytes);   // nullptr when the bytes are not a decodable MP3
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

    int sampleRate() const { return _rate; }
    int channels() const { return _channels; }
    /// Frames (samples per channel).
    std::int64_t frames() const { return _frames; }
    double lengthMs() const { return _rate > 0 ? _frames * 1000.0 / _rate : 0; }
    const std::vector<std::int16_t>& samples() const { return _samples; }

    /// Backend-owned data (a mixer chunk, for instance), dropped with the sound.
    std::shared_ptr<void> backendData;

private:
    int _rate, _channels;
    std::int64_t _frames;
    std::vector<std::int16_t> _samples;
};

} // namespace kite
