/*
 * Keeps the process-wide state of the application: its folders, its input and lifecycle listeners,
 * its quit status and the hooks a host sets. Events come in through the dispatch methods, which
 * call the registered listeners in order of registration; key and orientation events are then
 * written to the event log. Memory is reclaimed either at once or by a task on the main event
 * loop, which merges repeated requests. The listener lists are used without a lock, so they belong
 * to one thread.
 */
#include "platform/core/Runtime.h"

#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kite {

namespace {

// An empty HOME counts as unset; the user database is asked next, and the current folder is the
// last resort.
std::filesystem::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

// The application's own variable names the folder itself, while the others name a parent: with
// XDG_DATA_HOME=/data and a data folder "app" the result is /data/app, and with only HOME=/home/u
// it is /home/u/.local/share/app.
std::filesystem::path defaultStorageDir(const AppIdentity& id) {
    if (const char* dir = id.env("STORAGE_DIR")) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / id.dataFolder;
    return homeDir() / ".local" / "share" / id.dataFolder;
}

void trimHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// What the heap holds right after a reclaim (PREFIX + EVENTS_HEAP=1): what is allocated, and what stays
// free inside the arenas without going back to the system, to tell something kept from fragmentation.
void reportHeap(const AppIdentity& identity) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    if (!identity.env("EVENTS_HEAP") || !EventLog::enabled()) return;
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped on their own are not part of uordblks, so hblkhd is added to get all that is
    // allocated.
    EventLog::emit("heap", {{"inUse", info.uordblks + info.hblkhd},
                            {"mapped", info.hblkhd},
                            {"arenas", info.arena},
                            {"free", info.fordblks},
                            {"top", info.keepcost}});
#else
    (void)identity;
#endif
}

// glibc raises its mmap threshold whenever a large mapped block is freed; after that, the pictures and
// sounds decoded on worker threads land in those threads' arenas, whose free tops malloc_trim never gives
// back, and every load of a few dozen pictures left tens of MB resident. A fixed threshold keeps large blocks
// mapped, so that freeing them returns them to the system.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace

Runtime& Runtime::instance() {
    // Initialised before the runtime below, and just once, so the threshold is set before anything
    // the Runtime allocates. The comma expression only gives the static a value.
    static const bool heapPolicy = (keepLargeBlocksMapped(), true);
    (void)heapPolicy;
    static Runtime runtime;
    return runtime;
}

// Returns the path even when the folder cannot be created or made private; the failure is traced,
// and a caller learns of it when its own file access fails.
std::filesystem::path Runtime::storageDir() {
    std::filesystem::path dir = _storageDir.empty() ? defaultStorageDir(_identity) : _storageDir;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            trace("storage folder", dir.string(), "cannot be created:", ec.message());
            return dir;
        }
    }
    // Private whatever mode it was made with, also when it existed before (made by hand, or by an older
    // version): the settings, the device identity and the caches are no one else's business.
    auto status = std::filesystem::status(dir, ec);
    // The mask leaves special bits such as sticky out of the comparison. A folder of mode 0755
    // differs from 0700 and is changed; one already at 0700 is not touched.
    if (!ec && (status.permissions() & std::filesystem::perms::all) != std::filesystem::perms::owner_all) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        if (ec) trace("storage folder", dir.string(), "cannot be made private:", ec.message());
    }
    return dir;
}

std::filesystem::path Runtime::descriptorFile() const {
    return _descriptorFile.empty() ? _installDir / _identity.descriptorFile : _descriptorFile;
}

// Ids come from one counter shared by every kind of listener, so an id names one listener across
// all lists. The function sits behind a shared pointer, so that a dispatch can copy the list
// cheaply and keep a function alive while it runs, even if it removes itself.
ListenerId Runtime::addKeyListener(std::function<void(KeyboardEvent&)> listener) {
    ListenerId id = _nextId++;
    _keyListeners.push_back({id, std::make_shared<std::function<void(KeyboardEvent&)>>(std::move(listener))});
    return id;
}

// Takes ids of both key-down and key-up listeners; as they share a counter, searching both lists
// cannot remove the wrong one.
void Runtime::removeKeyListener(ListenerId id) {
    std::erase_if(_keyListeners, [id](const Key& k) { return k.id == id; });
    std::erase_if(_keyUpListeners, [id](const KeyUp& k) { return k.id == id; });
}

bool Runtime::hasKeyListener(ListenerId id) const {
    return std::any_of(_keyListeners.begin(), _keyListeners.end(), [id](const Key& k) { return k.id == id; });
}

// Walks a copy of the list, so listeners may add and remove others. If listeners 1, 2 and 3 are
// registered and 1 removes 2 and adds 4, then 1 and 3 run, and 4 waits for the next key. The event
// is logged even when it was stopped or nobody listened.
void Runtime::dispatchKey(KeyboardEvent& event) {
    const std::vector<Key> listeners = _keyListeners;
    for (const Key& key : listeners) {
        if (event.isStopped()) break;
        // Calling an empty std::function would throw, so such a listener is passed over.
        if (!hasKeyListener(key.id) || !*key.fn) continue;
        (*key.fn)(event);
    }
    EventLog::emit("key", {{"code", event.keyCode()}, {"cancelled", event.isDefaultPrevented()}});
}

