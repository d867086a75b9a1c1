// The base screen: the top bar by device, the content view and its shadow line, the banner's
// fixed frame and its showing, the back operation and the status-bar answers.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "network/AFGetData.h"
#include "network/PuzzleServerProtocol.h"
#include "screens/AdSettings.h"
#include "screens/BaseViewController.h"
#include "support/PuzzleServerFixture.h"
#include "views/FrameFixture.h"
#include "views/PopManager.h"

namespace {

using frametest::FrameTest;

class BaseScreenTest : public FrameTest {
protected:
    std::shared_ptr<BaseViewController> pushScreen() {
        auto screen = std::make_shared<BaseViewController>();
        app->nav->pushViewController(screen, false);
        // settle() runs the loop until the unanimated push has finished, so callers look at a
        // screen that is already on top of the navigation stack.
        settle();
        return screen;
    }
};

TEST_F(BaseScreenTest, TheTopBarIsAsWideAsThePortraitScreenOnEverySystem) {
    struct Case {
        const char* device;
        const char* systemVersion;
        double width;
    };
    // The expected width is the portrait width of the device family: 375 for the phone and 768 for
    // both tablet profiles, whatever the system version. The height is 64, which is the 20-point
    // status bar plus the 44-point content area used in the next test.
    const Case cases[] = {
        {"phone", "8.4", 375}, {"phone", "7.1", 375},
        {"tablet", "8.4", 768}, {"tablet7", "7.1", 768}, {"tablet", "7.0", 768},
    };
    for (const auto& c : cases) {
        launch(c.device);
        auto profile = ui::Device::current().profile();
        // Only the system version is overridden, and the rest of the launched profile is kept. It
        // is set before pushScreen makes the screen, so the bar is built against it.
        profile.systemVersion = c.systemVersion;
        ui::Device::current().setProfile(profile);
        auto screen = pushScreen();
        ASSERT_TRUE(screen->navTopView()) << c.device << " " << c.systemVersion;
        EXPECT_EQ(screen->navTopView()->frame(), (ui::Rect{0, 0, c.width, 64})) << c.device << " " << c.systemVersion;
        EXPECT_EQ(screen->navTopView()->backgroundColor(), ui::Color::rgb255(79, 170, 254));
        EXPECT_EQ(screen->navTopView()->superview(), nullptr);  // not on screen until drawn
        // TearDown runs inside the loop so that each case launches a fresh app. gtest still calls
        // the fixture's own TearDown once more after the test body.
        TearDown();
    }
}

TEST_F(BaseScreenTest, TheContentGoesUnderTheStatusBarWithAnOptionalShadowLine) {
    launch("phone");
    // Each pass pushes a new screen, so a shadow line left by the first pass cannot appear in the
    // second pass's bar.
    for (bool shadow : {true, false}) {
        auto screen = pushScreen();
        // A full-width view standing in for the layout file's content is added first, so the later
        // check shows the bar ends up above it.
        auto nibView = ui::View::create({0, 0, 375, 300});
        screen->view()->addSubview(nibView);
        auto content = ui::View::create({5, 5, 100, 30});
        screen->drawNavTopContentView(content, shadow);

        const auto& bar = screen->navTopView();
        EXPECT_EQ(content->superview(), bar);
        // The content view's own frame of 5,5,100,30 is replaced: it spans the full width below
        // the status bar, and 20 + 44 = 64 fills the bar.
        EXPECT_EQ(content->frame(), (ui::Rect{0, 20, 375, 44}));
        EXPECT_EQ(screen->view()->subviews().back(), bar);  // above the views of the layout file
        if (shadow) {
            ASSERT_EQ(bar->subviews().size(), 2u);
            const auto& line = bar->subviews().back();
            // The shadow line is the bar's bottom half point, since 64 - 0.5 = 63.5, across the
            // full width.
            EXPECT_EQ(line->frame(), (ui::Rect{0, 63.5, 375, 0.5}));
            EXPECT_EQ(line->backgroundColor(), ui::Color::rgb255(160, 160, 160, 0.4));
        } else {
            EXPECT_EQ(bar->subviews().size(), 1u);
        }
    }
}

// The banner frame comes from the screen size current when the screen is constructed. On the
// phone, 667 - 50 = 617; on the tablet, 1024 - 50 = 974. The banner is 50 points high at the
// bottom.
TEST_F(BaseScreenTest, TheBannerFrameIsFixedWhenTheScreenIsMade) {
    launch("phone");
    auto phoneScreen = std::make_shared<BaseViewController>();
    // The profile switches after phoneScreen is made, and its frame stays the phone's.
    ASSERT_TRUE(ui::Device::current().selectProfile("tablet"));
    auto tabletScreen = std::make_shared<BaseViewController>();
    EXPECT_EQ(phoneScreen->bannerView()->frame(), (ui::Rect{0, 617, 375, 50}));
    EXPECT_EQ(tabletScreen->bannerView()->frame(), (ui::Rect{0, 974, 768, 50}));
    EXPECT_EQ(phoneScreen->bannerView()->appKey(), adAppKey());
    EXPECT_EQ(phoneScreen->bannerView()->placementId(), bannerPlacementId());
    EXPECT_EQ(adAppKey().size(), 10u);
    EXPECT_EQ(bannerPlacementId().size(), 16u);
    EXPECT_EQ(interstitialPlacementId().size(), 16u);
}

TEST_F(BaseScreenTest, TheBannerIsSetUpWhenTheViewLoads) {
    launch("phone");
    auto screen = pushScreen();
    const auto& banner = screen->bannerView();
    // delegate() is compared as the BannerViewDelegate base pointer of the screen itself.
    EXPECT_EQ(banner->delegate().get(), static_cast<services::BannerViewDelegate*>(screen.get()));
    EXPECT_EQ(banner->currentViewController(), screen);
    EXPECT_EQ(banner->refreshInterval(), 30);
    EXPECT_FALSE(banner->showsCloseButton());
    EXPECT_TRUE(banner->isAnimationEnabled());
    // Setting up the banner does not add it to the view; only showBannerAD does.
    EXPECT_EQ(banner->superview(), nullptr);
}

TEST_F(BaseScreenTest, ShowingTheBannerPutsItOnTopAndLoadsItAgainEachTime) {
    launch("phone");
    auto screen = pushScreen();
    const auto& banner = screen->bannerView();
    screen->closeBannerAD();  // before any show: nothing happens
    EXPECT_EQ(banner->superview(), nullptr);

    screen->showBannerAD();
    EXPECT_EQ(screen->view()->subviews().back(), banner);
    EXPECT_EQ(banner->loadCount(), 1);
    // 30.01 seconds passes the 30-second refresh interval, so the banner's own timer loads once
    // more.
    advance(30.01);
    EXPECT_EQ(banner->loadCount(), 2);  // the client's own refresh

    screen->closeBannerAD();
    EXPECT_EQ(banner->superview(), nullptr);
    // Sixty seconds, two intervals, bring no load after closing, so removal stops the refresh.
    advance(60);
    EXPECT_EQ(banner->loadCount(), 2);

    screen->showBannerAD();
    EXPECT_EQ(banner->superview(), screen->view());
    // Each show loads once more, counted on top of the earlier loads, and the frame fixed at
    // construction is kept.
    EXPECT_EQ(banner->loadCount(), 3);
    EXPECT_EQ(banner->frame(), (ui::Rect{0, 617, 375, 50}));
}

TEST_F(BaseScreenTest, StatusBarAndOrientationAnswers) {
    launch("phone");
    auto screen = pushScreen();
    EXPECT_FALSE(screen->prefersStatusBarHidden());
    EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(screen->shouldAutorotate());
    // Passing false hides the status bar. Time then passes the 0.3-second animation before true
    // shows it again.
    screen->handleTheStateBarAnimationDur(0.3f, false);
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    advance(0.31);
    screen->handleTheStateBarAnimationDur(0.3f, true);
    EXPECT_FALSE(screen->prefersStatusBarHidden());
}

// The category-list endpoint is made to hold requests without answering. A started request
// therefore stays outstanding until goBackWithIsPop cancels it, and TearDown releases held
// requests before the base teardown.
class BackTest : public BaseScreenTest {
protected:
    void SetUp() override {
        server.pointGameHere();
        server.server().setFault(puzzleserver::Endpoint::CategoryList, {puzzleserver::FaultKind::NoAnswer});
        launch("phone");
    }
    void TearDown() override {
        server.server().releaseHeld();
        BaseScreenTest::TearDown();
    }

