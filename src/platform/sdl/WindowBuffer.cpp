/*
 * Finds out, through GLX or EGL functions looked up at run time, how old the pixels in a GL
 * window's back buffer are, so that a frame can redraw only what changed. open() tries EGL first
 * and then GLX, and fixes one Kind for the object's life together with the handles and function
 * pointers it needs. age() and present() only use what open() stored, so they apply to the display
 * and drawable or surface that were current then.
 */
#include "platform/sdl/WindowBuffer.h"

#include <cstring>

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace kite {

namespace {

// The few GLX and EGL entry points and values used, found in the libraries SDL loaded (no GL headers:
// the engine links neither library itself).
constexpr int GLX_BACK_BUFFER_AGE_EXT = 0x20F4;
constexpr int EGL_EXTENSIONS = 0x3055;
constexpr int EGL_DRAW = 0x3059;
constexpr int EGL_SWAP_BEHAVIOR = 0x3093;
constexpr int EGL_BUFFER_PRESERVED = 0x3094;
constexpr int EGL_BUFFER_AGE_EXT = 0x313D;

// Whether `name` is a whole word of the space-separated `list`.
bool hasExtension(const char* list, const char* name) {
    // A hit counts only between spaces or the ends of the list. Looking for "GLX_EXT_buffer_age"
    // in "GLX_EXT_buffer_age_x GLX_EXT_buffer_age" rejects the first hit, since "_" follows it,
    // and accepts the second. The test for the start of the list comes first so that p[-1] is not
    // read before it.
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

#ifndef __EMSCRIPTEN__
// Returns the first library of a null-terminated list that is already in the process. RTLD_NOLOAD
// keeps dlopen from bringing in a new one, but a hit still adds a reference, which the caller has
// to give back with dlclose.
void* loaded(const char* const* names) {
    for (const char* const* n = names; *n; ++n)
        if (void* h = dlopen(*n, RTLD_LAZY | RTLD_NOLOAD)) return h;
    return nullptr;
}

// Gives null for a missing library or symbol alike, so each pointer has to be tested before it is
// called.
template <typename F> F symbol(void* lib, const char* name) {
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}
#endif

} // namespace

// Holds either the GLX or the EGL handles for the chosen way. The function pointers call into lib,
// so they are good only while this object keeps its reference.
struct WindowBuffer::Gl {
    void* lib = nullptr; // a reference to the library SDL loaded, released with this
    // GLX
    void* display = nullptr;
    unsigned long drawable = 0;
    void (*queryDrawable)(void*, unsigned long, int, unsigned*) = nullptr;
    void (*copySubBuffer)(void*, unsigned long, int, int, int, int) = nullptr;
    // EGL
    void* eglDisplay = nullptr;
    void* surface = nullptr;
    unsigned (*querySurface)(void*, void*, int, int*) = nullptr;

    // Since a unique_ptr owns this from the start of open(), the early returns there release the
    // library too.
    ~Gl() {
#ifndef __EMSCRIPTEN__
        if (lib) dlclose(lib);
#endif
    }
};

WindowBuffer::WindowBuffer(Kind kind, std::string how, std::unique_ptr<Gl> gl)
    : _kind(kind), _how(std::move(how)), _gl(std::move(gl)) {}

// Defined here because the header only declares Gl, and unique_ptr needs the complete type to
// delete it.
WindowBuffer::~WindowBuffer() = default;

std::unique_ptr<WindowBuffer> WindowBuffer::open(SDL_Window* window) {
#ifdef __EMSCRIPTEN__
    (void)window;
    return nullptr;
#else
    // The calls below ask for whatever is current on this thread, so without a current context
    // there is nothing to ask about.
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) || !SDL_GL_GetCurrentContext())
        return nullptr;
    auto gl = std::make_unique<Gl>();
    // EGL, when its context is the current one.
    static const char* const EGL_NAMES[] = {"libEGL.so.1", "libEGL.so", nullptr};
    if (void* egl = loaded(EGL_NAMES)) {
        gl->lib = egl;
        auto current = symbol<void* (*)()>(egl, "eglGetCurrentContext");
        auto display = symbol<void* (*)()>(egl, "eglGetCurrentDisplay");
        auto surface = symbol<void* (*)(int)>(egl, "eglGetCurrentSurface");
        auto extensions = symbol<const char* (*)(void*, int)>(egl, "eglQueryString");
        auto surfaceAttrib = symbol<unsigned (*)(void*, void*, int, int)>(egl, "eglSurfaceAttrib");
        gl->querySurface = symbol<unsigned (*)(void*, void*, int, int*)>(egl, "eglQuerySurface");
        // libEGL can be loaded while the current context belongs to GLX. eglGetCurrentContext then
        // gives null and the search goes on below.
        if (current && current() && display && surface && extensions && gl->querySurface) {
            gl->eglDisplay = display();
            gl->surface = surface(EGL_DRAW);
            // The context is EGL's by now, so a missing surface ends the search instead of trying
            // GLX.
            if (!gl->surface) return nullptr;
            if (hasExtension(extensions(gl->eglDisplay, EGL_EXTENSIONS), "EGL_EXT_buffer_age"))
                return std::unique_ptr<WindowBuffer>(
                    new WindowBuffer(Kind::Aged, "EGL_EXT_buffer_age", std::move(gl)));
            // Preserving is a request that a surface may not support, so the attribute is read
            // back and has to hold the wanted value.
            int behaviour = 0;
            if (surfaceAttrib &&
                surfaceAttrib(gl->eglDisplay, gl->surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) &&
                gl->querySurface(gl->eglDisplay, gl->surface, EGL_SWAP_BEHAVIOR, &behaviour) &&
                behaviour == EGL_BUFFER_PRESERVED)
                return std::unique_ptr<WindowBuffer>(
                    new WindowBuffer(Kind::Preserved, "EGL_BUFFER_PRESERVED", std::move(gl)));
            return nullptr;
        }
        // Clearing lib after the close keeps ~Gl from releasing the same reference twice if GLX is
        // not found either.
        dlclose(egl);
        gl->lib = nullptr;
    }
    // GLX.
    static const char* const GLX_NAMES[] = {"libGL.so.1", "libGLX.so.0", "libGL.so", nullptr};
    void* glx = loaded(GLX_NAMES);
    if (!glx) return nullptr;
    gl->lib = glx;
    auto current = symbol<void* (*)()>(glx, "glXGetCurrentContext");
    auto display = symbol<void* (*)()>(glx, "glXGetCurrentDisplay");
    auto drawable = symbol<unsigned long (*)()>(glx, "glXGetCurrentDrawable");
    auto extensions = symbol<const char* (*)(void*, int)>(glx, "glXQueryExtensionsString");
    if (!current || !current() || !display || !drawable || !extensions) return nullptr;
    gl->display = display();
    gl->drawable = drawable();
    if (!gl->display || !gl->drawable) return nullptr;
    // Screen 0 stands when libX11 or its XDefaultScreen is not found.
    int screen = 0;
    static const char* const X11_NAMES[] = {"libX11.so.6", "libX11.so", nullptr};
    if (void* x11 = loaded(X11_NAMES)) {
        if (auto defaultScreen = symbol<int (*)(void*)>(x11, "XDefaultScreen"))
            screen = defaultScreen(gl->display);
        dlclose(x11);
    }
    const char* list = extensions(gl->display, screen);
    gl->queryDrawable = symbol<decltype(gl->queryDrawable)>(glx, "glXQueryDrawable");
    if (hasExtension(list, "GLX_EXT_buffer_age") && gl->queryDrawable)
        return std::unique_ptr<WindowBuffer>(
            new WindowBuffer(Kind::Aged, "GLX_EXT_buffer_age", std::move(gl)));
    // Without a swap interval a swap does not wait for the display either: copying only the rects drawn
    // loses nothing, and the back buffer is never swapped away.
    gl->copySubBuffer = symbol<decltype(gl->copySubBuffer)>(glx, "glXCopySubBufferMESA");
    if (hasExtension(list, "GLX_MESA_copy_sub_buffer") && gl->copySubBuffer && SDL_GL_GetSwapInterval() == 0)
        return std::unique_ptr<WindowBuffer>(
            new WindowBuffer(Kind::Copied, "GLX_MESA_copy_sub_buffer", std::move(gl)));
    return nullptr;
#endif
}

