#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace kite {

/// A sound's frames decoded ahead, from one producer thread (the decoder) to one consumer thread (the
/// audio device), without locks or allocation after construction. Frames are counted from the sound's
/// first one. The consumer takes its frames on time whether they were written or not: a frame not
/// written when its turn comes plays as silence (an underrun, counted) and is never played later; the
/// producer then drops as many decoded frames as it is behind (behind(), caughtUp()), so what follows
/// plays on its own frame again.
///
///     SampleRing ring(1, 16384);
///     // producer:
///     ring.caughtUp(drop(ring.behind()));
///     auto free = ring.writable();             // interleaved samples of whole frames
///     ring.commit(decode(free.data(), free.size() / ring.channels()));
///     // consumer:
///     ring.mixInto(sum, frames);               // adds to a stereo sum, silence where nothing was written
class SampleRing {
public:
    /// `capacity` frames, rounded up to a power of two; `channels` 1 (played on both sides) or 2.
    SampleRing(int channels, std::int64_t capacity);

    int channels() const { return _channels; }
    std::int64_t capacity() const { return _capacity; }

    // The producer's side.
    /// Frames the consumer has taken that were never written (0 when the producer is ahead).
    std::int64_t behind() const;
    /// After the producer dropped `frames` decoded frames it was behind by.
    void caughtUp(std::int64_t frames);
    /// Where the next frames go: contiguous, whole frames, up to the free space (empty while behind).
    std::span<std::int16_t> writable();
    /// Publishes `frames` frames written at writable().
    void commit(std::int64_t frames);
    /// Frames written and not yet taken.
    std::int64_t buffered() const;
    /// Frames written so far (the next frame to write).
    std::int64_t written() const { return _write.load(std::memory_order_relaxed); }

    // The consumer's side.
    /// Adds the next `frames` frames to `sum` (interleaved stereo) and moves on by that many; frames not
    /// written yet add nothing. Gives the frames that were missing.
    std::int64_t mixInto(std::int32_t* sum, std::int64_t frames);
    /// Frames taken so far that were missing (any thread).
    std::int64_t missed() const { return _missed.load(std::memory_order_relaxed); }

private:
    int _channels;
    std::int64_t _capacity; // frames, a power of two
    std::vector<std::int16_t> _samples;
    alignas(64) std::atomic<std::int64_t> _read{0};  // frames taken (consumer)
    alignas(64) std::atomic<std::int64_t> _write{0}; // frames written (producer)
    std::atomic<std::int64_t> _missed{0};
};

} // namespace kite
