// Measures the silence between a card's Chinese and English recordings in the mixed output over many
// presses: the voice channel plays the Chinese word with a completion delay of 200 ms whose action plays
// the English word, as the card deck does, on the SDL engine with the disk driver, which writes what it
// mixes to a file (s16le, stereo, 44100 Hz). Each pause is found in the samples and compared with the
// limit, 200 +- 5 ms in every press.
//
//     bench_sound_gap [PRESSES] [--loop-clock] [CN.mp3 EN.mp3]
//
// PRESSES defaults to 100, the recordings to assets/mp3/1/101_cn.mp3 and 101_en.mp3. --loop-clock times
// the English word the way the player did before it counted the pause in the engine's samples (a timed
// start at the loop-clock estimate of the Chinese word's end plus 200 ms), for comparison.

#include "platform/assets/AssetManager.h"
#include "platform/assets/AssetName.h"
#include "platform/audio/Sound.h"
#include "platform/core/EventLoop.h"
#include "platform/sdl/SdlAudioEngine.h"
#include "views/MP3Manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RATE = kite::SdlAudioEngine::RATE;
constexpr int THRESHOLD = 64; // |sample| above this is sound

/// First frame at or after `from` whose left or right sample is louder than THRESHOLD, or -1.
std::int64_t firstLoud(const std::vector<std::int16_t>& stereo, std::int64_t from) {
    for (std::int64_t f = std::max<std::int64_t>(0, from);
         f * 2 + 1 < static_cast<std::int64_t>(stereo.size()); ++f)
        if (std::abs(stereo[f * 2]) > THRESHOLD || std::abs(stereo[f * 2 + 1]) > THRESHOLD) return f;
    return -1;
}

/// Last loud frame before `before`, or -1.
std::int64_t lastLoud(const std::vector<std::int16_t>& stereo, std::int64_t before) {
    for (std::int64_t f = before - 1; f >= 0; --f)
        if (std::abs(stereo[f * 2]) > THRESHOLD || std::abs(stereo[f * 2 + 1]) > THRESHOLD) return f;
    return -1;
}

