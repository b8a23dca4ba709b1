#include "platform/sdl/SdlAudioEngine.h"

#include "platform/core/Trace.h"

#include <SDL.h>

namespace kite {

// The lead is one period plus the allowed lateness of the loop: 1024 * 1000 / 44100 + 20, about
// 43.2 ms.
SdlAudioEngine::SdlAudioEngine(Token)
    : Mixer({.rate = RATE,
             .channels = 16,
             .leadMs = PERIOD_FRAMES * 1000.0 / RATE + LOOP_LATENESS_MS,
             .clock = {}}),
      _subsystem(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}

SdlAudioEngine::~SdlAudioEngine() {
    // The mixer's decoding thread ends first (later renders are silent), then the device's thread.
    close();
    if (_device != 0) SDL_CloseAudioDevice(_device);
    if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<SdlAudioEngine> SdlAudioEngine::open() {
    auto engine = std::make_shared<SdlAudioEngine>(Token{});
    if (!engine->_subsystem) {
        trace("audio: SDL audio does not start:", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = PERIOD_FRAMES;
    want.callback = &SdlAudioEngine::callback;
    want.userdata = engine.get();
    SDL_AudioSpec have{};
    // No changes allowed: the callback always sees this format and period, SDL adapts to the hardware.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        trace("audio: no audio device opens:", SDL_GetError());
        return nullptr;
    }
    // SDL opens a device paused, so the callback cannot run before the unpause below. Storing the
    // id first leaves the destructor able to close the device from here on.
    engine->_device = device;
    const char* driver = SDL_GetCurrentAudioDriver();
    engine->_driver = driver ? driver : "";
    SDL_PauseAudioDevice(device, 0);
    trace("audio: device on", engine->_driver, "at", have.freq, "Hz,", int(have.samples), "frames");
    return engine;
}

bool SdlAudioEngine::install() {
    auto engine = open();
    if (!engine) return false;
    AudioEngine::setInstance(std::move(engine));
    return true;
}

void SdlAudioEngine::callback(void* self, std::uint8_t* stream, int len) {
    auto* engine = static_cast<SdlAudioEngine*>(self);
    // Without threads the device's callback runs on the loop's thread: it decodes ahead there too.
    if constexpr (!MIXER_HAS_THREADS) engine->decodeAhead();
    // The stream is s16 stereo: 4 bytes a frame.
    engine->render(reinterpret_cast<std::int16_t*>(stream), len / 4);
    if constexpr (!MIXER_HAS_THREADS) engine->decodeAhead();
}

} // namespace kite
