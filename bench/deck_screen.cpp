// OK on a menu item to card 1 on screen, with the application's real renderer (headless GL), against
// the limit: the nine files of cards 1 to 3 read and decoded by three threads that each take the next
// file as soon as one is done, plus one frame at 60 Hz. Each run measures the limit in this process and
// then spawns the application, which rests on the menu, gets OK on category 1 and quits; its events log
// (VELMI_EVENTS_PRESENTS=1) gives the time from the director's acceptance of OK to the first frame
// presented after the deck was shown. Prints every run (with the application's own time from the deck
// shown to that frame, for reading), the medians, their ratio against the limit 1.2, and the worst run's
// ratio.
//
// Usage: bench_deck_screen [RUNS]      (default 10 runs per aspect)

#include "Spawn.h"

#include "platform/assets/ImageDecoder.h"
#include "platform/audio/Sound.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double FRAME_MS = 1000.0 / 60;

double nineFilesMs(int type) {
    std::vector<std::string> files;
    for (int k = 1; k <= 3; ++k) {
        std::string id = std::to_string(type * 100 + k), folder = std::to_string(type) + "/";
        files.push_back(VELMI_SOURCE_DIR "/assets/jpg/" + folder + id + ".jpg");
        files.push_back(VELMI_SOURCE_DIR "/assets/mp3/" + folder + id + "_cn.mp3");
        files.push_back(VELMI_SOURCE_DIR "/assets/mp3/" + folder + id + "_en.mp3");
    }
    std::atomic<std::size_t> next{0};
    std::atomic<int> made{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                std::ifstream in(files[i], std::ios::binary);
                std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>()};
                bool ok = files[i].ends_with(".jpg") ? kite::ImageDecoder::decode(bytes) != nullptr
                                                     : kite::Sound::decodeMp3(bytes) != nullptr;
                made += ok;
            }
        });
    for (auto& t : workers)
        t.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return made == 9 ? ms : -1;
}

struct Shown {
    /// From the acceptance of OK to the first frame presented after the deck was shown.
    double okToCardOne = -1;
    double frame = -1; ///< that frame's time: from the deck shown to the frame presented
};

Shown okToCardOne(const std::string& log) {
    std::istringstream lines(log);
    double ok = -1, shown = -1;
    for (std::string line; std::getline(lines, line);) {
        auto e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_object()) continue;
        auto text = [&](const char* field) {
            return e.contains(field) && e[field].is_string() ? e[field].get<std::string>() : std::string();
        };
        const std::string kind = text("kind");
        if (kind == "key.hook" && text("hook") == "onTVEnter" && ok < 0) ok = e["t"].get<double>();
        if (kind == "deck.shown" && ok >= 0) shown = e["t"].get<double>();
        if (kind != "present") continue;
        const double t = e["t"].get<double>();
        if (shown >= 0) return {t - ok, t - shown};
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto velmi = bench::buildDir() / "velmi";
    const auto work =
        bench::fs::temp_directory_path() / ("velmi-bench-deck-screen-" + std::to_string(getpid()));
    bench::fs::create_directories(work);
    const auto script = work / "ok.txt", events = work / "events.jsonl";
    // The menu comes in and rests on item 1; OK opens category 1; card 1 grows in.
    std::ofstream(script) << "wait 2500\nkey Enter\nwait 2500\nquit\n";
    const std::vector<std::string> env = {"VELMI_EVENTS_PRESENTS=1",
                                          "VELMI_AMF_GATEWAY=http://127.0.0.1:9/Gateway.aspx"};
    int failures = 0;
    for (const char* window : {"1920x1080", "2048x1536"}) {
        std::vector<double> app, limit, ratios;
        for (int i = 0; i < runs; ++i) {
            const double nine = nineFilesMs(1);
            bench::fs::remove_all(work / "storage");
            bench::fs::remove(events);
            pid_t pid =
                bench::spawn({velmi.string(), "--headless", "--window", window, "--script", script.string(),
                              "--events", events.string(), "--storage", (work / "storage").string()},
                             env);
            int status = 0;
            if (pid > 0) waitpid(pid, &status, 0);
            const Shown seen = okToCardOne(bench::slurp(events));
            const double shown = seen.okToCardOne;
            if (nine < 0 || pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || shown < 0 ||
                seen.frame < 0) {
                std::fprintf(stderr, "%s run %d failed (nine files %.1f ms, OK to card 1 %.1f ms)\n", window,
                             i + 1, nine, shown);
                bench::fs::remove_all(work);
                return 1;
            }
            limit.push_back(nine + FRAME_MS);
            app.push_back(shown);
            ratios.push_back(shown / limit.back());
            std::printf(
                "%s run %d: nine files on three threads %5.1f ms + a 60 Hz frame = %6.1f ms | OK to card 1 "
                "on screen %6.1f ms (its deck shown to that frame %5.1f ms) | ratio %.2f\n",
                window, i + 1, nine, limit.back(), shown, seen.frame, ratios.back());
        }
        const double ratio = bench::median(app) / bench::median(limit);
        failures += ratio > 1.2;
        std::printf(
            "%s medians over %d runs: OK to card 1 on screen %.1f ms (worst %.1f ms), limit %.1f ms, ratio "
            "%.2f (limit 1.2) %s; worst run's ratio %.2f\n",
            window, runs, bench::median(app), *std::max_element(app.begin(), app.end()), bench::median(limit),
            ratio, ratio <= 1.2 ? "ok" : "OVER", *std::max_element(ratios.begin(), ratios.end()));
    }
    bench::fs::remove_all(work);
    return failures ? 2 : 0;
}
