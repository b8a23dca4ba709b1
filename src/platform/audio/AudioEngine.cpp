/*
 * Keeps the process-wide engine and, per thread, the start time and preceding channel that engines
 * read when play() is called. A StartAt saves the thread's values and installs its own, and its
 * destructor puts them back, so scopes must end in reverse order on the thread that made them.
 */
#include "platform/audio/AudioEngine.h"

#include "platform/audio/SilentAudioEngine.h"

#include <limits>

namespace kite {

namespace {

std::shared_ptr<AudioEngine>& current() {
    static std::shared_ptr<AudioEngine> engine = std::make_shared<SilentAudioEngine>();
    return engine;
}

thread_local std::optional<double> scopedStart;
thread_local std::shared_ptr<const SoundChannel> scopedAfter;
thread_local double scopedGap = 0;

} // namespace

double SoundChannel::endTime() const {
    return std::numeric_limits<double>::quiet_NaN();
}

AudioEngine& AudioEngine::instance() {
    return *current();
}

void AudioEngine::setInstance(std::shared_ptr<AudioEngine> engine) {
    current() = engine ? std::move(engine) : std::make_shared<SilentAudioEngine>();
}

std::shared_ptr<SoundChannel> AudioEngine::playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                                  double) {
    return play(sound, startMs);
}

// The null channel also hides one named by an outer scope; otherwise plays in here would still
// queue behind it and ignore atTime.
AudioEngine::StartAt::StartAt(double atTime) : StartAt(atTime, nullptr, 0) {}

AudioEngine::StartAt::StartAt(double atTime, std::shared_ptr<const SoundChannel> after, double gapMs)
    : _previous(scopedStart), _previousAfter(std::move(scopedAfter)), _previousGap(scopedGap) {
    scopedStart = atTime;
    scopedAfter = std::move(after);
    scopedGap = gapMs;
}

AudioEngine::StartAt::~StartAt() {
    scopedStart = _previous;
    scopedAfter = std::move(_previousAfter);
    scopedGap = _previousGap;
}

std::optional<double> AudioEngine::scopedStartTime() {
    return scopedStart;
}

std::optional<AudioEngine::After> AudioEngine::scopedStartAfter() {
    if (!scopedAfter) return std::nullopt;
    return After{scopedAfter, scopedGap};
}

} // namespace kite
