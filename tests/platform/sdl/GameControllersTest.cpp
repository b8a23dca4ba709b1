/*
 * Checks how SDL controller events become key codes, first through the button table alone and then
 * with a virtual pad on SDL's real event queue. The fixture attaches the pad, and pump passes the
 * queued events to GameControllers, which opens and closes pads and returns codes for mapped
 * buttons. The device index and joystick handle are shared with TearDown, so that a test that
 * stops early is still cleaned up.
 */
#include "platform/sdl/GameControllers.h"
#include "platform/core/KeyboardEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kite;

namespace {

/// SDL's events subsystem with a virtual pad of the game-controller kind, attached and removed at will.
class GameControllersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    // Undoes the setup in reverse: the handle is closed before its device is detached, and SDL's
    // events go last. A null joystick or a device of -1 means there is nothing to undo.
    void TearDown() override {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    int attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // The test presses joystick buttons by their controller enum values, so the pad needs as
        // many as the enum has.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test remote";
        return SDL_JoystickAttachVirtualEx(&desc);
    }
    /// Hands every pending SDL event to `pads`; the key codes it gave.
    std::vector<int> pump(GameControllers& pads) {
        // Reads the devices' present state, so that a virtual press or a new pad is queued as an
        // event before the queue is emptied.
        SDL_GameControllerUpdate();
        std::vector<int> codes;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (auto code = pads.handle(e)) codes.push_back(*code);
        return codes;
    }
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

} // namespace

TEST(GameControllerButtons, DpadIsTheArrowsAIsOkBIsBackStartIsMenu) {
    struct Case {
        SDL_GameControllerButton button;
        // Empty for a button that stands for no key.
        std::optional<int> code;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::UP},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::RIGHT}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::DOWN},
        {SDL_CONTROLLER_BUTTON_A, KeyCode::ENTER},          {SDL_CONTROLLER_BUTTON_B, KeyCode::BACK},
        {SDL_CONTROLLER_BUTTON_START, KeyCode::MENU},       {SDL_CONTROLLER_BUTTON_X, std::nullopt},
        {SDL_CONTROLLER_BUTTON_BACK, std::nullopt},         {SDL_CONTROLLER_BUTTON_GUIDE, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameControllers::keyCodeForButton(c.button), c.code) << c.button;
}

TEST_F(GameControllersTest, OpensAnAttachedPadReadsItsButtonsAndClosesItWhenRemoved) {
    GameControllers pads;
    pump(pads);
    ASSERT_EQ(pads.size(), 0u);
    device = attach();
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_TRUE(pump(pads).empty());
    ASSERT_EQ(pads.size(), 1u);

    // A handle of the test's own, needed to set virtual buttons; GameControllers opened the pad
    // separately.
    joystick = SDL_JoystickOpen(device);
    ASSERT_TRUE(joystick) << SDL_GetError();
    std::vector<std::string> codes;
    // X has no key and adds nothing, so four buttons give six entries. Press and release return
    // the same code.
    for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X,
                                       SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_B}) {
        SDL_JoystickSetVirtualButton(joystick, b, SDL_PRESSED);
        for (int code : pump(pads))
            codes.push_back("down " + std::to_string(code));
        SDL_JoystickSetVirtualButton(joystick, b, SDL_RELEASED); // the same key, let go
        for (int code : pump(pads))
            codes.push_back("up " + std::to_string(code));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"down 13", "up 13", "down 39", "up 39", "down 16777238",
                                               "up 16777238"}));

    // Resetting both fields keeps TearDown from closing the handle or detaching the device again.
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    SDL_JoystickDetachVirtual(device);
    device = -1;
    pump(pads);
    EXPECT_EQ(pads.size(), 0u);
}
