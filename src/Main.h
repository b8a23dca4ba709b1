#pragma once

#include "Game.h"
#include "platform/amf/Value.h"
#include "platform/assets/AssetManager.h"
#include "platform/core/Runtime.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Image.h"
#include "utils/PushService.h"
#include "views/MainUI.h"
#include "views/ProgressBar.h"

#include <memory>
#include <string>
#include <thread>

namespace velmi {

/// A change of the device's orientation, which a handler may cancel.
using OrientationChange = kite::OrientationChange;

/// The application's entry object: its construction is the whole start-up. It picks the stage size
/// from the screen's proportions, starts the display framework with Game as root, shows the splash
/// picture and the progress bar in the native overlay while the main screen's assets load, puts the
/// main screen up, and from then on follows the application into the background and back.
///
///     auto main = Main::create();   // the backend then runs the event loop
class Main : public std::enable_shared_from_this<Main> {
public:
    static std::shared_ptr<Main> create();
    Main() = default;
    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;
    ~Main();

    /// The stage size for a screen of `width` × `height` pixels: 2048 × 1536 ("2048x1536") up to the
    /// proportions 13:9, else 1920 × 1080 ("1920x1080").
    struct StageSize {
        int width, height;
        std::string aspect;
    };
    static StageSize stageSizeFor(double screenWidth, double screenHeight);
    /// Starts reading and decoding the main screen's files for a screen of that size while the window
    /// opens (AssetManager::prefetch); the first load takes them. Needs Runtime's install folder.
    static void prefetchFirstLoad(double screenWidth, double screenHeight);
    /// Starts reading and decoding the splash picture for a screen of that size on a worker, while the
    /// window's renderer is made; initElements takes the picture from there instead of decoding it
    /// again. Needs Runtime's install folder.
    static void prefetchSplash(double screenWidth, double screenHeight);
    /// The splash picture's file for an aspect text: the channel's picture of that aspect folder, or its
    /// "logo.png" when there is none.
    static std::string splashPath(const std::string& aspect);
    /// The options of the first load (the main screen's files).
    static kite::AssetManager::Options firstLoadOptions();

    int stageWidth = 1920;
    int stageHeight = 1080;

    const std::shared_ptr<kite::DisplayFramework>& framework() const { return _framework; }
    const std::shared_ptr<Game>& game() const { return _game; }
    const std::shared_ptr<MainUI>& ui() const { return _ui; }
    const std::shared_ptr<ProgressBar>& progressBar() const { return _progressBar; }
    const std::shared_ptr<kite::Image>& splash() const { return _splash; }

    // Steps of start-up and the lifecycle, named for tests.
    void loadAssets();
    void startGame(const std::shared_ptr<kite::AssetManager>& assets);
    void initElements();
    void removeElements();
    void onDeactivate();
    void onActivate();
    void onOrientationChange(OrientationChange& change);

    /// Sends the start-up report "BI.V1Api.Track" with the device's 13 facts; the reply goes to onTrack.
    void traceDevice();
    /// Keeps Status, TVStatus and SID of a ChargeVI reply in the settings (whatever its HResult) and
    /// saves them; any other reply keeps nothing and leaves the settings file alone.
    void onTrack(const kite::amf::Value& result);
    /// Keeps a push token from the push service for the next start's report.
    void onApnsToken(const PushTokenEvent& event);

private:
    void construct();
    /// Whether the first load gave a main-screen package that converts; `why` says what is wrong if not.
    bool mainPackageUsable(std::string& why) const;
    /// Ends the start that cannot show the main screen: a trace, "app.fail" and exit status 1.
    void failStart(const std::string& why);

    std::shared_ptr<kite::DisplayFramework> _framework;
    std::shared_ptr<kite::Image> _splash;
    std::shared_ptr<ProgressBar> _progressBar;
    std::thread _splashRelease; // gives the splash's decoded pixels back once they are uploaded
    std::shared_ptr<MainUI> _ui;
    std::shared_ptr<Game> _game;
    std::shared_ptr<kite::AssetManager> _firstLoad;
    kite::ListenerId _activateId = 0, _deactivateId = 0, _orientationId = 0;
    kite::ListenerId _startKeyId = 0; ///< Home while the main screen is not up yet
};

} // namespace velmi
