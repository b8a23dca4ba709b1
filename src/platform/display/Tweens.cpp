#include "platform/display/Tween.h"

#include "platform/core/EventLoop.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace kite {

namespace {

constexpr double BACK_OVERSHOOT = 1.70158;
constexpr int PROPERTY_COUNT = 5; // x, y, scaleX, scaleY, alpha

struct Property {
    bool active = false;
    double from = 0, to = 0;
};

struct TweenRecord {
    std::shared_ptr<DisplayObject> target;
    double duration = 0, elapsed = 0;
    double startedAt = 0; ///< loop time when the tween was made
    bool fresh = true;    ///< not advanced by a frame yet
    Easing easing = Easing::EaseOut;
    std::function<void()> onComplete;
    Property props[PROPERTY_COUNT];

    bool animatesSomething() const {
        return std::any_of(std::begin(props), std::end(props), [](const Property& p) { return p.active; });
    }
};

struct Registry {
    std::map<Tweens::TweenId, TweenRecord> tweens; // ordered by id: start order
    Tweens::TweenId nextId = 1;
    std::weak_ptr<EventLoop> loop; // the loop whose frames advance the tweens
    FrameListenerId listener = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

double get(const DisplayObject& obj, int i) {
    switch (i) {
    case 0:
        return obj.x();
    case 1:
        return obj.y();
    case 2:
        return obj.scaleX();
    case 3:
        return obj.scaleY();
    default:
        return obj.alpha();
    }
}

void set(DisplayObject& obj, int i, double v) {
    switch (i) {
    case 0:
        obj.setX(v);
        break;
    case 1:
        obj.setY(v);
        break;
    case 2:
        obj.setScaleX(v);
        break;
    case 3:
        obj.setScaleY(v);
        break;
    default:
        obj.setAlpha(v);
        break;
    }
}

void advanceFrame(double seconds, double now);

/// Registers the frame listener on the current main loop, once per loop.
void ensureTicking() {
    Registry& r = registry();
    auto loop = EventLoop::mainPtr();
    auto old = r.loop.lock();
    if (old == loop) return;
    if (old) old->removeFrameListener(r.listener);
    std::weak_ptr<EventLoop> weakLoop = loop;
    r.listener = loop->addFrameListener(
        [weakLoop](double elapsedMs) {
            auto l = weakLoop.lock();
            advanceFrame(elapsedMs / 1000.0, l ? l->now() : 0);
        },
        -100, FrameDemand::OnRequest);
    r.loop = loop;
}

} // namespace

double ease(Easing e, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (e) {
    case Easing::Linear:
        return t;
    case Easing::EaseOut:
        return -t * (t - 2);
    case Easing::EaseOutBack: {
        const double u = t - 1;
        return u * u * ((BACK_OVERSHOOT + 1) * u + BACK_OVERSHOOT) + 1;
    }
    }
    return t;
}

Tweens::TweenId Tweens::to(const std::shared_ptr<DisplayObject>& target, double seconds, TweenProps props,
                           Easing easing, std::function<void()> onComplete) {
    if (!target) throw std::invalid_argument("Tweens::to: target is null");
    ensureTicking();
    Registry& r = registry();

    TweenRecord rec;
    rec.target = target;
    rec.duration = std::max(0.0, seconds);
    rec.easing = easing;
    rec.onComplete = std::move(onComplete);
    rec.startedAt = EventLoop::main().now();
    const std::optional<double>* wanted[PROPERTY_COUNT] = {&props.x, &props.y, &props.scaleX, &props.scaleY,
                                                           &props.alpha};
    for (int i = 0; i < PROPERTY_COUNT; ++i) {
        if (!*wanted[i]) continue;
        rec.props[i] = {true, get(*target, i), **wanted[i]};
    }

    // Take the properties over from tweens still running on the object; one left with nothing to
    // animate ends silently.
    for (auto it = r.tweens.begin(); it != r.tweens.end();) {
        TweenRecord& other = it->second;
        if (other.target != target || !other.animatesSomething()) {
            ++it;
            continue;
        }
        for (int i = 0; i < PROPERTY_COUNT; ++i) {
            if (rec.props[i].active) other.props[i].active = false;
        }
        it = other.animatesSomething() ? std::next(it) : r.tweens.erase(it);
    }

    TweenId id = r.nextId++;
    r.tweens.emplace(id, std::move(rec));
    EventLoop::requestMainFrame();
    return id;
}

void Tweens::stop(TweenId id) {
    registry().tweens.erase(id);
}

void Tweens::stopTweensOf(const DisplayObject* target) {
    std::erase_if(registry().tweens, [&](const auto& entry) { return entry.second.target.get() == target; });
}

bool Tweens::isTweening(const DisplayObject* target) {
    const auto& tweens = registry().tweens;
    return std::any_of(tweens.begin(), tweens.end(),
                       [&](const auto& entry) { return entry.second.target.get() == target; });
}

namespace {

// One displayed frame: a tween made during the time this frame covers counts only the part after it
// was made, so work done before it (building the objects it animates) does not shorten it.
void advanceFrame(double seconds, double now) {
    for (auto& [id, rec] : registry().tweens) {
        if (!rec.fresh) continue;
        rec.fresh = false;
        rec.elapsed -= std::max(0.0, seconds - std::max(0.0, (now - rec.startedAt) / 1000.0));
    }
    Tweens::advanceTime(seconds);
    // Running tweens keep the frames coming.
    if (!registry().tweens.empty()) EventLoop::requestMainFrame();
}

} // namespace

void Tweens::advanceTime(double seconds) {
    Registry& r = registry();
    // Tweens started during this step (by a completion, say) wait for the next one.
    std::vector<TweenId> ids;
    ids.reserve(r.tweens.size());
    for (const auto& entry : r.tweens)
        ids.push_back(entry.first);

    for (TweenId id : ids) {
        auto it = r.tweens.find(id);
        if (it == r.tweens.end()) continue; // stopped or taken over by an earlier completion
        TweenRecord& rec = it->second;
        rec.fresh = false;
        rec.elapsed += std::max(0.0, seconds);
        const double t = rec.duration <= 0 ? 1.0 : std::min(1.0, rec.elapsed / rec.duration);
        const double k = ease(rec.easing, t);
        for (int i = 0; i < PROPERTY_COUNT; ++i) {
            const Property& p = rec.props[i];
            if (p.active) set(*rec.target, i, t >= 1 ? p.to : p.from + (p.to - p.from) * k);
        }
        if (t < 1) continue;
        // Off the list before the completion runs, so that it may start new tweens of the object.
        auto done = std::move(rec.onComplete);
        auto keep = std::move(rec.target);
        r.tweens.erase(it);
        if (done) done();
    }
}

int Tweens::count() {
    return static_cast<int>(registry().tweens.size());
}

void Tweens::clear() {
    registry().tweens.clear();
}

} // namespace kite
