/*
 * Implements the view tree: model geometry and style values, presentation values interpolated from
 * running animation groups, hierarchy edits, autoresizing and vertical stack layout, coordinate
 * conversion and hit testing. Setters pass old and new values through setPropertyValue, which
 * records an animation only while an animation group is current and otherwise cancels any running
 * one on that property. Changes stamp a fresh content version on the view and its ancestors and
 * request a frame through the file-level display flags. Layout is lazy: setNeedsLayout marks a
 * view, layoutIfNeeded walks the tree, and m_inLayout stops layout passes from re-marking the
 * views they are placing. Coordinates are converted through the topmost view using model values,
 * not presentation values.
 */
#include "ui/View.h"

#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/GestureRecognizer.h"
#include "ui/LayoutConstraint.h"
#include "ui/Window.h"

namespace ui {

using detail::AnimatedProperty;
using detail::AnimatedValue;

namespace display {
namespace {
// Set by requestFrame and setNeedsDisplay and cleared only by clearNeedsDisplay; starting as true
// makes the first check ask for a frame.
bool g_needsDisplay = true;
// Only the global setNeedsDisplay advances this counter, so a reader comparing epochs can tell
// such a call apart from a plain requestFrame, which leaves it alone.
std::uint64_t g_epoch = 0;
// Content versions, shared by every view so that a view made later never repeats an older one.
std::uint64_t g_lastVersion = 0;
}
void setNeedsDisplay() {
    g_needsDisplay = true;
    ++g_epoch;
}
void requestFrame() { g_needsDisplay = true; }
bool needsDisplay() { return g_needsDisplay; }
void clearNeedsDisplay() { g_needsDisplay = false; }
std::uint64_t epoch() { return g_epoch; }
}  // namespace display

namespace {

// Every progress and pruning check reads the main run loop's clock, so animation timing follows
// that loop.
double now() { return foundation::RunLoop::main().now(); }

// Every animated property is packed into the same six slots so that one componentwise
// interpolation serves all of them; unused slots stay 0 at both ends and so stay 0 while
// animating. Point (3,4) becomes {3,4,0,0,0,0}.
AnimatedValue pack(Point p) { return {p.x, p.y, 0, 0, 0, 0}; }
AnimatedValue pack(Size s) { return {s.width, s.height, 0, 0, 0, 0}; }
AnimatedValue pack(double v) { return {v, 0, 0, 0, 0, 0}; }
AnimatedValue pack(const Transform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
AnimatedValue pack(Color c) { return {c.r, c.g, c.b, c.a, 0, 0}; }
Point unpackPoint(const AnimatedValue& v) { return {v[0], v[1]}; }
Size unpackSize(const AnimatedValue& v) { return {v[0], v[1]}; }
Transform unpackTransform(const AnimatedValue& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
Color unpackColor(const AnimatedValue& v) { return {v[0], v[1], v[2], v[3]}; }

// Where a point of the superview lies in the view, and back (model values).
Point toLocal(const View& view, Point p) {
    // Subtracts the center, undoes the transform, then adds the anchor offset and bounds origin.
    // With center (100,100), bounds (0,0,50,50), anchor (0.5,0.5) and identity transform, p
    // (100,100) gives q (0,0) and then (25,25).
    Rect b = view.bounds();
    Point anchor = view.layer().anchorPoint();
    Point q = p - view.center();
    if (!view.transform().isIdentity()) q = view.transform().inverted().apply(q);
    return {q.x + anchor.x * b.width() + b.x(), q.y + anchor.y * b.height() + b.y()};
}

// Inverse of toLocal, in reverse order: (25,25) in the view above gives q (0,0) and returns
// (100,100).
Point toSuper(const View& view, Point p) {
    Rect b = view.bounds();
    Point anchor = view.layer().anchorPoint();
    Point q{p.x - b.x() - anchor.x * b.width(), p.y - b.y() - anchor.y * b.height()};
    if (!view.transform().isIdentity()) q = view.transform().apply(q);
    return q + view.center();
}

// Stops at the view without a superview, so the root's own coordinates are the result and the root
// applies no conversion of its own; a null view returns the point unchanged.
Point toRoot(const View* view, Point p) {
    for (const View* v = view; v && v->superviewPointer(); v = v->superviewPointer()) p = toSuper(*v, p);
    return p;
}

// Collects the chain up to but not including the root, then applies toLocal from the outermost
// view inwards, the reverse of toRoot's order.
Point fromRoot(const View* view, Point p) {
    std::vector<const View*> chain;
    for (const View* v = view; v && v->superviewPointer(); v = v->superviewPointer()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = toLocal(**it, p);
    return p;
}

void notifyWindowChange(View& view) {
    view.didMoveToWindow();
    // Walks a copy of the list so a didMoveToWindow hook that adds or removes subviews cannot
    // invalidate the iteration; each parent hears before its children.
    for (auto& sub : std::vector<std::shared_ptr<View>>(view.subviews())) notifyWindowChange(*sub);
}

// Shares `delta` among the flexible parts in proportion to their sizes (equally when all are 0).
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    // With delta 30, flexible left 10 and width 20 and a fixed right, total is 30, so left becomes
    // 20 and width 40. When both flexible parts are 0, each gets 30 / 2 = 15.
    double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    int count = int(flexA) + int(flexB) + int(flexC);
    // With no flexible part the change is absorbed nowhere and the subview keeps its frame.
    if (count == 0) return;
    if (total > 0) {
        if (flexA) a += delta * a / total;
        if (flexB) b += delta * b / total;
        if (flexC) c += delta * c / total;
    } else {
        if (flexA) a += delta / count;
        if (flexB) b += delta / count;
        if (flexC) c += delta / count;
    }
}

}  // namespace

Point Touch::locationIn(const View* view) const {
    // The touch location is treated as root coordinates; a null view returns it as stored.
    return view ? view->convertPointFrom(location, nullptr) : location;
}

Point Touch::previousLocationIn(const View* view) const {
    return view ? view->convertPointFrom(previousLocation, nullptr) : previousLocation;
}

std::shared_ptr<View> View::create(const Rect& frame) {
    return std::make_shared<View>(frame);
}

// The content version comes from the shared counter, so it is newer than any stamped before. The
// center is the frame's midpoint, which matches frame() only when the anchor point is (0.5,0.5).
View::View(const Rect& frame) : m_layer(*this), m_contentVersion(++display::g_lastVersion) {
    m_bounds = {0, 0, frame.width(), frame.height()};
    m_center = {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
}

View::~View() {
    // Subviews and recognizers hold raw back pointers to this view, so those are cleared here
    // along with the group attachments.
    for (auto& animation : m_animations) detail::detachFromGroup(animation.group);
    m_animations.clear();
    for (auto& sub : m_subviews) sub->m_superview = nullptr;
    for (auto& r : m_recognizers) r->m_view = nullptr;
}

// ---- animated properties -------------------------------------------------------------------

void View::pruneAnimations() const {
    // Drops animations whose group no longer runs at the current time; every reader calls this
    // first so finished animations stop affecting presentation values.
    if (m_animations.empty()) return;
    double t = now();
    m_animations.erase(std::remove_if(m_animations.begin(), m_animations.end(),
                                      [t](const detail::PropertyAnimation& a) { return !detail::groupRunning(*a.group, t); }),
                       m_animations.end());
}

// The first animation on the property wins and is interpolated linearly with the group's progress:
// from 0 to 100 at progress 0.25 gives 25. Without one the model value is returned.
AnimatedValue View::presentationValue(AnimatedProperty property, const AnimatedValue& model) const {
    pruneAnimations();
    for (auto& animation : m_animations) {
        if (animation.property != property) continue;
        double p = detail::groupProgress(*animation.group, now());
        AnimatedValue value;
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = animation.from[i] + (animation.to[i] - animation.from[i]) * p;
        return value;
    }
    return model;
}

void View::setPropertyValue(AnimatedProperty property, const AnimatedValue& from, const AnimatedValue& to) {
    // Moving the center changes only what the superview draws, so it stamps the superview chain;
    // every other property stamps this view's chain.
    property == AnimatedProperty::Center ? placementChanged() : contentChanged();
    pruneAnimations();
    // With no current group the loop below still cancels a running animation on this property and
    // the method returns at the check for a group, so the new model value shows at once.
    auto group = detail::currentGroup();
    AnimatedValue start = from;
    bool wasRunning = false;
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->property != property) continue;
        // A second set inside the same group only retargets the existing animation.
        if (group && it->group == group) {
            it->to = to;
            return;
        }
        // Set again before its end: the old animation ends unfinished, and a new one starts
        // from what shows now, so nothing jumps.
        double p = detail::groupProgress(*it->group, now());
        // An old animation from 0 to 100 at progress 0.4 with a new target of 50 yields a new
        // animation from 40 to 50.
        for (std::size_t i = 0; i < start.size(); ++i) start[i] = it->from[i] + (it->to[i] - it->from[i]) * p;
        wasRunning = true;
        auto old = it->group;
        m_animations.erase(it);
        detail::interruptGroup(old);
        detail::detachFromGroup(old);
        break;
    }
    if (!group) return;
    // Skips an animation that would not change anything, but only when nothing was interrupted;
    // after an interruption an animation from the shown value is added even if it equals the
    // target.
    if (!wasRunning && start == to) return;
    m_animations.push_back({property, start, to, group});
    // Pairs with the detachFromGroup calls on interruption, removal and destruction.
    detail::attachToGroup(group);
}

PresentationState View::presentation() const {
    PresentationState state;
    state.center = unpackPoint(presentationValue(AnimatedProperty::Center, pack(m_center)));
    Size size = unpackSize(presentationValue(AnimatedProperty::BoundsSize, pack(m_bounds.size)));
    Point origin = unpackPoint(presentationValue(AnimatedProperty::BoundsOrigin, pack(m_bounds.origin)));
    state.bounds = {origin, size};
    // The anchor point is not animated and is read straight from the layer.
    state.anchorPoint = m_layer.anchorPoint();
    state.alpha = presentationValue(AnimatedProperty::Alpha, pack(m_alpha))[0];
    state.transform = unpackTransform(presentationValue(AnimatedProperty::Transform, pack(m_transform)));
    state.backgroundColor = unpackColor(presentationValue(AnimatedProperty::BackgroundColor, pack(m_backgroundColor)));
    return state;
}

double View::presentationAlpha() const {
    return presentationValue(AnimatedProperty::Alpha, pack(m_alpha))[0];
}

Transform View::presentationTransform() const {
    return unpackTransform(presentationValue(AnimatedProperty::Transform, pack(m_transform)));
}

Rect View::presentationFrame() const {
    // Center (100,100), anchor (0.5,0.5) and bounds size 50x50 give the frame (75,75,50,50), with
    // the presented values in place of the model ones.
    auto p = presentation();
    return {p.center.x - p.anchorPoint.x * p.bounds.width(), p.center.y - p.anchorPoint.y * p.bounds.height(),
            p.bounds.width(), p.bounds.height()};
}

Rect View::presentationBounds() const {
    return presentation().bounds;
}

bool View::hasRunningAnimations() const {
    pruneAnimations();
    return !m_animations.empty();
}

void View::removeAllAnimations() {
    // The member is emptied before any group is interrupted, and the loop walks the local list,
    // which later edits to m_animations cannot disturb.
    auto animations = std::move(m_animations);
    m_animations.clear();
    for (auto& a : animations) {
        detail::interruptGroup(a.group);
        detail::detachFromGroup(a.group);
    }
    contentChanged();
}

// ---- geometry ------------------------------------------------------------------------------

Rect View::frame() const {
    // Derived from center, anchor and bounds size only; the transform is ignored and the bounds
    // origin does not move the frame.
    Point anchor = m_layer.anchorPoint();
    return {m_center.x - anchor.x * m_bounds.width(), m_center.y - anchor.y * m_bounds.height(), m_bounds.width(),
            m_bounds.height()};
}

void View::setFrame(const Rect& frame) {
    Point anchor = m_layer.anchorPoint();
    // The center is set before the size, and the bounds origin is kept.
    Point center{frame.x() + anchor.x * frame.width(), frame.y() + anchor.y * frame.height()};
    setCenter(center);
    if (frame.size != m_bounds.size) applyBoundsSize(frame.size);
}

void View::setBounds(const Rect& bounds) {
    if (bounds.origin != m_bounds.origin) {
        // The origin is animated apart from the size, and a change of origin alone triggers no
        // layout.
        setPropertyValue(AnimatedProperty::BoundsOrigin, pack(m_bounds.origin), pack(bounds.origin));
        m_bounds.origin = bounds.origin;
    }
    if (bounds.size != m_bounds.size) applyBoundsSize(bounds.size);
}

void View::applyBoundsSize(Size size) {
    Size old = m_bounds.size;
    // Called even when the size is unchanged so a running size animation is cancelled or
    // retargeted; the early return below then skips layout.
    setPropertyValue(AnimatedProperty::BoundsSize, pack(old), pack(size));
    m_bounds.size = size;
    if (old == size) return;
    // Subviews are resized against the old size before layout is requested and before the subclass
    // hook sees the change.
    if (m_autoresizesSubviews) resizeSubviews(old);
    setNeedsLayout();
    boundsSizeDidChange(old);
    // A stack around this view measured the old size.
    if (!m_inLayout) {
        // Skipped while this view or the stack is laying out, since the stack is what set this
        // size and re-marking it would start another pass.
        if (auto parent = m_superview; parent && parent->m_stack.enabled && !parent->m_inLayout) parent->setNeedsLayout();
    }
}

void View::resizeSubviews(Size oldSize) {
    // Works on each subview's model frame in the old coordinates: with an old width of 100, a
    // subview at x 10 and width 50 has a right margin of 40; growing by 60 with only FlexibleWidth
    // makes the width 110.
    double dw = m_bounds.width() - oldSize.width;
    double dh = m_bounds.height() - oldSize.height;
    for (auto& sub : m_subviews) {
        unsigned mask = sub->m_autoresizingMask;
        if (mask == autoresizing::None) continue;
        Rect f = sub->frame();
        double left = f.x(), width = f.width(), right = oldSize.width - f.maxX();
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.maxY();
        if (dw != 0)
            distribute(dw, mask & autoresizing::FlexibleLeftMargin, left, mask & autoresizing::FlexibleWidth, width,
                       mask & autoresizing::FlexibleRightMargin, right);
        if (dh != 0)
            distribute(dh, mask & autoresizing::FlexibleTopMargin, top, mask & autoresizing::FlexibleHeight, height,
                       mask & autoresizing::FlexibleBottomMargin, bottom);
        // Only left, top, width and height are applied, so the right and bottom values serve only
        // as shares in distribute; negative sizes are clamped to 0.
        sub->setFrame({left, top, std::max(0.0, width), std::max(0.0, height)});
    }
}

void View::setCenter(Point center) {
    // Returns early only when the value is the same and nothing runs; otherwise even the same
    // value goes through setPropertyValue to cancel or retarget a running animation.
    if (center == m_center && !hasRunningAnimations()) return;
    setPropertyValue(AnimatedProperty::Center, pack(m_center), pack(center));
    m_center = center;
}

void View::setTransform(const Transform& transform) {
    setPropertyValue(AnimatedProperty::Transform, pack(m_transform), pack(transform));
    m_transform = transform;
}

void View::setBackgroundColor(Color color) {
    setPropertyValue(AnimatedProperty::BackgroundColor, pack(m_backgroundColor), pack(color));
    m_backgroundColor = color;
}

void View::setAlpha(double alpha) {
    // Values outside [0,1] are clamped first, so 1.5 is stored and animated as 1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    setPropertyValue(AnimatedProperty::Alpha, pack(m_alpha), pack(alpha));
    m_alpha = alpha;
}

void View::setHidden(bool hidden) {
    if (m_hidden == hidden) return;
    m_hidden = hidden;
    contentChanged();
}

void View::setContentMode(ContentMode mode) {
    m_contentMode = mode;
    contentChanged();
}

void View::setNeedsDisplay() {
    contentChanged();
}

void View::contentChanged() {
    // The shared counter makes versions strictly increasing across all views; stamping every
    // ancestor lets a comparison at any level see a change below it.
    const std::uint64_t version = ++display::g_lastVersion;
    for (View* v = this; v; v = v->m_superview) v->m_contentVersion = version;
    display::requestFrame();
}

void View::placementChanged() {
    // A view with no superview has nothing above to stamp and only requests a frame.
    if (m_superview) m_superview->contentChanged();
    else display::requestFrame();
}

bool View::animatesOnlyPosition() const {
    pruneAnimations();
    // False with no running animations; true only when every running animation is on the center.
    if (m_animations.empty()) return false;
    for (auto& animation : m_animations)
        if (animation.property != AnimatedProperty::Center) return false;
    return true;
}

// ---- hierarchy -----------------------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view) {
    // Any index past the end is clamped to the end by insertSubview; for an existing subview,
    // index > current brings it down to the end after the erase.
    insertSubview(std::move(view), m_subviews.size() + 1);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    // A null view or the view itself is ignored.
    if (!view || view.get() == this) return;
    Window* oldWindow = view->window();
    View* oldParent = view->m_superview;
    if (oldParent == this) {
        // Re-adding moves it within the list.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t current = std::size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        // Adjusts for the erase: with [A,B,C], moving A to index 2 erases to [B,C], index becomes
        // 1, giving [B,A,C].
        if (index > current) --index;
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        contentChanged();
        return;
    }
    // Hook order: willMoveToSuperview, the old parent's willRemoveSubview, list edits,
    // didMoveToSuperview, didAddSubview, then window notifications only when the window changed.
    view->willMoveToSuperview(this);
    if (oldParent) {
        oldParent->willRemoveSubview(*view);
        auto& siblings = oldParent->m_subviews;
        // The view argument holds its own reference, so the view stays alive after the old parent
        // drops it.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
        if (oldParent->m_stack.enabled) oldParent->setNeedsLayout();
    }
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->m_superview = this;
    if (m_stack.enabled) setNeedsLayout();
    contentChanged();
    view->didMoveToSuperview();
    didAddSubview(*view);
    // window() is evaluated again after reparenting and compared with the window held before.
    if (view->window() != oldWindow) notifyWindowChange(*view);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View& sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &sibling; });
    // A sibling that is not a subview puts the view at index 0, the back.
    std::size_t index = it == m_subviews.end() ? 0 : std::size_t(it - m_subviews.begin());
    if (view && view->m_superview == this) {
        auto cur = std::find(m_subviews.begin(), m_subviews.end(), view);
        // Adjusts for the erase when the view sits before the sibling, as in insertSubview.
        if (std::size_t(cur - m_subviews.begin()) < index) --index;
        m_subviews.erase(cur);
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(index), view);
        contentChanged();
        return;
    }
    insertSubview(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View& sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &sibling; });
    // A sibling that is not a subview puts the view at the end, the front.
    std::size_t index = it == m_subviews.end() ? m_subviews.size() : std::size_t(it - m_subviews.begin()) + 1;
    if (view && view->m_superview == this) {
        auto cur = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (std::size_t(cur - m_subviews.begin()) < index) --index;
        m_subviews.erase(cur);
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        contentChanged();
        return;
    }
    insertSubview(std::move(view), index);
}

