// HostPlatform in a browser page. The page's side of each hook is described in web/HOOKS.md; the storage
// folder is mounted and read in by web/storage.pre.js (beside this file) before main() runs.
#include "platform/sdl/HostPlatform.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/sdl/KeyMap.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <cmath>
#include <fstream>
#include <string>

namespace kite {

namespace {

/// The storage folder that storage.pre.js mounts.
constexpr const char* STORAGE_DIR = "/storage";
/// Where a script given by the page is written for the host to load.
constexpr const char* PAGE_SCRIPT = "/tmp/page-script.txt";

std::string g_text;                 // what kitePageText last handed over
std::function<bool()> g_step;       // the host's turn while the run lasts
long g_timeout = 0;                 // the pending wakeAfter, or 0
double g_timeoutDue = 0;            // when it is due (emscripten_get_now)

// clang-format off
// Hands the page's text `which` to kitePageBuffer; returns its length, or -1 when there is none.
// 0: the script (window.velmiScript, else the address's ?script=), 1: whether events are wanted
// (window.velmiEvents is an array, or the address has ?events), 2: the storage's state, 3: ?verbose.
EM_JS(int, kitePageText, (int which), {
    var params = new URLSearchParams(typeof location !== "undefined" ? location.search : "");
    var text = null;
    if (which === 0) {
        if (typeof window !== "undefined" && typeof window.velmiScript === "string") text = window.velmiScript;
        else if (params.has("script")) text = params.get("script");
    } else if (which === 1) {
        if (typeof window !== "undefined" && (Array.isArray(window.velmiEvents) || params.has("events"))) {
            if (!Array.isArray(window.velmiEvents)) window.velmiEvents = [];
            text = "1";
        }
    } else if (which === 2) {
        var s = Module.velmiStorage;
        text = s ? (s.ok ? "ok" : "failed: " + (s.reason || "unknown")) : "failed: not mounted";
    } else if (which === 3) {
        if (params.has("verbose")) text = "1";
    }
    if (text === null) return -1;
    var bytes = new TextEncoder().encode(text);
    var p = _kitePageBuffer(bytes.length);
    if (bytes.length) HEAPU8.set(bytes, p);
    return bytes.length;
});

// One line of the events channel to the page: console.log with a prefix, and window.velmiEvents.
EM_JS(void, kitePageEvent, (const char* line, int length), {
    var text = new TextDecoder().decode(HEAPU8.subarray(line, line + length));
    console.log("velmi-event " + text);
    if (typeof window !== "undefined" && Array.isArray(window.velmiEvents)) {
        try { window.velmiEvents.push(JSON.parse(text)); } catch (e) {}
    }
});

EM_JS(int, kiteInnerWidth, (), { return Math.max(1, Math.round(window.innerWidth || 0)); });
EM_JS(int, kiteInnerHeight, (), { return Math.max(1, Math.round(window.innerHeight || 0)); });

// Copies the storage folder out to IndexedDB; a save during a copy makes one more copy after it.
// Module.velmiStorage.pending counts the saves not yet copied (the page waits for 0 before a reload).
EM_JS(void, kiteStorageSync, (), {
    var s = Module.velmiStorage;
    if (!s || !s.ok) return;
    s.pending = (s.pending || 0) + 1;
    if (s.syncing) { s.again = true; return; }
    var run = function() {
        var counted = s.pending;
        s.syncing = true;
        s.again = false;
        FS.syncfs(false, function(err) {
            if (err) { console.warn("velmi: storage not written to IndexedDB: " + err); s.failures = (s.failures || 0) + 1; }
            else s.written = (s.written || 0) + 1;
            s.pending = Math.max(0, s.pending - counted);
            if (s.again) run(); else s.syncing = false;
        });
    };
    run();
});

// Whether the audio context waits for a gesture; if so, the first tap, click or key starts it, and the
// page hears of both (window.velmiAudioLocked(locked)).
EM_JS(int, kiteAudioWatch, (), {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    var tell = function(locked) {
        if (typeof window !== "undefined" && typeof window.velmiAudioLocked === "function") {
            try { window.velmiAudioLocked(locked); } catch (e) { console.warn(e); }
        }
    };
    if (!ctx) { tell(false); return 0; }
    var locked = ctx.state !== "running";
    tell(locked);
    if (!locked) return 0;
    var kinds = ["pointerdown", "pointerup", "touchstart", "touchend", "mousedown", "keydown", "keyup"];
    var unlock = function() {
        if (ctx.state === "running") return;
        ctx.resume().then(function() {
            if (ctx.state !== "running") return;
            kinds.forEach(function(k) { document.removeEventListener(k, unlock, true); });
            tell(false);
            _kiteAudioUnlocked();
        }, function() {});
    };
    kinds.forEach(function(k) { document.addEventListener(k, unlock, true); });
    return 1;
});

// The run is over: the sound stops, and the page shows its "bye" screen (window.velmiBye(status)), or a
// blank one; an installed app (display-mode standalone) closes its window.
EM_JS(void, kitePageBye, (int status), {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.suspend) { try { ctx.suspend(); } catch (e) {} }
    if (typeof window.velmiBye === "function") { try { window.velmiBye(status); return; } catch (e) { console.warn(e); } }
    var standalone = window.matchMedia && window.matchMedia("(display-mode: standalone)").matches;
    if (standalone) { try { window.close(); } catch (e) {} }
    document.body.innerHTML = "";
    document.body.style.background = "#000";
    var bye = document.createElement("div");
    bye.id = "bye";
    bye.textContent = "bye";
    bye.style.cssText = "color:#888;font:24px sans-serif;text-align:center;margin-top:40vh";
    document.body.appendChild(bye);
});
// clang-format on

std::string pageText(int which, bool* present = nullptr) {
    int n = kitePageText(which);
    if (present) *present = n >= 0;
    return n > 0 ? g_text.substr(0, std::size_t(n)) : std::string();
}

void tick() {
    if (g_step && !g_step()) {
        g_step = nullptr;
        emscripten_cancel_main_loop();
        if (g_timeout) emscripten_clear_timeout(g_timeout);
        g_timeout = 0;
    }
}

void onTimeout(void*) {
    g_timeout = 0;
    tick();
}

// The TV browsers' remote keys, which SDL's own handler drops; delivered on the loop as SDL's keys are.
EM_BOOL onRemoteKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (!KeyMap::sdlDropsBrowserKey(int(e->keyCode), e->code[0] != '\0')) return EM_FALSE;
    const int code = KeyMap::fromBrowserKeyCode(int(e->keyCode));
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const bool repeat = e->repeat;
    EventLoop::main().post([down, repeat, key = code] {
        if (down) {
            KeyboardEvent event(key, repeat);
            Runtime::instance().dispatchKey(event);
        } else {
            Runtime::instance().dispatchKeyUp(key);
        }
    });
    return EM_TRUE; // the browser's own Back (leaving the page) does not happen
}

} // namespace

