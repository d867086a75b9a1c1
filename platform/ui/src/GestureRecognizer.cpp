/*
 * Recognises taps, swipes, pans and edge pans from one touch at a time, by moving a state value
 * from Possible to Began, Changed, Ended, Cancelled or Failed. The base class stores the latest
 * touch and owns the state. Each subclass handler first records the touch through a base handler,
 * then judges the movement against the thresholds below and calls setState. setState asks the
 * delegate once before a gesture begins and sends the target actions. Once the state has left
 * Possible, reset has to run before the next gesture can be recognised.
 */
#include "ui/GestureRecognizer.h"

#include <cmath>

#include "ui/Window.h"

namespace ui {

namespace {
// A touch that drifts more than this from where it started can no longer be a tap.
constexpr double kTapSlop = 10;
constexpr double kSwipeDistance = 30;
constexpr double kPanSlop = 10;
constexpr double kEdgeWidth = 20;

// Euclidean length of a vector, for example (3, 4) gives 5.
double length(Point p) { return std::hypot(p.x, p.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(TargetAction action) {
    addTarget(std::move(action));
}

void GestureRecognizer::addTarget(TargetAction action) {
    m_actions.add(std::move(action.target), action.hasTarget, 1, std::move(action.handler), std::move(action.name));
}

void GestureRecognizer::removeTarget(const void* target) {
    m_actions.remove(target, 1);
}

void GestureRecognizer::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Only an active gesture is cancelled, so its targets hear Cancelled; a Possible recogniser
    // keeps its state.
    if (!enabled && (m_state == GestureState::Began || m_state == GestureState::Changed)) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* view) const {
    return m_touch.locationIn(view);
}

void GestureRecognizer::touchBegan(const Touch& touch) { m_touch = touch; }
void GestureRecognizer::touchMoved(const Touch& touch) { m_touch = touch; }
void GestureRecognizer::touchEnded(const Touch& touch) {
    m_touch = touch;
    // A lift that no subclass turned into a gesture ends as Failed, set directly, so neither the
    // delegate nor the targets hear of it.
    if (m_state == GestureState::Possible) m_state = GestureState::Failed;
}
void GestureRecognizer::touchCancelled(const Touch& touch) {
    m_touch = touch;
    // An active gesture goes through setState so that targets receive Cancelled; one still
    // Possible fails silently.
    if (m_state == GestureState::Began || m_state == GestureState::Changed) setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible) m_state = GestureState::Failed;
}

void GestureRecognizer::reset() {
    m_state = GestureState::Possible;
    // Clearing the flag lets the delegate be asked again for the next gesture.
    m_askedToBegin = false;
}

void GestureRecognizer::setState(GestureState state) {
    // Discrete gestures such as tap and swipe jump straight from Possible to Ended, which counts
    // as beginning too, so the delegate is consulted for them as well.
    bool beginning = state == GestureState::Began || (state == GestureState::Ended && m_state == GestureState::Possible);
    if (beginning && !m_askedToBegin) {
        m_askedToBegin = true;
        // A refusal makes the gesture Failed without sending any action, and the delegate is asked
        // at most once until reset.
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
            m_state = GestureState::Failed;
            return;
        }
    }
    m_state = state;
    // Possible and Failed send nothing. The state is stored first, so handlers read the new value
    // through state().
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended ||
        state == GestureState::Cancelled) {
        // The receiver of an action may drop the last reference to this recogniser.
        auto protector = shared_from_this();
        m_actions.send(1, this);
    }
}

// ---- tap ----

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(TargetAction action) {
    return std::make_shared<TapGestureRecognizer>(std::move(action));
}

void TapGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    // For example, a start at (0, 0) and a touch now at (6, 8) is exactly 10 away and stays
    // possible, while (7, 8), about 10.6 away, fails.
    if (state() == GestureState::Possible && length(touch.location - touch.startLocation) > kTapSlop)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch) {
    // The lifting touch is stored through the base touchMoved, because the base touchEnded would
    // already turn Possible into Failed before the distance check.
    GestureRecognizer::touchMoved(touch);
    if (state() == GestureState::Possible && length(touch.location - touch.startLocation) <= kTapSlop)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

// ---- swipe ----

SwipeGestureRecognizer::SwipeGestureRecognizer(TargetAction action, unsigned direction)
    : GestureRecognizer(std::move(action)), m_direction(direction) {}

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create(TargetAction action, unsigned direction) {
    return std::make_shared<SwipeGestureRecognizer>(std::move(action), direction);
}

// The stroke must lie mostly along one axis, 1.5 times the other, and reach 30 in a wanted
// direction. For example, d = (40, 20) matches Right, but d = (40, 30) is neither horizontal nor
// vertical, so it is false.
bool SwipeGestureRecognizer::check(const Touch& touch) {
    Point d = touch.location - touch.startLocation;
    bool horizontal = std::fabs(d.x) > std::fabs(d.y) * 1.5;
    bool vertical = std::fabs(d.y) > std::fabs(d.x) * 1.5;
    // m_direction is a bit mask, so several directions may be accepted at once.
    if ((m_direction & SwipeDirection::Right) && horizontal && d.x >= kSwipeDistance) return true;
    if ((m_direction & SwipeDirection::Left) && horizontal && d.x <= -kSwipeDistance) return true;
    if ((m_direction & SwipeDirection::Down) && vertical && d.y >= kSwipeDistance) return true;
    if ((m_direction & SwipeDirection::Up) && vertical && d.y <= -kSwipeDistance) return true;
    return false;
}

void SwipeGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    if (state() != GestureState::Possible) return;
    // A swipe is recognised as soon as it has gone far enough, before the finger lifts.
    if (check(touch)) {
        setState(GestureState::Ended);
        return;
    }
    // A stroke that has gone well along an axis it does not want is no swipe.
    Point d = touch.location - touch.startLocation;
    bool wantsHorizontal = m_direction & (SwipeDirection::Left | SwipeDirection::Right);
    bool wantsVertical = m_direction & (SwipeDirection::Up | SwipeDirection::Down);
    // For example, a Right-only recogniser seeing d = (5, 35) fails here.
    if (!wantsVertical && std::fabs(d.y) > kSwipeDistance && std::fabs(d.y) > std::fabs(d.x)) setState(GestureState::Failed);
    if (!wantsHorizontal && std::fabs(d.x) > kSwipeDistance && std::fabs(d.x) > std::fabs(d.y)) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchEnded(const Touch& touch) {
    // The base touchMoved is used for the same reason as in the tap recogniser.
    GestureRecognizer::touchMoved(touch);
    if (state() != GestureState::Possible) return;
    setState(check(touch) ? GestureState::Ended : GestureState::Failed);
}

// ---- pan ----

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(TargetAction action) {
    return std::make_shared<PanGestureRecognizer>(std::move(action));
}

Point PanGestureRecognizer::translationInView(const View*) const {
    // The translation is measured from m_origin, which is the touch start unless setTranslation
    // moved it.
    return lastTouch().location - m_origin;
}

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    // Moves the origin so that the current translation equals the given value. For example, a
    // location of (100, 50) with translation (0, 0) makes later translations count from (100, 50).
    m_origin = lastTouch().location - translation;
}

