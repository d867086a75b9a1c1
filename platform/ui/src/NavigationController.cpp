/*
 * Manages a stack of child view controllers shown one at a time inside a clipped container view,
 * under a bar with a title and a back button. Stack changes (push, pop, replace) edit m_stack at
 * once, but the visible swap is coalesced and posted to the main run loop, where runTransition
 * moves m_shown toward the top controller. When the navigation controller is off screen the swap
 * happens quietly; otherwise children get appearance callbacks and, optionally, a sliding
 * animation finished by finishTransition. An edge swipe drives an interactive pop, blocking
 * scheduled transitions until it settles. Any transition that ends with m_shown behind the stack
 * top schedules another transition.
 */
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Device.h"

namespace ui {

namespace {
// Space kept above the bar's contents; the bar is this plus kBarHeight tall.
constexpr double kStatusBarHeight = 20;
// Fraction of the width by which the lower screen is shifted; for a 320-wide container it sits 96
// points left.
constexpr double kParallax = 0.3;
}  // namespace

// Children are not adopted here because shared_from_this cannot be used during construction;
// create and loadView adopt them. The gesture gets its target in loadView.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) m_stack.push_back(std::move(root));
    m_edgePan = std::make_shared<ScreenEdgePanGestureRecognizer>(TargetAction{}, RectEdge::Left);
}

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>(std::move(root));
    for (auto& c : nav->m_stack) nav->adopt(c);
    return nav;
}

// Needs this object to be owned by a shared_ptr.
void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    controller->setParent(std::static_pointer_cast<ViewController>(shared_from_this()));
}

