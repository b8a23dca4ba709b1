#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kite {

/// The engine's command-line options, as the SDL host reads them; a value follows its option as the next
/// argument or after "=" (`--window 1280x720` or `--window=1280x720`):
///
///     --headless          no display: offscreen video, dummy audio, a 1920 × 1080 window
///     --window WxH        a window of that size instead of full screen
///     --script FILE       a timed list of inputs to play (see InputScript)
///     --events FILE       the events channel (EventLog), one JSON object per line
///     --storage DIR       the writable storage folder
///     --monkey N          N random inputs instead of a script (see Monkey), then quit
///     --seed S            the monkey's seed (default 1)
///     --offline           no network at all: every HTTP request fails at once, nothing is sent
///     --verbose           debugging runtime: verbose traces (every loaded asset)
///     --version           the program's name and version
///     --help              the usage text
///
///     auto parsed = HostOptions::parse({argv + 1, argv + argc});
///     if (!parsed.error.empty()) { std::cerr << parsed.error << "\n" << HostOptions::usage("app"); return 2;
///     }
struct HostOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool verbose = false;
    bool offline = false;
    std::optional<int> windowWidth, windowHeight; ///< set together by --window
    std::string scriptFile, eventsFile, storageDir;
    std::uint64_t monkeyInputs = 0; ///< --monkey: 0 for none
    std::uint64_t monkeySeed = 1;

    struct Parsed;
    /// Reads the arguments after the program name. Never throws.
    static Parsed parse(const std::vector<std::string>& args);
    /// The usage text, with `program` as the command's name.
    static std::string usage(const std::string& program);
};

struct HostOptions::Parsed {
    HostOptions options;
    std::string error; ///< empty when every argument was understood
};

} // namespace kite
