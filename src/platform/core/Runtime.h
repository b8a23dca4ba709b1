#pragma once

#include "platform/core/AppIdentity.h"
#include "platform/core/KeyboardEvent.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kite {

/// What the application may know about the device it runs on.
struct Capabilities {
    std::string manufacturer = "Kite Linux"; ///< e.g. contains "Android" on Android boxes, "iOS" on iOS
    std::string os = "Linux";                ///< operating-system name and version
    std::string language = "en";             ///< system language code
    std::string capabilityText;              ///< URL-encoded description of runtime and system
    double screenDpi = 96;                   ///< dots per inch
    bool isDebugger = false;                 ///< a debugging runtime (verbose traces, GL checks)
    bool isDesktop = true;                   ///< a desktop system (no activate/deactivate/orientation)
    std::string platformCode = "LNX";        ///< short code of the operating system
    int screenWidth = 1920;                  ///< full-screen size in pixels
    int screenHeight = 1080;
    bool offline = false; ///< no network at all: every HTTP request fails at once
};

using ListenerId = std::uint64_t;

/// A change of the display's orientation, told to the orientation listeners; a listener may cancel it
/// (whether the platform honours that is the platform's matter).
struct OrientationChange {
    std::string afterOrientation; ///< "default", "upsideDown", "rotatedRight" or "rotatedLeft"
    bool defaultPrevented = false;
    void preventDefault() { defaultPrevented = true; }
};

class EventLoop;

/// The application runtime: capabilities, directories, keys, activation, idle mode, quitting and the
/// memory-reclaim hint. One per process; the platform backend fills it in at start and feeds it events,
/// tests set its fields directly.
///
///     auto& rt = Runtime::instance();
///     auto settings = rt.storageDir() / "settings.db";
///     ListenerId k = rt.addKeyListener([](KeyboardEvent& e) { if (e.keyCode() == KeyCode::BACK) ... });
class Runtime {
public:
    static Runtime& instance();

    Capabilities& capabilities() { return _caps; }
    const Capabilities& capabilities() const { return _caps; }

    /// The program's identity (names, environment prefix, data folders); the host sets it at start.
    const AppIdentity& identity() const { return _identity; }
    void setIdentity(AppIdentity identity) { _identity = std::move(identity); }

    /// Read-only folder of the installed package (holds assets/ and the application descriptor).
    const std::filesystem::path& installDir() const { return _installDir; }
    void setInstallDir(std::filesystem::path dir) { _installDir = std::move(dir); }
    /// Private writable folder of the application (mode 0700), created on first use. Unless set, with
    /// the identity's prefix and data folder (say APP_ and app): $APP_STORAGE_DIR, else
    /// $XDG_DATA_HOME/app, else ~/.local/share/app. A folder that cannot be created is traced and its
    /// path returned all the same (writes into it then fail).
    std::filesystem::path storageDir();
    void setStorageDir(std::filesystem::path dir) { _storageDir = std::move(dir); }
    /// The application descriptor file (an XML document), installDir() / the identity's descriptor file
    /// name unless set.
    std::filesystem::path descriptorFile() const;
    void setDescriptorFile(std::filesystem::path file) { _descriptorFile = std::move(file); }

    /// Key-down listeners, called in registration order until one stops the event. Listeners added
    /// during a dispatch wait for the next key; removed ones are not called again.
    ListenerId addKeyListener(std::function<void(KeyboardEvent&)> listener);
    void removeKeyListener(ListenerId id);
    bool hasKeyListener(ListenerId id) const;
    /// Delivers a key-down to the listeners; then reports it on the events channel as
    /// {"kind":"key","code":N,"cancelled":B}, B being whether the default action was prevented.
    void dispatchKey(KeyboardEvent& event);
    /// Key-up listeners: told the code of a key that was let go, in registration order. Removed with
    /// removeKeyListener like the key-down ones.
    ListenerId addKeyUpListener(std::function<void(int keyCode)> listener);
    /// Delivers a key-up to its listeners, then reports it as {"kind":"keyup","code":N}.
    void dispatchKeyUp(int keyCode);

    /// Activation: the backend calls these when the app goes to the background and comes back.
    ListenerId addActivateListener(std::function<void()> listener);
    ListenerId addDeactivateListener(std::function<void()> listener);
    void removeLifecycleListener(ListenerId id);
    void dispatchActivate();
    void dispatchDeactivate();

    /// Orientation listeners, called in registration order; removed with removeOrientationListener.
    ListenerId addOrientationListener(std::function<void(OrientationChange&)> listener);
    void removeOrientationListener(ListenerId id);
    /// Delivers a change to the listeners, then reports it as
    /// {"kind":"orientation","orientation":"...","cancelled":B}.
    void dispatchOrientation(OrientationChange& change);

    /// Keep-awake idle mode (true: the device neither dims nor sleeps).
    void setKeepAwake(bool keepAwake);
    bool keepAwake() const { return _keepAwake; }
    std::function<void(bool)> onKeepAwakeChanged; ///< set by the backend

    /// Asks the application to end with `status`: sets the flags, calls onQuit, then reports "quit"
    /// with the status on the events channel. The backend ends its loop on the next turn.
    void quit(int status = 0);
    /// Ends the start or the run for `reason`: one line "NAME: reason" on stderr, then quit(status).
    void fail(int status, const std::string& reason);
    bool quitRequested() const { return _quit; }
    /// Takes a quit request back (a robustness run keeps the application going when it asks to end).
    void cancelQuit() { _quit = false; }
    int exitStatus() const { return _exitStatus; }
    std::function<void(int)> onQuit; ///< set by the backend

    /// Memory-reclaim hint: drops what the backend holds only to be quicker next time (onReclaim), then
    /// returns freed heap to the system; at once or (default urgency) in a task posted to the main loop,
    /// at most one per turn however often it is asked. With PREFIX + EVENTS_HEAP=1 it then writes what
    /// the heap holds as a "heap" event (GNU C library only).
    void reclaimMemory(bool immediate);
    std::function<void()> onReclaim; ///< set by the backend

    /// Back to a fresh state (listeners, quit flag, capabilities, directories, backend hooks); the identity
    /// stays. For tests.
    void reset();

private:
    Capabilities _caps;
    AppIdentity _identity;
    std::filesystem::path _installDir = ".";
    std::filesystem::path _storageDir;
    std::filesystem::path _descriptorFile;
    struct Key {
        ListenerId id;
        std::shared_ptr<std::function<void(KeyboardEvent&)>> fn;
    };
    struct Life {
        ListenerId id;
        bool activate;
        std::shared_ptr<std::function<void()>> fn;
    };
    void dispatchLifecycle(bool activate);
    std::vector<Key> _keyListeners;
    struct KeyUp {
        ListenerId id;
        std::shared_ptr<std::function<void(int)>> fn;
    };
    std::vector<KeyUp> _keyUpListeners;
    std::vector<Life> _lifeListeners;
    struct Orientation {
        ListenerId id;
        std::shared_ptr<std::function<void(OrientationChange&)>> fn;
    };
    std::vector<Orientation> _orientationListeners;
    ListenerId _nextId = 1;
    bool _keepAwake = false;
    bool _quit = false;
    int _exitStatus = 0;
    std::weak_ptr<EventLoop> _reclaimPostedOn; ///< the loop a deferred reclaim is waiting on
};

} // namespace kite
