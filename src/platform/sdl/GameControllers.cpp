/*
 * Keeps a handle on each attached controller and turns its buttons into engine key codes. The
 * owner passes SDL events to handle, which opens, closes or looks up a controller in the map by
 * instance id. If the subsystem did not start, handle ignores every event.
 */
#include "platform/sdl/GameControllers.h"

#include "platform/core/KeyboardEvent.h"
#include "platform/core/Trace.h"

#include <SDL.h>

namespace kite {

void GameControllers::Closer::operator()(_SDL_GameController* c) const {
    SDL_GameControllerClose(c);
}

GameControllers::GameControllers() : _subsystem(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    if (!_subsystem) trace("game controllers unavailable:", SDL_GetError());
}

GameControllers::~GameControllers() {
    // The map would otherwise be destroyed after this body, closing controllers when their
    // subsystem has already been shut down.
    _open.clear();
    // SDL counts the starts of a subsystem, so only a successful start may be matched by a quit.
    if (_subsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::optional<int> GameControllers::keyCodeForButton(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return KeyCode::LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return KeyCode::UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return KeyCode::RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return KeyCode::DOWN;
    case SDL_CONTROLLER_BUTTON_A:
        return KeyCode::ENTER;
    case SDL_CONTROLLER_BUTTON_B:
        return KeyCode::BACK;
    case SDL_CONTROLLER_BUTTON_START:
        return KeyCode::MENU;
    default:
        return std::nullopt;
    }
}

std::optional<int> GameControllers::handle(const SDL_Event& e) {
    if (!_subsystem) return std::nullopt;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // `which` is the device index here, and the instance id in every later event.
        SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
        if (!c) {
            trace("cannot open game controller", e.cdevice.which, SDL_GetError());
            break;
        }
        int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        trace("game controller", id, SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "");
        // SDL returns the same pointer with its open count raised from 1 to 2; reset then closes
        // the old handle once, bringing the count back to 1.
        _open[id].reset(c); // a second report of the same controller keeps one handle
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        // Erasing the entry closes the controller through Closer; an id that was never opened is
        // simply not found.
        _open.erase(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: // the same key's code: the caller tells a press from a release
        if (_open.count(e.cbutton.which)) return keyCodeForButton(e.cbutton.button);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace kite
