// The application's own memory: its peak resident size per category and aspect minus that of a bare
// SDL program with a GL window of the same size (bench_memory_window: offscreen video, the same GL
// renderer, nothing drawn but a cleared frame), measured in the same run, against the limit of 50 MB at
// 1920x1080 and 60 MB at 2048x1536. The decoded size of what is live stands beside it (the screens'
// atlas pages, the deck's five decoded pictures, the main screen's sounds and the category's
// recordings). One process per aspect rests on the menu, then opens every category in turn, moves
// through all its cards (a move every 150 ms), and goes back; the benchmark samples the process's
// resident size (and its anonymous part, without the mapped files) every 5 ms and counts each sample to
// the category whose deck is open (its events log says which), the rest to the menu. The bare window is
// sampled the same way, three times per aspect: before, between and after the application's runs; its
// median peak is the one subtracted. Walking the fourteen categories, the anonymous size at rest (the
// median of the samples between a closing and the next opening) after the 14th closing against that
// after the 1st: limit +1 %. A second process opens and closes category 1 twenty times: the peak of the
// 20th opening and the size at rest after the 20th closing against those of the first (limit +5 %).
//
// Usage: bench_memory [--velmi PATH] [--walk] [ASPECT...]   (default both: 1920x1080 2048x1536; PATH:
//        another build's binary, for a before and after in the same minutes; --walk: only the fourteen
//        categories in a row and one bare window, not the twenty openings)

#include "Spawn.h"

#include "platform/audio/Sound.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

std::string g_velmi; // the application's binary
bool g_walkOnly = false;

constexpr double OWN_LIMIT_1080_MB = 50, OWN_LIMIT_1536_MB = 60;
constexpr double REST_GROWTH_LIMIT = 1; // % over the fourteen categories

double mb(long kb) {
    return kb / 1024.0;
}

