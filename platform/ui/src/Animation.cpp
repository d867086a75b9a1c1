#include "ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace ui {
namespace detail {

struct AnimationGroup {
    double start = 0;
    double delay = 0;
    double duration = 0;
    AnimationOptions options;
    bool spring = false;
    double damping = 1;
    double velocity = 0;
    AnimationCompletion completion;
    bool interrupted = false;
    bool done = false;
    int attached = 0;
    std::shared_ptr<foundation::Timer> timer;
};

namespace {

// Times summed from many small steps drift by a few ulps; an animation counts as ended that much
// early, so that advancing a clock by its duration in steps always reaches its end.
constexpr double kClockSlack = 1e-6;

// The groups whose changes are being collected now; a null entry suppresses animation.
std::vector<std::shared_ptr<AnimationGroup>>& contextStack() {
    static std::vector<std::shared_ptr<AnimationGroup>> stack;
    return stack;
}

// Property changes made by `changes` join `group` (none: they take effect without animation).
void runInContext(const std::shared_ptr<AnimationGroup>& group, const std::function<void()>& changes) {
    struct Scope {
        explicit Scope(const std::shared_ptr<AnimationGroup>& g) { contextStack().push_back(g); }
        ~Scope() { contextStack().pop_back(); }
    } scope(group);
    if (changes) changes();
}

std::vector<std::shared_ptr<AnimationGroup>>& runningGroups() {
    static std::vector<std::shared_ptr<AnimationGroup>> groups;
    return groups;
}

void forget(const std::shared_ptr<AnimationGroup>& group) {
    auto& groups = runningGroups();
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}

// Marks the group ended and stops its timer; hands back the completion still to run, if any.
AnimationCompletion end(const std::shared_ptr<AnimationGroup>& group) {
    if (group->done) return nullptr;
    group->done = true;
    if (group->timer) group->timer->invalidate();
    group->timer.reset();
    forget(group);
    display::requestFrame();
    return std::exchange(group->completion, nullptr);
}

// Ends the group and runs its completion here and now (a timer's turn: a safe point).
void finish(const std::shared_ptr<AnimationGroup>& group) {
    if (auto completion = end(group)) completion(!group->interrupted);
}

// Ends the group now but runs the completion on the next turn of the loop, so a property
// setter never calls back into the code that is setting it.
void finishLater(const std::shared_ptr<AnimationGroup>& group) {
    if (auto completion = end(group)) {
        bool finished = !group->interrupted;
        foundation::RunLoop::main().post([completion = std::move(completion), finished] { completion(finished); });
    }
}

double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    auto sample = [](double a1, double a2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        double v = sample(x1, x2, t);
        if (std::fabs(v - x) < 1e-7) break;
        if (v < x) lo = t;
        else hi = t;
        t = (lo + hi) / 2;
    }
    return sample(y1, y2, t);
}

// A group starting now.
std::shared_ptr<AnimationGroup> newGroup(double duration, double delay, AnimationOptions options,
                                         AnimationCompletion completion) {
    auto group = std::make_shared<AnimationGroup>();
    group->start = foundation::RunLoop::main().now();
    group->delay = std::max(0.0, delay);
    group->duration = std::max(0.0, duration);
    group->options = options;
    group->completion = std::move(completion);
    return group;
}

void run(const std::shared_ptr<AnimationGroup>& group, const std::function<void()>& changes) {
    runInContext(group, changes);
    display::requestFrame();
    double total = group->delay + group->duration;
    if (total <= 0) {
        finishLater(group);
        return;
    }
    runningGroups().push_back(group);
    std::weak_ptr<AnimationGroup> weak = group;
    group->timer = foundation::RunLoop::main().after(std::max(0.0, total - kClockSlack), [weak] {
        if (auto g = weak.lock()) finish(g);
    });
}

}  // namespace

std::shared_ptr<AnimationGroup> currentGroup() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

bool groupRunning(const AnimationGroup& group, double now) {
    return !group.done && now < group.start + group.delay + group.duration - kClockSlack;
}

double groupProgress(const AnimationGroup& group, double now) {
    if (group.duration <= 0) return now >= group.start + group.delay ? 1.0 : 0.0;
    double elapsed = now - group.start - group.delay;
    if (elapsed <= 0) return 0;
    if (elapsed >= group.duration) return 1;
    if (group.spring) return springProgress(group.damping, group.velocity, group.duration, elapsed);
    return curveProgress(group.options.curve, elapsed / group.duration);
}

void interruptGroup(const std::shared_ptr<AnimationGroup>& group) {
    if (group) group->interrupted = true;
}

void attachToGroup(const std::shared_ptr<AnimationGroup>& group) {
    if (group) ++group->attached;
}

void detachFromGroup(const std::shared_ptr<AnimationGroup>& group) {
    if (!group) return;
    --group->attached;
    if (group->attached <= 0 && group->interrupted && !group->done) finishLater(group);
}

bool groupAllowsInteraction(const AnimationGroup& group) {
    return group.options.allowUserInteraction;
}

void resetAnimations() {
    // Completions are dropped: the world they would call back into is being torn down.
    for (auto& group : std::vector(runningGroups())) end(group);
    contextStack().clear();
}

}  // namespace detail

double curveProgress(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return detail::cubicBezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return detail::cubicBezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut:
        return detail::cubicBezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

double springProgress(double dampingRatio, double initialVelocity, double duration, double elapsed) {
    if (duration <= 0 || elapsed >= duration) return 1;
    if (elapsed <= 0) return 0;
    // Stiffness chosen so the motion has died down to a thousandth by the end of the duration.
    double zeta = std::max(dampingRatio, 0.05);
    if (zeta < 1) {
        double omega0 = std::log(1000.0) / (zeta * duration);
        double omegaD = omega0 * std::sqrt(1 - zeta * zeta);
        double a = -1;
        double b = (initialVelocity + zeta * omega0 * a) / omegaD;
        double x = std::exp(-zeta * omega0 * elapsed) * (a * std::cos(omegaD * elapsed) + b * std::sin(omegaD * elapsed));
        return 1 + x;
    }
    double omega0 = 9.23 / duration;
    double a = -1;
    double b = initialVelocity + omega0 * a;
    return 1 + (a + b * elapsed) * std::exp(-omega0 * elapsed);
}

void animate(double duration, const std::function<void()>& changes, AnimationCompletion completion) {
    animate(duration, 0, AnimationOptions{}, changes, std::move(completion));
}

void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& changes,
             AnimationCompletion completion) {
    detail::run(detail::newGroup(duration, delay, options, std::move(completion)), changes);
}

void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                       AnimationOptions options, const std::function<void()>& changes, AnimationCompletion completion) {
    auto group = detail::newGroup(duration, delay, options, std::move(completion));
    group->spring = true;
    group->damping = dampingRatio;
    group->velocity = initialVelocity;
    detail::run(group, changes);
}

void performWithoutAnimation(const std::function<void()>& changes) { detail::runInContext(nullptr, changes); }

bool animationsRunning() {
    return !detail::runningGroups().empty();
}

int runningAnimationCount() {
    return static_cast<int>(detail::runningGroups().size());
}

}  // namespace ui
