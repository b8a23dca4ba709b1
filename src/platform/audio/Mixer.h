#pragma once

#include "platform/audio/AudioEngine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kite {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool MIXER_HAS_THREADS = false;
#else
inline constexpr bool MIXER_HAS_THREADS = true;
#endif

/// The audio engine's own mixer: sums the playing sounds, sample-exact, into an interleaved s16 stereo
/// stream that an audio device pulls with render() on its own thread. Everything else is called on the
/// loop thread. A sound must be at the mixer's rate, mono or stereo (Sound::decodeMp3 gives 44100 Hz,
/// mono or stereo as the file is); a sound with a length and no samples plays as silence.
///
///     Mixer mixer({.rate = 44100});
///     auto ch = mixer.play(sound, 0);      // from the loop thread
///     mixer.render(buffer, 1024);          // from the device's thread
///
/// Real time. render() neither decodes, nor allocates, nor takes a lock: a start reaches it as a command
/// in a lock-free queue, a stop as a flag on the channel, and an end goes back the same way. A streamed
/// sound is decoded ahead into a lock-free ring (SampleRing) of 372 ms: play() fills it, the mixer's
/// decoding thread keeps it at least 250 ms ahead (and posts the ends to the loop). A ring the decoder does
/// not keep up with plays silence for the missing frames (traced), never late samples. Without that thread
/// (Options::decodeThread false: a build without threads, or a test) the owner calls decodeAhead() itself,
/// before and after each render.
///
/// Time. Output frame f has a time on the output timeline, in loop-clock ms: the device clock's time of
/// frame 0 (the earliest estimate of the last 32 renders: renders only ever run late), plus f at the
/// rate, minus `leadMs`. So a frame is
/// rendered `leadMs` after its time, and a timed start asked for up to `leadMs` minus one render period
/// late still lands on its frame. A channel's position counts the frames rendered; its end time is the
/// time of the frame after its last sample; a timed start begins on the frame of its time, and one in a
/// StartAt scope that names a channel of this mixer that was not stopped (ended, or still playing:
/// queued behind it) begins exactly the gap's frames after that channel's end frame.
class Mixer : public AudioEngine {
public:
    struct Options {
        int rate = 44100;
        std::size_t channels = 16; ///< sounds at once
        double leadMs = 45;        ///< one render period plus the loop's lateness in serving its timers
        /// The device thread's clock in ms (default: std::chrono::steady_clock); render() reads it.
        std::function<double()> clock;
        /// Whether the mixer runs its own thread for decodeAhead() (none in a build without threads).
        bool decodeThread = MIXER_HAS_THREADS;
    };

    explicit Mixer(Options options);
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    /// Stops every channel (later renders are silent), then ends the decoding thread and waits for it
    /// (loop thread). From then on play() gives nullptr. The destructor does it; an engine whose device
    /// pulls render() calls it before it closes the device, so that no decoding outlasts the device.
    void close();

    std::shared_ptr<SoundChannel> play(const std::shared_ptr<Sound>& sound, double startMs) override;
    std::shared_ptr<SoundChannel> playAt(const std::shared_ptr<Sound>& sound, double startMs,
                                         double atTime) override;
    void stopAll() override;

    /// Device thread: writes `frames` stereo frames to `out`; the ends it reaches go to the loop through
    /// decodeAhead().
    void render(std::int16_t* out, int frames);
    /// Decodes the streamed sounds ahead, traces the rings that ran dry and posts the ends rendered so
    /// far to the loop. The decoding thread's work; without it, the owner's (one thread, any).
    void decodeAhead();

    int rate() const { return _rate; }
    std::size_t activeChannels() const;
    /// Frames rendered so far (the next frame to render).
    std::int64_t renderedFrames() const;
    /// Loop-clock time of output frame `frame` on the timeline, and the first frame at or after `time`.
    double timeOfFrame(std::int64_t frame) const;
    std::int64_t frameAtTime(double time) const;

    struct Core; // shared with the channels, which may outlive the mixer

private:
    std::shared_ptr<SoundChannel> start(const std::shared_ptr<Sound>& sound, double startMs,
                                        const double* atTime, const After* after = nullptr);

    static void decodeAheadOf(Core& core);

    int _rate;
    std::shared_ptr<Core> _core;
};

} // namespace kite