void View::removeFromSuperview() {
    View* parent = m_superview;
    if (!parent) return;
    // Keep ourselves alive until the notifications are done.
    auto self = shared_from_this();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(*this);
    auto& siblings = parent->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_superview = nullptr;
    if (parent->m_stack.enabled) parent->setNeedsLayout();
    parent->contentChanged();
    didMoveToSuperview();
    // After removal window() returns null for this subtree, so any old window means a change.
    if (oldWindow) notifyWindowChange(*this);
}

void View::removeAllSubviews() {
    // Iterates a copy because each removal edits m_subviews.
    auto subviews = m_subviews;
    for (auto& sub : subviews) sub->removeFromSuperview();
}

void View::bringSubviewToFront(const View& view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.push_back(keep);
    contentChanged();
}

void View::sendSubviewToBack(const View& view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == &view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), keep);
    contentChanged();
}

bool View::isDescendantOf(const View& ancestor) const {
    for (const View* v = this; v; v = v->m_superview)
        if (v == &ancestor) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Pre-order, depth-first: this view's tag first, then subviews in list order, so the first
    // match in that order is returned.
    if (m_tag == tag) return shared_from_this();
    for (auto& sub : m_subviews)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->m_superview) v = v->m_superview;
    // Null whenever the root of the tree is not a Window.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// ---- layout --------------------------------------------------------------------------------

