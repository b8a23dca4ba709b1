// AMF3 throughput on a mixed payload of about 1 MB (dictionaries, objects sharing their traits, texts
// that repeat), AMF0's on the same payload for comparison (its dictionaries go in AMF3), and the time of
// one settings save + load through AppFile (with its flush to disk).

#include "platform/amf/Amf.h"
#include "platform/core/Runtime.h"
#include "utils/AppFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace kite::amf;

/// About 1 MB of AMF3: 12,000 cards of one class, a settings-like dictionary every 10 cards, a typed
/// reply every 50, words drawn from a small vocabulary so that most texts are references.
Value mixedPayload() {
    // Both tables are indexed by the same w, so entry k of one must stay the counterpart of entry
    // k of the other.
    const char* words[] = {"苹果",     "香蕉", "汽车",   "小猫", "小狗",
                           "公共汽车", "足球", "泰迪熊", "牛奶", "大树"};
    const char* english[] = {"apple", "banana", "car",        "cat",  "dog",
                             "bus",   "ball",   "teddy bear", "milk", "tree"};
    // One Traits object is shared by every card, which lets an encoder refer back to it rather
    // than repeat it. The seven names are matched by position with the values given to each card
    // below, so both lists must change together.
    auto cardTraits = std::make_shared<const Traits>(
        Traits{"velmi.Card", {"Id", "Type", "Word", "English", "Picture", "Chinese", "Sound"}, false, false});
    Array list;
    for (int i = 0; i < 12000; ++i) {
        // 7 and 10 have no common factor, so any ten cards in a row use all ten words, in the
        // order 0, 7, 4, 1 and so on.
        int w = (i * 7) % 10;
        std::string id = std::to_string(100 + i);
        std::string type = std::to_string(1 + i % 14);
        // Ids are unique, so the paths built from the stem never repeat, unlike the words. Card 15
        // has id 115 and type 2, which gives "assets/jpg/2/115.jpg".
        std::string stem = type + "/" + id;
        Object card(cardTraits, {Value(100 + i), Value(1 + i % 14), Value(words[w]), Value(english[w]),
                                 Value(std::string("assets/jpg/").append(stem).append(".jpg")),
                                 Value(std::string("assets/mp3/").append(stem).append("_cn.mp3")),
                                 Value(std::string("assets/mp3/").append(stem).append("_en.mp3"))});
        list.dense.push_back(Value(std::move(card)));
        // Adds 1,200 dictionaries with mixed value kinds: for i = 30 they hold true, 0, "S30" and
        // about 4.29.
        if (i % 10 == 0) {
            list.dense.push_back(
                Value(Dictionary{{"backgroundMp3", i % 20 == 0},
                                 {"quillanQrcode", i % 3},
                                 {"quillanDeviceSID", std::string(1, 'S').append(std::to_string(i))},
                                 {"ratio", i / 7.0}}));
        }
        // Multiples of 50 are also multiples of 10, so each of the 240 replies follows a
        // dictionary. The list ends with 13,440 entries.
        if (i % 50 == 0) {
            Object reply;
            reply.set("HResult", -2147467259.0);
            reply.set("Exception", std::string("Server.Processing ").append(std::to_string(i)));
            reply.set("When", Value::date(1.7e12 + i));
            list.dense.push_back(Value(std::move(reply)));
        }
    }
    return Value(std::move(list));
}

// Built on the first call and then shared. Callers fetch it before their timed loop, so that
// building it is not measured.
const Value& payload() {
    static const Value value = mixedPayload();
    return value;
}

const Bytes& payloadBytes() {
    static const Bytes bytes = Amf3Encoder::encode(payload());
    return bytes;
}

// Encodes the payload with `Encoder` (Amf3Encoder, Amf0Encoder), counting its output's bytes.
template <typename Encoder> void encodePayload(benchmark::State& state) {
    const Value& v = payload();
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes bytes = Encoder::encode(v);
        // Overwritten, not summed: the input is constant, so one output's size times the
        // iterations gives the total.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["payload_bytes"] = static_cast<double>(size);
}

void BM_Amf3Encode(benchmark::State& state) {
    encodePayload<Amf3Encoder>(state);
}
BENCHMARK(BM_Amf3Encode)->Unit(benchmark::kMillisecond);

// Decodes the same encoded bytes each time. The result lives inside the loop body, so freeing the
// decoded tree is part of the measured time.
void BM_Amf3Decode(benchmark::State& state) {
    const Bytes& bytes = payloadBytes();
    for (auto _ : state) {
        auto r = Amf3Decoder::decode(bytes);
        if (!r) state.SkipWithError(r.error().text().c_str());
        benchmark::DoNotOptimize(&r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["payload_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Amf3Decode)->Unit(benchmark::kMillisecond);

// The byte rate and payload_bytes refer to AMF0's own output, so compare times with AMF3 as well
// as rates.
void BM_Amf0Encode(benchmark::State& state) {
    encodePayload<Amf0Encoder>(state);
}
BENCHMARK(BM_Amf0Encode)->Unit(benchmark::kMillisecond);

// The library may call this several times while it settles the iteration count, so each call
// creates its folder and removes it again. The process id keeps simultaneous runs apart.
void BM_SettingsSaveAndLoad(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("velmi-bench-amf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    kite::Runtime::instance().setStorageDir(dir);
    Value settings(Dictionary{{"backgroundMp3", true},
                              {"quillanIconTest", 0},
                              {"quillanQrcode", 1},
                              {"quillanDeviceSID", "S20240501"}});
    auto file = velmi::AppFile::cacheFile("velmi.db");
    for (auto _ : state) {
        velmi::AppFile::save(file, settings);
        auto back = velmi::AppFile::load(file);
        // The null test must come before the dereference. The comparison is inside the loop and so
        // is timed too.
        if (!back || !(*back == settings)) state.SkipWithError("the settings did not come back");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SettingsSaveAndLoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
