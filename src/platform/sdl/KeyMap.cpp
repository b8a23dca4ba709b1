/*
 * Brings keys from SDL, from a browser and from script words down to one set of engine codes. The
 * two translators for real keys fold several keys into one remote code and mark the rest with
 * OTHER_KEY, while script names and numbers are looked up without any marking. The functions keep
 * no state.
 */
#include "platform/sdl/KeyMap.h"

#include "platform/core/KeyboardEvent.h"

#include <SDL.h>

#include <charconv>

namespace kite {

int KeyMap::toKeyCode(int sdlKeycode) {
    switch (sdlKeycode) {
    case SDLK_LEFT:
        return KeyCode::LEFT;
    case SDLK_UP:
        return KeyCode::UP;
    case SDLK_RIGHT:
        return KeyCode::RIGHT;
    case SDLK_DOWN:
        return KeyCode::DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SELECT: // the OK button of Android TV remotes
        return KeyCode::ENTER;
    case SDLK_HOME:
    case SDLK_AC_HOME:
        return KeyCode::HOME;
    // X11 reports the Menu key as SDLK_APPLICATION; F1 stands in for it on keyboards without one.
    case SDLK_APPLICATION:
    case SDLK_MENU:
    case SDLK_F1:
        return KeyCode::MENU;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
        return KeyCode::BACK;
    default:
        // The mark keeps the apostrophe (39) apart from the remote's Right: it becomes 0x20000027.
        return sdlKeycode | OTHER_KEY;
    }
}

int KeyMap::fromBrowserKeyCode(int domKeyCode) {
    constexpr int BACKSPACE = 8, ESCAPE = 27, CONTEXT_MENU = 93, F1 = 112;
    constexpr int HBBTV_BACK = 461, TIZEN_BACK = 10009, TIZEN_EXIT = 10182;
    switch (domKeyCode) {
    case KeyCode::LEFT:
    case KeyCode::UP:
    case KeyCode::RIGHT:
    case KeyCode::DOWN:
    case KeyCode::ENTER:
    case KeyCode::HOME:
        return domKeyCode; // the engine's codes are the browser's for these
    case BACKSPACE:
    case ESCAPE:
    case HBBTV_BACK:
    case TIZEN_BACK:
        return KeyCode::BACK;
    case CONTEXT_MENU:
    case F1:
        return KeyCode::MENU;
    case TIZEN_EXIT:
        return KeyCode::HOME;
    default:
        // A colour key such as 403 comes out as 0x20000193, which matches none of the remote's
        // codes.
        return domKeyCode | OTHER_KEY;
    }
}

std::optional<int> KeyMap::codeForName(std::string_view name) {
    struct Named {
        std::string_view name;
        int code;
    };
    static constexpr Named NAMES[] = {
        {"Left", KeyCode::LEFT}, {"Up", KeyCode::UP},       {"Right", KeyCode::RIGHT},
        {"Down", KeyCode::DOWN}, {"Enter", KeyCode::ENTER}, {"Home", KeyCode::HOME},
        {"Menu", KeyCode::MENU}, {"Back", KeyCode::BACK},
    };
    for (const Named& n : NAMES)
        if (n.name == name) return n.code;
    // A number is returned as written, so a script that means the apostrophe key has to give the
    // marked code, 536870951, since 39 is Right.
    int code = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    // Trailing characters, overflow, zero and negative numbers all give nothing, and so does a
    // name in the wrong case, such as "right", because it is no number either.
    if (name.empty() || ec != std::errc() || end != name.data() + name.size() || code <= 0)
        return std::nullopt;
    return code;
}

} // namespace kite
