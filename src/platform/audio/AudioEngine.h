#pragma once

#include "platform/audio/Sound.h"

#include <functional>
#include <memory>
#include <optional>

namespace kite {

/// One playing sound. Its end notification is delivered on the loop thread, once, and never after stop().
/// Dropping the last pointer to a channel does not stop the sound.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    /// Milliseconds played from the sound's start (a channel started at 5300 reads 5300 at once). A sound
    /// stopped at position p and started again at p continues with the sample after the last one played.
    virtual double position() const = 0;
    virtual void stop() = 0;
    /// True from play() until the end notification or stop() (also while a timed start waits).
    virtual bool isPlaying() const = 0;
    /// Called on the loop thread when the sound has played to its end.
    virtual void setOnEnd(std::function<void()> onEnd) = 0;
    /// Loop-clock time at which the sound's last sample plays: exact from the end notification on, a
    /// forecast before it. NaN when the engine cannot tell (then time what follows from now()).
    virtual double endTime() const;
};

/// Plays decoded sounds. One per process (instance()); the application installs the SDL engine, tests
/// install a FakeAudioEngine driven by the manual clock. Until then instance() is a silent engine that
/// plays nothing (every play gives nullptr).
///
///     auto ch = AudioEngine::instance().play(sound, 0);
///     if (!ch) trace("no free channel");
///
/// Timing one sound after another. Start times and end times are loop-clock times on the engine's output
/// timeline: the mixed output keeps differences between them to a fraction of a millisecond (to the
/// sample on a steady device), whatever the loop's timers and the mix period add. To play B exactly
/// 200 ms after A's end:
///
///     // in A's end notification (`a` is A's channel, `b` the next sound):
///     const double at = a->endTime() + 200;
///     loop.setTimeout(at - loop.now(), [at, b] {
///         AudioEngine::StartAt timed(at);        // plays inside this scope start at `at`
///         AudioEngine::instance().play(b, 0);
///     });
///
/// or directly `playAt(b, 0, a->endTime() + 200)` from the end notification. A start asked for later
/// than the engine can still honour starts at once, from `startMs` (nothing is skipped). The SDL engine
/// honours a timed start that reaches it up to 20 ms after its time, and reports an end about 43 ms after
/// the end's time (a 23 ms mix period plus those 20 ms); so gaps shorter than about 40 ms come out longer.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    static AudioEngine& instance();
    /// Installs the process's engine; nullptr goes back to the silent engine.
    static void setInstance(std::shared_ptr<AudioEngine> engine);

    /// Starts `sound` at `startMs` (clamped to its length), as soon as possible or, inside a StartAt
    /// scope, at the scope's time. nullptr when no channel is free or the sound cannot be played.
    virtual std::shared_ptr<SoundChannel> play(const std::shared_ptr<Sound>& sound, double startMs) = 0;
    /// Starts `sound` so that its position `startMs` plays at loop-clock time `atTime` (at once when that
    /// has passed). Engines that cannot time a start play at once.
    virtual std::shared_ptr<SoundChannel> playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                                 double atTime);
    /// Stops every channel (no end notifications).
    virtual void stopAll() = 0;

    /// While alive, play() on this thread starts sounds at `atTime` instead of now (scopes nest). For code
    /// that starts a sound from a timer and cannot pass the time down to the play() call.
    ///
    /// Given the channel `after` and a gap, the start is `gapMs` after that channel's last sample on the
    /// engine's own timeline (counted in its samples, whatever its estimate of the loop clock does
    /// meanwhile); `after` may have ended or still be playing (the sound is queued behind it: a pass
    /// that follows another without a gap), but not have been stopped. `atTime`, which should be
    /// after's endTime() + gapMs, serves engines that cannot tell.
    class StartAt {
    public:
        explicit StartAt(double atTime);
        StartAt(double atTime, std::shared_ptr<const SoundChannel> after, double gapMs);
        ~StartAt();
        StartAt(const StartAt&) = delete;
        StartAt& operator=(const StartAt&) = delete;

    private:
        std::optional<double> _previous;
        std::shared_ptr<const SoundChannel> _previousAfter;
        double _previousGap = 0;
    };
    /// The time of the innermost StartAt scope on this thread, if any.
    static std::optional<double> scopedStartTime();
    /// The ended channel and the gap of the innermost StartAt scope, when it names one.
    struct After {
        std::shared_ptr<const SoundChannel> channel;
        double gapMs = 0;
    };
    static std::optional<After> scopedStartAfter();
};

} // namespace kite
