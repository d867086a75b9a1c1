#pragma once
// A stack of screens: push and pop (sliding sideways when animated), an optional bar, and the
// interactive swipe back from the left edge. The stack changes at once; the views and the
// appear/disappear calls follow on the next turn of the main loop (a safe point, never while the
// view tree is being walked). The root screen cannot be popped.
#include <memory>
#include <vector>

#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& navigation, ViewController& controller, bool animated) {}
    virtual void didShowViewController(NavigationController& navigation, ViewController& controller, bool animated) {}
};

class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarHeight = 44;

    explicit NavigationController(std::shared_ptr<ViewController> root);
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it (or the navigation controller) presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Nothing (and no change) when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The edge swipe back; set its delegate to take part in its decisions.
    const std::shared_ptr<ScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer() const { return m_edgePan; }

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // A transition (animated, interactive or waiting for its turn) is under way.
    bool isTransitioning() const { return m_transitionScheduled || m_transitionRunning || m_interactive; }
    // The player's swipe back is moving this screen away; it may still snap back.
    bool isInteractivelyPopping(const ViewController& controller) const {
        return m_interactive && m_interactiveFrom.get() == &controller;
    }

    void loadView() override;
    std::shared_ptr<ViewController> childViewControllerForStatusBar() override { return topViewController(); }

protected:
    void appearanceTransitionBegan(bool appearing, bool animated) override;
    void appearanceTransitionEnded(bool appeared) override;

private:
    void scheduleTransition(bool animated);
    void runTransition();
    void finishTransition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated);
    void installView(const std::shared_ptr<ViewController>& controller);
    Rect contentFrame() const;
    void layoutBar();
    void onEdgePan(Object* sender);
    bool canBeginInteractivePop();
    void adopt(const std::shared_ptr<ViewController>& controller);
    // Lets go of the controllers of `before` that are off the stack and off screen; the one on
    // screen, or sliding, is let go when its transition ends.
    void releaseRemoved(const std::vector<std::shared_ptr<ViewController>>& before);

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<ViewController> m_shown;  // whose view is on screen
    bool m_transitionScheduled = false;
    bool m_transitionRunning = false;
    bool m_pendingAnimated = false;
    bool m_interactive = false;
    std::shared_ptr<ViewController> m_interactiveFrom;
    std::shared_ptr<ViewController> m_interactiveTo;
    bool m_barHidden = false;
    std::shared_ptr<View> m_container;
    std::shared_ptr<View> m_bar;
    std::shared_ptr<Label> m_barTitle;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> m_edgePan;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
};

}  // namespace ui
