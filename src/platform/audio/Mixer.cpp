#include "platform/audio/Mixer.h"

#include "platform/audio/Limiter.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kite {

namespace {

class MixerChannel;

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Renders seen when estimating the device clock's time of frame 0.
constexpr std::size_t BASE_WINDOW = 32;

} // namespace

struct Mixer::Core {
    int rate;
    std::size_t limit;
    double leadMs;
    std::function<double()> clock;

    mutable std::mutex mutex;                             // guards everything below
    std::vector<std::shared_ptr<MixerChannel>> voices;    // being mixed or waiting for their first frame
    std::vector<std::shared_ptr<MixerChannel>> finishing; // fully mixed, end not yet delivered
    std::int64_t next = 0;                                // next output frame to render
    std::array<double, BASE_WINDOW> bases{};
    std::size_t baseCount = 0;
    double base = 0;
    std::vector<std::int32_t> sum;
    std::vector<std::int16_t> piece; // what a streamed sound decodes for one render
    Limiter limiter{44100};          // the sum's way to the output: it never clips

    /// Device-clock time of frame 0 (without a render yet: as if one started now).
    double deviceBase() const { return baseCount ? base : clock() - next * 1000.0 / rate; }
    double deviceTimeOfFrame(std::int64_t frame) const {
        return deviceBase() + frame * 1000.0 / rate - leadMs;
    }
    /// Loop clock minus device clock, read now.
    double loopOffset() const { return EventLoop::main().now() - clock(); }
    void noteRender(double deviceNow) {
        bases[baseCount++ % BASE_WINDOW] = deviceNow - next * 1000.0 / rate;
        const std::size_t n = std::min(baseCount, BASE_WINDOW);
        base = *std::min_element(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(n));
    }
};

namespace {

/// A sound being mixed. The fields the device thread reads are fixed at creation; `played` and `endDevice`
/// change under the core's mutex; the rest belongs to the loop thread.
class MixerChannel final : public SoundChannel {
public:
    MixerChannel(std::weak_ptr<Mixer::Core> core, std::shared_ptr<Sound> sound, double startMs,
                 std::int64_t from, std::int64_t outStart, double endTime,
                 std::unique_ptr<SoundStream> stream)
        : sound(std::move(sound)), from(from), outStart(outStart), total(this->sound->frames() - from),
          stream(std::move(stream)), _core(std::move(core)), _startMs(startMs), _endTime(endTime) {}

    double position() const override {
        if (_stopped) return _stoppedAt;
        if (_ended) return sound->lengthMs();
        const double ms = _startMs + static_cast<double>(played.load()) * 1000.0 / sound->sampleRate();
        return std::min(ms, sound->lengthMs());
    }

    void stop() override {
        if (_stopped || _ended) return;
        if (auto core = _core.lock()) {
            std::lock_guard lock(core->mutex);
            std::erase_if(core->voices, [this](const auto& ch) { return ch.get() == this; });
            std::erase_if(core->finishing, [this](const auto& ch) { return ch.get() == this; });
        }
        markStopped();
    }

    bool isPlaying() const override { return !_stopped && !_ended; }
    void setOnEnd(std::function<void()> onEnd) override { _onEnd = std::move(onEnd); }
    double endTime() const override { return _endTime; }
    /// The output frame after the last sample of this channel of `core`, unless it was stopped: fixed
    /// from its start, so a sound can be queued behind one still playing.
    std::optional<std::int64_t> endFrame(const Mixer::Core* core) const {
        if (_stopped || _core.lock().get() != core) return std::nullopt;
        return outStart + total;
    }

    /// Loop thread, after the core has let go of the channel.
    void markStopped() {
        if (_stopped || _ended) return;
        _stoppedAt = position();
        _stopped = true;
        _onEnd = nullptr;
    }

    void deliverEnd(double endTime) {
        if (_stopped || _ended) return;
        _ended = true;
        _endTime = endTime;
        auto onEnd = std::move(_onEnd);
        _onEnd = nullptr;
        if (onEnd) onEnd();
    }

