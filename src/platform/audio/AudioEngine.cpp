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

AudioEngine::StartAt::StartAt(double atTime) : _previous(scopedStart) {
    scopedStart = atTime;
}

AudioEngine::StartAt::~StartAt() {
    scopedStart = _previous;
}

std::optional<double> AudioEngine::scopedStartTime() {
    return scopedStart;
}

} // namespace kite
