/*
 * Advances the change counter, then requests a main-loop frame to show it.
 */
#include "platform/display/DisplayChanges.h"

#include "platform/core/EventLoop.h"

namespace kite {

void DisplayChanges::mark() {
    _generation.fetch_add(1, std::memory_order_relaxed);
    EventLoop::requestMainFrame();
}

} // namespace kite
