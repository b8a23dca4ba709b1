/*
 * Ignores both arguments, so even a null sound gives nullptr.
 */
#include "platform/audio/SilentAudioEngine.h"

namespace kite {

std::shared_ptr<SoundChannel> SilentAudioEngine::play(const std::shared_ptr<Sound>&, double) {
    return nullptr;
}

} // namespace kite
