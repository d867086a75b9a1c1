/*
 * Hosts the root view controller and routes one touch at a time. On Began, sendTouch hit-tests and
 * collects the enabled gesture recognisers from the hit view up through its superviews. Every
 * phase then goes to those recognisers through deliverToRecognizers, and then to the hit view
 * unless a recogniser took the touch away through recognizerChanged and cancelTouch. The window
 * also keeps alerts above its other subviews and counts a visible spinner or moving scroll view as
 * a running animation.
 */
#include "ui/Window.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "ui/ActivityIndicator.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {

bool isActive(GestureState s) {
    return s == GestureState::Began || s == GestureState::Changed;
}

// Walks the view tree depth first. A hidden or nearly transparent view rules out its whole
// subtree, so a spinner inside it does not count.
bool spinnerVisible(const View& view) {
    if (view.isHidden() || view.alpha() < 0.01) return false;
    if (auto indicator = dynamic_cast<const ActivityIndicator*>(&view); indicator && indicator->isAnimating()) return true;
    if (auto scroll = dynamic_cast<const ScrollView*>(&view); scroll && (scroll->isDecelerating() || scroll->isDragging()))
        return true;
    for (auto& sub : view.subviews())
        if (spinnerVisible(*sub)) return true;
    return false;
}

// Either recogniser's delegate can allow the pair, and each delegate is asked with its own
// recogniser first.
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto d = a.delegate(); d && d->shouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate(); d && d->shouldRecognizeSimultaneously(b, a)) return true;
    return false;
}

}  // namespace

std::shared_ptr<Window> Window::create(const Rect& frame) {
    return std::make_shared<Window>(frame);
}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() = default;

// While the window is not visible, the new root's view is not inserted; makeKeyAndVisible does
// that later. A visible window wraps the old root's removal in a disappear transition and gives
// the new root a complete appear transition at once.
void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == m_root) return;
    if (m_root && m_root->isViewLoaded()) {
        if (m_visible) m_root->beginAppearanceTransition(false, false);
        m_root->view()->removeFromSuperview();
        if (m_visible) m_root->endAppearanceTransition();
    }
    m_root = std::move(controller);
    if (m_root && m_visible) {
        auto& view = m_root->view();
        view->setFrame(bounds());
        view->setAutoresizingMask(autoresizing::FlexibleSize);
        insertSubview(view, 0);
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

// Makes the window key on every call, but inserts the root's view and starts its appearance only
// the first time the window becomes visible.
void Window::makeKeyAndVisible() {
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared().setKeyWindow(self);
    if (m_visible) return;
    m_visible = true;
    setHidden(false);
    if (!m_root) return;
    auto& view = m_root->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(autoresizing::FlexibleSize);
    insertSubview(view, 0);
    m_root->beginAppearanceTransition(true, false);
    // The root has appeared once the first frame is up: on the next turn of the loop.
    foundation::RunLoop::main().post(std::weak_ptr<ViewController>(m_root),
                                     [](ViewController& root) { root.endAppearanceTransition(); });
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto top = m_root;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// Descends from the topmost presented controller. A controller that names none, or names itself,
// ends the walk.
std::shared_ptr<ViewController> Window::statusBarController() const {
    auto top = topViewController();
    while (top) {
        auto child = top->childViewControllerForStatusBar();
        if (!child || child == top) break;
        top = child;
    }
    return top;
}

// Example: with subviews root, sheet and alert, the index is 2, so the view lands between the
// sheet and the alert. Without an alert it goes on top.
void Window::addPresentedView(const std::shared_ptr<View>& view) {
    // Above the root and earlier presentations, below any alert.
    std::size_t index = subviews().size();
    for (std::size_t i = 0; i < subviews().size(); ++i) {
        if (dynamic_cast<AlertView*>(subviews()[i].get())) {
            index = i;
            break;
        }
    }
    insertSubview(view, index);
}

void Window::didAddSubview(View& subview) {
    if (dynamic_cast<AlertView*>(&subview)) return;
    // Alerts stay above everything the app adds to the window.
    auto children = subviews();
    for (auto& child : children)
        if (dynamic_cast<AlertView*>(child.get())) bringSubviewToFront(*child);
}

void Window::endIgnoringInteractionEvents() {
    // Unmatched calls leave the depth at zero instead of wrapping.
    if (m_ignoreDepth > 0) --m_ignoreDepth;
}

bool Window::hasRunningAnimations() const {
    return animationsRunning() || spinnerVisible(*this);
}

bool Window::needsDisplay() const {
    return display::needsDisplay() || hasRunningAnimations();
}

void Window::sendTouch(TouchPhase phase, Point location) {
    sendTouch(phase, location, foundation::RunLoop::main().now());
}

void Window::sendTouch(TouchPhase phase, Point location, double timestamp) {
    // Keeps the window alive while the callbacks below run, even if one of them drops its last
    // other owner.
    auto protector = shared_from_this();
    if (phase == TouchPhase::Began) {
        // Only one touch is tracked. A Began that arrives while a touch is down, or while
        // interaction is ignored, is dropped.
        if (m_touchDown || isIgnoringInteractionEvents()) return;
        layoutIfNeeded();
        auto hit = hitTest(location);
        m_touch = Touch{};
        m_touch.phase = TouchPhase::Began;
        m_touch.location = m_touch.previousLocation = m_touch.startLocation = location;
        m_touch.timestamp = m_touch.startTimestamp = timestamp;
        m_touch.view = hit;
        m_touchDown = true;
        m_touchView = hit;
        m_touchCancelledForView = false;
        m_touchRecognizers.clear();

        // A control keeps its taps: tap recognisers above it do not see the touch.
        bool inControl = false;
        // Collects from the hit view outward, so inner recognisers are offered each phase first.
        // Example: for a button inside a cell that has a tap recogniser, the cell's tap is left
        // out while a pan on the cell still joins. The button's own recognisers join because
        // inControl is set only after its view is scanned.
        for (View* v = hit.get(); v;) {
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (inControl && dynamic_cast<TapGestureRecognizer*>(r.get()) && !dynamic_cast<Control*>(v)) continue;
                if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, m_touch)) continue;
                r->reset();
                m_touchRecognizers.push_back(r);
            }
            if (dynamic_cast<Control*>(v)) inControl = true;
            auto parent = v->superview();
            v = parent.get();
        }
        deliverToRecognizers(TouchPhase::Began);
        if (m_touchView && !m_touchCancelledForView) m_touchView->touchesBegan(m_touch);
        return;
    }

    if (!m_touchDown) return;
    m_touch.previousLocation = m_touch.location;
    m_touch.location = location;
    m_touch.timestamp = timestamp;
    m_touch.phase = phase;
    deliverToRecognizers(phase);
    if (m_touchView && !m_touchCancelledForView) {
        Touch touch = m_touch;
        switch (phase) {
        case TouchPhase::Moved: m_touchView->touchesMoved(touch); break;
        case TouchPhase::Ended: m_touchView->touchesEnded(touch); break;
        case TouchPhase::Cancelled: m_touchView->touchesCancelled(touch); break;
        default: break;
        }
    }
    // Ended and Cancelled close the touch. The list is moved out first, so each recogniser is
    // reset from a local copy and the member ends up empty.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        m_touchDown = false;
        m_touchView.reset();
        auto recognizers = std::move(m_touchRecognizers);
        m_touchRecognizers.clear();
        for (auto& r : recognizers) r->reset();
    }
}

