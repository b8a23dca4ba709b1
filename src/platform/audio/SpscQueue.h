#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace kite {

/// A fixed-capacity queue from one producer thread to one consumer thread, without locks or allocation:
/// what the mixer and the audio device's thread pass to each other. push() fails when it is full.
///
///     SpscQueue<Command, 256> commands;
///     commands.push(c);                    // the producer
///     while (commands.pop(c)) apply(c);    // the consumer
template <typename T, std::size_t N> class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "SpscQueue holds plain values");
    static_assert(N >= 2 && (N & (N - 1)) == 0, "SpscQueue: the capacity is a power of two");

public:
    /// Producer. False (nothing queued) when full.
    bool push(const T& item) {
        const std::size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail - _head.load(std::memory_order_acquire) == N) return false;
        _items[tail & (N - 1)] = item;
        _tail.store(tail + 1, std::memory_order_release);
        return true;
    }
    /// Consumer. False when empty.
    bool pop(T& item) {
        const std::size_t head = _head.load(std::memory_order_relaxed);
        if (head == _tail.load(std::memory_order_acquire)) return false;
        item = _items[head & (N - 1)];
        _head.store(head + 1, std::memory_order_release);
        return true;
    }
    /// Items taken by the consumer so far (any thread).
    std::size_t taken() const { return _head.load(std::memory_order_acquire); }

private:
    std::array<T, N> _items{};
    alignas(64) std::atomic<std::size_t> _head{0}; // next to pop
    alignas(64) std::atomic<std::size_t> _tail{0}; // next to push
};

} // namespace kite
