#pragma once

#include "platform/display/DisplayObject.h"

#include <functional>
#include <memory>
#include <optional>

namespace kite {

enum class Easing { Linear, EaseOut /* quadratic, the default */, EaseOutBack /* overshoot 1.70158 */ };

/// Value of an easing at t in [0, 1].
double ease(Easing e, double t);

/// Target values of a tween; unset properties are left alone.
struct TweenProps {
    // Each defaulted, so that designated initialisers may leave any out without a warning.
    std::optional<double> x = {}, y = {}, scaleX = {}, scaleY = {}, alpha = {};
};

/// Animates x, y, scaleX, scaleY and alpha of one object over seconds, once per displayed frame by
/// elapsed time. A new tween of a property takes that property over from a tween still running on the
/// same object: the old one stops animating it, and once all its properties are taken over it ends
/// silently, without calling its completion. A running tween holds its object until it ends, so an
/// object taken off the display still finishes its tween and still calls its completion.
///
///     Tweens::to(card, 0.8, {.x = 960, .y = 540, .scaleX = 1, .scaleY = 1}, Easing::EaseOut, [] { ... });
class Tweens {
public:
    using TweenId = std::uint64_t;
    /// Starts a tween from the current values. Returns its id.
    static TweenId to(const std::shared_ptr<DisplayObject>& target, double seconds, TweenProps props,
                      Easing easing = Easing::EaseOut, std::function<void()> onComplete = nullptr);
    /// Stops a tween without completing it.
    static void stop(TweenId id);
    /// Stops every tween of an object without completing them.
    static void stopTweensOf(const DisplayObject* target);
    static bool isTweening(const DisplayObject* target);
    /// Advances every tween by `seconds`; the event loop calls it once per frame (order -100).
    static void advanceTime(double seconds);
    /// Number of running tweens.
    static int count();
    /// Drops every tween (tests).
    static void clear();
};

} // namespace kite
