// The advertising stand-in: the banner's load and 30 s refresh while on screen, and the
// interstitial's load, presentation, dismissal and four callbacks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "services/Ads.h"
#include "support/TestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/Window.h"

namespace {

// Each test gets a key, visible window whose root controller's view counts as on screen. TearDown
// clears running animations and resets the shared application, so no timer or presentation carries
// into the next test.
class AdsTest : public testsupport::EnvironmentTest {
protected:
    void SetUp() override {
        root = std::make_shared<ui::ViewController>();
        window = ui::Window::create(ui::Screen::main().bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Runs the main loop for a moment, so work queued while the window was being shown is done
        // before the test starts.
        loop().advance(0.1);
    }
    void TearDown() override {
        ui::detail::resetAnimations();
        ui::Application::shared().reset();
    }
    foundation::RunLoop& loop() { return foundation::RunLoop::main(); }
    // Touches the centre of the view in window coordinates (convertRectTo with nullptr), beginning
    // and ending at the same point. It then drains the loop, so handlers posted by the touch have
    // run before the test checks anything.
    void tap(const ui::View& view) {
        window->layoutIfNeeded();  // frames first, so the finger lands where the view will be
        const ui::Point p = view.convertRectTo(view.bounds(), nullptr).center();
        window->sendTouch(ui::TouchPhase::Began, p);
        window->sendTouch(ui::TouchPhase::Ended, p);
        loop().drain();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

// Counts the banner's delegate calls; tests hold it in a shared_ptr so one of them can drop it and
// check the banner copes.
class BannerRecorder : public services::BannerViewDelegate {
public:
    void bannerViewDidReceiveAd(services::BannerView&) override { ++received; }
    void bannerViewDidClose(services::BannerView&) override { ++closed; }
    int received = 0;
    int closed = 0;
};

// The first load comes from loadAndShow at t = 0, and each later load comes one refresh interval
// after the one before it. The house ad texts are shown in turn, one per load.
TEST_F(AdsTest, TheBannerShowsAHouseAdAndRefreshesEveryIntervalWhileOnScreen) {
    auto banner = services::BannerView::create({0, 617, 375, 50}, "1234567890", "1234567890123456");
    auto recorder = std::make_shared<BannerRecorder>();
    banner->setDelegate(recorder);
    banner->setRefreshInterval(30);
    banner->setHouseAdTexts({"答题闯关，智力大挑战", "每天一题，越玩越聪明"});
    EXPECT_TRUE(banner->houseAd()->isHidden());  // nothing before the first load

    root->view()->addSubview(banner);
    banner->loadAndShow();
    EXPECT_FALSE(banner->houseAd()->isHidden());
    EXPECT_EQ(banner->houseAd()->text(), "答题闯关，智力大挑战");
    // The delegate is not called inside loadAndShow; the answer is posted to the main loop, so
    // only the drain below delivers it.
    EXPECT_EQ(recorder->received, 0);  // the answer comes on a later turn
    loop().drain();
    EXPECT_EQ(recorder->received, 1);

    // With a 30 s interval the next load is due at t = 30: at 29.9 s there is still one load, and
    // at 30.1 s there are two.
    loop().advance(29.9);
    EXPECT_EQ(banner->loadCount(), 1);
    loop().advance(0.2);
    EXPECT_EQ(banner->loadCount(), 2);
    EXPECT_EQ(banner->houseAd()->text(), "每天一题，越玩越聪明");
    EXPECT_EQ(recorder->received, 2);
    // 60 s more takes the clock from 30.1 s to 90.1 s, passing the loads due at 60 and 90, so
    // there are four in all.
    loop().advance(60);
    EXPECT_EQ(banner->loadCount(), 4);

    // Off screen it stops, until it is asked again.
    banner->removeFromSuperview();
    // Removal from the window stops the timer at once, so 90 s later the count is still 4.
    EXPECT_FALSE(banner->isRefreshing());
    loop().advance(90);
    EXPECT_EQ(banner->loadCount(), 4);
}

// A banner whose ancestors are not in the window loads once but does not refresh, although
// isRefreshing still reports true. After 61 s there is still one load. Once the container joins
// the window, the next 30 s brings the second load.
TEST_F(AdsTest, ABannerInAViewOffScreenWaits) {
    auto banner = services::BannerView::create({0, 0, 320, 50}, "1234567890", "1234567890123456");
    auto offScreen = ui::View::create({0, 0, 320, 480});
    offScreen->addSubview(banner);
    banner->loadAndShow();
    loop().advance(61);
    EXPECT_EQ(banner->loadCount(), 1);
    EXPECT_TRUE(banner->isRefreshing());
    root->view()->addSubview(offScreen);
    loop().advance(30);
    EXPECT_EQ(banner->loadCount(), 2);
}

// The close button removes the banner and calls bannerViewDidClose. The delegate is held weakly:
// after the recorder is freed, loads go on without calling it.
TEST_F(AdsTest, TheBannerHoldsItsDelegateWeaklyAndItsCloseButtonTakesItAway) {
    auto banner = services::BannerView::create({0, 0, 320, 50}, "1234567890", "1234567890123456");
    auto recorder = std::make_shared<BannerRecorder>();
    banner->setDelegate(recorder);
    banner->setShowCloseButton(true);
    root->view()->addSubview(banner);
    banner->loadAndShow();
    loop().drain();
    tap(*banner->closeButton());
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_EQ(recorder->closed, 1);

    recorder.reset();
    root->view()->addSubview(banner);
    banner->loadAndShow();
    loop().advance(31);  // a delegate that is gone is not called
    // Three loads: the first loadAndShow, the second loadAndShow, and one refresh 30 s into the 31
    // s advance.
    EXPECT_EQ(banner->loadCount(), 3);
}

// A requested interval below the floor is raised to it; here 1 becomes 10.
TEST_F(AdsTest, ARefreshIntervalCannotBeShorterThanTenSeconds) {
    auto banner = services::BannerView::create({0, 0, 320, 50}, "1234567890", "1234567890123456");
    banner->setRefreshInterval(1);
    EXPECT_EQ(banner->refreshInterval(), 10);
}

// Keeps callback names in arrival order, so tests can compare the whole sequence at once.
class InterstitialRecorder : public services::InterstitialAdDelegate {
public:
    void interstitialDidLoad(services::InterstitialAd&) override { calls.push_back("load"); }
    void interstitialWillPresent(services::InterstitialAd&) override { calls.push_back("willPresent"); }
    void interstitialDidPresent(services::InterstitialAd&) override { calls.push_back("didPresent"); }
    void interstitialDidDismiss(services::InterstitialAd&) override { calls.push_back("didDismiss"); }
    std::vector<std::string> calls;
};

// isReady stays false until kLoadSeconds have passed, and the 0.01 margin puts the clock just past
// that point. willPresent arrives during the present call. didPresent comes only after the clock
// runs, and didDismiss only after the close tap and a further second. The ad ends in the Dismissed
// state.
TEST_F(AdsTest, TheInterstitialLoadsPresentsAndDismissesWithItsCallbacks) {
    auto ad = services::InterstitialAd::create("1234567890", "6543210987654321");
    auto recorder = std::make_shared<InterstitialRecorder>();
    ad->setDelegate(recorder);
    ad->loadAd();
    EXPECT_FALSE(ad->isReady());
    loop().advance(services::InterstitialAd::kLoadSeconds + 0.01);
    ASSERT_TRUE(ad->isReady());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"load"}));