ListenerId Runtime::addKeyUpListener(std::function<void(int keyCode)> listener) {
    ListenerId id = _nextId++;
    _keyUpListeners.push_back({id, std::make_shared<std::function<void(int)>>(std::move(listener))});
    return id;
}

// Same copy and recheck as dispatchKey, but listeners get a bare code and so cannot stop delivery
// or cancel.
void Runtime::dispatchKeyUp(int keyCode) {
    const std::vector<KeyUp> listeners = _keyUpListeners;
    for (const KeyUp& key : listeners) {
        bool still = std::any_of(_keyUpListeners.begin(), _keyUpListeners.end(),
                                 [&key](const KeyUp& k) { return k.id == key.id; });
        if (still && *key.fn) (*key.fn)(keyCode);
    }
    EventLog::emit("keyup", {{"code", keyCode}});
}

ListenerId Runtime::addActivateListener(std::function<void()> listener) {
    ListenerId id = _nextId++;
    // Both lifecycle kinds share one list, and the flag tells them apart, so one remove method
    // serves both.
    _lifeListeners.push_back({id, true, std::make_shared<std::function<void()>>(std::move(listener))});
    return id;
}

ListenerId Runtime::addDeactivateListener(std::function<void()> listener) {
    ListenerId id = _nextId++;
    _lifeListeners.push_back({id, false, std::make_shared<std::function<void()>>(std::move(listener))});
    return id;
}

void Runtime::removeLifecycleListener(ListenerId id) {
    std::erase_if(_lifeListeners, [id](const Life& l) { return l.id == id; });
}

void Runtime::dispatchLifecycle(bool activate) {
    const std::vector<Life> listeners = _lifeListeners;
    for (const Life& life : listeners) {
        if (life.activate != activate || !*life.fn) continue;
        bool still = std::any_of(_lifeListeners.begin(), _lifeListeners.end(),
                                 [&](const Life& l) { return l.id == life.id; });
        if (still) (*life.fn)();
    }
}

void Runtime::dispatchActivate() {
    dispatchLifecycle(true);
}

void Runtime::dispatchDeactivate() {
    dispatchLifecycle(false);
}

ListenerId Runtime::addOrientationListener(std::function<void(OrientationChange&)> listener) {
    ListenerId id = _nextId++;
    _orientationListeners.push_back(
        {id, std::make_shared<std::function<void(OrientationChange&)>>(std::move(listener))});
    return id;
}

void Runtime::removeOrientationListener(ListenerId id) {
    std::erase_if(_orientationListeners, [id](const Orientation& o) { return o.id == id; });
}

// Listeners share one change object: a later one sees what an earlier one set, and the log records
// the state after the last.
void Runtime::dispatchOrientation(OrientationChange& change) {
    const std::vector<Orientation> listeners = _orientationListeners;
    for (const Orientation& o : listeners) {
        bool still = std::any_of(_orientationListeners.begin(), _orientationListeners.end(),
                                 [&o](const Orientation& l) { return l.id == o.id; });
        if (still && *o.fn) (*o.fn)(change);
    }
    EventLog::emit("orientation",
                   {{"orientation", change.afterOrientation}, {"cancelled", change.defaultPrevented}});
}

// The hook runs on every call, also when the value stays the same.
void Runtime::setKeepAwake(bool keepAwake) {
    _keepAwake = keepAwake;
    if (onKeepAwakeChanged) onKeepAwakeChanged(keepAwake);
}

// Records the request and returns; it does not end the process itself. Flag and status are set
// before the hook, so the hook can already read them. A second call replaces the status.
void Runtime::quit(int status) {
    _quit = true;
    _exitStatus = status;
    if (onQuit) onQuit(status);
    EventLog::emit("quit", {{"status", status}});
}

void Runtime::fail(int status, const std::string& reason) {
    std::cerr << _identity.name << ": " << reason << std::endl;
    quit(status);
}

// The hook runs before the trim, because only memory it has already freed can go back to the
// system; the report then shows what is left.
void Runtime::reclaimMemory(bool immediate) {
    if (immediate) {
        if (onReclaim) onReclaim();
        trimHeap();
        reportHeap(_identity);
        return;
    }
    auto loop = EventLoop::mainPtr();
    // Compared by loop and not by a plain flag: if the main loop was replaced before its task ran,
    // the pointers differ and a new task is posted on the new loop.
    if (_reclaimPostedOn.lock() == loop) return; // one is already waiting for this turn
    _reclaimPostedOn = loop;
    loop->post([this] {
        // Cleared before the hook, so that a request made from inside it posts a task of its own.
        _reclaimPostedOn.reset();
        if (onReclaim) onReclaim();
        trimHeap();
        reportHeap(_identity);
    });
}

// Leaves the identity and the id counter as they are, so an id handed out before the reset never
// matches a listener added after it.
void Runtime::reset() {
    _caps = Capabilities{};
    _installDir = ".";
    _storageDir.clear();
    _descriptorFile.clear();
    _keyListeners.clear();
    _keyUpListeners.clear();
    _lifeListeners.clear();
    _orientationListeners.clear();
    _keepAwake = false;
    _quit = false;
    _exitStatus = 0;
    onKeepAwakeChanged = nullptr;
    onQuit = nullptr;
    onReclaim = nullptr;
    _reclaimPostedOn.reset();
}

} // namespace kite