    // An outstanding request and a shown spinner, as while a page loads.
    void startWaiting() {
        calls = 0;
        AFGetData::sharedInstance().startGet(PuzzleServerProtocol::categoryListUrl(), true,
                                             [this](const foundation::Value&, bool ok) {
                                                 ++calls;
                                                 succeeded = ok;
                                             });
        // requests counts the category-list requests seen so far. Each call waits up to 10 seconds
        // for the next one.
        ASSERT_TRUE(server.server().waitForRequest(puzzleserver::Endpoint::CategoryList, ++requests, 10));
        PopManager::sharedInstance().showWaitViewNeedMaskView(false);
    }
    void expectCancelledAndHidden() {
        // The cancelled request's callback arrives through the run loop, so the loop runs until it
        // fires. It must fire exactly once, with ok false.
        ASSERT_TRUE(loop().runUntil([this] { return calls > 0; }, 10));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(succeeded);
        EXPECT_FALSE(PopManager::sharedInstance().isShow());
    }

    testsupport::PuzzleServerFixture server;
    int calls = 0;
    int requests = 0;
    // succeeded starts true, so a callback run with ok true leaves it true and fails the check.
    bool succeeded = true;
};

TEST_F(BackTest, WithoutPopItOnlyCancelsAndHides) {
    auto screen = pushScreen();
    startWaiting();
    screen->goBackWithIsPop(false, true);
    expectCancelledAndHidden();
    settle();
    EXPECT_EQ(app->nav->topViewController(), screen);
    // Both controllers remain, the root and the pushed screen: nothing was popped.
    EXPECT_EQ(app->nav->viewControllers().size(), 2u);
}

TEST_F(BackTest, WithPopItAlsoPopsTheTopScreen) {
    auto screen = pushScreen();
    startWaiting();
    screen->goBackWithIsPop(true, true);
    expectCancelledAndHidden();
    settle();
    EXPECT_EQ(app->nav->topViewController(), root);
}

TEST_F(BackTest, OnTheRootScreenNothingPops) {
    auto base = std::make_shared<BaseViewController>();
    // Replacing the stack makes base the only controller, so there is nothing below it to pop to.
    app->nav->setViewControllers({base}, false);
    settle();
    startWaiting();
    base->goBackWithIsPop(true, true);
    expectCancelledAndHidden();
    settle();
    EXPECT_EQ(app->nav->viewControllers().size(), 1u);
    EXPECT_EQ(app->nav->topViewController(), base);
}

}  // namespace