    ad->presentFromRootViewController(*root);
    EXPECT_EQ(recorder->calls.back(), "willPresent");
    loop().advance(1);
    EXPECT_EQ(recorder->calls.back(), "didPresent");
    auto screen = ad->presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(root->presentedViewController(), screen);

    // presentedScreen gives the base controller type; it is cast to InterstitialScreen to reach
    // its close button.
    auto closeButton = std::static_pointer_cast<services::InterstitialScreen>(screen)->closeButton();
    tap(*closeButton);
    loop().advance(1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"load", "willPresent", "didPresent", "didDismiss"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(ad->state(), services::InterstitialAd::State::Dismissed);
}

// Two present attempts are made, one before loadAd and one while the load is still running. Each
// is logged as "no ad ready", presents nothing and sends no willPresent. Only the load callback
// arrives once the load finishes.
TEST_F(AdsTest, AnInterstitialThatIsNotReadyShowsNothing) {
    auto ad = services::InterstitialAd::create("1234567890", "6543210987654321");
    auto recorder = std::make_shared<InterstitialRecorder>();
    ad->setDelegate(recorder);
    foundation::LogCapture log;
    ad->presentFromRootViewController(*root);
    ad->loadAd();
    ad->presentFromRootViewController(*root);  // still loading
    loop().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"load"}));
    EXPECT_EQ(log.count("no ad ready"), 2u);
}

// The ad is destroyed while its load is pending. When the load time has passed, the recorder,
// which is still alive, has received no callback.
TEST_F(AdsTest, AnInterstitialGoneBeforeItLoadedCallsNoOne) {
    auto recorder = std::make_shared<InterstitialRecorder>();
    {
        auto ad = services::InterstitialAd::create("1234567890", "6543210987654321");
        ad->setDelegate(recorder);
        ad->loadAd();
    }
    loop().advance(1);
    EXPECT_TRUE(recorder->calls.empty());
}

// Presenting from root puts the ad on top of the sheet root already presents, not in its place.
// dismiss(false) removes only the ad and leaves the sheet presented by root.
TEST_F(AdsTest, TheInterstitialGoesOverWhatTheControllerAlreadyPresents) {
    auto sheet = std::make_shared<ui::ViewController>();
    root->presentViewController(sheet, false);
    loop().advance(1);
    auto ad = services::InterstitialAd::create("1234567890", "6543210987654321");
    ad->loadAd();
    loop().advance(1);
    ad->presentFromRootViewController(*root);
    loop().advance(1);
    EXPECT_EQ(sheet->presentedViewController(), ad->presentedScreen());
    ad->dismiss(false);
    loop().advance(1);
    EXPECT_EQ(sheet->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), sheet);
}

}  // namespace
