/*
 * Simulates playback by arithmetic on the main loop's clock. play() and playAt() choose a time and
 * pass it to start(), which settles the real start, logs the request and arms a channel whose loop
 * timer marks its end. Channels hold the log weakly, so one that outlives the engine still ends
 * but no longer records its stop.
 */
#include "platform/audio/FakeAudioEngine.h"

#include "platform/core/EventLoop.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kite {

struct FakeAudioEngine::Records {
    std::vector<Play> plays;
    std::vector<Stop> stops;
    std::function<double()> error; // the engine's error in telling loop-clock times, or none
    double estimateError() const { return error ? error() : 0; }
};

namespace {

/// A channel of the fake engine: all state on the loop thread.
class FakeChannel final : public SoundChannel, public std::enable_shared_from_this<FakeChannel> {
public:
    FakeChannel(std::weak_ptr<FakeAudioEngine::Records> records, std::shared_ptr<Sound> sound, double startMs,
                double startAt)
        : _records(std::move(records)), _sound(std::move(sound)), _startMs(startMs), _startAt(startAt) {}

    // Separate from the constructor because shared_from_this() needs an owning shared_ptr to exist
    // already.
    void arm() {
        auto loop = EventLoop::mainPtr();
        _loop = loop;
        std::weak_ptr<FakeChannel> weak = shared_from_this();
        // The delay covers both the wait and the playing: at 100, a 1000 ms sound from 300
        // starting at 150 ends at 850, so the timer gets 750.
        _timer = loop->setTimeout(trueEnd() - loop->now(), [weak] {
            if (auto self = weak.lock()) self->finish();
        });
    }

    double position() const override {
        if (_stopped) return _stoppedAt;
        if (_ended) return _sound->lengthMs();
        // Before a timed start the difference is negative, and the clamp holds the position at
        // _startMs.
        const double played = std::max(0.0, EventLoop::main().now() - _startAt);
        return std::min(_sound->lengthMs(), _startMs + played);
    }

    void stop() override {
        if (_stopped || _ended) return;
        // Read before _stopped is set, since position() answers with _stoppedAt from then on.
        _stoppedAt = position();
        _stopped = true;
        // The timer's id means something only on the loop that holds it (a test may have replaced it).
        if (auto loop = _loop.lock(); loop && loop == EventLoop::mainPtr()) loop->clearTimeout(_timer);
        // Should the timer stay armed on a replaced loop, finish() then has no callback to run.
        _onEnd = nullptr;
        if (auto records = _records.lock())
            records->stops.push_back({_sound, _stoppedAt, EventLoop::main().now()});
    }

    bool isPlaying() const override { return !_stopped && !_ended; }
    void setOnEnd(std::function<void()> onEnd) override { _onEnd = std::move(onEnd); }
    double endTime() const override {
        auto records = _records.lock();
        return trueEnd() + (records ? records->estimateError() : 0);
    }
    /// When the last sample plays, on the engine's own timeline (the loop clock).
    double trueEnd() const { return _startAt + (_sound->lengthMs() - _startMs); }
    /// trueEnd() of this channel of `records` unless it was stopped (it may still be playing).
    std::optional<double> endedAt(const FakeAudioEngine::Records* records) const {
        // The records pointer identifies the engine: a channel of another one has no end on this
        // timeline.
        if (_stopped || _records.lock().get() != records) return std::nullopt;
        return trueEnd();
    }

private:
    void finish() {
        // Set before the callback, so a play() made from it can prune this channel and reuse its
        // slot.
        _ended = true;
        auto onEnd = std::move(_onEnd);
        _onEnd = nullptr;
        if (onEnd) onEnd();
    }

    std::weak_ptr<FakeAudioEngine::Records> _records;
    std::shared_ptr<Sound> _sound;
    double _startMs, _startAt;
    TimerId _timer = 0;
    std::weak_ptr<EventLoop> _loop; // where _timer lives
    bool _stopped = false, _ended = false;
    double _stoppedAt = 0;
    std::function<void()> _onEnd;
};

} // namespace

FakeAudioEngine::FakeAudioEngine(std::size_t channelLimit)
    : _limit(channelLimit), _records(std::make_shared<Records>()) {}

std::shared_ptr<SoundChannel> FakeAudioEngine::play(const std::shared_ptr<Sound>& sound, double startMs) {
    const double now = EventLoop::main().now();
    auto scoped = scopedStartTime();
    // A stopped or foreign channel yields no end, and the scope's plain time is used below.
    if (auto after = scopedStartAfter()) {
        const auto* previous = dynamic_cast<const FakeChannel*>(after->channel.get());
        if (auto end = previous ? previous->endedAt(_records.get()) : std::nullopt)
            return start(sound, startMs, *end + after->gapMs, true);
    }
    return scoped ? start(sound, startMs, *scoped, false) : start(sound, startMs, now, true);
}

std::shared_ptr<SoundChannel> FakeAudioEngine::playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                                      double atTime) {
    return start(sound, startMs, atTime, false);
}

void FakeAudioEngine::setEstimateError(std::function<double()> error) {
    _records->error = std::move(error);
}

std::shared_ptr<SoundChannel> FakeAudioEngine::start(const std::shared_ptr<Sound>& sound, double startMs,
                                                     double atTime, bool ownTimeline) {
    const double now = EventLoop::main().now();
    // Undoes the error endTime() added: with a steady error of 5, an end at 1000 reads 1005, and a
    // start asked for at 1205 lands on 1200.
    const double at = ownTimeline ? atTime : atTime - _records->estimateError();
    // A start asked for in the past happens now, unless it is within the lead.
    const double startAt = at >= now - _leadMs ? at : now;
    // Ended channels must go first, or they would count against the limit.
    prune();
    if (!sound || _channels.size() >= _limit) {
        _records->plays.push_back({sound, startMs, now, startAt, false});
        return nullptr;
    }
    // NaN is replaced first because std::clamp would pass it through into the end time and the
    // timer.
    const double from = std::clamp(std::isnan(startMs) ? 0.0 : startMs, 0.0, sound->lengthMs());
    _records->plays.push_back({sound, from, now, startAt, true});
    auto channel = std::make_shared<FakeChannel>(_records, sound, from, startAt);
    channel->arm();
    _channels.push_back(channel);
    return channel;
}

void FakeAudioEngine::stopAll() {
    auto channels = std::move(_channels);
    _channels.clear();
    // Channels that ended but were not yet pruned return early from stop() and leave no record.
    for (auto& ch : channels)
        ch->stop();
}

void FakeAudioEngine::prune() {
    std::erase_if(_channels, [](const auto& ch) { return !ch->isPlaying(); });
}

std::size_t FakeAudioEngine::activeChannels() const {
    // Counts instead of taking the size, as ended channels stay listed until the next start().
    return static_cast<std::size_t>(
        std::count_if(_channels.begin(), _channels.end(), [](const auto& ch) { return ch->isPlaying(); }));
}

const std::vector<FakeAudioEngine::Play>& FakeAudioEngine::plays() const {
    return _records->plays;
}

const std::vector<FakeAudioEngine::Stop>& FakeAudioEngine::stops() const {
    return _records->stops;
}

void FakeAudioEngine::clearRecords() {
    _records->plays.clear();
    _records->stops.clear();
}

} // namespace kite
