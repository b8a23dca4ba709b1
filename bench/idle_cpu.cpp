// Idle cost: the CPU time the application takes per second while nothing moves, on the idle menu and on
// an idle card, against the limit of 5 % of one core. The binary runs as a process of its own (headless
// GL by default; with --window a real window, e.g. under Xvfb) with a script and an events log; once the
// log shows the screen is up and its entry is over (the menu: its first focus and then SETTLE_MS; a card:
// the deck shown, both words said, and then SETTLE_MS), the process's user and system time are read from
// /proc before and after MEASURE_MS of wall time. Sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER names another. Each case runs `--runs` times (3 by default) and the
// median is reported with the limit and the ratio.
//
//     bench_idle_cpu [--runs 3] [--window] [--binary PATH]

#include "Spawn.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using bench::spawn;

constexpr double LIMIT_PERCENT = 5;
constexpr int SETTLE_MS = 2000;
constexpr int MEASURE_MS = 10000;
constexpr int READY_TIMEOUT_MS = 60000;

/// User plus system time of a process, in seconds; negative when it cannot be read.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<nlohmann::json> readEvents(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

struct Case {
    const char* name;
    const char* script;
    /// True once the events show the screen up and its entry over.
    std::function<bool(const std::vector<nlohmann::json>&)> ready;
};

bool hasKind(const std::vector<nlohmann::json>& events, const char* kind) {
    return std::any_of(events.begin(), events.end(),
                       [&](const auto& e) { return e.value("kind", "") == kind; });
}

/// CPU percent of one core while the case is idle; negative when the run failed.
double measure(const fs::path& binary, const Case& c, bool window) {
    fs::path work = fs::temp_directory_path() / ("velmi-bench-idle-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path script = work / "script.txt", events = work / "events.jsonl";
    std::ofstream(script) << c.script;
    std::vector<std::string> args = {binary.string(),
                                     "--script",
                                     script.string(),
                                     "--events",
                                     events.string(),
                                     "--storage",
                                     (work / "storage").string()};
    if (window) {
        args.insert(args.end(), {"--window", "1920x1080"});
    } else {
        args.emplace_back("--headless");
    }
    const pid_t pid = spawn(args);
    if (pid < 0) return -1;

    double percent = -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(READY_TIMEOUT_MS);
    bool ready = false;
    while (Clock::now() < deadline && !ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = c.ready(readEvents(events));
    }
    if (ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
        const double before = cpuSeconds(pid);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(MEASURE_MS));
        const double after = cpuSeconds(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (before >= 0 && after >= 0) percent = (after - before) / wall * 100;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(work);
    return percent;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool window = false;
    fs::path binary = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "velmi";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--window"))
            window = true;
        else if (!std::strcmp(argv[i], "--binary") && i + 1 < argc)
            binary = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_idle_cpu [--runs N] [--window] [--binary PATH]\n");
            return 2;
        }
    }
    if (!fs::exists(binary)) {
        std::fprintf(stderr, "bench_idle_cpu: no binary at %s\n", binary.c_str());
        return 2;
    }
    // The words are said as on a device, also in a window where there is none.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::vector<Case> cases = {
        {"idle menu", "wait 600000\n", [](const auto& events) { return hasKind(events, "focus"); }},
        {"idle card", "wait 4000\nkey Enter\nwait 600000\n",
         [](const auto& events) {
             // The deck is shown and card 1 has said both of its words.
             bool shown = false;
             int voiceEnds = 0;
             for (const auto& e : events) {
                 const std::string kind = e.value("kind", "");
                 if (kind == "deck.shown") shown = true;
                 if (shown && kind == "sound.end" && e.value("channel", "") == "voice") ++voiceEnds;
             }
             return voiceEnds >= 2;
         }},
    };
    bool ok = true;
    for (const Case& c : cases) {
        std::vector<double> figures;
        for (int r = 0; r < runs; ++r) {
            const double p = measure(binary, c, window);
            std::printf("%s run %d: %.2f %% of one core\n", c.name, r + 1, p);
            std::fflush(stdout);
            if (p >= 0) figures.push_back(p);
        }
        if (figures.empty()) {
            std::printf("%s: no run reached the idle screen\n", c.name);
            ok = false;
            continue;
        }
        std::sort(figures.begin(), figures.end());
        const double median = figures[figures.size() / 2];
        std::printf("%s (%s): %.2f %% of one core (median of %zu); limit %.1f %%; ratio %.2f\n", c.name,
                    window ? "window" : "headless", median, figures.size(), LIMIT_PERCENT,
                    median / LIMIT_PERCENT);
        ok = ok && median <= LIMIT_PERCENT;
    }
    return ok ? 0 : 1;
}
