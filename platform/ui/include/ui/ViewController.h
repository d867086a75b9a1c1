#pragma once
// A screen's controller. Its view loads on first access (from the layout file named by its
// nib name, or a plain screen-sized view), then viewDidLoad runs once. The appear and
// disappear calls come in the platform's order: will..., then did... after the transition.
// Controllers are held by std::shared_ptr (create them with std::make_shared).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/LayoutLoader.h"
#include "ui/View.h"

namespace ui {

class NavigationController;
class Window;

enum class StatusBarStyle { Default, LightContent };

namespace InterfaceOrientationMask {
inline constexpr unsigned Portrait = 1u << 1;
inline constexpr unsigned PortraitUpsideDown = 1u << 2;
inline constexpr unsigned LandscapeLeft = 1u << 4;
inline constexpr unsigned LandscapeRight = 1u << 3;
}  // namespace InterfaceOrientationMask

class ViewController : public Object, public NibOwner, public std::enable_shared_from_this<ViewController> {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    // An empty nib name: loadView makes a plain view the size of the screen.
    explicit ViewController(std::string nibName = {});
    ~ViewController() override;

    const std::string& nibName() const { return m_nibName; }
    // Loads the view when needed.
    const std::shared_ptr<View>& view();
    const std::shared_ptr<View>& viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Overridables. loadView must set the view; the default loads the nib (whose "view"
    // outlet is required) or makes a plain view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void didReceiveMemoryWarning() {}
    // After the controller has been taken into a container or out of it (null: removed, by
    // whichever way it left). Once per change.
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent) {}

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    // Containment and presentation.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    // The nearest navigation controller up the chain of parents.
    std::shared_ptr<NavigationController> navigationController() const;
    // Presents full screen over the window, sliding up from the bottom when animated; applied
    // on the next turn of the main loop. A controller that already presents one refuses (logged).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // On a presenter: dismisses what it presents; on a presented controller: dismisses itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }

    // Status bar and orientation answers.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::Portrait; }
    virtual bool shouldAutorotate() const { return false; }
    void setNeedsStatusBarAppearanceUpdate();
    // The controller whose status bar answers count (a navigation controller's top one).
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBar() { return nullptr; }

    Appearance appearance() const { return m_appearance; }
    // Drive the appear/disappear calls (containers and the window use them). Each call happens
    // only when it changes the state, so no controller hears the same news twice.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // NibOwner: the controller's outlets include "view"; a subclass appends its own to
    // ViewController::outlets() (and declares its actions in actions()).
    std::vector<Outlet> outlets() override;
    std::weak_ptr<void> nibOwnerReference() override;
    std::string nibOwnerName() const override { return className(); }

protected:
    // Containers forward appearance to the children they show.
    virtual void appearanceTransitionBegan(bool appearing, bool animated) {}
    virtual void appearanceTransitionEnded(bool appeared) {}
    void setParent(const std::shared_ptr<ViewController>& parent);

private:
    friend class NavigationController;
    friend class Window;
    void runPresentation(bool animated, std::function<void()> completion);
    void runDismissal(bool animated, std::function<void()> completion);

    std::string m_nibName;
    std::string m_title;
    std::shared_ptr<View> m_view;
    bool m_loadingView = false;
    std::weak_ptr<ViewController> m_parent;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    bool m_presentationBusy = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
};

}  // namespace ui
