#pragma once

#include "platform/anim/AnimBundle.h"
#include "platform/core/Runtime.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"

#include <memory>
#include <vector>

namespace kite {

/// The engine preview, shown until the application takes over the entry: a gradient background, a title
/// in Chinese and English, a few images made in code (one turning), and three tiles. The arrow keys move
/// the focus between the tiles; the focused tile wears the remote's highlight (the glow and a 1.2 scale).
/// A tap on a tile focuses it and bounces it (EaseOutBack), OK bounces the focused one, Home or Back
/// quits. A small timeline package (the engine's demo fixture) plays in the lower right corner.
/// Stage 1920 × 1080.
///
///     auto scene = PreviewScene::create("PreviewFont");
///     stage->addChild(scene);
class PreviewScene : public Container {
public:
    static constexpr int STAGE_WIDTH = 1920;
    static constexpr int STAGE_HEIGHT = 1080;
    static constexpr double FOCUS_SCALE = 1.2;
    static constexpr std::uint32_t GLOW_COLOR = 0x8C419C;

    /// A scene whose texts use the registered font `fontName`; it listens to the runtime's keys.
    static std::shared_ptr<PreviewScene> create(const std::string& fontName);
    ~PreviewScene() override;

    int focus() const { return _focus; }
    /// Moves the focus (clamped to the tiles) and the highlight with it.
    void setFocus(int index);
    /// Shrinks a tile and lets it spring back to its scale.
    void bounce(int index);

private:
    void build(const std::string& fontName);
    void onKey(KeyboardEvent& event);
    void highlight(int index, bool on);

    std::vector<std::shared_ptr<Container>> _tiles;
    std::shared_ptr<AnimBundle> _bundle; ///< the timeline package shown in the corner
    std::shared_ptr<TextField> _status;
    int _focus = 0;
    ListenerId _keyListener = 0;
};

} // namespace kite
