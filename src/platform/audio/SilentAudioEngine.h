#pragma once

#include "platform/audio/AudioEngine.h"

namespace kite {

/// The engine in place before a backend installs a real one: it plays nothing, so every play() gives
/// nullptr and callers take their "no free channel" path.
class SilentAudioEngine final : public AudioEngine {
public:
    std::shared_ptr<SoundChannel> play(const std::shared_ptr<Sound>& sound, double startMs) override;
    void stopAll() override {}
};

} // namespace kite
