#pragma once

#include "platform/anim/FrameLabel.h"
#include "platform/display/Container.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite {

class AnimBundle;
struct MovieSymbol;

/// A timeline clip made by an AnimBundle: frames from 1 to totalFrames(), labels, its own fps (not
/// the display's), loop on or off. Layers show children that persist while their layer keeps showing
/// the same symbol, so a child clip keeps its own playhead across its parent's keyframes. Child clips
/// play independently of their parent.
///
/// The playhead advances by elapsed time on every displayed frame while the clip is on the stage; a
/// playing clip of more than one frame asks the event loop for frames (EventLoop::requestFrame). For
/// every frame it enters it dispatches EventType::FRAME (with currentFrame() at that frame, also for
/// frames passed within one display frame); a listener that stops or moves the playhead ends that
/// advance. After advancing, ENTER_FRAME listeners see the new frame. A clip that does not loop stops
/// exactly on its last frame.
///
///     auto menu = std::dynamic_pointer_cast<MovieClip>(root->getChildByName("mcMenu"));
///     menu->gotoAndPlay("p1-comeIn");
///     menu->addEventListener(EventType::FRAME, [menu](Event&) { if (menu->currentFrame() == 32) ... });
///
/// Keyframes set position, scale, rotation, alpha, visibility and name of their instance when the
/// layer enters them (and, when tweened, the interpolated transform on each of their frames); other
/// changes made by code to an instance are kept while its layer shows the same symbol. Children that
/// code adds stay above the timeline's own, which keep their layer order. The clip's own ENTER_FRAME
/// listener is registered at construction: removing all ENTER_FRAME listeners of a clip stops it.
class MovieClip : public Container {
public:
    /// Builds frame 1. The bundle may be null (it only keeps the bundle's textures alive); a null
    /// symbol is a programming error and throws.
    MovieClip(std::shared_ptr<const AnimBundle> bundle, std::shared_ptr<const MovieSymbol> symbol);

    int totalFrames() const;
    int currentFrame() const { return _frame; }
    const std::vector<FrameLabel>& labels() const; ///< ascending by frame
    /// Frame of a label, or 0 when the clip has none of that name.
    int frameOfLabel(const std::string& label) const;
    /// The label at or before the current frame ("" when none).
    std::string currentLabel() const;
    const std::shared_ptr<const MovieSymbol>& symbol() const { return _symbol; }

    /// Frames per second of the playhead; 0 or less holds it where it is.
    double fps() const { return _fps; }
    void setFps(double fps) { _fps = fps; }
    bool loop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    bool isPlaying() const { return _playing; }

    void play();
    void stop();
    /// Frames are clamped into 1..totalFrames(). An unknown label leaves the clip unchanged. Each
    /// dispatches FRAME for the target frame (except to a FRAME listener of that very frame, which
    /// would otherwise be called again from inside itself).
    void gotoAndStop(int frame);
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(int frame);
    void gotoAndPlay(const std::string& label);
    /// play() / stop() on this clip and every clip inside it.
    void playAll();
    void stopAll();

    /// Moves the playhead by `seconds` of its own time (the stage's frame tick calls this).
    void advanceTime(double seconds);

    void dispose() override;

private:
    /// Asks the event loop for the next frame while this clip plays something that moves.
    void requestFrames() const;
    /// Puts the layers' instances into the state of `frame`.
    void showFrame(int frame);
    /// Moves to `frame` (already clamped) from a goto and reports it.
    void jumpTo(int frame, bool play);
    /// Moves to `frame` during playback and reports it.
    void enterFrame(int frame);
    void dispatchFrame(int frame);
    /// The child index at which a new instance of layer `layer` goes.
    int insertionIndex(std::size_t layer) const;

    std::shared_ptr<const AnimBundle> _bundle;
    std::shared_ptr<const MovieSymbol> _symbol;
    int _frame = 1;
    double _fps = 24;
    bool _loop = true;
    bool _playing = true;
    bool _disposed = false;
    double _elapsed = 0;           ///< playing time not yet turned into frames, seconds
    std::uint64_t _gotoSerial = 0; ///< bumped by every stop, play and goto: ends an advance under way
    int _dispatchingFrame = 0;     ///< frame whose FRAME event is being delivered, 0 when none
    std::vector<std::shared_ptr<DisplayObject>> _layerInstances;
    std::vector<std::string> _layerRefs;
    std::vector<int> _layerKeyframes; ///< index of the keyframe each layer shows, -1 for none
};

} // namespace kite
