#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace kite {

/// What a GL window's back buffer holds when a frame starts, for drawing only what changed straight into
/// it, and how a frame reaches the window. Found from the GL context current when open() is called:
///
/// - `Aged`: the driver tells the buffer's age before each frame (GLX_EXT_buffer_age, EGL_EXT_buffer_age);
///   presents swap.
/// - `Preserved`: an EGL window whose swaps keep the back buffer (EGL_BUFFER_PRESERVED): age 1; presents
///   swap.
/// - `Copied`: a GLX window without either and whose swaps do not wait for the display (software GL on a
///   plain X server): frames are never swapped; the rects a frame drew are copied onto the window
///   (GLX_MESA_copy_sub_buffer), and the back buffer keeps the frame: age 1.
///
/// Anywhere else (no GL, the web, neither) open() gives nothing, and frames go through a kept texture.
///
///     if (auto buffer = WindowBuffer::open(window)) renderer->setWindowBuffer(std::move(buffer));
class WindowBuffer {
public:
    enum class Kind { Aged, Preserved, Copied };

    /// For the GL context current on `window` now; null when the back buffer's pixels cannot be known.
    static std::unique_ptr<WindowBuffer> open(SDL_Window* window);
    ~WindowBuffer();
    WindowBuffer(const WindowBuffer&) = delete;
    WindowBuffer& operator=(const WindowBuffer&) = delete;

    Kind kind() const { return _kind; }
    /// "GLX_EXT_buffer_age", "EGL_BUFFER_PRESERVED" and the like: how it knows.
    const std::string& how() const { return _how; }
    /// How many presents ago the back buffer's pixels were drawn: 1 the frame presented last, 0 unknown
    /// (a new buffer, or the driver does not say).
    int age();
    /// Whether presents are this object's (Copied) instead of a swap.
    bool presentsItself() const { return _kind == Kind::Copied; }
    /// Copies `rects` (window pixels, rows top down, inside an output `outputHeight` high) of the back buffer
    /// onto the window; the GL commands before it are flushed first by the driver.
    void present(const std::vector<SDL_Rect>& rects, int outputHeight);

private:
    struct Gl;
    explicit WindowBuffer(Kind kind, std::string how, std::unique_ptr<Gl> gl);
    Kind _kind;
    std::string _how;
    std::unique_ptr<Gl> _gl;
};

} // namespace kite
