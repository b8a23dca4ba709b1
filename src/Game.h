#pragma once

#include "views/DirectorHost.h"
#include "views/ProgressUI.h"
#include "views/UI.h"

#include "platform/display/Container.h"

#include <memory>
#include <optional>

namespace velmi {

/// The root display object: three layers, bottom to top, for the current screen, the boxes opened over
/// it, and one overlay (loading or waiting). It is the director's host: the director drives the layers
/// through `DirectorHost`, and its state lives here; start-up puts the first screen up.
///
///     auto game = std::make_shared<Game>();
///     game->start(UIClass::of<LoadingUI>(), UIClass::of<WaitingUI>());
///     game->showUI(mainScreen);
class Game : public kite::Container, public DirectorHost {
public:
    Game();

    /// Creates and initialises the overlays (each loads its own package) and makes this the director's host.
    void start(const std::optional<UIClass>& loadingClass, const std::optional<UIClass>& waitingClass);

    const std::shared_ptr<kite::Container>& main() const { return _main; }
    const std::shared_ptr<kite::Container>& box() const { return _box; }
    const std::shared_ptr<kite::Container>& tip() const { return _tip; }
    const std::shared_ptr<UI>& currUI() const { return _currUI; }
    const std::shared_ptr<ProgressUI>& loading() const { return _loading; }
    const std::shared_ptr<UI>& waiting() const { return _waiting; }

    /// Makes `ui` the current screen; closes every box and the overlay.
    void showUI(const std::shared_ptr<UI>& ui);
    /// Shows `vi` on top of the box layer; removes the overlay.
    void showBox(const std::shared_ptr<UI>& vi) override;
    void showLoading(bool visible) override;
    void showWaiting(bool visible);
    /// Progress of the loading overlay, once it is initialised and shown.
    void showPercent(double value) override;
    /// Shrinks the whole picture about the stage's centre to the parents' chosen share of the screen
    /// (ParentSettings::stagePercent), for TVs that cut the edges; 100 % leaves it as it is.
    void applyInset() override;

    // The rest of the director's view of the layers.
    std::shared_ptr<UI> currentScreen() const override { return _currUI; }
    void showScreen(const std::shared_ptr<UI>& ui) override { showUI(ui); }
    void clearScreens() override;
    std::vector<std::shared_ptr<UI>> boxes() const override;
    void removeBox(const std::shared_ptr<UI>& box) override;
    void removeBoxes() override;
    /// Stop or resume the current screen (boxes are left alone).
    void stop();
    void resume();

private:
    std::shared_ptr<kite::Container> _main, _box, _tip;
    std::shared_ptr<UI> _currUI;
    std::shared_ptr<ProgressUI> _loading;
    std::shared_ptr<UI> _waiting;
};

} // namespace velmi
