#pragma once

#include <map>
#include <memory>
#include <optional>

union SDL_Event;
struct _SDL_GameController;

namespace kite {

/// Remotes and pads that SDL knows as game controllers, read as the remote's keys: the D-pad gives the
/// arrows, A gives OK, B gives Back and Start gives Menu (engine codes, KeyCode); other buttons do
/// nothing. Controllers are opened as SDL reports them attached (those present at the start are reported
/// too) and closed as they are removed. Made after SDL's video has started; destroyed before SDL quits.
///
///     GameControllers pads;
///     if (auto code = pads.handle(sdlEvent)) dispatchKey(*code);
class GameControllers {
public:
    GameControllers();
    ~GameControllers();
    GameControllers(const GameControllers&) = delete;
    GameControllers& operator=(const GameControllers&) = delete;

    /// Opens or closes a controller for an attach or removal event; gives the key code of a button of
    /// the remote's set, pressed or released (the event says which); nothing for any other event.
    std::optional<int> handle(const SDL_Event& e);
    /// Engine key code of a game-controller button (SDL_GameControllerButton), nothing when unmapped.
    static std::optional<int> keyCodeForButton(int button);
    /// Controllers open now.
    std::size_t size() const { return _open.size(); }

private:
    struct Closer {
        void operator()(_SDL_GameController* c) const;
    };
    bool _subsystem = false;
    std::map<int, std::unique_ptr<_SDL_GameController, Closer>> _open; ///< by joystick instance id
};

} // namespace kite
