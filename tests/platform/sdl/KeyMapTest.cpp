#include "platform/sdl/KeyMap.h"
#include "platform/core/KeyboardEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace kite;

TEST(KeyMap, RemoteKeysAndTheirKeyboardEquivalentsGetTheEngineCodes) {
    struct Case {
        SDL_Keycode sdl;
        int code;
    };
    const Case cases[] = {
        {SDLK_LEFT, 37},
        {SDLK_UP, 38},
        {SDLK_RIGHT, 39},
        {SDLK_DOWN, 40},
        {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13},
        {SDLK_HOME, 36},
        {SDLK_AC_HOME, 36},
        {SDLK_APPLICATION, 16777234},
        {SDLK_MENU, 16777234},
        {SDLK_F1, 16777234},
        {SDLK_ESCAPE, 16777238},
        {SDLK_BACKSPACE, 16777238},
        {SDLK_AC_BACK, 16777238},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyMap::toKeyCode(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

TEST(KeyMap, OtherKeysKeepTheirSdlKeycode) {
    for (SDL_Keycode k : {SDLK_a, SDLK_SPACE, SDLK_F2, SDLK_PAGEUP, SDLK_KP_8, SDLK_TAB})
        EXPECT_EQ(KeyMap::toKeyCode(k), k) << SDL_GetKeyName(k);
}

TEST(KeyMap, ScriptNamesAndNumbers) {
    EXPECT_EQ(KeyMap::codeForName("Left"), KeyCode::LEFT);
    EXPECT_EQ(KeyMap::codeForName("Enter"), KeyCode::ENTER);
    EXPECT_EQ(KeyMap::codeForName("Home"), KeyCode::HOME);
    EXPECT_EQ(KeyMap::codeForName("Menu"), KeyCode::MENU);
    EXPECT_EQ(KeyMap::codeForName("Back"), KeyCode::BACK);
    EXPECT_EQ(KeyMap::codeForName("65"), 65);
    for (const char* bad : {"left", "OK", "", "12a", "-3", "0", "99999999999"})
        EXPECT_FALSE(KeyMap::codeForName(bad).has_value()) << bad;
}
