/*
 * Passes samples between two threads through a circular buffer steered by two running frame
 * counts, each stored by one side only. The producer fills the span from writable() and then
 * advances the write count with commit(); mixInto() adds frames to the sum and advances the read
 * count. The read count may overtake the write count, and writable() then stays empty until
 * caughtUp() closes the gap.
 */
#include "platform/audio/SampleRing.h"

#include <algorithm>
#include <stdexcept>

namespace kite {

SampleRing::SampleRing(int channels, std::int64_t capacity) : _channels(channels), _capacity(1) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("SampleRing: 1 or 2 channels");
    if (capacity <= 0) throw std::invalid_argument("SampleRing: the capacity must be positive");
    // A power of two lets a frame count become a slot by masking: 1000 rounds up to 1024, mask
    // 1023.
    while (_capacity < capacity)
        _capacity *= 2;
    _samples.assign(static_cast<std::size_t>(_capacity * channels), 0);
}

std::int64_t SampleRing::behind() const {
    return std::max<std::int64_t>(0, _read.load(std::memory_order_acquire) - written());
}

void SampleRing::caughtUp(std::int64_t frames) {
    // Only the count moves; the skipped slots keep old samples, which is harmless once the
    // consumer has passed those frames.
    if (frames > 0) _write.store(written() + frames, std::memory_order_release);
}

std::span<std::int16_t> SampleRing::writable() {
    const std::int64_t read = _read.load(std::memory_order_acquire);
    const std::int64_t write = written();
    if (write < read) return {};
    // The frames of the slots ahead were taken (read is at least write - capacity + free).
    const std::int64_t free = _capacity - (write - read);
    const std::int64_t slot = write & (_capacity - 1);
    // Stops at the buffer's end: with capacity 8, read 5 and write 6, 7 are free but 2 are
    // offered; the next call starts at slot 0.
    const std::int64_t n = std::min(free, _capacity - slot);
    return {_samples.data() + slot * _channels, static_cast<std::size_t>(n * _channels)};
}

void SampleRing::commit(std::int64_t frames) {
    if (frames > 0) _write.store(written() + frames, std::memory_order_release);
}

std::int64_t SampleRing::buffered() const {
    return std::max<std::int64_t>(0, written() - _read.load(std::memory_order_acquire));
}

std::int64_t SampleRing::mixInto(std::int32_t* sum, std::int64_t frames) {
    if (frames <= 0) return 0;
    const std::int64_t read = _read.load(std::memory_order_relaxed);
    // Pairs with the release in commit(), so the samples counted here are visible.
    const std::int64_t write = _write.load(std::memory_order_acquire);
    // Negative after an underrun, hence the clamp. With read 10, write 12 and 4 frames asked, 2
    // are mixed, 2 are missing and read becomes 14.
    const std::int64_t ready = std::clamp<std::int64_t>(write - read, 0, frames);
    for (std::int64_t done = 0; done < ready;) {
        const std::int64_t slot = (read + done) & (_capacity - 1);
        const std::int64_t n = std::min(ready - done, _capacity - slot);
        const std::int16_t* in = _samples.data() + slot * _channels;
        std::int32_t* to = sum + done * 2;
        if (_channels == 2) {
            for (std::int64_t i = 0; i < n * 2; ++i)
                to[i] += in[i];
        } else {
            for (std::int64_t i = 0; i < n; ++i) {
                to[2 * i] += in[i];
                to[2 * i + 1] += in[i];
            }
        }
        done += n;
    }
    const std::int64_t missing = frames - ready;
    if (missing > 0)
        _missed.store(_missed.load(std::memory_order_relaxed) + missing, std::memory_order_relaxed);
    // Published after the reads: the producer reuses these slots only once it sees it.
    _read.store(read + frames, std::memory_order_release);
    return missing;
}

} // namespace kite