bool HostPlatform::inBrowser() {
    return true;
}

void HostPlatform::prepare(HostOptions& options) {
    if (pageText(3) == "1") options.verbose = true;
    bool wanted = false;
    pageText(1, &wanted);
    if (wanted && options.eventsFile.empty())
        EventLog::addListener([](const nlohmann::json& event) {
            std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            kitePageEvent(line.data(), int(line.size()));
        });
    bool given = false;
    std::string script = pageText(0, &given);
    if (given && options.scriptFile.empty() && !options.monkeyInputs) {
        std::ofstream(PAGE_SCRIPT, std::ios::binary | std::ios::trunc) << script;
        options.scriptFile = PAGE_SCRIPT;
    }

    // The storage folder lives in IndexedDB, read in before main(); every save is copied out after it.
    const std::string storage = pageText(2);
    if (options.storageDir.empty()) options.storageDir = STORAGE_DIR;
    if (storage != "ok") trace("storage: settings are kept for this visit only:", storage);
    EventLog::emit("storage", {{"persistent", storage == "ok"}, {"state", storage}});
    setFileWrittenHook([dir = std::string(STORAGE_DIR) + "/"](const std::filesystem::path& file) {
        if (file.string().rfind(dir, 0) == 0) kiteStorageSync();
    });

    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onRemoteKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onRemoteKey);
}

std::optional<std::pair<int, int>> HostPlatform::windowSize() {
    return std::make_pair(kiteInnerWidth(), kiteInnerHeight());
}

bool HostPlatform::highDpi() {
    return true;
}

void HostPlatform::audioOpened() {
    const bool locked = kiteAudioWatch() != 0;
    EventLog::emit("audio", {{"locked", locked}});
}

void HostPlatform::run(std::function<bool()> step) {
    g_step = std::move(step);
    // The browser calls tick on every animation frame; main() does not go on (its objects stay).
    emscripten_set_main_loop(tick, 0, 1);
}

void HostPlatform::wakeAfter(double ms) {
    if (!g_step) return;
    const double due = emscripten_get_now() + std::max(0.0, ms);
    if (g_timeout && g_timeoutDue <= due) return; // an earlier turn is asked for already
    if (g_timeout) emscripten_clear_timeout(g_timeout);
    g_timeoutDue = due;
    g_timeout = emscripten_set_timeout(onTimeout, std::max(0.0, ms), nullptr);
}

void HostPlatform::ended(int status) {
    kitePageBye(status);
}

} // namespace kite

extern "C" {

// Where the page puts a text of `size` bytes for kitePageText.
EMSCRIPTEN_KEEPALIVE char* kitePageBuffer(int size) {
    kite::g_text.assign(std::size_t(std::max(0, size)), '\0');
    return kite::g_text.data();
}

// The first gesture has started the sound.
EMSCRIPTEN_KEEPALIVE void kiteAudioUnlocked() {
    kite::EventLoop::main().post([] { kite::EventLog::emit("audio", {{"locked", false}}); });
}
}
