#pragma once

#include <optional>
#include <string_view>

namespace kite {

/// Translates keyboard and remote keys into the engine's key codes (KeyCode). The remote's keys and their
/// PC keyboard equivalents get the engine's codes; every other key gets its SDL keycode marked with
/// OTHER_KEY, so that no printable key (whose SDL keycode is its character: the apostrophe is 39, the
/// remote's Right) can pass for one of the remote's keys.
///
///     KeyboardEvent event(KeyMap::toKeyCode(e.key.keysym.sym));
///     Runtime::instance().dispatchKey(event);
class KeyMap {
public:
    /// Set on the code of every key outside the remote's set; above every SDL keycode's own bits and every
    /// remote code.
    static constexpr int OTHER_KEY = 0x20000000;

    /// Engine key code for an SDL keycode (SDL_Keycode).
    static int toKeyCode(int sdlKeycode);
    /// Engine key code for a key that a browser reports by its DOM keyCode alone, for the keys that SDL's
    /// browser backend drops: it takes a key by its DOM `code` name ("ArrowLeft"), which TV browsers
    /// leave empty for their remote's keys, and knows no keyCode from 256 on. Arrows (37 to 40), Enter
    /// (13), Home (36); Back: Backspace (8), Escape (27), 461 (HbbTV, webOS), 10009 (Tizen); Menu:
    /// ContextMenu (93), F1 (112); Tizen's Exit (10182) is Home. The colour keys (403 to 406 on HbbTV,
    /// webOS and Tizen) and every other key are other keys, as on the desktop: they reach the listeners
    /// and do nothing.
    static int fromBrowserKeyCode(int domKeyCode);
    /// Whether SDL's browser backend drops a key: it has no DOM `code` name, or a keyCode from this on.
    static constexpr int FIRST_BROWSER_ONLY_CODE = 256;
    static bool sdlDropsBrowserKey(int domKeyCode, bool hasCodeName) {
        return !hasCodeName || domKeyCode >= FIRST_BROWSER_ONLY_CODE;
    }
    /// Engine key code for a name as scripts write it: Left, Up, Right, Down, Enter, Home, Menu, Back
    /// (case-sensitive), or a positive decimal key code. Nothing for anything else.
    static std::optional<int> codeForName(std::string_view name);
};

} // namespace kite
