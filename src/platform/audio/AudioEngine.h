#pragma once

#include "platform/audio/Sound.h"

#include <functional>
#include <memory>

namespace kite {

/// One playing sound. Its end notification is delivered on the loop thread, once, and never after stop().
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    /// Milliseconds played from the sound's start (a channel started at 5300 reads 5300 at once).
    virtual double position() const = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    /// Called on the loop thread when the sound has played to its end.
    virtual void setOnEnd(std::function<void()> onEnd) = 0;
};

/// Plays decoded sounds. One per process (instance()); the application installs the SDL engine, tests
/// install a FakeAudioEngine driven by the manual clock.
///
///     auto ch = AudioEngine::instance().play(sound, 0);
///     if (!ch) trace("no free channel");
class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    static AudioEngine& instance();
    static void setInstance(std::shared_ptr<AudioEngine> engine);

    /// Starts `sound` at `startMs` (clamped to its length). nullptr when no channel is free or the
    /// sound cannot be played.
    virtual std::shared_ptr<SoundChannel> play(const std::shared_ptr<Sound>& sound, double startMs) = 0;
    /// Stops every channel (no end notifications).
    virtual void stopAll() = 0;
};

} // namespace kite
