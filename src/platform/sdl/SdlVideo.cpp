#include "platform/sdl/SdlVideo.h"

#include "platform/assets/ImageDecoder.h"
#include "platform/core/Trace.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/WindowBuffer.h"

#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KITE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KITE_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#define KITE_PIN_LIBRARIES 1
#endif

namespace kite {

namespace {

#ifdef KITE_PIN_LIBRARIES
// LeakSanitizer looks for leaks at exit, after SDL_Quit has unloaded the GL driver (Mesa's EGL, dri and
// LLVM libraries): what those still held then looks leaked, from an unknown module. Sanitized builds keep
// every library loaded so far resident, so that their memory stays reachable.
void keepLibrariesLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

int driverIndex(const char* name) {
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
    }
    return -1;
}

SDL_Renderer* createRenderer(SDL_Window* window, bool headless, const std::string& driver,
                             std::string& error) {
    if (!driver.empty()) {
        int index = driverIndex(driver.c_str());
        SDL_Renderer* r = index < 0 ? nullptr : SDL_CreateRenderer(window, index, 0);
        if (!r)
            error = "cannot create the " + driver +
                    " renderer: " + (index < 0 ? "no such driver" : SDL_GetError());
        return r;
    }
    const char* chosen = std::getenv("SDL_RENDER_DRIVER");
    if (chosen && *chosen) {
        SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0);
        if (!r) error = std::string("cannot create the ") + chosen + " renderer: " + SDL_GetError();
        return r;
    }
    if (!headless) {
        if (SDL_Renderer* r =
                SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC))
            return r;
        trace("no accelerated renderer:", SDL_GetError());
    } else {
        for (const char* name : {"opengl", "opengles2"}) {
            int index = driverIndex(name);
            if (index < 0) continue;
            if (SDL_Renderer* r = SDL_CreateRenderer(window, index, SDL_RENDERER_ACCELERATED)) return r;
            trace("headless renderer", name, "unavailable:", SDL_GetError());
        }
    }
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) error = std::string("cannot create a renderer: ") + SDL_GetError();
    return r;
}

// SDL's own choice, when nothing is named, ends on a virtual driver (offscreen, dummy) when no display
// answers, and a window there is seen by nobody. Tries the real drivers in SDL's order instead, and
// Wayland only where a compositor can be (libwayland prints an error of its own otherwise).
bool startDisplayDriver() {
    const bool wayland = std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR");
    bool started = false;
    for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n && !started; ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" || (name == "wayland" && !wayland))
            continue;
        setenv("SDL_VIDEODRIVER", name.c_str(), 1);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    unsetenv("SDL_VIDEODRIVER");
    return started;
}

} // namespace

std::unique_ptr<SdlVideo> SdlVideo::open(const Settings& settings, std::string& error) {
    std::unique_ptr<SdlVideo> video(new SdlVideo());
    // Touches and mouse arrive once each: no mouse events made from touches, nor touches from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (settings.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* named = std::getenv("SDL_VIDEODRIVER");
    bool started =
        named && *named ? SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 : startDisplayDriver();
    if (!started) {
        error = named && *named ? std::string("cannot start SDL video: ") + SDL_GetError()
                                : "no display to open a window on (none of SDL's display drivers started); "
                                  "use --headless to run without one";
        return nullptr;
    }
    video->_sdlStarted = true;
    // SDL's GL renderers draw without depth testing, but a GL window gets a 16-bit depth buffer unless
    // told otherwise: 4 MB of memory at 1920 x 1080 (6 MB at 2048 x 1536) that nothing reads.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    Uint32 flags = settings.highDpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0;
    int w = settings.width.value_or(HEADLESS_WIDTH), h = settings.height.value_or(HEADLESS_HEIGHT);
    if (!settings.headless) {
        if (settings.width && settings.height) {
            flags |= SDL_WINDOW_RESIZABLE;
        } else {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
                w = mode.w;
                h = mode.h;
            }
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            video->_fullScreen = true;
        }
    }
    video->_window.reset(SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, flags));
    if (!video->_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    if (settings.windowOpened) {
        int ww = 0, wh = 0;
        video->windowSize(ww, wh);
        settings.windowOpened(ww, wh);
    }
    SDL_Renderer* r = createRenderer(video->_window.get(), settings.headless, settings.renderDriver, error);
    if (!r) return nullptr;
#ifdef KITE_PIN_LIBRARIES
    keepLibrariesLoaded();
#endif
    video->_context = std::make_shared<SdlRenderContext>(r);
    // Pictures larger than the renderer takes are refused from their header, before decoding.
    ImageDecoder::setMaxSide(video->_context->maxTextureSize());
    video->_renderer = std::make_shared<SdlRenderer>(video->_context);
    if (settings.headless && !(video->_context->info().flags & SDL_RENDERER_SOFTWARE)) {
        video->_renderer->setFinishFrames(true);
        // Offscreen GL draws into a pbuffer: what a frame drew is still there for the next one.
        video->_renderer->setWindowKeepsFrames(true);
    } else if (!settings.headless && std::strncmp(video->_context->info().name, "opengl", 6) == 0) {
        // A window's back buffer of a known age takes each frame's changes straight; else a kept texture.
        if (auto buffer = WindowBuffer::open(video->_window.get())) {
            trace("frames drawn into the window's back buffer:", buffer->how());
            video->_renderer->setWindowBuffer(std::move(buffer));
        }
    }
    return video;
}

SdlVideo::~SdlVideo() {
    // Someone may still hold the renderer (a display framework): its SDL side goes now, before the window.
    if (_context) _context->close();
    _renderer.reset();
    _context.reset();
    _window.reset();
    if (_sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::string SdlVideo::rendererName() const {
    return _context ? _context->info().name : "";
}

void SdlVideo::outputSize(int& w, int& h) const {
    if (!_context || SDL_GetRendererOutputSize(_context->renderer(), &w, &h) != 0) windowSize(w, h);
}

void SdlVideo::windowSize(int& w, int& h) const {
    w = h = 0;
    if (_window) SDL_GetWindowSize(_window.get(), &w, &h);
}

} // namespace kite
