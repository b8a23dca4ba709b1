// The limit program of the launch benchmark: what any program needs before it can show the menu. It
// starts SDL as the application does (offscreen video, the first GL renderer that works, a window of the
// aspect's size, the audio device), reads and decodes the files of the main screen's package on three
// threads, each taking the next file as soon as it is done (pictures to RGBA, MP3 to PCM, XML and JSON
// parsed), presents one frame and writes {"kind":"frame"} to its events file. bench_launch times it
// from the spawn to that line, as it times the application.
//
// Usage: bench_launch_reference --window WxH --events FILE

#include "platform/assets/ImageDecoder.h"
#include "platform/audio/Sound.h"
#include "platform/core/Runtime.h"
#include "utils/App.h"
#include "views/MainUI.h"
#include "views/UIDirector.h"

#include <SDL.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> expand(const std::vector<std::string>& entries) {
    std::vector<std::string> files;
    for (const std::string& entry : entries) {
        std::error_code ec;
        if (!fs::is_directory(entry, ec)) {
            files.push_back(entry);
            continue;
        }
        std::vector<std::string> inside;
        for (auto& e : fs::recursive_directory_iterator(entry, ec))
            if (e.is_regular_file()) inside.push_back(e.path().generic_string());
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

std::vector<std::uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes one file the way its kind needs; returns the bytes of what it made.
std::size_t decode(const std::string& path) {
    auto bytes = slurp(path);
    std::string ext = fs::path(path).extension().string();
    if (ext == ".png" || ext == ".jpg") {
        auto bitmap = kite::ImageDecoder::decode(bytes);
        return bitmap ? bitmap->pixels.size() : 0;
    }
    if (ext == ".mp3") {
        auto sound = kite::Sound::decodeMp3(bytes);
        return sound ? sound->samples().size() * 2 : 0;
    }
    if (ext == ".xml") {
        pugi::xml_document doc;
        return doc.load_buffer(bytes.data(), bytes.size()) ? bytes.size() : 0;
    }
    if (ext == ".json") return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false).size();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    std::string events;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--window") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        if (std::strcmp(argv[i], "--events") == 0) events = argv[i + 1];
    }
    const std::string aspect = width * 1.0 / height > 1.4444444444444444 ? velmi::App::ASPECT_1920X1080
                                                                         : velmi::App::ASPECT_2048X1536;

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!std::getenv("SDL_AUDIODRIVER")) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("reference", 0, 0, width, height, 0);
    SDL_Renderer* renderer = nullptr;
    for (const char* driver : {"opengl", "opengles2", "software"}) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
        if ((renderer = SDL_CreateRenderer(window, -1, 0))) break;
    }
    if (!window || !renderer) return 1;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);

    // The main screen's own list of files, as the application queues it.
    auto& rt = kite::Runtime::instance();
    rt.setInstallDir(VELMI_SOURCE_DIR);
    velmi::App::setASPECT(aspect);
    velmi::UIDirector::init("TV", aspect, width, height);
    const std::vector<std::string> files = expand(velmi::UI::create<velmi::MainUI>()->urls());

    std::atomic<std::size_t> next{0}, made{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
                made += decode(files[i]);
        });
    for (auto& t : workers)
        t.join();

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (!events.empty())
        std::ofstream(events) << nlohmann::json{{"kind", "frame"},
                                                {"files", files.size()},
                                                {"bytes", made.load()}}
                              << "\n";
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return made > 0 ? 0 : 1;
}
