#pragma once

#include <cstdint>

namespace kite {

/// Reads a sound's frames in pieces, from the frame it was opened at, for a sound kept as its file and
/// decoded while it plays (Sound::openStream). Used by one thread at a time: the mixer opens it and
/// decodes its first frames on the loop thread, then reads it on its decoding thread only.
///
///     auto stream = sound->openStream(0);
///     std::int64_t got = stream->read(piece, 1024);   // interleaved, sound->channels() per frame
class SoundStream {
public:
    virtual ~SoundStream() = default;
    /// Writes up to `frames` frames to `out` and moves on; gives the frames written, fewer than asked
    /// only at the sound's end.
    virtual std::int64_t read(std::int16_t* out, std::int64_t frames) = 0;
};

} // namespace kite
