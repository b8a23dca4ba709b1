#pragma once

#include "platform/display/Container.h"

#include <memory>
#include <string>
#include <vector>

namespace kite {

class AnimBundle;
struct MovieSymbol;

struct FrameLabel {
    std::string name;
    int frame; ///< from 1
};

/// A timeline clip made by an AnimBundle: frames from 1 to totalFrames(), labels, its own fps (not
/// the display's), loop on or off. Layers show children that persist while their layer keeps showing
/// the same symbol, so a child clip keeps its own playhead across its parent's keyframes. Child clips
/// play independently of their parent.
///
/// The playhead advances by elapsed time on every displayed frame while the clip is on the stage. For
/// every frame it enters it dispatches EventType::FRAME (with currentFrame() at that frame, also for
/// frames passed within one display frame); a listener that stops or moves the playhead ends that
/// advance. After advancing, ENTER_FRAME listeners see the new frame. A clip that does not loop stops
/// exactly on its last frame.
///
///     auto menu = std::dynamic_pointer_cast<MovieClip>(root->getChildByName("mcMenu"));
///     menu->gotoAndPlay("p1-comeIn");
///     menu->addEventListener(EventType::FRAME, [menu](Event&) { if (menu->currentFrame() == 32) ... });
class MovieClip : public Container {
public:
    MovieClip(std::shared_ptr<const AnimBundle> bundle, std::shared_ptr<const MovieSymbol> symbol);

    int totalFrames() const;
    int currentFrame() const { return _frame; }
    const std::vector<FrameLabel>& labels() const;
    /// Frame of a label, or 0 when the clip has none of that name.
    int frameOfLabel(const std::string& label) const;
    /// The label at or before the current frame ("" when none).
    std::string currentLabel() const;

    double fps() const { return _fps; }
    void setFps(double fps) { _fps = fps; }
    bool loop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    bool isPlaying() const { return _playing; }

    void play();
    void stop();
    /// Frames are clamped into 1..totalFrames(). An unknown label leaves the clip unchanged.
    void gotoAndStop(int frame);
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(int frame);
    void gotoAndPlay(const std::string& label);
    /// play() / stop() on this clip and every clip inside it.
    void playAll();
    void stopAll();

    /// Moves the playhead by `seconds` of its own time (the stage's frame tick calls this).
    void advanceTime(double seconds);

private:
    void showFrame(int frame);
    void enterFrameEvents(int from, int to);

    std::shared_ptr<const AnimBundle> _bundle;
    std::shared_ptr<const MovieSymbol> _symbol;
    int _frame = 1;
    double _fps = 24;
    bool _loop = true;
    bool _playing = true;
    double _elapsed = 0;
    std::uint64_t _gotoSerial = 0;
    std::vector<std::shared_ptr<DisplayObject>> _layerInstances;
    std::vector<std::string> _layerRefs;
};

} // namespace kite
