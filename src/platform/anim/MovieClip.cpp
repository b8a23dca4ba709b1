#include "platform/anim/MovieClip.h"

#include "platform/anim/ImageSymbol.h"
#include "platform/anim/MovieSymbol.h"
#include "platform/anim/TextSymbol.h"
#include "platform/core/EventLoop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kite {

namespace {

/// Slack when comparing accumulated frame time: sixty steps of 1/60 s must make a whole second.
constexpr double TIME_EPSILON = 1e-9;

using Keyframe = MovieSymbol::Keyframe;

std::shared_ptr<DisplayObject> createInstance(const std::shared_ptr<const AnimBundle>& bundle,
                                              const Keyframe& kf) {
    if (kf.movie) {
        auto clip = std::make_shared<MovieClip>(bundle, kf.movie);
        return clip;
    }
    if (kf.image) return kf.image->create();
    if (kf.text) return kf.text->create();
    return nullptr;
}

/// The keyframe a tweened keyframe moves towards: the next one, when it starts right after it and shows
/// something.
const Keyframe* tweenTarget(const MovieSymbol::Layer& layer, int index) {
    const auto next = static_cast<std::size_t>(index) + 1;
    if (next >= layer.keyframes.size()) return nullptr;
    const Keyframe& to = layer.keyframes[next];
    const Keyframe& from = layer.keyframes[static_cast<std::size_t>(index)];
    return to.frame == from.end() + 1 && !to.ref.empty() ? &to : nullptr;
}

void applyTransform(DisplayObject& obj, const Keyframe& kf, const Keyframe* to, double t) {
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    if (!to) {
        to = &kf;
        t = 0;
    }
    obj.setX(mix(kf.x, to->x));
    obj.setY(mix(kf.y, to->y));
    obj.setScaleX(mix(kf.scaleX, to->scaleX));
    obj.setScaleY(mix(kf.scaleY, to->scaleY));
    obj.setRotation(mix(kf.rotation, to->rotation));
    obj.setAlpha(mix(kf.alpha, to->alpha));
}

void forEachClip(Container& root, void (MovieClip::*action)()) {
    const auto children = root.children();
    for (const auto& child : children) {
        if (auto* clip = dynamic_cast<MovieClip*>(child.get())) (clip->*action)();
        if (auto* c = dynamic_cast<Container*>(child.get())) forEachClip(*c, action);
    }
}

} // namespace

MovieClip::MovieClip(std::shared_ptr<const AnimBundle> bundle, std::shared_ptr<const MovieSymbol> symbol)
    : _bundle(std::move(bundle)), _symbol(std::move(symbol)) {
    if (!_symbol) throw std::invalid_argument("MovieClip: a clip needs a movie symbol");
    _fps = _symbol->fps;
    _loop = _symbol->loop;
    _playing = _symbol->autoplay;
    const std::size_t layers = _symbol->layers.size();
    _layerInstances.resize(layers);
    _layerRefs.resize(layers);
    _layerKeyframes.assign(layers, -1);
    // First of all listeners, so that user ENTER_FRAME listeners see the advanced frame. The listener
    // belongs to this clip and is delivered only while the clip is held, so `this` cannot dangle.
    addEventListener(EventType::ENTER_FRAME, [this](Event& e) { advanceTime(e.passedTime); });
    showFrame(1);
}

int MovieClip::totalFrames() const {
    return _symbol->frames;
}

const std::vector<FrameLabel>& MovieClip::labels() const {
    return _symbol->labels;
}

int MovieClip::frameOfLabel(const std::string& label) const {
    for (const auto& l : _symbol->labels) {
        if (l.name == label) return l.frame;
    }
    return 0;
}

std::string MovieClip::currentLabel() const {
    std::string found;
    for (const auto& l : _symbol->labels) {
        if (l.frame > _frame) break;
        found = l.name;
    }
    return found;
}

void MovieClip::play() {
    if (_playing) return;
    _playing = true;
    _elapsed = 0;
    ++_gotoSerial;
    requestFrames();
}

void MovieClip::requestFrames() const {
    // A clip of one frame shows the same picture however long it plays.
    if (_playing && !_disposed && _fps > 0 && totalFrames() > 1) EventLoop::requestMainFrame();
}

void MovieClip::stop() {
    if (_playing) ++_gotoSerial;
    _playing = false;
    _elapsed = 0;
}

void MovieClip::gotoAndStop(int frame) {
    jumpTo(std::clamp(frame, 1, totalFrames()), false);
}

void MovieClip::gotoAndStop(const std::string& label) {
    if (int frame = frameOfLabel(label)) gotoAndStop(frame);
}

void MovieClip::gotoAndPlay(int frame) {
    jumpTo(std::clamp(frame, 1, totalFrames()), true);
}

void MovieClip::gotoAndPlay(const std::string& label) {
    if (int frame = frameOfLabel(label)) gotoAndPlay(frame);
}

