/*
 * Implements a scrolling view whose content offset is its bounds origin, moved by a private pan
 * recognizer and by timer-driven glides. While dragging, the offset follows the finger, with
 * damped overshoot past the ends if bouncing is on. On release, a glide target is derived from the
 * finger's velocity, optionally snapped to page multiples. The glide fields are shared by
 * `glideTo`, `glideStep` and `stopGlide`, and each new glide or drag stops the running one first.
 * Offset changes reach `contentOffsetDidChange` through `setBounds`, and the delegate hears of
 * drag start, drag end and glide end.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"

namespace ui {

namespace {
constexpr double kFrameInterval = 1.0 / 60;
constexpr double kScrollAnimationDuration = 0.3;
constexpr double kGlideDuration = 0.5;
constexpr double kGlideFactor = 0.3;  // seconds of the finger's speed carried on after release

// Starts only along an axis the scroll view can move on.
class ScrollPan : public PanGestureRecognizer {
public:
    explicit ScrollPan(ScrollView* owner) : m_owner(owner) {}
    ScrollView* m_owner;

protected:
    bool shouldStart(const Touch&, Point delta) const override;
};

}  // namespace

namespace {
// Needs at least 10 points of travel. If only one axis can scroll, the movement must lean toward
// it. For example, on a vertical-only view, delta (3, 12) starts and delta (12, 3) does not.
bool ScrollPan::shouldStart(const Touch&, Point delta) const {
    if (!m_owner || !m_owner->isScrollEnabled()) return false;
    double ax = std::fabs(delta.x), ay = std::fabs(delta.y);
    if (std::hypot(ax, ay) < 10) return false;
    bool v = m_owner->canScrollVertically(), h = m_owner->canScrollHorizontally();
    if (v && h) return true;
    if (v) return ay > ax;
    if (h) return ax > ay;
    return false;
}
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(const Rect& frame) {
    return std::make_shared<ScrollView>(frame);
}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    // The recognizer keeps a raw pointer back to this view, which the destructor clears.
    auto pan = std::make_shared<ScrollPan>(this);
    // The pan belongs to this view and is cut loose in the destructor, so `this` stays valid.
    pan->addTarget(callback([this](Object* sender) { onPan(sender); }));
    m_pan = pan;
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView() {
    stopGlide();
    // Clearing the owner makes `shouldStart` refuse for as long as the recognizer outlives this
    // view.
    if (auto pan = std::dynamic_pointer_cast<ScrollPan>(m_pan)) pan->m_owner = nullptr;
    m_pan->removeTarget(nullptr);
}

void ScrollView::setContentSize(Size size) {
    m_contentSize = size;
    setNeedsDisplay();
}

void ScrollView::setContentInset(EdgeInsets insets) {
    m_contentInset = insets;
    setNeedsDisplay();
}

void ScrollView::setScrollEnabled(bool enabled) {
    m_scrollEnabled = enabled;
}

// Insets count as part of the content. Only the vertical axis has an always-bounce override, so
// short content can still be dragged vertically.
bool ScrollView::canScrollVertically() const {
    return m_scrollEnabled &&
           (m_alwaysBounceVertical || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height());
}

bool ScrollView::canScrollHorizontally() const {
    return m_scrollEnabled && m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width();
}

Point ScrollView::minimumContentOffset() const {
    return {-m_contentInset.left, -m_contentInset.top};
}

// The maximum is never below the minimum, so content shorter than the view pins at the minimum.
// For example, content height 300, top inset 20 and bounds height 500 give min.y = -20 and 300 -
// 500 = -200, so max.y is -20.
Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    return {std::max(min.x, m_contentSize.width + m_contentInset.right - bounds().width()),
            std::max(min.y, m_contentSize.height + m_contentInset.bottom - bounds().height())};
}

Point ScrollView::clampedOffset(Point offset) const {
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

// Only an origin change counts as scrolling; a size-only change sends no notification.
void ScrollView::setBounds(const Rect& b) {
    bool moved = b.origin != bounds().origin;
    View::setBounds(b);
    if (moved) contentOffsetDidChange();
}

void ScrollView::contentOffsetDidChange() {
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (animated) {
        glideTo(offset, false);
        return;
    }
    // A running glide is stopped only when `detail::currentGroup()` returns nothing; otherwise it
    // is left running.
    if (m_gliding && !detail::currentGroup()) stopGlide();
    setBounds({offset, bounds().size});
}

// Moves each axis the least needed to show `rect`; the min-edge test comes first, so a rect taller
// than the view shows its top. For example, offset.y 0, view height 400 and a rect spanning
// 500–544 give offset.y = 144.
void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point offset = contentOffset();
    Rect b = bounds();
    if (rect.minY() < offset.y) offset.y = rect.minY();
    else if (rect.maxY() > offset.y + b.height()) offset.y = rect.maxY() - b.height();
    if (rect.minX() < offset.x) offset.x = rect.minX();
    else if (rect.maxX() > offset.x + b.width()) offset.x = rect.maxX() - b.width();
    setContentOffset(clampedOffset(offset), animated);
}

void ScrollView::onPan(Object* sender) {
    auto pan = dynamic_cast<PanGestureRecognizer*>(sender);
    if (!pan) return;
    // Keeps this view alive while delegate callbacks run.
    auto protector = shared_from_this();
    switch (pan->state()) {
    case GestureState::Began: {
        stopGlide();
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        // Falls through so the first movement is applied in the same call that begins the drag.
        [[fallthrough]];
    }
    case GestureState::Changed: {
        Point t = pan->translationInView(this);
        Point target = m_dragStartOffset;
        // An axis that can't scroll ignores the finger's motion along it.
        if (canScrollHorizontally()) target.x -= t.x;
        if (canScrollVertically()) target.y -= t.y;
        Point clamped = clampedOffset(target);
        // For example, with max.y 100 and a finger target of 140, the offset becomes 100 + 40 / 2
        // = 120.
        if (m_bounces) {
            // Past the ends the content follows at half the finger's pace.
            target.x = clamped.x + (target.x - clamped.x) / 2;
            target.y = clamped.y + (target.y - clamped.y) / 2;
        } else {
            target = clamped;
        }
        setBounds({target, bounds().size});
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        m_dragging = false;
        Point v = pan->velocityInView(this);
        Point target = contentOffset();
        // The velocity is scaled by `kGlideFactor`. For example, an upward fling at v.y = -1000
        // adds 300 to target.y before clamping.
        if (canScrollHorizontally()) target.x -= v.x * kGlideFactor;
        if (canScrollVertically()) target.y -= v.y * kGlideFactor;
        target = clampedOffset(target);
        // Paging rounds each axis to the nearest multiple of the view size, then clamps again
        // because rounding can pass the maximum. For example, width 320 and target.x 500 round to
        // 2 × 320 = 640.
        if (m_paging && bounds().height() > 0 && bounds().width() > 0) {
            target.x = std::round(target.x / bounds().width()) * bounds().width();
            target.y = std::round(target.y / bounds().height()) * bounds().height();
            target = clampedOffset(target);
        }
        // Also true when a bounced drag was released past an end, since the target was clamped, so
        // the content glides back.
        bool glides = target != contentOffset();
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, glides);
        if (glides) glideTo(target, true);
        break;
    }
    default:
        break;
    }
}

// A deceleration lasts 0.5 s and a programmatic animation 0.3 s; both repeat `glideStep` every
// 1/60 s.
void ScrollView::glideTo(Point target, bool deceleration) {
    stopGlide();
    m_glideFrom = contentOffset();
    m_glideTo = target;
    m_glideStart = foundation::RunLoop::main().now();
    m_glideDuration = deceleration ? kGlideDuration : kScrollAnimationDuration;
    m_glideIsDeceleration = deceleration;
    m_gliding = true;
    m_glideTimer = foundation::RunLoop::main().schedule(kFrameInterval, true, foundation::weakOf(*this),
                                                        [](ScrollView& self) { self.glideStep(); });
}

void ScrollView::glideStep() {
    // t is the elapsed fraction of the duration, for example 0.25 s into a 0.5 s glide gives t =
    // 0.5. The progress is capped at 1, so the last step lands exactly on `m_glideTo`.
    double t = (foundation::RunLoop::main().now() - m_glideStart) / m_glideDuration;
    double p = curveProgress(AnimationCurve::EaseOut, std::min(1.0, t));
    Point offset{m_glideFrom.x + (m_glideTo.x - m_glideFrom.x) * p, m_glideFrom.y + (m_glideTo.y - m_glideFrom.y) * p};
    setBounds({offset, bounds().size});
    if (t >= 1) {
        bool deceleration = m_glideIsDeceleration;
        stopGlide();
        if (auto d = delegate()) {
            if (deceleration) d->scrollViewDidEndDecelerating(*this);
            else d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

// Can be called with no glide running; it then only clears the timer and `m_gliding`.
void ScrollView::stopGlide() {
    if (m_glideTimer) m_glideTimer->invalidate();
    m_glideTimer.reset();
    m_gliding = false;
}

}  // namespace ui
