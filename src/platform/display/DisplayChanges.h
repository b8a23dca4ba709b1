#pragma once

#include <atomic>
#include <cstdint>

namespace kite {

/// Counts the changes to what the display list shows, so that a frame is drawn only after one. Every
/// setter that changes how an object looks (transform, alpha, visibility, filter, children, texture,
/// colours, text) calls mark() when the value really changes; mark() also asks the main event loop for a
/// frame. A renderer compares generation() with the one it drew last.
///
///     if (DisplayChanges::generation() != _drawn) { _drawn = DisplayChanges::generation(); draw(); }
class DisplayChanges {
public:
    static void mark();
    static std::uint64_t generation() { return _generation.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint64_t> _generation = 1;
};

} // namespace kite
