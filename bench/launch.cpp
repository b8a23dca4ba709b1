// Launch to the first frame of the menu's entry, headless GL, against the limit program
// bench_launch_reference (start SDL, decode the same package on three threads, present one frame), both
// spawned the same way and timed from the spawn, alternately in one run at each aspect. The application's
// frame is the first one presented after the menu's entry sequence ("p1-comeIn") started, read from its
// events log (VELMI_EVENTS_PRESENTS=1 reports every presented frame), so the menu's own 100 ms entry
// delay counts in. Prints every run (with the application's own times of its constructor, the main
// screen's show, the entry's start and its first frame), the medians and two ratios: against the
// reference alone, and against the honest limit, the reference plus what the menu itself waits by design
// (its 100 ms delay before the entry and one frame of the entry's clip, whose first frame is what the
// screen shows already): at most 1.0 × that.
//
// Usage: bench_launch [RUNS]       (default 7 runs per aspect; finds the binaries in the build tree)

#include "Spawn.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::buildDir;
using bench::median;
using bench::slurp;

// Spawns `args` with `extraEnv`, polls `events` every 0.1 ms until `seen` finds its moment in the log's
// text, and waits for the exit. Milliseconds from the spawn to the moment, or -1.
double timeTo(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
              const fs::path& events, const std::function<bool(const std::string&)>& seen) {
    fs::remove(events);
    const auto start = Clock::now();
    const pid_t pid = bench::spawn(args, extraEnv);
    if (pid < 0) return -1;
    double at = -1;
    int status = 0;
    for (;;) {
        if (at < 0 && seen(slurp(events)))
            at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? at : -1;
}

// What the menu waits by design between its show and its entry's first changed picture: the delay before
// the entry and one frame of the main package's clips.
constexpr double MENU_ENTRY_DELAY_MS = 100;

double clipFrameMs(const std::string& aspect) {
    const auto package = nlohmann::json::parse(
        slurp(fs::path(VELMI_SOURCE_DIR) / "assets/ui" / aspect / "main/main.json"), nullptr, false);
    const double fps = package.is_object() && package.value("fps", 0.0) > 0 ? package.value("fps", 0.0) : 24;
    return 1000 / fps;
}

// A presented frame after the menu's entry began.
bool menuEntryShown(const std::string& log) {
    auto entry = log.find("\"name\":\"p1-comeIn\"");
    return entry != std::string::npos && log.find("\"kind\":\"present\"", entry) != std::string::npos;
}

// Where a run's time went, in the application's own clock (ms since its event loop began): the
// constructor, the main screen shown, its menu's entry begun (the screen's 100 ms delay after the show),
// and the first frame presented after that.
struct Phases {
    double constructed = -1, shown = -1, entry = -1, entryFrame = -1;
};

Phases phasesOf(const fs::path& events) {
    Phases p;
    std::istringstream lines(slurp(events));
    for (std::string line; std::getline(lines, line);) {
        const auto e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_object() || !e.contains("t")) continue;
        const double t = e["t"].get<double>();
        const std::string kind = e.value("kind", "");
        if (kind == "app.start" && p.constructed < 0) p.constructed = t;
        if (kind == "screen.show" && p.shown < 0) p.shown = t;
        if (kind == "menu.sequence" && e.value("name", "") == "p1-comeIn" && p.entry < 0) p.entry = t;
        if (kind == "present" && p.entry >= 0 && p.entryFrame < 0) p.entryFrame = t;
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path velmi = buildDir() / "velmi", reference = buildDir() / "bench" / "bench_launch_reference";
    const fs::path work = fs::temp_directory_path() / ("velmi-bench-launch-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path script = work / "menu.txt", events = work / "events.jsonl";
    std::ofstream(script) << "wait 2500\nquit\n";
    // The start-up report goes nowhere: a closed local port answers at once.
    const std::vector<std::string> env = {"VELMI_EVENTS_PRESENTS=1",
                                          "VELMI_AMF_GATEWAY=http://127.0.0.1:9/Gateway.aspx"};
    int failures = 0;
    for (const char* window : {"1920x1080", "2048x1536"}) {
        std::vector<double> app, limit;
        for (int i = 0; i < runs; ++i) {
            const double ref = timeTo({reference.string(), "--window", window, "--events", events.string()},
                                      {}, events, [](const std::string& log) { return !log.empty(); });
            fs::remove_all(work / "storage");
            const double menu =
                timeTo({velmi.string(), "--headless", "--window", window, "--script", script.string(),
                        "--events", events.string(), "--storage", (work / "storage").string()},
                       env, events, menuEntryShown);
            if (ref < 0 || menu < 0) {
                std::fprintf(stderr, "%s run %d: a program failed (reference %.1f, velmi %.1f)\n", window,
                             i + 1, ref, menu);
                fs::remove_all(work);
                return 1;
            }
            limit.push_back(ref);
            app.push_back(menu);
            const Phases p = phasesOf(events);
            std::printf("%s run %d: reference %6.1f ms | launch to the menu's entry %6.1f ms | ratio %.2f | "
                        "in the application: constructor %.0f, main screen shown %.0f, entry begun %.0f, "
                        "its first frame %.0f ms\n",
                        window, i + 1, ref, menu, menu / ref, p.constructed, p.shown, p.entry, p.entryFrame);
        }
        const double ratio = median(app) / median(limit);
        const double byDesign = MENU_ENTRY_DELAY_MS + clipFrameMs(window);
        const double honest = (median(app)) / (median(limit) + byDesign);
        const bool ok = honest <= 1.0;
        failures += !ok;
        std::printf(
            "%s medians over %d runs: launch to the menu's entry %.1f ms (slowest %.1f), reference %.1f ms "
            "(slowest %.1f), ratio %.2f; honest limit (reference + %.1f ms of the menu's own waits) %.1f ms, "
            "ratio %.2f (limit 1.0) %s\n",
            window, runs, median(app), *std::max_element(app.begin(), app.end()), median(limit),
            *std::max_element(limit.begin(), limit.end()), ratio, byDesign, median(limit) + byDesign, honest,
            ok ? "ok" : "OVER");
    }
    fs::remove_all(work);
    return failures ? 2 : 0;
}
