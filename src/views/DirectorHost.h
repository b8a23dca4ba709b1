#pragma once

#include "views/UI.h"

#include <memory>
#include <vector>

namespace velmi {

struct DirectorState;

/// What the screen director drives: a layer with the current screen, a layer of boxes over it and an
/// overlay that shows loads; and the director's own state (loads and boxes under way, the box cache, the
/// key guard), which lives as long as its host. `Game` is the program's host; a test makes its own host
/// and a fresh director comes with it.
///
///     auto host = std::make_shared<Game>();
///     UIDirector::setHost(host); // Game::start does this
///     UIDirector::openBox(UIClass::of<ExitUI>());
class DirectorHost {
public:
    DirectorHost();
    virtual ~DirectorHost();
    DirectorHost(const DirectorHost&) = delete;
    DirectorHost& operator=(const DirectorHost&) = delete;

    // --- the screen layer -------------------------------------------------------------------------
    virtual std::shared_ptr<UI> currentScreen() const = 0;
    /// Makes `ui` the current screen; closes every box and the overlay.
    virtual void showScreen(const std::shared_ptr<UI>& ui) = 0;
    /// Takes the current screen and every box off display (a new screen is loading under the overlay).
    virtual void clearScreens() = 0;

    // --- the box layer ----------------------------------------------------------------------------
    /// The open boxes, bottom to top.
    virtual std::vector<std::shared_ptr<UI>> boxes() const = 0;
    /// Puts `box` on top of the box layer and shows the layer; removes the overlay.
    virtual void showBox(const std::shared_ptr<UI>& box) = 0;
    virtual void removeBox(const std::shared_ptr<UI>& box) = 0;
    /// Removes every box and hides the layer.
    virtual void removeBoxes() = 0;

    // --- the overlay and the layers' size ---------------------------------------------------------
    virtual void showLoading(bool visible) = 0;
    /// Progress of the loading overlay, from 0 to 1.
    virtual void showPercent(double ratio) = 0;
    /// Fits the layers to the share of the screen the parents chose.
    virtual void applyInset() = 0;

    DirectorState& directorState() { return *_director; }

private:
    std::unique_ptr<DirectorState> _director;
};

} // namespace velmi