int WindowBuffer::age() {
    switch (_kind) {
    case Kind::Aged:
        // queryDrawable is set only on the GLX path, so for an Aged buffer it tells GLX from EGL.
        if (_gl->queryDrawable) {
            unsigned age = 0;
            _gl->queryDrawable(_gl->display, _gl->drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
            return static_cast<int>(age);
        } else {
            // A failed query and a negative age both come out as 0, meaning unknown.
            int age = 0;
            return _gl->querySurface(_gl->eglDisplay, _gl->surface, EGL_BUFFER_AGE_EXT, &age) && age > 0 ? age
                                                                                                         : 0;
        }
    case Kind::Preserved:
    case Kind::Copied:
        return 1;
    }
    return 0;
}

void WindowBuffer::present(const std::vector<SDL_Rect>& rects, int outputHeight) {
    // copySubBuffer is set only after EGL and GLX buffer age have been ruled out, so for Aged and
    // Preserved this does nothing. A rect with y 10 and h 20 in an output 360 high starts at row
    // 360 - 10 - 20 = 330 from the bottom; empty rects are skipped.
    if (!_gl->copySubBuffer) return;
    // GL counts rows from the bottom.
    for (const SDL_Rect& r : rects)
        if (r.w > 0 && r.h > 0)
            _gl->copySubBuffer(_gl->display, _gl->drawable, r.x, outputHeight - r.y - r.h, r.w, r.h);
}

} // namespace kite