void Window::deliverToRecognizers(TouchPhase phase) {
    // Works on a copy because handlers and recognizerChanged change states while it walks. Failed,
    // Cancelled and Ended recognisers get no further phases.
    auto recognizers = m_touchRecognizers;
    for (auto& r : recognizers) {
        GestureState before = r->state();
        if (before == GestureState::Failed || before == GestureState::Cancelled || before == GestureState::Ended)
            continue;
        // Once one recogniser has the touch, the others give up unless both may run together.
        bool excluded = false;
        for (auto& other : recognizers) {
            if (other == r) continue;
            GestureState s = other->state();
            // Another recogniser owns the touch while it is tracking, or once it has ended if it
            // is discrete, as a recognised tap has.
            bool owns = isActive(s) || (s == GestureState::Ended && !other->isContinuous());
            if (owns && !simultaneous(*r, *other)) {
                excluded = true;
                break;
            }
        }
        if (excluded) {
            // A tracking recogniser is cancelled through setState, while one that had not begun is
            // marked Failed directly.
            if (isActive(before)) r->setState(GestureState::Cancelled);
            else r->m_state = GestureState::Failed;
            continue;
        }
        switch (phase) {
        case TouchPhase::Began: r->touchBegan(m_touch); break;
        case TouchPhase::Moved: r->touchMoved(m_touch); break;
        case TouchPhase::Ended: r->touchEnded(m_touch); break;
        case TouchPhase::Cancelled: r->touchCancelled(m_touch); break;
        }
        GestureState after = r->state();
        // Recognition is the step out of Possible: to Began for a continuous gesture, or straight
        // to Ended for a discrete one. Example: a pan reaching Began on Moved fails a Possible tap
        // on the same touch.
        bool recognized = before == GestureState::Possible && (after == GestureState::Began || after == GestureState::Ended);
        if (recognized) recognizerChanged(*r);
    }
}

// Ends each other recogniser that may not run alongside this one. Then, if this one cancels
// touches in view, the view loses the touch.
void Window::recognizerChanged(GestureRecognizer& recognizer) {
    for (auto& other : m_touchRecognizers) {
        if (other.get() == &recognizer || simultaneous(recognizer, *other)) continue;
        GestureState s = other->state();
        if (isActive(s)) other->setState(GestureState::Cancelled);
        else if (s == GestureState::Possible) other->m_state = GestureState::Failed;
    }
    if (recognizer.cancelsTouchesInView()) cancelTouch();
}

void Window::cancelTouch() {
    // Runs at most once per touch. The flag is cleared on the next Began, and until then it stops
    // the view's later touch calls.
    if (m_touchCancelledForView || !m_touchView) return;
    m_touchCancelledForView = true;
    Touch touch = m_touch;
    touch.phase = TouchPhase::Cancelled;
    m_touchView->touchesCancelled(touch);
}

}  // namespace ui
