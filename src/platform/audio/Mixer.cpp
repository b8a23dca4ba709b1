// The mixer. Sections, in order:
//   sizes and records     the rings' sizes, a stream's feed, the loop's commands, the device's ends
//   the core              what the loop, the device thread and the decoding thread share (Mixer::Core)
//   starting, stopping    play, playAt, start and stopAll: posted to the device thread as commands
//   render                the device thread: takes the commands, mixes, limits, hands the ends back
//   decoding ahead        decodeAhead and decodeAheadOf: the decoding thread's work, or a caller's
//   time                  frames rendered, the time of a frame and the frame of a time

#include "platform/audio/Mixer.h"

#include "platform/audio/Limiter.h"
#include "platform/audio/SampleRing.h"
#include "platform/audio/SpscQueue.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>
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
// A streamed sound's ring: 16384 frames (372 ms at 44100 Hz). play() fills it, the decoding thread tops
// it up whenever REFILL_FRAMES are free, so it stays at least 250 ms ahead while that thread keeps up
// with the device's periods, and the thread has a whole ring's time to start.
constexpr std::int64_t RING_FRAMES = 16384;
constexpr std::int64_t REFILL_FRAMES = 2048;
// The longest piece render() mixes at once (its sum is allocated beforehand).
constexpr std::int64_t PIECE_FRAMES = 4096;
// How long the decoding thread sleeps when nothing wakes it.
[[maybe_unused]] constexpr auto IDLE_WAIT = std::chrono::milliseconds(100);

/// A streamed sound's decoder and the ring it decodes into: the loop primes it, then only the decoding
/// side touches the stream.
struct StreamFeed {
    StreamFeed(std::unique_ptr<SoundStream> s, int channels, std::int64_t frames)
        : stream(std::move(s)), ring(channels, std::min(RING_FRAMES, std::max<std::int64_t>(frames, 1))),
          total(frames) {}

    /// Decodes until the ring is full (or the sound is all written); first drops what the device passed
    /// while the ring was dry.
    void fill() {
        for (std::int64_t behind; (behind = ring.behind()) > 0;)
            ring.caughtUp(drop(behind));
        while (ring.written() < total) {
            auto free = ring.writable();
            const auto frames = std::min<std::int64_t>(
                static_cast<std::int64_t>(free.size()) / ring.channels(), total - ring.written());
            if (frames <= 0) break;
            ring.commit(stream->read(free.data(), frames));
        }
    }
    std::int64_t drop(std::int64_t frames) {
        std::array<std::int16_t, 4096> scratch{};
        const std::int64_t per = static_cast<std::int64_t>(scratch.size()) / ring.channels();
        std::int64_t done = 0;
        while (done < frames) {
            const std::int64_t n = stream->read(scratch.data(), std::min(per, frames - done));
            if (n <= 0) break;
            done += n;
        }
        return frames; // a stream gives its whole length, so nothing is left to drop
    }
    bool wantsMore() const {
        return ring.written() < total && ring.capacity() - ring.buffered() >= REFILL_FRAMES;
    }

    std::unique_ptr<SoundStream> stream; // the decoding side's
    SampleRing ring;
    const std::int64_t total;
    std::int64_t missedTraced = 0; // the decoding side's
};

/// What the loop asks of the device thread.
struct Command {
    MixerChannel* channel = nullptr;
    MixerChannel* after = nullptr; // start gapFrames after this channel's end frame
    std::int64_t gapFrames = 0;
    std::int64_t atFrame = 0; // otherwise at this frame (or on the next rendered, when earlier)
};

/// What the device thread tells the decoding thread.
struct Ended {
    MixerChannel* channel = nullptr;
    double endDevice = 0; // device-clock time of the end
};

} // namespace

struct Mixer::Core {
    int rate;
    std::size_t limit;
    double leadMs;
    std::function<double()> clock;

    // The device thread's own.
    std::vector<MixerChannel*> voices; // being mixed or waiting for their first frame (reserved)
    std::array<double, BASE_WINDOW> bases{};
    std::size_t baseCount = 0;
    std::vector<std::int32_t> sum; // PIECE_FRAMES stereo frames
    Limiter limiter{44100};        // the sum's way to the output: it never clips