void View::setNeedsLayout() {
    // Ignored while this view is inside layoutSubviews, so positions set there do not re-mark it.
    if (m_inLayout) return;
    m_needsLayout = true;
    display::requestFrame();
}

void View::layoutIfNeeded() {
    // The flag is cleared after layoutSubviews, so requests made during it do not survive;
    // subviews are then visited whether or not this view laid out, through a copy of the list.
    if (m_needsLayout) {
        m_inLayout = true;
        layoutSubviews();
        m_inLayout = false;
        m_needsLayout = false;
    }
    auto subviews = m_subviews;
    for (auto& sub : subviews) sub->layoutIfNeeded();
}

void View::layoutSubviews() {
    if (m_stack.enabled) runStackLayout();
}

void View::sizeToFit() {
    // 1e9 acts as an unbounded proposal in both directions.
    Size size = sizeThatFits({1e9, 1e9});
    Rect f = frame();
    setFrame({f.x(), f.y(), size.width, size.height});
}

double View::fittingHeight(double width) {
    // A non-stack view reports its current height whatever the width.
    if (!m_stack.enabled) return m_bounds.height();
    if (width != m_bounds.width()) applyBoundsSize({width, m_bounds.height()});
    bool wasInLayout = m_inLayout;
    // Resizing above may mark this view; m_inLayout is set for the stack pass and the previous
    // value restored, so nested calls made during an outer layout keep their guard.
    m_inLayout = true;
    double height = runStackLayout();
    m_inLayout = wasInLayout;
    return height;
}

