/*
 * Runs the host's step in a plain loop until it returns false, and answers the other platform
 * hooks with fixed values or does nothing.
 */
#include "platform/sdl/HostPlatform.h"

namespace kite {

bool HostPlatform::inBrowser() {
    return false;
}

void HostPlatform::prepare(HostOptions&) {}

std::optional<std::pair<int, int>> HostPlatform::windowSize() {
    return std::nullopt;
}

bool HostPlatform::highDpi() {
    return false;
}

void HostPlatform::audioOpened() {}

void HostPlatform::run(std::function<bool()> step) {
    while (step()) {
    }
}

void HostPlatform::wakeAfter(double) {}

void HostPlatform::ended(int) {}

} // namespace kite
