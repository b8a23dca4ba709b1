#pragma once

#include "platform/core/KeyboardEvent.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kite {

/// What the application may know about the device it runs on.
struct Capabilities {
    std::string manufacturer = "Kite Linux";      ///< e.g. contains "Android" on Android boxes, "iOS" on iOS
    std::string os = "Linux";                     ///< operating-system name and version
    std::string language = "en";                  ///< system language code
    std::string capabilityText;                   ///< URL-encoded description of runtime and system
    double screenDpi = 96;                        ///< dots per inch
    bool isDebugger = false;                      ///< a debugging runtime (verbose traces, GL checks)
    bool isDesktop = true;                        ///< a desktop system (no activate/deactivate/orientation)
    std::string platformCode = "LNX";             ///< short code of the operating system
    int screenWidth = 1920;                       ///< full-screen size in pixels
    int screenHeight = 1080;
};

using ListenerId = std::uint64_t;

/// The application runtime: capabilities, directories, keys, activation, idle mode, quitting and the
/// memory-reclaim hint. One per process; the platform backend fills it in at start and feeds it events,
/// tests set its fields directly.
///
///     auto& rt = Runtime::instance();
///     auto settings = rt.storageDir() / "velmi.db";
///     ListenerId k = rt.addKeyListener([](KeyboardEvent& e) { if (e.keyCode() == KeyCode::BACK) ... });
class Runtime {
public:
    static Runtime& instance();

    Capabilities& capabilities() { return _caps; }
    const Capabilities& capabilities() const { return _caps; }

    /// Read-only folder of the installed package (holds assets/ and the application descriptor).
    const std::filesystem::path& installDir() const { return _installDir; }
    void setInstallDir(std::filesystem::path dir) { _installDir = std::move(dir); }
    /// Private writable folder of the application, created on first use.
    std::filesystem::path storageDir();
    void setStorageDir(std::filesystem::path dir) { _storageDir = std::move(dir); }
    /// The application descriptor file (an XML document), installDir()/"velmi-app.xml" unless set.
    std::filesystem::path descriptorFile() const;
    void setDescriptorFile(std::filesystem::path file) { _descriptorFile = std::move(file); }

    /// Key-down listeners, called in registration order until one stops the event.
    ListenerId addKeyListener(std::function<void(KeyboardEvent&)> listener);
    void removeKeyListener(ListenerId id);
    bool hasKeyListener(ListenerId id) const;
    /// Delivers a key-down to the listeners; also reported on the events channel as "key".
    void dispatchKey(KeyboardEvent& event);

    /// Activation: the backend calls these when the app goes to the background and comes back.
    ListenerId addActivateListener(std::function<void()> listener);
    ListenerId addDeactivateListener(std::function<void()> listener);
    void removeLifecycleListener(ListenerId id);
    void dispatchActivate();
    void dispatchDeactivate();

    /// Keep-awake idle mode (true: the device neither dims nor sleeps).
    void setKeepAwake(bool keepAwake);
    bool keepAwake() const { return _keepAwake; }
    std::function<void(bool)> onKeepAwakeChanged;   ///< set by the backend

    /// Asks the application to end with `status`. The backend ends its loop on the next turn.
    void quit(int status = 0);
    bool quitRequested() const { return _quit; }
    int exitStatus() const { return _exitStatus; }
    std::function<void(int)> onQuit;                ///< set by the backend

    /// Memory-reclaim hint: returns freed heap to the system (immediate or at the next idle moment).
    void reclaimMemory(bool immediate);

    /// Back to a fresh state (listeners, quit flag, capabilities); for tests.
    void reset();

private:
    Capabilities _caps;
    std::filesystem::path _installDir = ".";
    std::filesystem::path _storageDir;
    std::filesystem::path _descriptorFile;
    struct Key {
        ListenerId id;
        std::function<void(KeyboardEvent&)> fn;
    };
    struct Life {
        ListenerId id;
        bool activate;
        std::function<void()> fn;
    };
    std::vector<Key> _keyListeners;
    std::vector<Life> _lifeListeners;
    ListenerId _nextId = 1;
    bool _keepAwake = false;
    bool _quit = false;
    int _exitStatus = 0;
};

} // namespace kite
