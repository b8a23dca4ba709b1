// Measures the silence between a card's Chinese and English recordings in the mixed output: the voice
// channel plays the Chinese word with a completion delay of 200 ms whose action plays the English word,
// as the card deck does, on the SDL engine with the disk driver, which writes what it mixes to a file
// (s16le, stereo, 44100 Hz). The gap is found in the samples and printed in ms.
//
//     bench_sound_gap [RUNS] [CN.mp3 EN.mp3]     (default: 5 runs of assets/mp3/1/101_cn.mp3, 101_en.mp3)

#include "platform/assets/AssetManager.h"
#include "platform/assets/AssetName.h"
#include "platform/audio/Sound.h"
#include "platform/core/EventLoop.h"
#include "platform/sdl/SdlAudioEngine.h"
#include "views/MP3Manager.h"

#include <algorithm>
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

struct Gap {
    bool ok = false;
    bool identical = false;
    double startAfterEndMs = 0; // the English's first frame minus the frame after the Chinese's last
    double silenceMs = 0;       // between the last loud frame of the Chinese and the first of the English
};

Gap measure(const std::string& cnPath, const std::string& enPath, const std::filesystem::path& raw) {
    Gap gap;
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

    kite::EventLoop::setMain(std::make_shared<kite::EventLoop>());
    auto& loop = kite::EventLoop::main();
    auto engine = kite::SdlAudioEngine::open();
    if (!engine) return gap;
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
        return gap;
    }

    {
        velmi::MP3Manager sounds;
        bool done = false;
        // Some silence first, so that the Chinese does not start in the device's first period.
        loop.runUntil([] { return false; }, 100);
        sounds.playMp3(
            cnPath, assets,
            velmi::Vars{
                {"completeDelay", 200},
                {"completeAction", [&] {
                     sounds.playMp3(enPath, assets, velmi::Vars{{"completeAction", [&] { done = true; }}});
                 }}});
        loop.runUntil([&] { return done; }, 10000);
        loop.runUntil([] { return false; }, 100);
        sounds.dispose();
    }
    kite::AudioEngine::setInstance(nullptr);
    engine.reset(); // closes the device: the file is complete
    kite::EventLoop::setMain(nullptr);

    // The recordings' own first loud frames place them in the output: the output holds each recording
    // unchanged from its start frame, which the comparison below confirms.
    const auto out = readRaw(raw);
    const auto outFrames = static_cast<std::int64_t>(out.size() / 2);
    const auto cnStart = firstLoud(out, 0) - firstLoud(stereo(*cn), 0);
    const auto cnEnd = cnStart + cn->frames();
    const auto enLoud = firstLoud(out, cnEnd);
    const auto enStart = enLoud - firstLoud(stereo(*en), 0);
    if (cnStart < 0 || enLoud < 0 || enStart + en->frames() > outFrames) {
        std::fprintf(stderr, "recordings not found in the output (%lld frames)\n",
                     static_cast<long long>(outFrames));
        return gap;
    }
    gap.identical = sameFrames(out, cnStart, stereo(*cn)) && sameFrames(out, enStart, stereo(*en));
    gap.startAfterEndMs = static_cast<double>(enStart - cnEnd) * 1000.0 / RATE;
    gap.silenceMs = static_cast<double>(enLoud - lastLoud(out, enLoud) - 1) * 1000.0 / RATE;
    gap.ok = true;
    return gap;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string root = VELMI_SOURCE_DIR;
    const std::string cn = argc > 3 ? argv[2] : root + "/assets/mp3/1/101_cn.mp3";
    const std::string en = argc > 3 ? argv[3] : root + "/assets/mp3/1/101_en.mp3";
    const auto raw =
        std::filesystem::temp_directory_path() / ("velmi-sound-gap-" + std::to_string(getpid()) + ".raw");

    std::printf("Chinese then English with completeDelay 200, SDL disk driver, %d Hz s16 stereo\n", RATE);
    double lo = 1e9, hi = -1e9;
    int good = 0;
    for (int i = 1; i <= runs; ++i) {
        const Gap g = measure(cn, en, raw);
        if (!g.ok) {
            std::printf("run %d: failed\n", i);
            continue;
        }
        ++good;
        lo = std::min(lo, g.startAfterEndMs);
        hi = std::max(hi, g.startAfterEndMs);
        std::printf(
            "run %d: gap %.2f ms (English's first sample after the Chinese's last), audible silence %.2f ms, "
            "recordings bit-identical in the output: %s\n",
            i, g.startAfterEndMs, g.silenceMs, g.identical ? "yes" : "no");
    }
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    if (!good) return 1;
    std::printf("gap over %d runs: %.2f .. %.2f ms (target 200 +- 10)\n", good, lo, hi);
    return lo >= 190 && hi <= 210 ? 0 : 2;
}