void View::setStackLayout(const StackLayout& stack) {
    m_stack = stack;
    setNeedsLayout();
}

void View::setStackSpacingBefore(std::optional<double> spacing) {
    m_stackSpacingBefore = spacing;
    invalidateStackItem();
}

void View::invalidateStackItem() {
    // The superview may place this view by its content (a stack, a button's title).
    if (m_superview) m_superview->setNeedsLayout();
    contentChanged();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    if (!constraint) return;
    // A weak reference, so the constraint does not keep its view alive.
    constraint->m_view = weak_from_this();
    m_constraints.push_back(std::move(constraint));
    invalidateStackItem();
}

std::shared_ptr<LayoutConstraint> View::constraintWithIdentifier(const std::string& identifier) const {
    for (auto& c : m_constraints)
        if (c->identifier() == identifier) return c;
    return nullptr;
}

double View::stackItemHeight(View& child, double width) {
    // The first active Height constraint's constant wins; otherwise fittingHeight, which for a
    // non-stack child is its current height.
    for (auto& c : child.m_constraints)
        if (c->isActive() && c->attribute() == LayoutConstraint::Attribute::Height) return c->constant();
    return child.fittingHeight(width);
}

double View::runStackLayout() {
    // Children are stacked top to bottom in list order, keeping their x. The gap is 0 for the
    // first child and spacing otherwise; a per-child spacing overrides it and an active TopSpacing
    // constraint overrides both. With top and bottom insets 10, spacing 8 and heights 20 and 30,
    // the children land at y 10 and 38 and the result is 78.
    double y = m_stack.insets.top;
    bool first = true;
    auto children = m_subviews;
    for (auto& child : children) {
        double gap = first ? 0 : m_stack.spacing;
        if (child->m_stackSpacingBefore) gap = *child->m_stackSpacingBefore;
        Rect f = child->frame();
        double width = f.width();
        for (auto& c : child->m_constraints) {
            if (!c->isActive()) continue;
            if (c->attribute() == LayoutConstraint::Attribute::TopSpacing) gap = c->constant();
            if (c->attribute() == LayoutConstraint::Attribute::Width) width = c->constant();
        }
        y += gap;
        double height = stackItemHeight(*child, width);
        // Setting the child's flag stops its applyBoundsSize from re-marking this stack; the child
        // is marked afterwards so it lays out its own subviews at the new size.
        child->m_inLayout = true;
        child->setFrame({f.x(), y, width, height});
        child->m_inLayout = false;
        child->setNeedsLayout();
        y += height;
        first = false;
    }
    return y + m_stack.insets.bottom;
}