void MovieClip::playAll() {
    play();
    forEachClip(*this, &MovieClip::play);
}

void MovieClip::stopAll() {
    stop();
    forEachClip(*this, &MovieClip::stop);
}

void MovieClip::advanceTime(double seconds) {
    if (_disposed || !_playing || !(seconds > 0) || !(_fps > 0)) return;
    // A listener may drop the last other reference to this clip.
    const auto keep = weak_from_this().lock();
    const double frameTime = 1.0 / _fps;
    const int total = totalFrames();
    _elapsed += seconds;
    requestFrames(); // one that stops in this advance costs one more frame, which finds nothing to do
    if (_loop) {
        // After a long stall (a suspended application) run at most one extra cycle rather than
        // replaying every cycle missed: each frame is still entered, and the loop cannot spin.
        const double cycle = frameTime * total;
        if (_elapsed > 2 * cycle) _elapsed = cycle + std::fmod(_elapsed, cycle);
    }
    while (_elapsed + TIME_EPSILON >= frameTime) {
        _elapsed -= frameTime;
        int next = _frame + 1;
        if (next > total) {
            if (!_loop) {
                _playing = false;
                _elapsed = 0;
                return;
            }
            next = 1;
        }
        const std::uint64_t serial = _gotoSerial;
        enterFrame(next);
        if (_disposed || !_playing || serial != _gotoSerial) return;
    }
}

void MovieClip::dispose() {
    _disposed = true;
    _playing = false;
    _layerInstances.clear();
    _layerRefs.clear();
    _layerKeyframes.clear();
    Container::dispose();
}

void MovieClip::jumpTo(int frame, bool play) {
    const auto keep = weak_from_this().lock();
    ++_gotoSerial;
    _elapsed = 0;
    _playing = play;
    _frame = frame;
    showFrame(frame);
    if (_playing && !_loop && frame == totalFrames()) _playing = false;
    requestFrames();
    if (frame != _dispatchingFrame) dispatchFrame(frame);
}

void MovieClip::enterFrame(int frame) {
    _frame = frame;
    showFrame(frame);
    if (!_loop && frame == totalFrames()) {
        _playing = false;
        _elapsed = 0;
    }
    dispatchFrame(frame);
}

void MovieClip::dispatchFrame(int frame) {
    if (_disposed) return;
    const int outer = _dispatchingFrame;
    _dispatchingFrame = frame;
    Event event(EventType::FRAME);
    dispatchEvent(event);
    _dispatchingFrame = outer;
}

int MovieClip::insertionIndex(std::size_t layer) const {
    // Below the nearest instance of a layer in front, else above the nearest behind, else at the bottom.
    for (std::size_t j = layer + 1; j < _layerInstances.size(); ++j) {
        const auto& inst = _layerInstances[j];
        if (inst && inst->parent() == this) return getChildIndex(inst.get());
    }
    for (std::size_t j = layer; j-- > 0;) {
        const auto& inst = _layerInstances[j];
        if (inst && inst->parent() == this) return getChildIndex(inst.get()) + 1;
    }
    return 0;
}

void MovieClip::showFrame(int frame) {
    for (std::size_t i = 0; i < _layerInstances.size() && !_disposed; ++i) {
        const MovieSymbol::Layer& layer = _symbol->layers[i];
        const int index = layer.keyframeAt(frame);
        const Keyframe* kf = index >= 0 ? &layer.keyframes[static_cast<std::size_t>(index)] : nullptr;
        if (kf && kf->ref.empty()) kf = nullptr;

        std::shared_ptr<DisplayObject> inst = _layerInstances[i];
        bool entered = index != _layerKeyframes[i];
        if (inst && (!kf || kf->ref != _layerRefs[i])) {
            // The layer shows nothing now, or another symbol: the old instance goes.
            _layerInstances[i].reset();
            _layerRefs[i].clear();
            if (inst->parent() == this) removeChild(inst.get());
            inst.reset();
        }
        _layerKeyframes[i] = index;
        if (!kf || _disposed) continue;

        if (!inst) {
            inst = createInstance(_bundle, *kf);
            if (!inst) continue;
            _layerInstances[i] = inst;
            _layerRefs[i] = kf->ref;
            entered = true;
            inst->setName(kf->name);
            inst->setVisible(kf->visible);
            applyTransform(*inst, *kf, nullptr, 0);
            addChildAt(inst, insertionIndex(i));
        }
        if (entered) {
            inst->setName(kf->name);
            inst->setVisible(kf->visible);
        }
        if (kf->tweened) {
            applyTransform(*inst, *kf, tweenTarget(layer, index),
                           static_cast<double>(frame - kf->frame) / kf->duration);
        } else if (entered) {
            applyTransform(*inst, *kf, nullptr, 0);
        }
    }
}

} // namespace kite
