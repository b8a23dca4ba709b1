#pragma once

#include "platform/sdl/SdlHandles.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kite {

class SdlRenderContext;
class SdlRenderer;

/// SDL's video and event subsystems with one window and its renderer. Headless, it runs on the offscreen
/// video driver and takes the first of the opengl, opengles2 and software renderers that works (Mesa
/// gives GL without a display); SDL_RENDER_DRIVER in the environment picks one instead. With a display it
/// opens full screen, or in a resizable window of the size asked, with an accelerated vsynced renderer
/// when there is one; SDL's virtual video drivers (offscreen, dummy) are not tried then, unless
/// SDL_VIDEODRIVER names one: no display is an error. Settings::renderDriver forces a renderer.
///
///     std::string error;
///     auto video = SdlVideo::open({.headless = true, .width = 640, .height = 360}, error);
///     if (!video) { std::cerr << error; return 1; }
///     framework->setRenderTarget(video->renderer());
class SdlVideo {
public:
    struct Settings {
        bool headless = false;
        std::optional<int> width, height; ///< a window of this size; full screen (with a display) when unset
        std::string title = "Kite";
        bool highDpi = false; ///< the drawable has the display's pixels (a browser's devicePixelRatio)
        std::string
            renderDriver; ///< an SDL render driver by name ("software", "opengl"); "" chooses as above
        /// Called with the window's size once the window is open, before its renderer (a GL renderer
        /// takes most of the start-up: work on other threads can begin alongside it).
        std::function<void(int width, int height)> windowOpened;
    };

    /// Null, with `error` set, when SDL cannot open the video, the window or a renderer.
    static std::unique_ptr<SdlVideo> open(const Settings& settings, std::string& error);
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    SDL_Window* window() const { return _window.get(); }
    const std::shared_ptr<SdlRenderer>& renderer() const { return _renderer; }
    const std::shared_ptr<SdlRenderContext>& context() const { return _context; }
    /// Name of the SDL render driver in use ("opengl", "opengles2", "software", ...).
    std::string rendererName() const;
    /// Size of the drawable in pixels (viewports and screenshots are in these).
    void outputSize(int& w, int& h) const;
    /// Size of the window in window coordinates (pointer events are in these).
    void windowSize(int& w, int& h) const;
    bool fullScreen() const { return _fullScreen; }

    static constexpr int HEADLESS_WIDTH = 1920;
    static constexpr int HEADLESS_HEIGHT = 1080;

private:
    SdlVideo() = default;

    bool _sdlStarted = false;
    bool _fullScreen = false;
    SdlWindowPtr _window;
    std::shared_ptr<SdlRenderContext> _context; // after the window: destroyed before it
    std::shared_ptr<SdlRenderer> _renderer;
};

} // namespace kite
