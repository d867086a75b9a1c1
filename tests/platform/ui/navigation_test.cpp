/*
 * Checks ui::NavigationController and modal presentation through the order of appearance
 * callbacks. Each Screen appends "name.callback" to the global g_calls, and takeCalls hands over
 * and clears what has gathered since the last check. A push or pop changes the stack at once, but
 * the view changes wait until the main run loop is drained. Animated slides then move with
 * testsupport::advance and are finished by testsupport::settle. Every test starts with home as the
 * root, its bar hidden, shown in a fresh window.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

// Global because Screen has no link to the fixture; SetUp clears it for each test.
std::vector<std::string> g_calls;

class Screen : public ui::ViewController {
public:
    explicit Screen(std::string name) : m_name(std::move(name)) {}
    void viewDidLoad() override { g_calls.push_back(m_name + ".viewDidLoad"); }
    void viewWillAppear(bool) override { g_calls.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { g_calls.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { g_calls.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { g_calls.push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
};

class NavigationTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::shared_ptr<Screen> home = std::make_shared<Screen>("home");
    std::shared_ptr<ui::NavigationController> nav = ui::NavigationController::create(home);
    std::shared_ptr<ui::Window> window;

    // Clearing first drops anything left by an earlier test, so the first takeCalls sees only
    // home's load and appearance.
    void SetUp() override {
        g_calls.clear();
        nav->setNavigationBarHidden(true, false);
        window = testsupport::showInWindow(nav);
    }
    std::vector<std::string> takeCalls() {
        auto calls = g_calls;
        g_calls.clear();
        return calls;
    }
};

TEST_F(NavigationTest, PushAndPopCallAppearanceInThePlatformsOrder) {
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"home.viewDidLoad", "home.willAppear", "home.didAppear"}));

    auto game = std::make_shared<Screen>("game");
    nav->pushViewController(game, true);
    EXPECT_EQ(nav->topViewController(), game) << "the stack changes at once";
    // pushViewController defers the view work: nothing is logged until the drain.
    EXPECT_TRUE(takeCalls().empty()) << "the views follow at a safe point of the loop";
    foundation::RunLoop::main().drain();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"home.willDisappear", "game.viewDidLoad", "game.willAppear"}));
    EXPECT_EQ(game->navigationController(), nav);

    // Half the transition: the new view's presentation frame lies between the left edge and 375,
    // the right bound this test uses for the screen.
    testsupport::advance(ui::NavigationController::kTransitionDuration / 2);
    double x = game->view()->presentationFrame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 375) << "the new screen slides in from the right";
    testsupport::settle();
    // After the slide, home has left the window and game has appeared.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"home.didDisappear", "game.didAppear"}));
    EXPECT_EQ(home->view()->superview(), nullptr);

    std::weak_ptr<Screen> weakGame = game;
    EXPECT_EQ(nav->popViewControllerAnimated(true), game);
    // Dropping the local reference leaves the popped screen to the navigation controller. Once the
    // slide settles, game must be released.
    game.reset();
    testsupport::settle();
    // Pop reverses the pairs: game's willDisappear comes before home's willAppear, and both "did"
    // calls follow the slide.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"game.willDisappear", "home.willAppear", "game.didDisappear",
                                                     "home.didAppear"}));
    EXPECT_TRUE(weakGame.expired()) << "a popped screen is released once it is off screen";
}

TEST_F(NavigationTest, EndingTheAppDuringASlideReleasesBothScreens) {
    auto game = std::make_shared<Screen>("game");
    nav->pushViewController(game, true);
    foundation::RunLoop::main().drain();
    testsupport::advance(ui::NavigationController::kTransitionDuration / 2);
    std::weak_ptr<Screen> weakHome = home, weakGame = game;
    std::weak_ptr<ui::NavigationController> weakNav = nav;
    game.reset();
    home.reset();
    nav.reset();
    window.reset();
    // With every outside reference dropped and the application reset mid-slide, all three
    // controllers must be destroyed.
    ui::Application::shared().reset();
    EXPECT_TRUE(weakNav.expired());
    EXPECT_TRUE(weakHome.expired()) << "the slide's completion no longer holds the screens";
    EXPECT_TRUE(weakGame.expired());
}

TEST_F(NavigationTest, TheRootCannotBePopped) {
    takeCalls();
    // Popping the root returns nullptr and popToRoot returns no controllers. No callbacks follow,
    // and home stays Appeared.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
    testsupport::settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(home->appearance(), ui::ViewController::Appearance::Appeared);
}

TEST_F(NavigationTest, ModalCoversTheTopScreenAndDismissingLeavesTheStack) {
    auto game = std::make_shared<Screen>("game");
    nav->pushViewController(game, false);
    testsupport::settle();
    takeCalls();

    auto picture = std::make_shared<Screen>("picture");
    bool presented = false;
    // Presented from game, but the presentation is made by the window's root, the navigation
    // controller.
    game->presentViewController(picture, true, [&] { presented = true; });
    testsupport::settle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(nav->presentedViewController(), picture) << "the root of the window presents";
    EXPECT_EQ(picture->presentingViewController(), nav);
    EXPECT_EQ(window->topViewController(), picture);
    EXPECT_EQ(picture->view()->frame(), window->bounds());
    EXPECT_EQ(window->hitTest({100, 300})->isDescendantOf(*picture->view()), true);
    // picture loads first, then the two screens cross: game's will precedes picture's will, and
    // game's did precedes picture's did.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"picture.viewDidLoad", "game.willDisappear", "picture.willAppear",
                                                     "game.didDisappear", "picture.didAppear"}));

    // A second presentation while one shows is refused.
    nav->presentViewController(std::make_shared<Screen>("other"), false);
    EXPECT_EQ(nav->presentedViewController(), picture);

    picture->dismissViewControllerAnimated(true);
    testsupport::settle();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(picture->view()->superview(), nullptr);
    // Dismissal leaves the navigation stack as it was before presenting.
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{home, game}));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"picture.willDisappear", "game.willAppear", "picture.didDisappear",
                                                     "game.didAppear"}));
}

TEST_F(NavigationTest, EdgeSwipeGoesBackOrSnapsBackAndAsksItsDelegate) {
    auto game = std::make_shared<Screen>("game");
    nav->pushViewController(game, false);
    testsupport::settle();
    takeCalls();

    // A short pull snaps back: the screens hear their news undone.
    testsupport::drag(*window, {5, 300}, {80, 300}, 0.3, 8);
    testsupport::settle();
    EXPECT_EQ(nav->topViewController(), game);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"game.willDisappear", "home.willAppear", "home.willDisappear",
                                                     "game.willAppear", "game.didAppear", "home.didDisappear"}));
    EXPECT_EQ(game->view()->frame().x(), 0);

    // A delegate that says no stops it.
    struct No : ui::GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override { return false; }
    };
    auto no = std::make_shared<No>();
    // A delegate whose gestureRecognizerShouldBegin returns false keeps the swipe from starting,
    // even with a long pull.
    nav->interactivePopGestureRecognizer()->setDelegate(no);
    testsupport::drag(*window, {5, 300}, {300, 300}, 0.2, 8);
    testsupport::settle();
    EXPECT_EQ(nav->topViewController(), game);

    // A delegate that answers nothing keeps the defaults; a long pull goes back.
    auto defaults = std::make_shared<ui::GestureRecognizerDelegate>();
    nav->interactivePopGestureRecognizer()->setDelegate(defaults);
    takeCalls();
    testsupport::drag(*window, {5, 300}, {300, 300}, 0.2, 8);
    testsupport::settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"game.willDisappear", "home.willAppear", "game.didDisappear",
                                                     "home.didAppear"}));

    // At the root the swipe does nothing.
    testsupport::drag(*window, {5, 300}, {300, 300}, 0.2, 8);
    testsupport::settle();
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationTest, SeveralChangesInOneTurnShowOnlyTheLast) {
    auto a = std::make_shared<Screen>("a");
    auto b = std::make_shared<Screen>("b");
    takeCalls();
    nav->pushViewController(a, true);
    // Two pushes before the loop runs: only the last one is shown, so a never loads its view.
    nav->pushViewController(b, true);
    testsupport::settle();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"home.willDisappear", "b.viewDidLoad", "b.willAppear",
                                                     "home.didDisappear", "b.didAppear"}));
    EXPECT_FALSE(a->isViewLoaded());
    // Popping b reveals a, which only now loads its view and goes on screen.
    nav->popViewControllerAnimated(false);
    testsupport::settle();
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view()->superview() != nullptr, true);
}

}  // namespace