// Clears the parent of each controller in before that left the stack, except ones still on screen
// or in a swipe; those lose their parent when their transition ends.
void NavigationController::releaseRemoved(const std::vector<std::shared_ptr<ViewController>>& before) {
    for (const auto& c : before) {
        if (c == m_shown || c == m_interactiveFrom || c == m_interactiveTo) continue;
        if (std::find(m_stack.begin(), m_stack.end(), c) == m_stack.end()) c->setParent(nullptr);
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return m_stack.empty() ? nullptr : m_stack.back();
}

// Prefers what this controller presents, then what the top child presents, then the top child
// itself.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void NavigationController::loadView() {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Adopting again covers instances built without create.
    for (auto& c : m_stack) adopt(c);
    auto root = View::create(Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    m_container = View::create(root->bounds());
    m_container->setAutoresizingMask(autoresizing::FlexibleSize);
    m_container->setClipsToBounds(true);
    root->addSubview(m_container);

    m_bar = View::create({0, 0, root->bounds().width(), kStatusBarHeight + kBarHeight});
    m_bar->setBackgroundColor(Color::rgb255(247, 247, 247));
    m_bar->setAutoresizingMask(autoresizing::FlexibleWidth);
    m_barTitle = Label::create({60, kStatusBarHeight, root->bounds().width() - 120, kBarHeight});
    m_barTitle->setFont(Font::boldSystem(17));
    m_barTitle->setTextAlignment(TextAlignment::Center);
    m_barTitle->setAutoresizingMask(autoresizing::FlexibleWidth);
    m_bar->addSubview(m_barTitle);
    auto back = Button::create({0, kStatusBarHeight, 60, kBarHeight}, ButtonType::System);
    back->setTitle(std::string("‹"));
    // Tag 1 lets layoutBar find the button again.
    back->setTag(1);
    // Holds the controller weakly so the button does not keep it alive.
    back->addTarget(callback([weak = std::weak_ptr<NavigationController>(self)](Object*) {
                        if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
                    }),
                    ControlEvent::TouchUpInside);
    m_bar->addSubview(back);
    m_bar->setHidden(m_barHidden);
    root->addSubview(m_bar);

    m_edgePan->addTarget(ui::bind(self, &NavigationController::onEdgePan));
    root->addGestureRecognizer(m_edgePan);
    setView(root);
    // Positions the container below the bar and fills in the title before anything is shown.
    layoutBar();
}

Rect NavigationController::contentFrame() const {
    // Empty until loadView has built the container.
    if (!m_container) return {};
    return m_container->bounds();
}

void NavigationController::layoutBar() {
    if (!m_bar || !isViewLoaded()) return;
    m_bar->setHidden(m_barHidden);
    // With the bar visible, the container starts at 20 + kBarHeight and loses that much height.
    double top = m_barHidden ? 0 : kStatusBarHeight + kBarHeight;
    Rect b = viewIfLoaded()->bounds();
    m_container->setFrame({0, top, b.width(), b.height() - top});
    auto topController = topViewController();
    m_barTitle->setText(topController ? topController->title() : "");
    // The root cannot be popped, so the back button shows only with two or more controllers.
    if (auto back = m_bar->viewWithTag(1)) back->setHidden(m_stack.size() < 2);
    // Keeps the bar above child views added to the root later.
    m_bar->superview()->bringSubviewToFront(*m_bar);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Takes effect immediately through layoutBar; nothing here animates.
    m_barHidden = hidden;
    layoutBar();
}

void NavigationController::installView(const std::shared_ptr<ViewController>& controller) {
    if (!m_container || !controller) return;
    auto& view = controller->view();
    // Resizes on every call so a view reused after a slide starts at the container's origin.
    view->setFrame(contentFrame());
    view->setAutoresizingMask(autoresizing::FlexibleSize);
    // Adds only if not already a child, so calling again does not reorder an existing subview.
    if (view->superview() != m_container) m_container->addSubview(view);
}

// ---- stack changes ---------------------------------------------------------------------------

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    // Null and already stacked controllers are ignored.
    if (std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end()) return;
    adopt(controller);
    m_stack.push_back(std::move(controller));
    // The view swap happens later, on the run loop.
    scheduleTransition(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (m_stack.size() < 2) return nullptr;
    auto popped = m_stack.back();
    m_stack.pop_back();
    releaseRemoved({popped});
    scheduleTransition(animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.size() < 2) return {};
    return popToViewController(*m_stack.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController& controller,
                                                                                       bool animated) {
    // Matched by identity; returns nothing if controller is absent or already on top.
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](auto& c) { return c.get() == &controller; });
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    m_stack.erase(it + 1, m_stack.end());
    releaseRemoved(popped);
    scheduleTransition(animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    // An empty list is ignored so the stack is never emptied here.
    if (controllers.empty()) return;
    const auto before = std::exchange(m_stack, std::move(controllers));
    for (auto& c : m_stack) adopt(c);
    releaseRemoved(before);
    scheduleTransition(animated);
}

void NavigationController::scheduleTransition(bool animated) {
    // The last caller's flag wins: push(true) then pop(false) in one turn yields a single
    // unanimated transition, or none if the top ends up unchanged.
    m_pendingAnimated = animated;
    if (m_transitionScheduled) return;
    m_transitionScheduled = true;
    foundation::RunLoop::main().post(foundation::weakOf(*this),
                                     [](NavigationController& self) { self.runTransition(); });
}

void NavigationController::runTransition() {
    m_transitionScheduled = false;
    // finishTransition and the swipe's completion reschedule when the top still differs.
    if (m_transitionRunning || m_interactive) return;  // picked up when that one ends
    auto to = topViewController();
    auto from = m_shown;
    if (from == to) return;
    // Appearing counts as on screen so a change made mid-appearance animates properly.
    bool onScreen = isViewLoaded() && (appearance() == Appearance::Appeared || appearance() == Appearance::Appearing);
    if (!onScreen) {
        // Not showing: swap the views quietly; appearance follows when the controller appears.
        if (from && from->isViewLoaded() && from->view()->superview() == m_container) from->view()->removeFromSuperview();
        if (from && std::find(m_stack.begin(), m_stack.end(), from) == m_stack.end()) from->setParent(nullptr);
        m_shown = to;
        if (isViewLoaded()) installView(to);
        layoutBar();
        return;
    }
    // If the old shown controller is still stacked the new one went on top (push); otherwise it
    // was removed (pop), including when the whole stack was replaced.
    bool push = !from || std::find(m_stack.begin(), m_stack.end(), from) != m_stack.end();
    // With no previous view there is nothing to slide, so the first display is never animated.
    bool animated = m_pendingAnimated && from;
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    if (auto d = delegate()) d->willShowViewController(*this, *to, animated);
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    installView(to);
    // On a pop the incoming view goes under the outgoing one, which slides off on top.
    if (from && !push) m_container->insertSubviewBelow(to->view(), *from->view());
    // Set before finishTransition runs so it sees from as no longer shown and removes its view.
    m_shown = to;
    layoutBar();
    if (!animated) {
        finishTransition(from, to, false);
        return;
    }
    m_transitionRunning = true;
    // Blocks touches inside the children until finishTransition re-enables them.
    m_container->setUserInteractionEnabled(false);
    Rect frame = contentFrame();
    double w = frame.width();
    auto toView = to->view();
    auto fromView = from->view();
    // Start positions for w = 320: a push enters from x = 320, a pop from x = -96.
    performWithoutAnimation([&] { toView->setFrame(frame.offsetBy(push ? w : -w * kParallax, 0)); });
    std::weak_ptr<NavigationController> weak = self;
    animate(kTransitionDuration, 0, {AnimationCurve::EaseOut},
            [&] {
                toView->setFrame(frame);
                // The outgoing view ends at -96 on a push and slides fully off to 320 on a pop.
                fromView->setFrame(frame.offsetBy(push ? -w * kParallax : w, 0));
            },
            [weak, from, to](bool) {
                if (auto nav = weak.lock()) nav->finishTransition(from, to, true);
            });
}

void NavigationController::finishTransition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                            bool animated) {
    if (from && from != m_shown && from->isViewLoaded()) {
        from->view()->removeFromSuperview();
        // Restores the frame the slide moved so the view is correct if it is shown again.
        from->view()->setFrame(contentFrame());
    }
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
    // A popped controller keeps its parent until here because releaseRemoved skipped it while
    // shown.
    if (from && std::find(m_stack.begin(), m_stack.end(), from) == m_stack.end()) from->setParent(nullptr);
    m_transitionRunning = false;
    if (m_container) m_container->setUserInteractionEnabled(true);
    if (auto d = delegate()) d->didShowViewController(*this, *to, animated);
    // Picks up stack changes made while the animation ran.
    if (topViewController() != m_shown && !m_transitionScheduled) scheduleTransition(m_pendingAnimated);
}

