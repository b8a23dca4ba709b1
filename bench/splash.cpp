// Launch to the first frame (the splash), headless GL, against SDL's own start-up: this program run with
// --reference starts SDL as the application does (offscreen video, the first GL renderer that works, a
// window of the aspect's size, the audio device), presents one cleared frame and writes
// {"kind":"frame"} to its events file. Both are spawned the same way, alternately, and timed from the
// spawn to the first frame in their events log (polled every 0.1 ms). Prints every run, the medians, the
// slowest and the ratio against the limit: at most 1.3 × the reference.
//
// Usage: bench_splash [RUNS]        (default 11 runs per aspect; finds velmi in the build tree)
//        bench_splash --reference --window WxH --events FILE

#include "Spawn.h"

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int reference(int width, int height, const std::string& events) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!std::getenv("SDL_AUDIODRIVER")) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("reference", 0, 0, width, height, 0);
    SDL_Renderer* renderer = nullptr;
    for (const char* driver : {"opengl", "opengles2", "software"}) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
        if (window && (renderer = SDL_CreateRenderer(window, -1, 0))) break;
    }
    if (!renderer) return 1;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    std::ofstream(events) << "{\"kind\":\"frame\"}\n";
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Spawns `args` with `extraEnv` and times from the spawn to the first frame event in `events`; waits for
// the exit. Milliseconds, or -1.
double timeToFrame(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const fs::path& events) {
    fs::remove(events);
    const auto start = Clock::now();
    const pid_t pid = bench::spawn(args, extraEnv);
    if (pid < 0) return -1;
    double at = -1;
    int status = 0;
    for (;;) {
        if (at < 0 && bench::slurp(events).find("\"kind\":\"frame\"") != std::string::npos)
            at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? at : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--reference") == 0) {
        int w = 1920, h = 1080;
        std::string events;
        for (int i = 2; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--window") == 0) std::sscanf(argv[i + 1], "%dx%d", &w, &h);
            if (std::strcmp(argv[i], "--events") == 0) events = argv[i + 1];
        }
        return reference(w, h, events);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const fs::path velmi = bench::buildDir() / "velmi", self = fs::read_symlink("/proc/self/exe");
    const fs::path work = fs::temp_directory_path() / ("velmi-bench-splash-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path script = work / "quit.txt", events = work / "events.jsonl";
    std::ofstream(script) << "await frame 10000\nquit\n";
    const std::vector<std::string> env = {"VELMI_AMF_GATEWAY=http://127.0.0.1:9/Gateway.aspx"};
    int failures = 0;
    for (const char* window : {"1920x1080", "2048x1536"}) {
        std::vector<double> app, limit;
        for (int i = 0; i < runs; ++i) {
            const double ref = timeToFrame(
                {self.string(), "--reference", "--window", window, "--events", events.string()}, {}, events);
            fs::remove_all(work / "storage");
            const double splash =
                timeToFrame({velmi.string(), "--headless", "--window", window, "--script", script.string(),
                             "--events", events.string(), "--storage", (work / "storage").string()},
                            env, events);
            if (ref < 0 || splash < 0) {
                std::fprintf(stderr, "%s run %d: a program failed (reference %.1f, velmi %.1f)\n", window,
                             i + 1, ref, splash);
                fs::remove_all(work);
                return 1;
            }
            limit.push_back(ref);
            app.push_back(splash);
            std::printf("%s run %d: SDL's start-up %6.1f ms | launch to the splash %6.1f ms | ratio %.2f\n",
                        window, i + 1, ref, splash, splash / ref);
        }
        const double ratio = bench::median(app) / bench::median(limit);
        const bool ok = ratio <= 1.3;
        failures += !ok;
        std::printf(
            "%s medians over %d runs: launch to the splash %.1f ms (slowest %.1f), SDL's start-up %.1f ms "
            "(slowest %.1f), ratio %.2f (limit 1.3) %s\n",
            window, runs, bench::median(app), *std::max_element(app.begin(), app.end()), bench::median(limit),
            *std::max_element(limit.begin(), limit.end()), ratio, ok ? "ok" : "OVER");
    }
    fs::remove_all(work);
    return failures ? 2 : 0;
}
