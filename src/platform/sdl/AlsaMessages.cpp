#include "platform/sdl/AlsaMessages.h"

#include "platform/core/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace kite {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {

// The signature of libasound's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using SetHandler = int (*)(AlsaErrorHandler);

__attribute__((format(printf, 5, 6))) void traceAlsaMessage(const char* file, int line, const char* function,
                                                            int, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    trace("ALSA lib",
          std::string(file ? file : "") + ":" + std::to_string(line) + ":(" + (function ? function : "") +
              ")",
          text);
}

} // namespace

void routeAlsaMessages() {
    // SDL loads the same library by this name when it tries its ALSA driver; the handler set here is
    // then the one its calls report through. The handle stays open for the process.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return;
    auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set) set(&traceAlsaMessage);
}

#else

void routeAlsaMessages() {}

#endif

} // namespace kite