    // Shared without locks.
    std::atomic<std::int64_t> next{0}; // next output frame to render
    std::atomic<double> base{0};       // device-clock time of frame 0, once a render ran
    std::atomic<bool> hasBase{false};
    std::atomic<std::uint64_t> renders{0}; // renders finished
    std::atomic<std::size_t> playing{0};   // channels started and neither ended nor stopped
    SpscQueue<Command, 1024> commands;     // loop → device
    SpscQueue<Ended, 1024> ends;           // device → decoding side

    // The loop's and the decoding side's, under `mutex` (never taken by the device thread).
    std::mutex mutex;
    std::vector<std::shared_ptr<MixerChannel>> owned; // every channel the device may still point to
    std::uint64_t sent = 0;                           // commands pushed

    // The decoding thread.
    std::counting_semaphore<> wakeSignal{0};
    std::atomic<bool> wakePending{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> closed{false}; // close(): no more starts
    std::mutex decoding;             // one decodeAhead() at a time
    std::thread thread;

    /// Device-clock time of frame 0 (without a render yet: as if one started now).
    double deviceBase() const {
        return hasBase.load(std::memory_order_acquire) ? base.load(std::memory_order_relaxed)
                                                       : clock() - next.load() * 1000.0 / rate;
    }
    double deviceTimeOfFrame(std::int64_t frame) const {
        return deviceBase() + frame * 1000.0 / rate - leadMs;
    }
    /// Loop clock minus device clock, read now.
    double loopOffset() const { return EventLoop::main().now() - clock(); }
    void noteRender(double deviceNow) {
        bases[baseCount++ % BASE_WINDOW] = deviceNow - next.load(std::memory_order_relaxed) * 1000.0 / rate;
        const std::size_t n = std::min(baseCount, BASE_WINDOW);
        base.store(*std::min_element(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(n)),
                   std::memory_order_relaxed);
        hasBase.store(true, std::memory_order_release);
    }
    /// Any thread: wakes the decoding thread (without a lock: a semaphore's post).
    void wake() {
        if (!wakePending.exchange(true)) wakeSignal.release();
    }
};

namespace {

/// A sound being mixed. The fields the device thread reads are fixed at creation or atomic; the rest
/// belongs to the loop thread.
class MixerChannel final : public SoundChannel {
public:
    MixerChannel(std::weak_ptr<Mixer::Core> core, std::shared_ptr<Sound> sound, double startMs,
                 std::int64_t from, std::int64_t outStart, double endTime, std::shared_ptr<StreamFeed> feed)
        : sound(std::move(sound)), from(from), total(this->sound->frames() - from), feed(std::move(feed)),
          outStart(outStart), _core(std::move(core)), _startMs(startMs), _endTime(endTime) {}

    double position() const override {
        if (_stopped) return _stoppedAt;
        if (_ended) return sound->lengthMs();
        const double ms = _startMs + static_cast<double>(played.load()) * 1000.0 / sound->sampleRate();
        return std::min(ms, sound->lengthMs());
    }

    void stop() override {
        if (_stopped || _ended) return;
        if (auto core = _core.lock()) release(*core);
        markStopped();
    }

    bool isPlaying() const override { return !_stopped && !_ended; }
    void setOnEnd(std::function<void()> onEnd) override { _onEnd = std::move(onEnd); }
    double endTime() const override { return _endTime; }
    /// The output frame after the last sample of this channel of `core`, unless it was stopped: fixed
    /// from its start, so a sound can be queued behind one still playing. An estimate until the device
    /// has taken the start (placed()).
    std::optional<std::int64_t> endFrame(const Mixer::Core* core) const {
        if (_stopped || _core.lock().get() != core) return std::nullopt;
        return outStart.load(std::memory_order_acquire) + total;
    }

