#pragma once

#include "platform/audio/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kite {

/// The audio engine on an SDL audio device: the engine's own Mixer renders straight into SDL's device
/// callback (44100 Hz, s16, stereo, 1024-frame periods; SDL converts for hardware that differs), so
/// positions, ends and timed starts are counted in the device's own samples. See AudioEngine for timing
/// one sound after another.
///
///     if (!SdlAudioEngine::install()) trace("playing without sound");
///     AudioEngine::instance().play(sound, 0);
class SdlAudioEngine final : public Mixer {
public:
    static constexpr int RATE = 44100;
    static constexpr int PERIOD_FRAMES = 1024;
    /// How late the loop may serve a timer and still have its timed start land on its frame.
    static constexpr double LOOP_LATENESS_MS = 20;

    /// Opens the default output device and makes it AudioEngine::instance(). False (traced) when no
    /// device opens; the engine in place stays.
    static bool install();
    /// Opens the default output device and starts it; nullptr (traced) when none opens.
    static std::shared_ptr<SdlAudioEngine> open();

    /// Ends the mixer's decoding thread (Mixer::close), then closes the device (no render runs after
    /// this), before the mixer goes. Release the engine before SDL_Quit.
    ~SdlAudioEngine() override;

    /// SDL's name of the audio driver in use ("pulseaudio", "alsa", "dummy", "disk"...).
    const std::string& driver() const { return _driver; }

private:
    struct Token {};

public:
    explicit SdlAudioEngine(Token);

private:
    static void callback(void* self, std::uint8_t* stream, int len);

    bool _subsystem;
    std::uint32_t _device = 0;
    std::string _driver;
};

} // namespace kite