// ---- coordinates ---------------------------------------------------------------------------

Point View::convertPointTo(Point point, const View* view) const {
    // A null target means root coordinates.
    Point root = toRoot(this, point);
    return view ? fromRoot(view, root) : root;
}

Point View::convertPointFrom(Point point, const View* view) const {
    Point root = view ? toRoot(view, point) : point;
    return fromRoot(this, root);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    // Yields the box spanned by the two converted opposite corners; min and fabs keep width and
    // height non-negative when a transform flips an axis.
    Point a = convertPointTo(rect.origin, view);
    Point b = convertPointTo({rect.maxX(), rect.maxY()}, view);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    Point a = convertPointFrom(rect.origin, view);
    Point b = convertPointFrom({rect.maxX(), rect.maxY()}, view);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// ---- touches -------------------------------------------------------------------------------

bool View::pointInside(Point point) const {
    // Tested in the view's own coordinates, so the bounds origin matters.
    return m_bounds.contains(point);
}

std::shared_ptr<View> View::hitTest(Point point) {
    // Hidden views, views with interaction off and views with model alpha under 0.01 take no
    // touches, and neither do their subviews.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01) return nullptr;
    if (!pointInside(point)) return nullptr;
    // A view in the middle of an animation takes no touches unless its animation allows them.
    pruneAnimations();
    // A single running animation whose group disallows interaction blocks the whole subtree.
    for (auto& a : m_animations)
        if (!detail::groupAllowsInteraction(*a.group)) return nullptr;
    auto subviews = m_subviews;
    // The last subview is frontmost, so subviews are tried in reverse order with the point
    // converted into each one; a subview reaches no touches outside this view's bounds.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hit = (*it)->hitTest(toLocal(**it, point))) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(Touch& touch) {
    // The default passes each phase up the superview chain.
    if (m_superview) m_superview->touchesBegan(touch);
}
void View::touchesMoved(Touch& touch) {
    if (m_superview) m_superview->touchesMoved(touch);
}
void View::touchesEnded(Touch& touch) {
    if (m_superview) m_superview->touchesEnded(touch);
}
void View::touchesCancelled(Touch& touch) {
    if (m_superview) m_superview->touchesCancelled(touch);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer attached elsewhere is detached there first; one already here is not added
    // twice.
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(*recognizer);
    if (std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end()) return;
    recognizer->m_view = this;
    m_recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
    auto it = std::find_if(m_recognizers.begin(), m_recognizers.end(), [&](auto& r) { return r.get() == &recognizer; });
    if (it == m_recognizers.end()) return;
    (*it)->m_view = nullptr;
    m_recognizers.erase(it);
}

}  // namespace ui