    /// Loop thread: the device drops the channel at its next render and it stops counting to the limit.
    void release(Mixer::Core& core) {
        stopRequested.store(true);
        uncount(core);
        std::lock_guard lock(core.mutex);
        retire(core);
    }
    /// Under the core's mutex: the channel is done for the loop; it is freed once the device can no
    /// longer point to it.
    void retire(const Mixer::Core& core) {
        if (retired) return;
        retired = true;
        retiredAt = core.renders.load();
    }
    /// Under the core's mutex: whether the device can no longer point to it.
    bool freeable(const Mixer::Core& core) const {
        // The device took every command naming it, and two renders ended since (the first may have run
        // before it saw the stop).
        // Kept until its end was delivered or it was stopped, so that stopAll() still reaches an end
        // on its way to the loop.
        // An end the device queued for it (even one that crossed a stop) must have been taken first:
        // the queue names it by its address.
        return retired && settled.load() && core.commands.taken() >= lastCommand &&
               core.renders.load() >= retiredAt + 2 && (!endQueued.load() || endTaken);
    }
    /// Takes the channel off the count of playing ones, once (whoever comes first: a stop or the end).
    void uncount(Mixer::Core& core) {
        if (counted.exchange(false)) core.playing.fetch_sub(1);
    }

    /// Loop thread, once the device no longer mixes the channel.
    void markStopped() {
        settled.store(true);
        if (_stopped || _ended) return;
        _stoppedAt = position();
        _stopped = true;
        _onEnd = nullptr;
    }

    void deliverEnd(double endTime) {
        settled.store(true);
        if (_stopped || _ended) return;
        _ended = true;
        _endTime = endTime;
        auto onEnd = std::move(_onEnd);
        _onEnd = nullptr;
        if (onEnd) onEnd();
    }

