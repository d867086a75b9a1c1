// The router's mechanics: a destination made from the layout file of its class name, given its
// parameters before it loads, pushed on the root navigation controller or presented over it.
#include <gtest/gtest.h>

#include "screens/BaseViewController.h"
#include "foundation/Log.h"
#include "screens/goToVC.h"
#include "views/FrameFixture.h"

namespace {

using frametest::FrameTest;

// A destination as the game's screens are: made with its nib name, parameters as fields.
class ProbeScreen : public BaseViewController {
public:
    explicit ProbeScreen(std::string nibName) : BaseViewController(std::move(nibName)) {}
    // No layout file of this name exists: a plain view stands in.
    void loadView() override { setView(ui::View::create(ui::Screen::main().bounds())); }
    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        parameterWhenLoaded = parameter;
    }
    std::string parameter;
    std::string parameterWhenLoaded;
};

class RouterTest : public FrameTest {
protected:
    void SetUp() override { launch("phone"); }
    goToVC& router() { return goToVC::sharedInstance(); }
};

TEST_F(RouterTest, PushesOnTheRootNavigationWhateverScreenAsked) {
    auto first = router().pushScreen<ProbeScreen>("ProbeScreen", [](ProbeScreen& s) { s.parameter = "12"; });
    EXPECT_EQ(first->nibName(), "ProbeScreen");
    EXPECT_FALSE(first->isViewLoaded());
    settle();
    EXPECT_EQ(app->nav->topViewController(), first);
    EXPECT_EQ(first->parameterWhenLoaded, "12");  // set before the view loaded

    // Asked by the screen below the top one: the new screen still goes on top.
    auto second = router().pushScreen<ProbeScreen>("ProbeScreen");
    auto third = router().pushScreen<ProbeScreen>("ProbeScreen");
    EXPECT_TRUE(app->nav->isTransitioning());  // animated
    settle();
    const auto& stack = app->nav->viewControllers();
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack[1], first);
    EXPECT_EQ(stack[2], second);
    EXPECT_EQ(stack[3], third);
}

TEST_F(RouterTest, ThePictureViewerIsPresentedAndLeavesTheStackAlone) {
    auto top = router().pushScreen<ProbeScreen>("ProbeScreen");
    settle();
    auto viewer = router().presentScreen<ProbeScreen>(
        "ProbeScreen", [](ProbeScreen& s) { s.parameter = "http://127.0.0.1:3838/p/1.png"; });
    settle();
    EXPECT_EQ(app->nav->presentedViewController(), viewer);
    EXPECT_EQ(viewer->parameterWhenLoaded, "http://127.0.0.1:3838/p/1.png");
    EXPECT_EQ(app->nav->viewControllers().size(), 2u);
    EXPECT_EQ(app->nav->topViewController(), top);

    viewer->dismissViewControllerAnimated(true);
    settle();
    EXPECT_EQ(app->nav->presentedViewController(), nullptr);
    EXPECT_EQ(app->nav->topViewController(), top);
    EXPECT_EQ(top->appearance(), ui::ViewController::Appearance::Appeared);
}

TEST_F(RouterTest, WithoutARootNavigationNothingHappens) {
    ui::Application::shared().reset();
    foundation::LogCapture log;
    auto screen = router().pushScreen<ProbeScreen>("ProbeScreen");
    EXPECT_TRUE(log.contains("no root navigation controller"));
    EXPECT_EQ(screen->parentViewController(), nullptr);
}

}  // namespace
