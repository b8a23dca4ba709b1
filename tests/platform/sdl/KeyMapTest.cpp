#include "platform/sdl/KeyMap.h"
#include "platform/core/KeyboardEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

using namespace kite;

TEST(KeyMap, RemoteKeysAndTheirKeyboardEquivalentsGetTheEngineCodes) {
    struct Case {
        SDL_Keycode sdl;
        int code;
    };
    // The codes are written as numbers and not as KeyCode constants, so a changed constant fails
    // here too. Several keys may share a code: Return, keypad Enter and Select all give 13.
    const Case cases[] = {
        {SDLK_LEFT, 37},          {SDLK_UP, 38},
        {SDLK_RIGHT, 39},         {SDLK_DOWN, 40},
        {SDLK_RETURN, 13},        {SDLK_KP_ENTER, 13},
        {SDLK_SELECT, 13},        {SDLK_HOME, 36},
        {SDLK_AC_HOME, 36},       {SDLK_APPLICATION, 16777234},
        {SDLK_MENU, 16777234},    {SDLK_F1, 16777234},
        {SDLK_ESCAPE, 16777238},  {SDLK_BACKSPACE, 16777238},
        {SDLK_AC_BACK, 16777238},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyMap::toKeyCode(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

TEST(KeyMap, NoOtherKeyTakesARemoteCodeAndEachKeepsItsOwn) {
    // Printable keys are their characters in SDL: ' & ( % $ are 39 38 40 37 36, the remote's Right, Up,
    // Down, Left and Home (AZERTY gives & ' ( on its digit row).
    const std::set<int> remote = {KeyCode::LEFT,  KeyCode::UP,   KeyCode::RIGHT, KeyCode::DOWN,
                                  KeyCode::ENTER, KeyCode::HOME, KeyCode::MENU,  KeyCode::BACK};
    // The same 15 keys as in the test above. They are left out of the sweep because they do give
    // remote codes and share them, so a key newly mapped to the remote has to be added here.
    const std::set<SDL_Keycode> mapped = {SDLK_RETURN,  SDLK_KP_ENTER,    SDLK_SELECT, SDLK_HOME,
                                          SDLK_AC_HOME, SDLK_LEFT,        SDLK_UP,     SDLK_RIGHT,
                                          SDLK_DOWN,    SDLK_APPLICATION, SDLK_MENU,   SDLK_F1,
                                          SDLK_ESCAPE,  SDLK_BACKSPACE,   SDLK_AC_BACK};
    std::vector<SDL_Keycode> keys;
    for (int c = 1; c < 0x3000; ++c) // every character up to the CJK punctuation
        keys.push_back(c);
    // These keycodes have a high bit set that no character has, so the two loops add no keycode
    // twice. A repeat would look like a shared code below.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) // keys without a character: F2, PageUp, the keypad...
        keys.push_back(SDL_SCANCODE_TO_KEYCODE(sc));
    std::set<int> seen;
    for (SDL_Keycode k : keys) {
        if (mapped.count(k)) continue;
        int code = KeyMap::toKeyCode(k);
        EXPECT_FALSE(remote.count(code)) << "SDL keycode " << k << " gives the remote's " << code;
        // The insert reports false when the code is already in the set, which means that an
        // earlier key gave it.
        EXPECT_TRUE(seen.insert(code).second) << "SDL keycode " << k << " shares code " << code;
    }
    // The apostrophe is character 39, the same number as Right. The extra bit keeps the two apart.
    EXPECT_EQ(KeyMap::toKeyCode('\''), '\'' | KeyMap::OTHER_KEY);
}

TEST(KeyMap, ScriptNamesAndNumbers) {
    EXPECT_EQ(KeyMap::codeForName("Left"), KeyCode::LEFT);
    EXPECT_EQ(KeyMap::codeForName("Enter"), KeyCode::ENTER);
    EXPECT_EQ(KeyMap::codeForName("Home"), KeyCode::HOME);
    EXPECT_EQ(KeyMap::codeForName("Menu"), KeyCode::MENU);
    EXPECT_EQ(KeyMap::codeForName("Back"), KeyCode::BACK);
    // A number is taken as the code itself, without the bit that toKeyCode adds to other keys.
    EXPECT_EQ(KeyMap::codeForName("65"), 65);
    // Names are case-sensitive, a number has to fill the whole word and be above zero, and the
    // last one does not fit in an int.
    for (const char* bad : {"left", "OK", "", "12a", "-3", "0", "99999999999"})
        EXPECT_FALSE(KeyMap::codeForName(bad).has_value()) << bad;
}

TEST(KeyMap, BrowserKeysThatSdlDropsGetTheRemoteCodes) {
    struct Case {
        int dom;
        int code;
    };
    const Case cases[] = {
        {37, KeyCode::LEFT},   {38, KeyCode::UP},     {39, KeyCode::RIGHT},  {40, KeyCode::DOWN},
        {13, KeyCode::ENTER},  {36, KeyCode::HOME},   {8, KeyCode::BACK},    {27, KeyCode::BACK},
        {461, KeyCode::BACK},  {10009, KeyCode::BACK}, {93, KeyCode::MENU},  {112, KeyCode::MENU},
        {10182, KeyCode::HOME},
        {403, 403 | KeyMap::OTHER_KEY}, // red: nothing, as on the desktop
        {406, 406 | KeyMap::OTHER_KEY}, // blue
        {65, 65 | KeyMap::OTHER_KEY},   // a letter
        {222, 222 | KeyMap::OTHER_KEY}, // the apostrophe's keyCode is no remote key either
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyMap::fromBrowserKeyCode(c.dom), c.code) << c.dom;
    // SDL delivers a key that has a code name and a keyCode in its table; the rest are the host's.
    EXPECT_FALSE(KeyMap::sdlDropsBrowserKey(27, true));
    EXPECT_TRUE(KeyMap::sdlDropsBrowserKey(37, false));
    EXPECT_TRUE(KeyMap::sdlDropsBrowserKey(461, true));
}
