#pragma once

#include "platform/assets/AssetManager.h"
#include "platform/core/EventLoop.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/Runtime.h"
#include "views/DirectorHost.h"
#include "views/UI.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

namespace velmi {

/// The application's one screen director (static members only). It changes the current screen,
/// opens boxes over it and closes them, stopping and resuming what becomes covered or uncovered, and
/// hands every remote-control key to the top box or, with no box open, to the current screen. It works
/// on the layers of its host (`DirectorHost`, which `Game` is), and the host owns what the director keeps
/// while screens come and go (loads under way, the box cache, the key guard); what `init` stores is kept
/// for the whole run.
///
///     UIDirector::init("TV", "1920x1080", 1920, 1080);
///     UIDirector::openBox(UIClass::of<ExitUI>(), {}, nullptr, true);
///     UIDirector::closeBox(box);
///
/// Keys: a key-down within 100 ms of the last accepted one is ignored altogether (the guard is a 100 ms
/// timer; one that is overdue only because the loop was held up no longer counts); Home, Menu and Back
/// are stopped and their default action cancelled before their hook runs. Menu acts when it is let go:
/// let go within MENU_HOLD_MS, `onTVMenu` runs; held that long, `onTVMenuHold` runs instead and the
/// let-go does nothing.
///
/// Requests: a box is asked for by a screen (or a box) and shows only while that one is still on
/// display. A box still loading when its asker goes (its screen replaced, its box closed) is dropped
/// with its load, unshown; a screen that changes what it shows in place (the main screen's deck closing)
/// drops its own requests with `dropRequests`.
///
/// Each operation reports itself on the events channel: "ui.replace", "box.request", "box.refused",
/// "box.open", "box.drop", "box.close", "key.hook", "key.ignored", "key.hold" (docs/events.md).
class UIDirector {
public:
    /// Constructing the director is a programming error: it has only static members.
    UIDirector();

    static constexpr double KEY_GUARD_MS = 100;
    /// Menu held down this long (no key-up meanwhile) runs the `onTVMenuHold` hook in place of `onTVMenu`.
    static constexpr double MENU_HOLD_MS = 2000;

    /// Stores the four values, makes the director active and, on the "TV" platform, starts listening for
    /// keys.
    static void init(const std::string& platform = "iOS", const std::string& aspect = "1920x1080",
                     int width = 1920, int height = 1080);
    /// Stores `active` and attaches (true) or detaches (false) the key listener.
    static void toggle(bool active);

    /// Makes a new screen of `className` current, loading its package first unless `assets` holds it.
    /// Returns the new screen at once (or the locked one, or nothing).
    static std::shared_ptr<UI> replaceUI(const std::optional<UIClass>& className, Vars vars = {},
                                         std::shared_ptr<kite::AssetManager> assets = nullptr);
    /// Opens a box of `className` over the current screen; with `cache`, a box that is never disposed
    /// is kept and shown again at once next time. `asker` is the screen or box that wants it (nothing:
    /// whoever takes the keys now, the top box or else the current screen); the box does not open once
    /// its asker is off display.
    static std::shared_ptr<UI> openBox(const std::optional<UIClass>& className, Vars vars = {},
                                       std::shared_ptr<kite::AssetManager> assets = nullptr,
                                       bool cache = false, const std::shared_ptr<UI>& asker = nullptr);
    /// Drops every box `asker` asked for that has not shown yet: its load is cancelled and freed, the box
    /// disposed unshown ("box.drop"), and what it had stopped resumes unless another box is on its way.
    static void dropRequests(const std::shared_ptr<UI>& asker);
    /// Boxes asked for and not shown yet.
    static std::size_t pendingBoxes();
    /// Package loads of screens and boxes under way.
    static std::size_t loadsUnderWay();
    /// Closes `box` (nothing given: every box) and resumes what is uncovered.
    static void closeBox(const std::shared_ptr<UI>& box = nullptr);
    /// The key dispatcher. Repeats of a held OK, Home, Menu or Back are dropped; arrows repeat.
    static void onTVPressKey(kite::KeyboardEvent& event);
    /// A key let go: Menu let go before its hold fired runs `onTVMenu` of the key target.
    static void onTVReleaseKey(int keyCode);

    /// The layers the director works on (nothing before the host starts, or after it has gone).
    static std::shared_ptr<DirectorHost> host();
    static void setHost(const std::shared_ptr<DirectorHost>& host);
    /// Whether `ui` is the current screen with a box open over it.
    static bool covered(const UI& ui);
    /// Fits the host's layers to the share of the screen the parents chose.
    static void applyInset();
    static const std::string& platform();
    static const std::string& aspect();
    static int width();
    static int height();
    static bool active();
    /// Whether the key repeat guard is set.
    static bool keyGuard();

private:
    static void attachKeys();
    static void detachKeys();
    static void cancelMenuHold();
    /// A screen's or a box's asset manager; a box's keeps its pictures' files, so that a cached box frees
    /// its pixels while it is closed.
    static std::shared_ptr<kite::AssetManager> newAssetManager(bool releasable = false);
};

} // namespace velmi
