#pragma once
// View animations. As on the phone platforms, a property set inside `changes` takes its new
// (model) value at once; what the screen shows (the presentation value) runs from the value it
// showed to the new one on foundation::RunLoop::main()'s clock, so tests on the manual clock
// see every intermediate value as they advance it. The completion runs once: with finished
// true when the time is up, or with false when an animated property is set again before that
// (then at the end of the group's time, or on the next turn of the loop when none of its
// animations is left running). A group that changes nothing still completes after its delay
// and duration.
//
// Animated properties: frame, bounds, center, alpha, transform, background colour, and a scroll
// view's content offset when it is set inside an animation.
#include <array>
#include <functional>
#include <memory>

namespace ui {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Views being animated take no touches unless this is set.
    bool allowUserInteraction = false;
};

using AnimationCompletion = std::function<void(bool finished)>;

void animate(double duration, const std::function<void()>& changes, AnimationCompletion completion = {});
void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& changes,
             AnimationCompletion completion = {});
// A damped spring: dampingRatio 1 settles without overshoot, smaller values oscillate;
// initialVelocity is in whole distances per second (1: the full change in one second).
void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                       AnimationOptions options, const std::function<void()>& changes,
                       AnimationCompletion completion = {});
// Runs the changes with no animation, also inside another animation's changes.
void performWithoutAnimation(const std::function<void()>& changes);

// True while any animation group has time left (the host keeps drawing frames meanwhile).
bool animationsRunning();
// The number of groups with time left (tests).
int runningAnimationCount();

// Progress of a timing curve at t in [0, 1] (tests and the renderer's own spinners).
double curveProgress(AnimationCurve curve, double t);
double springProgress(double dampingRatio, double initialVelocity, double duration, double elapsed);

namespace detail {

enum class AnimatedProperty { Center, BoundsSize, BoundsOrigin, Alpha, Transform, BackgroundColor };
using AnimatedValue = std::array<double, 6>;

struct AnimationGroup;

// One property of one view in flight: stored in the view, tied to its group's timing.
struct PropertyAnimation {
    AnimatedProperty property;
    AnimatedValue from;
    AnimatedValue to;
    std::shared_ptr<AnimationGroup> group;
};

// The animation whose changes are running now, if any (nullptr when none or suppressed).
std::shared_ptr<AnimationGroup> currentGroup();
// Time and progress of a group: whether it still runs at `now`, and the eased fraction.
bool groupRunning(const AnimationGroup& group, double now);
double groupProgress(const AnimationGroup& group, double now);
// A property animation of the group was replaced before its end.
void interruptGroup(const std::shared_ptr<AnimationGroup>& group);
void attachToGroup(const std::shared_ptr<AnimationGroup>& group);
void detachFromGroup(const std::shared_ptr<AnimationGroup>& group);
bool groupAllowsInteraction(const AnimationGroup& group);
// Ends every group at once without completions (tests reset between cases).
void resetAnimations();

}  // namespace detail

}  // namespace ui
