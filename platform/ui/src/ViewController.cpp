/*
 * Base view controller: loads its view lazily, tracks its parent, runs an appearance state machine
 * that calls the will/did appear hooks, and presents or dismisses one modal controller at a time.
 * Presentation links live on the root of the parent chain, and the actual presenting and
 * dismissing are posted to the main run loop with a weak reference, so they run later and only if
 * the presenter still exists. The presented view slides up from below the screen and back down
 * while the window ignores interaction; a finish closure ends both appearance transitions and then
 * runs the completion.
 */
#include "ui/ViewController.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace ui {

namespace {
constexpr double kPresentDuration = 0.3;

std::shared_ptr<ViewController> rootAncestor(std::shared_ptr<ViewController> controller) {
    while (controller) {
        auto parent = controller->parentViewController();
        if (!parent) break;
        controller = parent;
    }
    return controller;
}
}  // namespace

ViewController::ViewController(std::string nibName) : m_nibName(std::move(nibName)) {}

ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view() {
    // A request made during loading throws; the flag is reset on an exception so a later call can
    // try again. viewDidLoad runs only once a view exists, including the empty fallback.
    if (!m_view) {
        if (m_loadingView) throw std::logic_error(className() + ": view requested while it loads");
        m_loadingView = true;
        try {
            loadView();
        } catch (...) {
            m_loadingView = false;
            throw;
        }
        m_loadingView = false;
        if (!m_view) {
            foundation::log(className() + ": loadView set no view; using an empty one");
            m_view = View::create(Screen::main().bounds());
        }
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    m_view = std::move(view);
}

void ViewController::loadView() {
    // With no nib name the view is a white view covering the screen; with one, Nib::load must
    // connect the view outlet through outlets().
    if (m_nibName.empty()) {
        m_view = View::create(Screen::main().bounds());
        m_view->setBackgroundColor(Color::white());
        return;
    }
    Nib::load(m_nibName, this);
    if (!m_view) throw LayoutError(m_nibName + ".json", "outlets.view", "the file does not connect the view outlet");
}

std::vector<Outlet> ViewController::outlets() {
    return {outlet("view", m_view)};
}

std::weak_ptr<void> ViewController::nibOwnerReference() {
    return weak_from_this();
}

void ViewController::setParent(const std::shared_ptr<ViewController>& parent) {
    // Setting the same parent again, including null twice, calls no hook.
    if (m_parent.lock() == parent) return;
    m_parent = parent;
    // A protector: the hook may drop the last reference its container held.
    auto self = shared_from_this();
    didMoveToParentViewController(parent);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(parent)) return nav;
    return nullptr;
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    display::requestFrame();  // the status bar, drawn apart from the views
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // weak_from_this().lock() yields null instead of throwing when this controller is not owned by
    // a shared_ptr; when it is, the hooks cannot drop the last reference mid-call.
    auto protector = weak_from_this().lock();
    if (appearing) {
        // A repeated begin in the same direction is ignored, while switching direction
        // mid-transition is allowed; appearing forces the view to load before viewWillAppear.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing) return;
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        view();
        viewWillAppear(animated);
        appearanceTransitionBegan(true, animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing) return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
        appearanceTransitionBegan(false, animated);
    }
}

void ViewController::endAppearanceTransition() {
    auto protector = weak_from_this().lock();
    // With no transition pending this does nothing; the did hooks get the animated flag saved at
    // begin.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
        appearanceTransitionEnded(true);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
        appearanceTransitionEnded(false);
    }
}

// ---- modal presentation --------------------------------------------------------------------

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    // Modal links are kept on the root of the parent chain, and that root presents at most one
    // controller.
    auto presenter = rootAncestor(shared_from_this());
    if (presenter->m_presented) {
        foundation::log(presenter->className() + " already presents " + presenter->m_presented->className() +
                        "; not presenting " + controller->className());
        return;
    }
    if (controller->presentingViewController()) {
        foundation::log(controller->className() + " is already presented");
        return;
    }
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    // Stays set until the finish closure runs, or until a run finds nothing left to present.
    presenter->m_presentationBusy = true;
    // Deferred to the main run loop; the weak reference lets the work be skipped if the presenter
    // is gone by then.
    foundation::RunLoop::main().post(std::weak_ptr<ViewController>(presenter),
                                     [animated, completion = std::move(completion)](ViewController& p) mutable {
                                         p.runPresentation(animated, std::move(completion));
                                     });
}

