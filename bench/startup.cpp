// Whole-process start-up, headless: spawns the binary with `--headless`, a script that quits at once and
// an events log, and times from the spawn to the moment the log shows the first presented frame (polled
// every 0.1 ms), and to the process's exit. Also reports the frame event's own "t" (from the event loop's
// start inside the process). Binaries: velmi (the application: its first frame is the splash) and
// kite-preview (the engine alone); renderers: the headless default (GL through Mesa) and software.
//
//     bench_startup                      # finds the binaries in the build tree above bench/

#include "Spawn.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::slurp;
using bench::spawn;

fs::path binary(const char* relative) {
    return bench::buildDir() / relative;
}

void startup(benchmark::State& state, const char* relativeBinary, const char* renderDriver) {
    fs::path bin = binary(relativeBinary);
    if (!fs::exists(bin)) {
        state.SkipWithError(("no binary at " + bin.string()).c_str());
        return;
    }
    fs::path work = fs::temp_directory_path() / ("velmi-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path script = work / "quit.txt", events = work / "events.jsonl";
    std::ofstream(script) << "quit\n";

    const std::string driver =
        *renderDriver ? std::string("SDL_RENDER_DRIVER=") + renderDriver : std::string("SDL_RENDER_DRIVER");
    const std::vector<std::string> args = {
        bin.string(), "--headless",    "--script",  script.string(),
        "--events",   events.string(), "--storage", (work / "storage").string()};

    double toFrame = 0, toExit = 0, frameT = 0;
    int runs = 0;
    for (auto _ : state) {
        fs::remove(events);
        auto start = Clock::now();
        const pid_t pid = spawn(args, {driver});
        if (pid < 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        double seen = -1;
        int status = 0;
        for (;;) {
            if (seen < 0 && slurp(events).find("\"kind\":\"frame\"") != std::string::npos)
                seen = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        double exited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(exited / 1000);
        std::istringstream lines(slurp(events));
        double t = -1;
        for (std::string line; std::getline(lines, line);) {
            auto e = nlohmann::json::parse(line, nullptr, false);
            if (e.is_object() && e["kind"] == "frame") t = e["t"].get<double>();
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || t < 0) {
            state.SkipWithError("velmi did not present a frame and exit 0");
            break;
        }
        toFrame += seen < 0 ? exited : seen;
        toExit += exited;
        frameT += t;
        ++runs;
    }
    fs::remove_all(work);
    if (runs) {
        state.counters["to_frame_ms"] = toFrame / runs;
        state.counters["to_exit_ms"] = toExit / runs;
        state.counters["frame_t_ms"] = frameT / runs;
    }
}

} // namespace

BENCHMARK_CAPTURE(startup, velmi_gl, "velmi", "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(startup, velmi_software, "velmi", "software")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(startup, preview_gl, "tools/preview/kite-preview", "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(startup, preview_software, "tools/preview/kite-preview", "software")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