    const std::shared_ptr<Sound> sound;
    const std::int64_t from;                   // first frame of the sound
    const std::int64_t outStart;               // output frame of that first frame
    const std::int64_t total;                  // frames to play
    const std::unique_ptr<SoundStream> stream; // a streamed sound's reader, from `from` on (device thread)
    std::atomic<std::int64_t> played{0};
    double endDevice = 0; // device-clock time of the end, once mixed

private:
    std::weak_ptr<Mixer::Core> _core;
    double _startMs;
    double _endTime;
    bool _stopped = false, _ended = false;
    double _stoppedAt = 0;
    std::function<void()> _onEnd;
};

void mixInto(std::int32_t* sum, const std::int16_t* in, int channels, std::int64_t frames) {
    if (channels == 2) {
        for (std::int64_t i = 0; i < frames * 2; ++i)
            sum[i] += in[i];
    } else {
        for (std::int64_t i = 0; i < frames; ++i) {
            sum[2 * i] += in[i];
            sum[2 * i + 1] += in[i];
        }
    }
}

/// Adds `frames` frames of the channel, from its `played` frames on, to `sum`; `piece` holds what a
/// stream decodes.
void mixChannel(std::int32_t* sum, MixerChannel& v, std::int64_t played, std::int64_t frames,
                std::vector<std::int16_t>& piece) {
    const Sound& sound = *v.sound;
    const int channels = sound.channels();
    if (v.stream) {
        piece.resize(static_cast<std::size_t>(frames * channels));
        const std::int64_t got = v.stream->read(piece.data(), frames);
        mixInto(sum, piece.data(), channels, got);
        return;
    }
    const auto& samples = sound.samples();
    if (samples.empty()) return; // a sound with a length only: silence
    mixInto(sum, samples.data() + (v.from + played) * channels, channels, frames);
}

} // namespace

Mixer::Mixer(Options options) : _rate(options.rate), _core(std::make_shared<Core>()) {
    if (options.rate <= 0) throw std::invalid_argument("Mixer: the rate must be positive");
    _core->rate = options.rate;
    _core->limiter = Limiter(options.rate);
    _core->limit = options.channels;
    _core->leadMs = options.leadMs;
    _core->clock = options.clock ? std::move(options.clock) : std::function<double()>(steadyMs);
    _core->piece.reserve(
        8192); // a render's piece of a stereo stream, without allocating on the device thread
}

Mixer::~Mixer() {
    stopAll();
}

std::shared_ptr<SoundChannel> Mixer::play(const std::shared_ptr<Sound>& sound, double startMs) {
    auto scoped = scopedStartTime();
    auto after = scopedStartAfter();
    return start(sound, startMs, scoped ? &*scoped : nullptr, after ? &*after : nullptr);
}

std::shared_ptr<SoundChannel> Mixer::playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                            double atTime) {
    return start(sound, startMs, &atTime);
}

std::shared_ptr<SoundChannel> Mixer::start(const std::shared_ptr<Sound>& sound, double startMs,
                                           const double* atTime, const After* after) {
    if (!sound) return nullptr;
    if (sound->sampleRate() != _rate || sound->channels() > 2) {
        trace("audio: cannot mix a sound of", sound->channels(), "channels at", sound->sampleRate(), "Hz");
        return nullptr;
    }
    const double from = std::clamp(std::isnan(startMs) ? 0.0 : startMs, 0.0, sound->lengthMs());
    // The small tolerance keeps a position read from a channel on its own frame.
    const auto fromFrame =
        std::min(sound->frames(), static_cast<std::int64_t>(std::floor(from * _rate / 1000.0 + 1e-6)));

    // A streamed sound's decoder starts here, on the loop thread; the device thread only reads it.
    std::unique_ptr<SoundStream> stream;
    if (sound->streamed() && !(stream = sound->openStream(fromFrame))) {
        trace("audio: the decoder of a streamed sound did not start");
        return nullptr;
    }
    const double offset = _core->loopOffset();
    std::lock_guard lock(_core->mutex);
    if (_core->voices.size() >= _core->limit) return nullptr;
    std::int64_t outStart = _core->next;
    const auto* previous = after ? dynamic_cast<const MixerChannel*>(after->channel.get()) : nullptr;
    if (auto end = previous ? previous->endFrame(_core.get()) : std::nullopt) {
        // Counted in output frames from the previous sound's end: no clock estimate in between.
        const auto gap = static_cast<std::int64_t>(std::llround(after->gapMs * _rate / 1000.0));
        outStart = std::max(outStart, *end + gap);
    } else if (atTime) {
        const double frame = (*atTime - offset + _core->leadMs - _core->deviceBase()) * _rate / 1000.0;
        if (frame > static_cast<double>(outStart))
            outStart = static_cast<std::int64_t>(std::ceil(frame - 1e-6));
    }
    const std::int64_t endFrame = outStart + (sound->frames() - fromFrame);
    auto channel =
        std::make_shared<MixerChannel>(_core, sound, from, fromFrame, outStart,
                                       _core->deviceTimeOfFrame(endFrame) + offset, std::move(stream));
    _core->voices.push_back(channel);
    return channel;
}

