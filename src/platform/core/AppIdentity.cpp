/*
 * Reads prefixed environment variables afresh on each call.
 */
#include "platform/core/AppIdentity.h"

#include <cstdlib>

namespace kite {

const char* AppIdentity::env(const std::string& suffix) const {
    const char* value = std::getenv((envPrefix + suffix).c_str());
    // Points into the environment, not a copy: a later setenv may invalidate it.
    return value && *value ? value : nullptr;
}

} // namespace kite
