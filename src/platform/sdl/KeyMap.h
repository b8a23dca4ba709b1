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
    /// Engine key code for a key that a browser reports by a DOM keyCode that SDL does not know (SDL's
    /// browser backend drops every code past its table, 256 and above): the TV browsers' remote keys.
    /// Back: 461 (HbbTV, webOS), 10009 (Tizen); Tizen's Exit (10182) is Home. The colour keys (403 to 406
    /// on HbbTV, webOS and Tizen) and any other such key are other keys, as on the desktop: they reach
    /// the listeners and do nothing. Nothing for a code below 256: SDL delivers those itself (Escape 27 and
    /// Backspace 8 as Back, ContextMenu and F1 as Menu, the arrows and Enter).
    static std::optional<int> fromBrowserKeyCode(int domKeyCode);
    /// The first DOM keyCode that SDL's browser backend leaves to fromBrowserKeyCode.
    static constexpr int FIRST_BROWSER_ONLY_CODE = 256;
    /// Engine key code for a name as scripts write it: Left, Up, Right, Down, Enter, Home, Menu, Back
    /// (case-sensitive), or a positive decimal key code. Nothing for anything else.
    static std::optional<int> codeForName(std::string_view name);
};

} // namespace kite
