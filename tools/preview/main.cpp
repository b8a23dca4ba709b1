// The engine preview: the SDL host with a small scene that shows what the engine draws and how it takes
// input, without the application.

#include "PreviewScene.h"

#include "platform/core/Runtime.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Fonts.h"
#include "platform/sdl/SdlHost.h"

#include <filesystem>

namespace {

constexpr const char* PREVIEW_FONT = "PreviewFont";
constexpr const char* NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int NOTO_CJK_SIMPLIFIED_CHINESE = 2; // face index of Simplified Chinese in the collection

void registerPreviewFont() {
    std::error_code ec;
    // The system's full CJK font covers every character; the package's font only the texts it shows.
    if (std::filesystem::exists(NOTO_CJK, ec)) {
        kite::Fonts::registerFont(PREVIEW_FONT, NOTO_CJK, NOTO_CJK_SIMPLIFIED_CHINESE);
        return;
    }
    auto packaged = kite::Runtime::instance().installDir() / "assets/fonts/FontYaHei.ttf";
    if (std::filesystem::exists(packaged, ec)) kite::Fonts::registerFont(PREVIEW_FONT, packaged);
}

} // namespace

int main(int argc, char** argv) {
    // The preview is a program of its own: its name in messages and the window, its own settings folder.
    kite::AppIdentity identity;
    identity.name = "kite-preview";
    identity.title = "Kite engine preview";
    identity.version = KITE_PREVIEW_VERSION;
    identity.envPrefix = "KITE_PREVIEW_";
    identity.descriptorFile = "kite-preview.xml";
    identity.dataFolder = "kite-preview";
    identity.dataFromBin = "../share/kite-preview";
    identity.dataDir = KITE_PREVIEW_TREE; // the fonts of the tree's package, when the system has none
    identity.treeDir = KITE_PREVIEW_TREE;
    kite::SdlHost host(identity);
    if (!host.start(argc, argv)) return host.exitStatus();

    registerPreviewFont();
    auto& rt = kite::Runtime::instance();
    const auto& caps = rt.capabilities();
    using Scene = kite::PreviewScene;
    kite::DisplayFramework framework(
        [] { return Scene::create(PREVIEW_FONT); }, Scene::STAGE_WIDTH, Scene::STAGE_HEIGHT,
        kite::fitShowAll(Scene::STAGE_WIDTH, Scene::STAGE_HEIGHT, caps.screenWidth, caps.screenHeight));
    framework.start();
    rt.setKeepAwake(true);
    rt.addDeactivateListener([&framework, &rt] {
        rt.setKeepAwake(false);
        framework.stop(true);
    });
    rt.addActivateListener([&framework, &rt] {
        framework.start();
        rt.setKeepAwake(true);
    });
    return host.run();
}
