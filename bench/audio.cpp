// Audio engine costs: decoding a 2 s MP3 (what the asset manager's workers pay per recording),
// resampling a 22.05 kHz file, and one mix period with eight sounds playing.
#include "platform/audio/Mixer.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/Sound.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace kite;

namespace {

// Reads a whole fixture from the source tree, in binary mode so that the bytes arrive unchanged. A
// file that can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> fixture(const char* name) {
    std::ifstream in(std::string(VELMI_SOURCE_DIR) + "/tests/fixtures/audio/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file is read once before the loop, so only decoding is timed, not disk access.
void decodeMp3(benchmark::State& state, const char* name) {
    const auto bytes = fixture(name);
    double ms = 0;
    for (auto _ : state) {
        auto sound = Sound::decodeMp3(bytes);
        // Returning at once keeps a null sound from reaching lengthMs() below.
        if (!sound) {
            state.SkipWithError("fixture did not decode");
            return;
        }
        ms = sound->lengthMs();
        benchmark::DoNotOptimize(sound);
    }
    state.counters["sound_ms"] = ms;
}

void BM_DecodeMp3TwoSeconds(benchmark::State& state) {
    decodeMp3(state, "two-seconds.mp3");
}
BENCHMARK(BM_DecodeMp3TwoSeconds)->Unit(benchmark::kMillisecond);

void BM_DecodeMp3At22050(benchmark::State& state) {
    decodeMp3(state, "hello22.mp3");
}
BENCHMARK(BM_DecodeMp3At22050)->Unit(benchmark::kMillisecond);

void BM_ResampleTwoSeconds22050To44100(benchmark::State& state) {
    // 22,050 frames a second, for 2 seconds, in 2 channels: 88,200 interleaved samples.
    std::vector<std::int16_t> in(22050 * 2 * 2);
    // A repeatable, uneven signal between -10000 and 9999: it starts -10000, -2081, 5838. The
    // subtraction wraps in unsigned arithmetic, and the cast to 16 bits brings back the negative
    // value.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Resampler::resample(in, 2, 22050, 44100));
}
BENCHMARK(BM_ResampleTwoSeconds22050To44100)->Unit(benchmark::kMillisecond);

void BM_MixPeriodEightSounds(benchmark::State& state) {
    Mixer mixer({.rate = 44100, .channels = 16, .leadMs = 45, .clock = {}});
    // Ten seconds of stereo, about 430 periods of 1024 frames, so refills are rare.
    auto sound = std::make_shared<Sound>(44100, 2, std::vector<std::int16_t>(44100 * 2 * 10, 100));
    std::vector<std::int16_t> out(1024 * 2);
    for (auto _ : state) {
        // True on the first pass too, when nothing plays yet. Stopping the leftovers first makes
        // the count exactly eight again, and the pause keeps this work out of the measured time.
        if (mixer.activeChannels() < 8) {
            state.PauseTiming();
            mixer.stopAll();
            for (int i = 0; i < 8; ++i)
                mixer.play(sound, i * 10.0);
            state.ResumeTiming();
        }
        mixer.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixPeriodEightSounds)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