// ---- appearance of the navigation controller itself ----------------------------------------

void NavigationController::appearanceTransitionBegan(bool appearing, bool animated) {
    // The first appearance installs the top controller's view lazily.
    if (appearing && !m_shown) {
        m_shown = topViewController();
        installView(m_shown);
        layoutBar();
    }
    // Children get appearance callbacks only through this forwarding while it is on screen.
    if (m_shown) m_shown->beginAppearanceTransition(appearing, animated);
}

void NavigationController::appearanceTransitionEnded(bool appeared) {
    if (m_shown) m_shown->endAppearanceTransition();
    // A push made while the stack was off screen shows now.
    if (appeared && topViewController() != m_shown && !m_transitionScheduled) scheduleTransition(false);
}

// ---- the interactive swipe back ------------------------------------------------------------

bool NavigationController::canBeginInteractivePop() {
    // A swipe may start only when at least two controllers are stacked, nothing is pending or
    // animating, the top is what is shown, nothing is presented and this controller is fully
    // appeared.
    return m_stack.size() > 1 && !m_transitionRunning && !m_transitionScheduled && m_shown == topViewController() &&
           !presentedViewController() && appearance() == Appearance::Appeared;
}

void NavigationController::onEdgePan(Object* sender) {
    auto pan = dynamic_cast<ScreenEdgePanGestureRecognizer*>(sender);
    if (!pan || !m_container) return;
    Rect frame = contentFrame();
    double w = frame.width();
    switch (pan->state()) {
    case GestureState::Began: {
        if (!canBeginInteractivePop()) return;
        m_interactive = true;
        m_interactiveFrom = m_shown;
        // The controller just below the top, which the swipe reveals.
        m_interactiveTo = m_stack[m_stack.size() - 2];
        m_interactiveFrom->beginAppearanceTransition(false, true);
        m_interactiveTo->beginAppearanceTransition(true, true);
        installView(m_interactiveTo);
        m_container->insertSubviewBelow(m_interactiveTo->view(), *m_interactiveFrom->view());
        m_container->setUserInteractionEnabled(false);
        // The revealed view starts at the same parallax offset a pop animation uses.
        performWithoutAnimation([&] { m_interactiveTo->view()->setFrame(frame.offsetBy(-w * kParallax, 0)); });
        break;
    }
    case GestureState::Changed: {
        if (!m_interactive) return;
        // Translation is clamped to [0, w]; for w = 320 and tx = 160 the top view sits at 160 and
        // the lower one at -96 + 48 = -48.
        double tx = std::clamp(pan->translationInView(nullptr).x, 0.0, w);
        m_interactiveFrom->view()->setFrame(frame.offsetBy(tx, 0));
        m_interactiveTo->view()->setFrame(frame.offsetBy(-w * kParallax + kParallax * tx, 0));
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!m_interactive) return;
        double tx = std::clamp(pan->translationInView(nullptr).x, 0.0, w);
        // Completes only on Ended and past half the width or faster than 500 points per second
        // rightward; Cancelled always reverts.
        bool complete = pan->state() == GestureState::Ended && (tx > w / 2 || pan->velocityInView(nullptr).x > 500);
        auto from = m_interactiveFrom;
        auto to = m_interactiveTo;
        if (!complete) {
            // Cancelled: the screens swap their news back.
            to->beginAppearanceTransition(false, true);
            from->beginAppearanceTransition(true, true);
        }
        // Scales the duration by the distance left: completing from tx = 240 of 320 uses a quarter
        // of kTransitionDuration, never under 0.05 seconds.
        double remaining = complete ? (w - tx) / w : tx / w;
        // The weak pointer is of the base type and is cast back after locking.
        std::weak_ptr<ViewController> weak = weak_from_this();
        animate(std::max(0.05, kTransitionDuration * remaining), 0, {AnimationCurve::EaseOut},
                [&] {
                    from->view()->setFrame(complete ? frame.offsetBy(w, 0) : frame);
                    to->view()->setFrame(complete ? frame : frame.offsetBy(-w * kParallax, 0));
                },
                [weak, from, to, complete](bool) {
                    auto nav = std::static_pointer_cast<NavigationController>(weak.lock());
                    if (!nav) return;
                    if (complete) {
                        auto it = std::find(nav->m_stack.begin(), nav->m_stack.end(), from);
                        // Erases from and anything stacked above it.
                        if (it != nav->m_stack.end()) nav->m_stack.erase(it, nav->m_stack.end());
                        nav->m_shown = to;
                        from->view()->removeFromSuperview();
                        from->view()->setFrame(nav->contentFrame());
                        from->setParent(nullptr);
                    } else {
                        // On revert the revealed view is taken out again and reset for a later
                        // use.
                        to->view()->removeFromSuperview();
                        to->view()->setFrame(nav->contentFrame());
                    }
                    from->endAppearanceTransition();
                    to->endAppearanceTransition();
                    nav->m_interactive = false;
                    nav->m_interactiveFrom.reset();
                    nav->m_interactiveTo.reset();
                    nav->m_container->setUserInteractionEnabled(true);
                    nav->layoutBar();
                    // didShowViewController is reported only when the pop completed.
                    if (complete)
                        if (auto d = nav->delegate()) d->didShowViewController(*nav, *to, true);
                    // Stack changes made during the swipe were deferred by runTransition and run
                    // now.
                    if (nav->topViewController() != nav->m_shown) nav->scheduleTransition(nav->m_pendingAnimated);
                });
        break;
    }
    // Other gesture states are ignored.
    default:
        break;
    }
}

}  // namespace ui
