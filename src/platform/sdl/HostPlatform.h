#pragma once

#include "platform/sdl/HostOptions.h"

#include <functional>
#include <optional>

namespace kite {

/// What a desktop process and a browser page do differently for SdlHost: where the arguments, the script
/// and the events come from, whether the main loop may sleep, and how the run ends. HostPlatform.cpp is the
/// desktop's (a loop that sleeps between frames), HostPlatformWeb.cpp the page's (the browser's animation
/// frames and time-outs drive the same step; web/HOOKS.md lists what the page gives and is told).
///
///     HostPlatform::prepare(options);                    // after the command line is read
///     HostPlatform::run([&] { return host.step(); });    // until step() says the run is over
class HostPlatform {
public:
    /// Whether the main loop runs in a browser (it must never block; the page's hooks are there).
    static bool inBrowser();
    /// After the command line is read: the page fills in what its address or hooks give (a script, the
    /// events channel, the storage folder). Nothing on the desktop.
    static void prepare(HostOptions& options);
    /// The window's size to open, when the platform decides it (the page's inner size), and whether its
    /// drawable follows the display's pixel ratio.
    static std::optional<std::pair<int, int>> windowSize();
    static bool highDpi();
    /// After SDL's audio is open: the page learns whether a gesture must start the sound ("tap to start")
    /// and starts it on the first tap, click or key. Nothing on the desktop.
    static void audioOpened();
    /// Calls `step` until it returns false. On the desktop it returns then. In a browser it never returns:
    /// the browser calls `step` on every animation frame and after wakeAfter, and the caller's stack
    /// (main()'s objects) stays as it is for the page's life; only what `step` captured may be used.
    static void run(std::function<bool()> step);
    /// Browser only: `step` runs again after `ms` (an earlier request is replaced), or at once.
    static void wakeAfter(double ms);
    /// The run is over with `status`: a page leaves to its "bye" screen (or closes an installed app).
    static void ended(int status);
};

} // namespace kite