void ViewController::runPresentation(bool animated, std::function<void()> completion) {
    auto presented = m_presented;
    // The link may be cleared before this runs; the busy flag is cleared and nothing is shown.
    if (!presented) {
        m_presentationBusy = false;
        return;
    }
    // Uses the presenter's window, else the key window; with neither, screen bounds are used and
    // the view is not attached anywhere.
    auto window = m_view ? m_view->window() : nullptr;
    if (!window) {
        if (auto key = Application::shared().keyWindow()) window = key.get();
    }
    auto& view = presented->view();
    Rect screen = window ? window->bounds() : Screen::main().bounds();
    view->setFrame(screen);
    view->setAutoresizingMask(autoresizing::FlexibleSize);
    if (window) window->addPresentedView(view);
    // As with a push: the covered screen hears first, then the one that comes.
    beginAppearanceTransition(false, animated);
    presented->beginAppearanceTransition(true, animated);

    // Weak captures, so a pending animation keeps neither controller nor window alive.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<ViewController> weakPresented = presented;
    std::weak_ptr<View> weakWindow = window ? window->shared_from_this() : nullptr;
    if (window) window->beginIgnoringInteractionEvents();
    // Re-enables interaction, ends the presenter's transition, then the presented one's, and only
    // then runs the completion.
    auto finish = [weakSelf, weakPresented, weakWindow, completion = std::move(completion)](bool) {
        if (auto w = weakWindow.lock()) static_cast<Window*>(w.get())->endIgnoringInteractionEvents();
        auto self = weakSelf.lock();
        auto p = weakPresented.lock();
        if (self) {
            self->endAppearanceTransition();
            self->m_presentationBusy = false;
        }
        if (p) p->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) {
        // The view is placed one screen height below without animation, then animated up: a
        // 320x480 screen starts at y 480.
        performWithoutAnimation([&] { view->setFrame(screen.offsetBy(0, screen.height())); });
        animate(kPresentDuration, 0, {AnimationCurve::EaseOut}, [&] { view->setFrame(screen); }, finish);
    } else {
        finish(true);
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    // Works when called on either side: a root that presents is the presenter; otherwise the
    // root's presenter is used, so a child inside a presented container dismisses that container.
    auto root = rootAncestor(self);
    std::shared_ptr<ViewController> presenter;
    if (root->m_presented) presenter = root;
    else presenter = root->presentingViewController();
    if (!presenter || !presenter->m_presented) return;
    foundation::RunLoop::main().post(std::weak_ptr<ViewController>(presenter),
                                     [animated, completion = std::move(completion)](ViewController& p) mutable {
                                         p.runDismissal(animated, std::move(completion));
                                     });
}

void ViewController::runDismissal(bool animated, std::function<void()> completion) {
    auto presented = m_presented;
    if (!presented) return;
    // What the presented controller presents goes with it.
    if (auto nested = presented->m_presented) {
        // A nested presentation is torn down at once without transitions or animation.
        if (nested->isViewLoaded()) nested->view()->removeFromSuperview();
        nested->m_presenting.reset();
        presented->m_presented.reset();
    }
    auto window = presented->isViewLoaded() ? presented->view()->window() : nullptr;
    presented->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<View> weakWindow = window ? window->shared_from_this() : nullptr;
    // Holds the presented controller strongly so it survives until the animation ends; the link is
    // cleared only if it still names the same controller.
    auto finish = [weakSelf, weakWindow, presented, completion = std::move(completion)](bool) {
        if (auto w = weakWindow.lock()) static_cast<Window*>(w.get())->endIgnoringInteractionEvents();
        if (presented->isViewLoaded()) presented->view()->removeFromSuperview();
        presented->endAppearanceTransition();
        presented->m_presenting.reset();
        if (auto self = weakSelf.lock()) {
            if (self->m_presented == presented) self->m_presented.reset();
            self->endAppearanceTransition();
        }
        if (completion) completion();
    };
    if (window) window->beginIgnoringInteractionEvents();
    // A presented controller whose view never loaded finishes at once without animating.
    if (animated && presented->isViewLoaded()) {
        auto view = presented->view();
        Rect screen = window ? window->bounds() : Screen::main().bounds();
        animate(kPresentDuration, 0, {AnimationCurve::EaseIn}, [&] { view->setFrame(screen.offsetBy(0, screen.height())); },
                finish);
    } else {
        finish(true);
    }
}

}  // namespace ui
