#pragma once

#include "platform/audio/AudioEngine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kite {

/// An audio engine for tests that plays nothing and keeps time on the main event loop's clock: a channel
/// reads startMs + (now − start), capped at the sound's length, and ends by a loop timer at the remaining
/// length. Sounds need a length only (Sound::silent). It records every play and stop.
///
///     auto loop = EventLoop::useManualClock();
///     auto fake = std::make_shared<FakeAudioEngine>();
///     AudioEngine::setInstance(fake);
///     auto ch = fake->play(Sound::silent(1000), 300);
///     loop->advance(700);                       // the end notification fires at 700
///     EXPECT_EQ(fake->plays().size(), 1u);
class FakeAudioEngine final : public AudioEngine {
public:
    struct Play {
        std::shared_ptr<Sound> sound;
        double startMs;
        double time;    ///< loop time of the call
        double startAt; ///< loop time at which the sound starts (later than `time` for a timed start)
        bool started;   ///< false when no channel was free or the sound was null
    };
    struct Stop {
        std::shared_ptr<Sound> sound;
        double position; ///< the channel's position when stopped
        double time;
    };

    explicit FakeAudioEngine(std::size_t channelLimit = 8);

    std::shared_ptr<SoundChannel> play(const std::shared_ptr<Sound>& sound, double startMs) override;
    std::shared_ptr<SoundChannel> playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                         double atTime) override;
    void stopAll() override;

    /// Channels playing at once (those waiting for a timed start count).
    void setChannelLimit(std::size_t limit) { _limit = limit; }
    /// A timed start asked for up to `ms` in the past still starts at its time, as a real device's lead
    /// allows (default 0: it starts now).
    void setLead(double ms) { _leadMs = ms; }
    /// Makes the engine misjudge loop-clock times as a device clock's estimate does: `error()` is added to
    /// every endTime() it reports and taken from every timed start it is asked for, read anew each time.
    /// Starts timed after a channel (AudioEngine::StartAt with a channel, ended or still playing) are
    /// counted on the engine's own timeline and keep their gap exactly.
    void setEstimateError(std::function<double()> error);
    std::size_t activeChannels() const;
    const std::vector<Play>& plays() const;
    /// Stops by a channel's stop() or by stopAll(), in order.
    const std::vector<Stop>& stops() const;
    void clearRecords();

    struct Records; // shared with the channels, which outlive the engine in some tests

private:
    /// `atTime` on the engine's own timeline, or a loop-clock time as the engine judges it.
    std::shared_ptr<SoundChannel> start(const std::shared_ptr<Sound>& sound, double startMs, double atTime,
                                        bool ownTimeline);
    void prune();

    std::size_t _limit;
    double _leadMs = 0;
    std::vector<std::shared_ptr<SoundChannel>> _channels; // playing ones (a dropped channel plays on)
    std::shared_ptr<Records> _records;
};

} // namespace kite
