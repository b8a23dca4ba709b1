#pragma once

#include <filesystem>
#include <string>

namespace kite {

/// Who the program on the engine is: the names the engine uses for it in messages, the window, the
/// environment and the file system. The program gives it to the host (SdlHost), which puts it into the
/// runtime; the defaults name a generic engine program.
///
///     kite::AppIdentity id{.name = "kite-preview", .title = "Kite preview", .envPrefix = "KITE_PREVIEW_",
///                          .dataFolder = "kite-preview"};
///     kite::SdlHost host(id);
struct AppIdentity {
    std::string name = "kite";                   ///< program name: messages ("kite: ..."), the usage line
    std::string title = "Kite";                  ///< window title
    std::string version = "0.0.0";               ///< printed by --version
    std::string envPrefix = "KITE_";             ///< environment variables: PREFIX + INSTALL_DIR, STORAGE_DIR
    std::string descriptorFile = "kite-app.xml"; ///< the package descriptor's file name in the install folder
    std::string dataFolder = "kite";             ///< folder name under share/ and under ~/.local/share
    /// The installed package, relative to the binary's folder.
    std::filesystem::path dataFromBin = "../share/kite";
    /// Compiled-in folder of the installed package, looked in after dataFromBin ("": none).
    std::filesystem::path dataDir;
    /// The source tree whose package a build folder runs against ("": none).
    std::filesystem::path treeDir;

    /// The environment variable PREFIX + `suffix` ("APP_" + "INSTALL_DIR"), or nullptr when unset or empty.
    const char* env(const std::string& suffix) const;
};

} // namespace kite