void Mixer::stopAll() {
    std::vector<std::shared_ptr<MixerChannel>> channels;
    {
        std::lock_guard lock(_core->mutex);
        channels = std::move(_core->voices);
        channels.insert(channels.end(), _core->finishing.begin(), _core->finishing.end());
        _core->voices.clear();
        _core->finishing.clear();
    }
    for (auto& ch : channels)
        ch->markStopped();
}

void Mixer::render(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    std::vector<std::shared_ptr<MixerChannel>> ended;
    {
        std::lock_guard lock(_core->mutex);
        Core& c = *_core;
        c.noteRender(c.clock());
        const std::int64_t first = c.next;
        c.sum.assign(static_cast<std::size_t>(frames) * 2, 0);
        for (auto it = c.voices.begin(); it != c.voices.end();) {
            MixerChannel& v = **it;
            const std::int64_t offset = std::max<std::int64_t>(0, v.outStart - first);
            if (offset >= frames) {
                ++it;
                continue;
            }
            const std::int64_t played = v.played.load();
            const std::int64_t n = std::min<std::int64_t>(frames - offset, v.total - played);
            mixChannel(c.sum.data() + offset * 2, v, played, n, c.piece);
            v.played.store(played + n);
            if (played + n < v.total) {
                ++it;
                continue;
            }
            v.endDevice = c.deviceTimeOfFrame(first + offset + n);
            c.finishing.push_back(*it);
            ended.push_back(*it);
            it = c.voices.erase(it);
        }
        c.limiter.process(c.sum.data(), out, static_cast<std::size_t>(frames));
        c.next += frames;
    }
    if (ended.empty()) return;
    auto loop = EventLoop::mainPtr();
    const double offset = loop->now() - _core->clock();
    for (auto& ch : ended) {
        const double endTime = ch->endDevice + offset;
        loop->post([weak = std::weak_ptr<Core>(_core), ch, endTime] {
            if (auto core = weak.lock()) {
                std::lock_guard lock(core->mutex);
                std::erase(core->finishing, ch);
            }
            ch->deliverEnd(endTime);
        });
    }
}

std::size_t Mixer::activeChannels() const {
    std::lock_guard lock(_core->mutex);
    return _core->voices.size();
}

std::int64_t Mixer::renderedFrames() const {
    std::lock_guard lock(_core->mutex);
    return _core->next;
}

double Mixer::timeOfFrame(std::int64_t frame) const {
    const double offset = _core->loopOffset();
    std::lock_guard lock(_core->mutex);
    return _core->deviceTimeOfFrame(frame) + offset;
}

std::int64_t Mixer::frameAtTime(double time) const {
    const double offset = _core->loopOffset();
    std::lock_guard lock(_core->mutex);
    const double frame = (time - offset + _core->leadMs - _core->deviceBase()) * _rate / 1000.0;
    return static_cast<std::int64_t>(std::ceil(frame - 1e-6));
}

} // namespace kite