    const std::shared_ptr<Sound> sound;
    const std::int64_t from;                // first frame of the sound
    const std::int64_t total;               // frames to play
    const std::shared_ptr<StreamFeed> feed; // a streamed sound's ring
    std::atomic<std::int64_t> outStart;     // output frame of that first frame (the device's once placed)
    std::atomic<bool> placed{false};        // the device has taken the start
    std::atomic<std::int64_t> played{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> counted{true};
    std::atomic<bool> settled{false};   // its end was delivered, or it was stopped (loop thread)
    std::atomic<bool> endQueued{false}; // the device queued its end
    // Under the core's mutex.
    std::uint64_t lastCommand = 0; // the last command naming the channel (1-based count)
    bool retired = false;
    std::uint64_t retiredAt = 0;
    bool endTaken = false; // the decoding side took its end from the queue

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

/// Adds `frames` frames of the channel, from its `played` frames on, to `sum`.
void mixChannel(std::int32_t* sum, MixerChannel& v, std::int64_t played, std::int64_t frames) {
    if (v.feed) {
        v.feed->ring.mixInto(sum, frames);
        return;
    }
    const Sound& sound = *v.sound;
    const auto& samples = sound.samples();
    if (samples.empty()) return; // a sound with a length only: silence
    mixInto(sum, samples.data() + (v.from + played) * sound.channels(), sound.channels(), frames);
}

} // namespace

Mixer::Mixer(Options options) : _rate(options.rate), _core(std::make_shared<Core>()) {
    if (options.rate <= 0) throw std::invalid_argument("Mixer: the rate must be positive");
    Core& c = *_core;
    c.rate = options.rate;
    c.limiter = Limiter(options.rate);
    c.limit = options.channels;
    c.leadMs = options.leadMs;
    c.clock = options.clock ? std::move(options.clock) : std::function<double()>(steadyMs);
    c.voices.reserve(c.limit);
    c.sum.assign(static_cast<std::size_t>(PIECE_FRAMES) * 2, 0);
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // No threads here (and no timed semaphore wait to link): the loop decodes ahead.
    if (options.decodeThread)
        throw std::invalid_argument("Mixer: no decoding thread in a build without threads");
#else
    if (options.decodeThread) {
        c.thread = std::thread([core = _core.get()] {
            while (!core->quit.load()) {
                (void)core->wakeSignal.try_acquire_for(IDLE_WAIT);
                core->wakePending.store(false);
                if (core->quit.load()) break;
                Mixer::decodeAheadOf(*core);
            }
        });
    }
#endif
}

Mixer::~Mixer() {
    close();
}

void Mixer::close() {
    _core->closed.store(true, std::memory_order_release);
    stopAll();
    if (_core->thread.joinable()) {
        _core->quit.store(true);
        _core->wakeSignal.release();
        _core->thread.join();
    }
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
    if (!sound || _core->closed.load(std::memory_order_acquire)) return nullptr;
    if (sound->sampleRate() != _rate || sound->channels() > 2) {
        trace("audio: cannot mix a sound of", sound->channels(), "channels at", sound->sampleRate(), "Hz");
        return nullptr;
    }
    Core& c = *_core;
    if (c.playing.load() >= c.limit) return nullptr;
    const double from = std::clamp(std::isnan(startMs) ? 0.0 : startMs, 0.0, sound->lengthMs());
    // The small tolerance keeps a position read from a channel on its own frame.
    const auto fromFrame =
        std::min(sound->frames(), static_cast<std::int64_t>(std::floor(from * _rate / 1000.0 + 1e-6)));

    // A streamed sound's decoder starts here, on the loop thread, and fills its ring; the decoding side
    // keeps it filled.
    std::shared_ptr<StreamFeed> feed;
    if (sound->streamed()) {
        auto stream = sound->openStream(fromFrame);
        if (!stream) {
            trace("audio: the decoder of a streamed sound did not start");
            return nullptr;
        }
        feed =
            std::make_shared<StreamFeed>(std::move(stream), sound->channels(), sound->frames() - fromFrame);
        feed->fill();
    }

    const double offset = c.loopOffset();
    Command command;
    std::int64_t estimate = c.next.load();
    const auto* previous =
        after ? dynamic_cast<MixerChannel*>(const_cast<SoundChannel*>(after->channel.get())) : nullptr;
    const auto end = previous ? previous->endFrame(_core.get()) : std::nullopt;
    std::lock_guard lock(c.mutex);
    if (end) {
        // Counted in output frames from the previous sound's end: no clock estimate in between.
        const auto gap = static_cast<std::int64_t>(std::llround(after->gapMs * _rate / 1000.0));
        if (previous->placed.load(std::memory_order_acquire)) {
            command.atFrame = *end + gap;
        } else { // the device places it, then this one behind it
            command.after = const_cast<MixerChannel*>(previous);
            command.gapFrames = gap;
        }
        estimate = std::max(estimate, *end + gap);
    } else if (atTime) {
        const double frame = (*atTime - offset + c.leadMs - c.deviceBase()) * _rate / 1000.0;
        if (frame > static_cast<double>(estimate)) {
            command.atFrame = static_cast<std::int64_t>(std::ceil(frame - 1e-6));
            estimate = command.atFrame;
        }
    }
    const std::int64_t endFrame = estimate + (sound->frames() - fromFrame);
    auto channel = std::make_shared<MixerChannel>(_core, sound, from, fromFrame, estimate,
                                                  c.deviceTimeOfFrame(endFrame) + offset, feed);
    command.channel = channel.get();
    std::erase_if(c.owned, [&](const auto& ch) { return ch->freeable(c); });
    if (!c.commands.push(command)) {
        trace("audio: the device thread takes no more starts");
        return nullptr;
    }
    channel->lastCommand = ++c.sent;
    if (command.after) command.after->lastCommand = c.sent;
    c.owned.push_back(channel);
    c.playing.fetch_add(1);
    if (feed) c.wake();
    return channel;
}

void Mixer::stopAll() {
    std::vector<std::shared_ptr<MixerChannel>> channels;
    {
        std::lock_guard lock(_core->mutex);
        channels = _core->owned; // also those whose end is on its way to the loop
    }
    for (auto& ch : channels) {
        ch->release(*_core);
        ch->markStopped();
    }
}

void Mixer::render(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    Core& c = *_core;
    c.noteRender(c.clock());
    std::int64_t first = c.next.load(std::memory_order_relaxed);

    // The starts posted since the last render, placed on their frames.
    for (Command cmd; c.commands.pop(cmd);) {
        MixerChannel& ch = *cmd.channel;
        std::int64_t at = cmd.atFrame;
        if (cmd.after)
            at = cmd.after->outStart.load(std::memory_order_relaxed) + cmd.after->total + cmd.gapFrames;
        ch.outStart.store(std::max(first, at), std::memory_order_relaxed);
        ch.placed.store(true, std::memory_order_release);
        if (!ch.stopRequested.load() && c.voices.size() < c.voices.capacity()) c.voices.push_back(&ch);
    }
    std::erase_if(c.voices, [](MixerChannel* v) { return v->stopRequested.load(); });

    bool wake = false;
    for (int done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames - done, PIECE_FRAMES));
        std::fill(c.sum.begin(), c.sum.begin() + n * 2, 0);
        for (auto it = c.voices.begin(); it != c.voices.end();) {
            MixerChannel& v = **it;
            const std::int64_t offset =
                std::max<std::int64_t>(0, v.outStart.load(std::memory_order_relaxed) - first);
            if (offset >= n) {
                ++it;
                continue;
            }
            const std::int64_t played = v.played.load(std::memory_order_relaxed);
            const std::int64_t count = std::min<std::int64_t>(n - offset, v.total - played);
            mixChannel(c.sum.data() + offset * 2, v, played, count);
            v.played.store(played + count);
            if (played + count < v.total) {
                wake = wake || (v.feed && v.feed->wantsMore());
                ++it;
                continue;
            }
            v.uncount(c);
            v.endQueued.store(true);
            // 1024 places for the few channels that end between two of the decoding side's reads.
            (void)c.ends.push(Ended{&v, c.deviceTimeOfFrame(first + offset + count)});
            wake = true;
            it = c.voices.erase(it);
        }
        c.limiter.process(c.sum.data(), out + done * 2, static_cast<std::size_t>(n));
        done += n;
        first += n;
        c.next.store(first);
    }
    c.renders.fetch_add(1);
    if (wake) c.wake();
}

void Mixer::decodeAhead() {
    decodeAheadOf(*_core);
}

void Mixer::decodeAheadOf(Core& c) {
    std::lock_guard decoding(c.decoding);
    // The ends rendered so far, to the loop.
    std::vector<std::shared_ptr<MixerChannel>> ended;
    std::vector<double> endTimes;
    std::vector<std::shared_ptr<StreamFeed>> feeds;
    {
        std::lock_guard lock(c.mutex);
        for (Ended e; c.ends.pop(e);) {
            auto it = std::find_if(c.owned.begin(), c.owned.end(),
                                   [&](const auto& ch) { return ch.get() == e.channel; });
            if (it == c.owned.end()) continue;
            (*it)->endTaken = true;
            (*it)->retire(c);
            ended.push_back(*it);
            endTimes.push_back(e.endDevice);
        }
        for (const auto& ch : c.owned)
            if (ch->feed && !ch->retired) feeds.push_back(ch->feed);
    }
    if (!ended.empty()) {
        auto loop = EventLoop::mainPtr();
        const double offset = loop->now() - c.clock();
        for (std::size_t i = 0; i < ended.size(); ++i)
            loop->post([ch = ended[i], endTime = endTimes[i] + offset] { ch->deliverEnd(endTime); });
    }
    for (const auto& feed : feeds) {
        feed->fill();
        const std::int64_t missed = feed->ring.missed();
        if (missed > feed->missedTraced) {
            trace("audio: a streamed sound was not decoded in time:", missed - feed->missedTraced,
                  "frames played as silence");
            feed->missedTraced = missed;
        }
    }
}

std::size_t Mixer::activeChannels() const {
    return _core->playing.load();
}

std::int64_t Mixer::renderedFrames() const {
    return _core->next.load();
}

double Mixer::timeOfFrame(std::int64_t frame) const {
    const double offset = _core->loopOffset();
    return _core->deviceTimeOfFrame(frame) + offset;
}

std::int64_t Mixer::frameAtTime(double time) const {
    const double offset = _core->loopOffset();
    const double frame = (time - offset + _core->leadMs - _core->deviceBase()) * _rate / 1000.0;
    return static_cast<std::int64_t>(std::ceil(frame - 1e-6));
}

} // namespace kite