// The velocity is in location units per timestamp unit, smoothed in touchMoved.
Point PanGestureRecognizer::velocityInView(const View*) const {
    return m_velocity;
}

bool PanGestureRecognizer::shouldStart(const Touch&, Point delta) const {
    // A pan may start once the finger is 10 from its start in any direction.
    return length(delta) >= kPanSlop;
}

void PanGestureRecognizer::touchBegan(const Touch& touch) {
    GestureRecognizer::touchBegan(touch);
    // The origin, last sample and velocity all restart with each new touch.
    m_origin = touch.location;
    m_lastLocation = touch.location;
    m_lastTime = touch.timestamp;
    m_velocity = {};
}

void PanGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    // When dt is zero or negative the velocity update is skipped, which avoids dividing by zero;
    // the location is still recorded.
    double dt = touch.timestamp - m_lastTime;
    if (dt > 0) {
        Point v{(touch.location.x - m_lastLocation.x) / dt, (touch.location.y - m_lastLocation.y) / dt};
        // The newest sample weighs 0.8. For example, a previous vx of 100 and a new one of 200
        // give 180.
        m_velocity = {m_velocity.x * 0.2 + v.x * 0.8, m_velocity.y * 0.2 + v.y * 0.8};
        m_lastTime = touch.timestamp;
    }
    m_lastLocation = touch.location;
    if (state() == GestureState::Possible) {
        // Starting is judged from the touch start, not from m_origin.
        if (shouldStart(touch, touch.location - touch.startLocation)) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        // Every later move reports Changed, even one with no movement.
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    // A finger that rested before lifting has no speed left.
    if (touch.timestamp - m_lastTime > 0.1) m_velocity = {};
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Only the velocity is cleared; the origin is set again by the next touchBegan.
    m_velocity = {};
}

// ---- screen edge pan ----

ScreenEdgePanGestureRecognizer::ScreenEdgePanGestureRecognizer(TargetAction action, unsigned edges)
    : PanGestureRecognizer(std::move(action)), m_edges(edges) {}

std::shared_ptr<ScreenEdgePanGestureRecognizer> ScreenEdgePanGestureRecognizer::create(TargetAction action,
                                                                                       unsigned edges) {
    return std::make_shared<ScreenEdgePanGestureRecognizer>(std::move(action), edges);
}

void ScreenEdgePanGestureRecognizer::touchBegan(const Touch& touch) {
    PanGestureRecognizer::touchBegan(touch);
    Rect screen;
    // Without a view and window, screen stays a default-constructed Rect.
    if (auto v = view(); v && v->window()) screen = v->window()->bounds();
    Point p = touch.location;
    // m_edges is a bit mask, and the touch must begin within 20 of a chosen edge of the window
    // bounds. For example, a touch at x = 15 in a window starting at x = 0 counts for Left.
    m_fromEdge = ((m_edges & RectEdge::Left) && p.x <= screen.x() + kEdgeWidth) ||
                 ((m_edges & RectEdge::Right) && p.x >= screen.maxX() - kEdgeWidth) ||
                 ((m_edges & RectEdge::Top) && p.y <= screen.y() + kEdgeWidth) ||
                 ((m_edges & RectEdge::Bottom) && p.y >= screen.maxY() - kEdgeWidth);
    // Failing at once means the pan's touchMoved never begins this gesture.
    if (!m_fromEdge) setState(GestureState::Failed);
}

// The finger must move inward from a chosen edge by at least 10 and more than it moves across. For
// example, on the Left edge, (12, 5) begins but (12, 15) does not.
bool ScreenEdgePanGestureRecognizer::shouldStart(const Touch&, Point delta) const {
    if (!m_fromEdge) return false;
    if ((m_edges & RectEdge::Left) && delta.x >= kPanSlop && delta.x > std::fabs(delta.y)) return true;
    if ((m_edges & RectEdge::Right) && -delta.x >= kPanSlop && -delta.x > std::fabs(delta.y)) return true;
    if ((m_edges & RectEdge::Top) && delta.y >= kPanSlop && delta.y > std::fabs(delta.x)) return true;
    if ((m_edges & RectEdge::Bottom) && -delta.y >= kPanSlop && -delta.y > std::fabs(delta.x)) return true;
    return false;
}

}  // namespace ui
