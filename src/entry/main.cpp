// The process entry: the SDL host (window, input, audio device) runs the application.

#include "Main.h"
#include "PackageCheck.h"
#include "platform/anim/AnimConverter.h"
#include "platform/core/Runtime.h"
#include "platform/sdl/SdlHost.h"

namespace {

// Velmi as the engine knows it. The build gives the version, the installed package's folder (relative
// to the binary and absolute) and the source tree that a build folder runs against.
kite::AppIdentity velmiIdentity() {
    kite::AppIdentity id;
    id.name = "velmi";
    id.title = "Velmi";
    id.version = VELMI_VERSION;
    id.envPrefix = "VELMI_";
    id.descriptorFile = "velmi-app.xml";
    id.dataFolder = "velmi";
    id.dataFromBin = VELMI_DATA_FROM_BIN;
    id.dataDir = VELMI_DATA_DIR;
    id.treeDir = VELMI_SOURCE_DIR;
    return id;
}

} // namespace

int main(int argc, char** argv) {
    kite::SdlHost host(velmiIdentity());
    // The main screen's files are read and decoded while the rest of start-up goes on (the audio device, the
    // constructor, the splash's first frame). Not earlier: alongside SDL's GL start-up they slowed it by
    // more than they saved.
    host.onWindowSize = [](int width, int height) { velmi::Main::prefetchFirstLoad(width, height); };
    // The splash picture alone is decoded alongside SDL's GL start-up, in time for the first frame.
    host.onWindowOpen = [](int width, int height) { velmi::Main::prefetchSplash(width, height); };
    if (!host.start(argc, argv)) {
        kite::AssetManager::endPrefetch();
        return host.exitStatus();
    }

    auto& runtime = kite::Runtime::instance();
    const auto& caps = runtime.capabilities();
    std::string problem = velmi::PackageCheck::problem(
        runtime.installDir(), velmi::Main::stageSizeFor(caps.screenWidth, caps.screenHeight).aspect);
    if (!problem.empty()) {
        kite::AssetManager::endPrefetch();
        runtime.fail(1, problem);
        return host.exitStatus();
    }

    auto app = velmi::Main::create();
    int status = host.run();

    // The screens and their sounds go before the host closes the audio device and SDL; so do the loads of
    // screens that were still converting their packages.
    kite::AssetManager::endPrefetch();
    kite::AnimConverter::cancelLoads();
    app.reset(); // the host of the screens, and with it the director's loads and boxes
    return status;
}