std::vector<std::int16_t> readRaw(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

/// A sound's samples as interleaved stereo, as the mixer writes them.
std::vector<std::int16_t> stereo(const kite::Sound& sound) {
    if (sound.channels() == 2) return sound.samples();
    std::vector<std::int16_t> out;
    out.reserve(sound.samples().size() * 2);
    for (auto s : sound.samples()) {
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

/// Whether the output from frame `at` on holds exactly `samples`.
bool sameFrames(const std::vector<std::int16_t>& out, std::int64_t at,
                const std::vector<std::int16_t>& samples) {
    if (at < 0 || static_cast<std::size_t>(at) * 2 + samples.size() > out.size()) return false;
    return std::equal(samples.begin(), samples.end(), out.begin() + at * 2);
}

struct Press {
    bool found = false;
    double startAfterEndMs = 0; // the English's first frame minus the frame after the Chinese's last
    double silenceMs = 0;       // between the last loud frame of the Chinese and the first of the English
};

struct Run {
    bool ok = false;
    bool identical = true; // every recording unchanged in the output
    std::vector<Press> presses;
};

Run measure(const std::string& cnPath, const std::string& enPath, int presses, bool loopClock,
            const std::filesystem::path& raw) {
    Run run;
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

    kite::EventLoop::setMain(std::make_shared<kite::EventLoop>());
    auto& loop = kite::EventLoop::main();
    auto engine = kite::SdlAudioEngine::open();
    if (!engine) return run;
    kite::AudioEngine::setInstance(engine);

    auto assets = std::make_shared<kite::AssetManager>();
    assets->enqueue({cnPath, enPath});
    bool loaded = false;
    assets->loadQueue([&](double ratio) { loaded = ratio == 1; });
    loop.runUntil([&] { return loaded; }, 10000);
    const auto cn = assets->getSound(kite::getBasenameFromUrl(cnPath).value_or(""));
    const auto en = assets->getSound(kite::getBasenameFromUrl(enPath).value_or(""));
    if (!cn || !en) {
        std::fprintf(stderr, "recordings not loaded: %s %s\n", cnPath.c_str(), enPath.c_str());
        return run;
    }

    {
        velmi::MP3Manager sounds;
        // Some silence first, so that the Chinese does not start in the device's first period.
        loop.runUntil([] { return false; }, 100);
        for (int i = 0; i < presses; ++i) {
            bool done = false;
            auto english = [&] {
                sounds.playMp3(enPath, assets, velmi::Vars{{"completeAction", [&] { done = true; }}});
            };
            if (loopClock) {
                // The former way: from the end notification, a loop timer and a start timed by the
                // loop-clock estimate of the end plus 200 ms.
                std::shared_ptr<kite::SoundChannel> first = engine->play(cn, 0), second;
                if (!first) break;
                first->setOnEnd([&] {
                    const double due = first->endTime() + 200;
                    loop.setTimeout(due - loop.now(), [&, due] {
                        kite::AudioEngine::StartAt timed(due);
                        second = engine->play(en, 0);
                        if (second) second->setOnEnd([&] { done = true; });
                    });
                });
                loop.runUntil([&] { return done; }, 10000);
            } else {
                sounds.playMp3(cnPath, assets,
                               velmi::Vars{{"completeDelay", 200}, {"completeAction", english}});
            }
            loop.runUntil([&] { return done; }, 10000);
            loop.runUntil([] { return false; }, 100);
        }
        sounds.dispose();
    }
    kite::AudioEngine::setInstance(nullptr);
    engine.reset(); // closes the device: the file is complete
    kite::EventLoop::setMain(nullptr);

    // The recordings' own first loud frames place them in the output: the output holds each recording
    // from its start frame, which the comparison below confirms.
    const auto out = readRaw(raw);
    const auto outFrames = static_cast<std::int64_t>(out.size() / 2);
    // The recordings as decoded whole, to find them in the output (the application's stream theirs).
    auto decoded = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        auto sound = kite::Sound::decodeMp3({std::istreambuf_iterator<char>(in), {}});
        return sound ? stereo(*sound) : std::vector<std::int16_t>{};
    };
    const auto cnStereo = decoded(cnPath), enStereo = decoded(enPath);
    const auto cnLead = firstLoud(cnStereo, 0), enLead = firstLoud(enStereo, 0);
    std::int64_t cursor = 0;
    for (int i = 0; i < presses; ++i) {
        Press press;
        const auto cnLoud = firstLoud(out, cursor);
        const auto cnStart = cnLoud - cnLead;
        const auto cnEnd = cnStart + cn->frames();
        const auto enLoud = cnLoud < 0 ? -1 : firstLoud(out, cnEnd);
        const auto enStart = enLoud - enLead;
        if (cnLoud < 0 || enLoud < 0 || enStart + en->frames() > outFrames) {
            std::fprintf(stderr, "press %d: recordings not found in the output\n", i + 1);
            run.presses.push_back(press);
            break;
        }
        const bool cnSame = sameFrames(out, cnStart, cnStereo), enSame = sameFrames(out, enStart, enStereo);
        run.identical = run.identical && cnSame && enSame;
        press.found = true;
        press.startAfterEndMs = static_cast<double>(enStart - cnEnd) * 1000.0 / RATE;
        if (std::abs(press.startAfterEndMs - 200) > 5 || !cnSame || !enSame)
            std::fprintf(stderr, "press %d: pause %.2f ms; Chinese %s, English %s in the output\n", i + 1,
                         press.startAfterEndMs, cnSame ? "whole" : "changed", enSame ? "whole" : "changed");
        press.silenceMs = static_cast<double>(enLoud - lastLoud(out, enLoud) - 1) * 1000.0 / RATE;
        run.presses.push_back(press);
        cursor = enStart + en->frames();
    }
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    int presses = 100;
    bool loopClock = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--loop-clock")
            loopClock = true;
        else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])) && files.empty())
            presses = std::max(1, std::atoi(arg.c_str()));
        else
            files.push_back(arg);
    }
    const std::string root = VELMI_SOURCE_DIR;
    const std::string cn = files.size() == 2 ? files[0] : root + "/assets/mp3/1/101_cn.mp3";
    const std::string en = files.size() == 2 ? files[1] : root + "/assets/mp3/1/101_en.mp3";
    const auto raw =
        std::filesystem::temp_directory_path() / ("velmi-sound-gap-" + std::to_string(getpid()) + ".raw");

    constexpr double TARGET = 200, TOLERANCE = 5;
    std::printf("Chinese then English, %s, SDL disk driver, %d Hz s16 stereo, %d presses\n",
                loopClock ? "English timed by the loop clock (former way)"
                          : "completeDelay 200 on the voice channel",
                RATE, presses);
    const Run run = measure(cn, en, presses, loopClock, raw);
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    if (!run.ok || run.presses.empty()) {
        std::printf("failed: no output\n");
        return 1;
    }
    double lo = 1e9, hi = -1e9, worst = 0, silenceLo = 1e9;
    int within = 0, found = 0;
    for (const auto& p : run.presses) {
        if (!p.found) continue;
        ++found;
        lo = std::min(lo, p.startAfterEndMs);
        hi = std::max(hi, p.startAfterEndMs);
        silenceLo = std::min(silenceLo, p.silenceMs);
        worst = std::max(worst, std::abs(p.startAfterEndMs - TARGET));
        within += std::abs(p.startAfterEndMs - TARGET) <= TOLERANCE;
    }
    std::printf("pause (English's first sample after the Chinese's last): %.2f .. %.2f ms over %d presses; "
                "audible silence at least %.2f ms; recordings unchanged in the output: %s\n",
                lo, hi, found, silenceLo, run.identical ? "yes" : "no");
    std::printf("figure: %d of %d presses within %.0f +- %.0f ms, worst %.2f ms off\n", within, presses,
                TARGET, TOLERANCE, worst);
    std::printf("limit: %.0f +- %.0f ms in %d of %d presses\n", TARGET, TOLERANCE, presses, presses);
    std::printf("ratio: worst deviation / tolerance = %.2f / %.0f = %.3f (pass at <= 1)\n", worst, TOLERANCE,
                worst / TOLERANCE);
    return within == presses ? 0 : 2;
}