std::size_t fileCount(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::uint8_t> bytesOf(const bench::fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the sounds hold as the application loads them: a streamed one its file, another its samples.
std::size_t decodedSounds(const bench::fs::path& folder, const std::string& prefix = "") {
    std::size_t bytes = 0;
    for (auto& e : bench::fs::directory_iterator(folder)) {
        if (e.path().extension() != ".mp3" || !e.path().filename().string().starts_with(prefix)) continue;
        const auto file = bytesOf(e.path());
        if (auto s = kite::Sound::fromMp3(file))
            bytes += s->streamed() ? file.size() : s->samples().size() * 2;
    }
    return bytes;
}

std::size_t atlasPixels(const std::string& aspect) {
    std::size_t bytes = 0;
    for (auto& e : bench::fs::recursive_directory_iterator(VELMI_SOURCE_DIR "/assets/ui/" + aspect)) {
        if (e.path().extension() != ".png" || e.path().parent_path().filename() == aspect) continue; // splash
        // A PNG's size stands in its header (IHDR), big-endian at bytes 16 and 20.
        const auto png = bytesOf(e.path());
        if (png.size() < 24) continue;
        auto be = [&](std::size_t at) {
            return std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                   std::size_t(png[at + 2]) << 8 | std::size_t(png[at + 3]);
        };
        bytes += be(16) * be(20) * 4;
    }
    return bytes;
}

/// Runs `script` at `window` and samples the resident size; phase k is the k-th deck (from its
/// "deck.load" to its "deck.return"), phase 0 and the closed phases -k (after the k-th return) the menu.
struct Run {
    std::map<int, long> peakKb;                   ///< highest sample per phase
    std::map<int, std::vector<double>> samplesKb; ///< every sample per phase
    std::map<int, long> peakAnonKb; ///< highest sample of the anonymous part (no mapped files) per phase
    std::map<int, std::vector<double>> samplesAnonKb; ///< every sample of the anonymous part per phase
    long processPeakKb = 0;
    bool ok = false;
    /// The heap as the application's last reclaim of each phase left it ("heap" events), in bytes.
    struct Heap {
        double inUse = 0, free = 0;
    };
    std::map<int, Heap> heap;
};

// The last "heap" event of each phase (the application's statistics after its reclaims).
void readHeap(Run& run, const bench::fs::path& events) {
    std::ifstream in(events);
    int loads = 0, returns = 0;
    for (std::string line; std::getline(in, line);) {
        const auto e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_object()) continue;
        const std::string kind = e.value("kind", "");
        if (kind == "deck.load") ++loads;
        if (kind == "deck.return") ++returns;
        if (kind == "heap")
            run.heap[loads > returns ? loads : -returns] = {e.value("inUse", 0.0), e.value("free", 0.0)};
    }
}

/// Samples the process `pid` until it ends; without an events log every sample is phase 0.
Run sampleProcess(pid_t pid, const bench::fs::path& events) {
    Run run;
    if (pid <= 0) return run;
    int status = 0;
    for (;;) {
        const long kb = bench::statusKb(pid, "VmRSS"), anon = bench::statusKb(pid, "RssAnon");
        const std::string log = bench::slurp(events);
        const int loads = int(fileCount(log, "\"kind\":\"deck.load\"")),
                  returns = int(fileCount(log, "\"kind\":\"deck.return\""));
        const int phase = loads > returns ? loads : -returns;
        if (kb > 0) {
            run.peakKb[phase] = std::max(run.peakKb[phase], kb);
            run.samplesKb[phase].push_back(double(kb));
            run.peakAnonKb[phase] = std::max(run.peakAnonKb[phase], anon);
            run.samplesAnonKb[phase].push_back(double(anon));
        }
        if (bench::ended(pid, status, run.processPeakKb)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    readHeap(run, events);
    return run;
}

Run sample(const std::string& window, const std::string& script, const bench::fs::path& work) {
    const auto scriptFile = work / "script.txt", events = work / "events.jsonl";
    std::ofstream(scriptFile) << script;
    bench::fs::remove_all(work / "storage");
    bench::fs::remove(events);
    pid_t pid = bench::spawn({g_velmi, "--headless", "--window", window, "--script", scriptFile.string(),
                              "--events", events.string(), "--storage", (work / "storage").string()},
                             {"VELMI_AMF_GATEWAY=http://127.0.0.1:9/Gateway.aspx", "VELMI_EVENTS_HEAP=1"});
    return sampleProcess(pid, events);
}

/// The bare window's peak resident size (kB), sampled as the application's; -1 when it failed.
long bareWindowKb(const std::string& window, const bench::fs::path& work) {
    pid_t pid = bench::spawn({(bench::buildDir() / "bench" / "bench_memory_window").string(), "--window",
                              window, "--seconds", "4"});
    Run run = sampleProcess(pid, work / "no-events");
    return run.ok ? run.peakKb[0] : -1;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a file
    std::vector<std::string> windows;
    g_velmi = (bench::buildDir() / "velmi").string();
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--velmi" && i + 1 < argc)
            g_velmi = argv[++i];
        else if (std::string(argv[i]) == "--walk")
            g_walkOnly = true;
        else
            windows.emplace_back(argv[i]);
    if (windows.empty()) windows = {"1920x1080", "2048x1536"};
    const auto work = bench::fs::temp_directory_path() / ("velmi-bench-memory-" + std::to_string(getpid()));
    bench::fs::create_directories(work);

    pugi::xml_document catalogue;
    catalogue.load_file(VELMI_SOURCE_DIR "/assets/card.xml");
    std::map<int, int> cards;
    for (auto item : catalogue.document_element().children("Item"))
        ++cards[item.attribute("Type").as_int()];

    // Every category in turn: open, through all cards, back, on to the next item.
    std::string all = "wait 2500\n";
    for (int type = 1; type <= 14; ++type) {
        all += "key Enter\nwait 3000\n";
        for (int k = 1; k < cards[type]; ++k)
            all += "key Right\nwait 150\n";
        all += "wait 1000\nkey Back\nwait 2500\n";
        if (type < 14) all += type % 3 == 0 ? "key Right\nwait 2500\n" : "key Right\nwait 500\n";
    }
    all += "quit\n";
    std::string twenty = "wait 2500\n";
    for (int i = 0; i < 20; ++i)
        twenty += "key Enter\nwait 3000\nkey Right\nwait 1000\nkey Back\nwait 2500\n";
    twenty += "quit\n";

    const std::size_t menuSounds = decodedSounds(VELMI_SOURCE_DIR "/assets/sound");
    int failures = 0;
    for (const std::string& window : windows) {
        const std::string aspect = window == "1920x1080" ? "1920x1080" : "2048x1536";
        const double limitMb = aspect == "1920x1080" ? OWN_LIMIT_1080_MB : OWN_LIMIT_1536_MB;
        const std::size_t atlases = atlasPixels(aspect);
        std::vector<double> bare{double(bareWindowKb(window, work))};
        Run run = sample(window, all, work);
        if (!run.ok) {
            std::fprintf(stderr, "%s: the run through every category failed\n", window.c_str());
            return 1;
        }
        Run again;
        if (!g_walkOnly) {
            bare.push_back(double(bareWindowKb(window, work)));
            again = sample(window, twenty, work);
            if (!again.ok) {
                std::fprintf(stderr, "%s: the twenty openings failed\n", window.c_str());
                return 1;
            }
            bare.push_back(double(bareWindowKb(window, work)));
        }
        if (*std::min_element(bare.begin(), bare.end()) <= 0) {
            std::fprintf(stderr, "%s: the bare window failed\n", window.c_str());
            return 1;
        }
        const long bareKb = long(bench::median(bare));
        std::string runs;
        for (double kb : bare)
            runs += (runs.empty() ? "" : ", ") + std::to_string(int(mb(long(kb)) * 10 + 0.5) / 10) + "." +
                    std::to_string(int(mb(long(kb)) * 10 + 0.5) % 10);
        std::printf("%s bare window: peak %.1f MB (runs %s MB)\n", window.c_str(), mb(bareKb), runs.c_str());

        long menuKb = 0, menuAnonKb = 0;
        for (auto& [phase, kb] : run.peakKb)
            if (phase <= 0) {
                menuKb = std::max(menuKb, kb);
                menuAnonKb = std::max(menuAnonKb, run.peakAnonKb[phase]);
            }
        const double menuLive = (atlases + menuSounds) / 1048576.0;
        const bool menuOk = mb(menuKb - bareKb) <= limitMb;
        failures += !menuOk;
        std::printf("%s menu: own %.1f MB (limit %.0f MB, ratio %.2f) %s; peak %.1f MB, of it anonymous %.1f "
                    "MB; live decoded %.1f MB\n",
                    window.c_str(), mb(menuKb - bareKb), limitMb, mb(menuKb - bareKb) / limitMb,
                    menuOk ? "ok" : "OVER", mb(menuKb), mb(menuAnonKb), menuLive);
        double lowest = 1e9, highest = 0;
        for (int type = 1; type <= 14; ++type) {
            const long kb = run.peakKb[type];
            const std::size_t pictures = std::size_t(std::min(5, cards[type])) * 750 * 750 * 4;
            const std::string folder = std::string(VELMI_SOURCE_DIR "/assets/mp3/") + std::to_string(type);
            const double live = (atlases + menuSounds + pictures + decodedSounds(folder)) / 1048576.0;
            const double own = mb(kb - bareKb);
            const bool ok = own <= limitMb;
            failures += !ok;
            lowest = std::min(lowest, own);
            highest = std::max(highest, own);
            std::printf(
                "%s category %2d (%2d cards): own %.1f MB (limit %.0f MB, ratio %.2f) %s; peak %.1f MB, "
                "of it anonymous %.1f MB; live decoded %.1f MB\n",
                window.c_str(), type, cards[type], own, limitMb, own / limitMb, ok ? "ok" : "OVER", mb(kb),
                mb(run.peakAnonKb[type]), live);
        }
        std::printf("%s categories: own %.1f to %.1f MB (limit %.0f MB); whole run: peak %.1f MB (the "
                    "process's own high-water mark)\n",
                    window.c_str(), lowest, highest, limitMb, mb(run.processPeakKb));

        // At rest: the median of the samples between a closing and the next opening (the last one runs
        // into the exit, which the median keeps out).
        std::string rests;
        for (int k = 1; k <= 14; ++k) {
            char one[32];
            std::snprintf(one, sizeof one, "%s%.1f", k > 1 ? " " : "",
                          mb(long(bench::median(run.samplesAnonKb[-k]))));
            rests += one;
        }
        const double anon1 = bench::median(run.samplesAnonKb[-1]),
                     anon14 = bench::median(run.samplesAnonKb[-14]);
        const double walkGrowth = 100.0 * (anon14 - anon1) / anon1;
        failures += walkGrowth > REST_GROWTH_LIMIT;
        std::printf("%s fourteen categories in a row: anonymous at rest after the 1st closing %.1f MB, after "
                    "the 14th %.1f MB (%+.2f%%, limit +%.0f%%) %s; after each: %s MB\n",
                    window.c_str(), mb(long(anon1)), mb(long(anon14)), walkGrowth, REST_GROWTH_LIMIT,
                    walkGrowth <= REST_GROWTH_LIMIT ? "ok" : "OVER", rests.c_str());
        // What the heap held at rest (after the last reclaim before the next opening): in use, and free
        // inside its arenas (not given back to the system). A binary without "heap" events says none.
        const bool heapReported = !run.heap.empty();
        std::string inUse, kept;
        for (int k = 1; k <= 14; ++k) {
            char one[64];
            std::snprintf(one, sizeof one, "%s%.1f", k > 1 ? " " : "", run.heap[-k].inUse / 1048576.0);
            inUse += one;
            std::snprintf(one, sizeof one, "%s%.1f", k > 1 ? " " : "", run.heap[-k].free / 1048576.0);
            kept += one;
        }
        if (heapReported)
            std::printf("%s heap at rest after each closing: in use %s MB; free in the arenas %s MB\n",
                        window.c_str(), inUse.c_str(), kept.c_str());

        if (g_walkOnly) continue;
        const double peakGrowth = 100.0 * (again.peakKb[20] - again.peakKb[1]) / double(again.peakKb[1]);
        const double rest1 = bench::median(again.samplesKb[-1]), rest20 = bench::median(again.samplesKb[-20]);
        const double restGrowth = 100.0 * (rest20 - rest1) / rest1;
        failures += peakGrowth > 5 || restGrowth > 5;
        std::printf(
            "%s category 1 opened 20 times: peak %.1f MB the 1st time, %.1f MB the 20th (%+.1f%%); at rest "
            "after closing %.1f MB the 1st time, %.1f MB the 20th (%+.1f%%) (limit +5%%)\n",
            window.c_str(), mb(again.peakKb[1]), mb(again.peakKb[20]), peakGrowth, mb(long(rest1)),
            mb(long(rest20)), restGrowth);
    }
    bench::fs::remove_all(work);
    return failures ? 2 : 0;
}
