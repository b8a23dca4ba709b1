// The process entry: the SDL host (window, input, audio device) runs the application.

#include "Main.h"
#include "platform/core/Runtime.h"
#include "platform/sdl/SdlHost.h"
#include "views/UIDirector.h"

#include <filesystem>

int main(int argc, char** argv) {
    kite::SdlHost host;
    if (!host.start(argc, argv)) return host.exitStatus();

    // An installed package carries its descriptor in the install folder; a build keeps the one it
    // configured next to the binary.
    auto& runtime = kite::Runtime::instance();
    std::error_code ec;
    if (!std::filesystem::exists(runtime.installDir() / "velmi-app.xml", ec)) {
        std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
        if (ec && argc > 0) exe = std::filesystem::absolute(argv[0], ec);
        std::filesystem::path built = exe.parent_path() / "velmi-app.xml";
        if (std::filesystem::exists(built, ec)) runtime.setDescriptorFile(built);
    }

    auto app = velmi::Main::create();
    int status = host.run();

    // The screens and their sounds go before the host closes the audio device and SDL.
    velmi::UIDirector::reset();
    app.reset();
    return status;
}
