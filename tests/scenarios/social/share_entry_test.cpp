// The share entry: refused without network (only the toast) from each place that shares, otherwise
// a new sheet each time, on the root navigation controller's view when no parent is given.
#include <functional>

#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "scenarios/game/GameTestSupport.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/goToVC.h"
#include "social/ShareView.h"
#include "support/AppHarness.h"
#include "ui/Device.h"
#include "ui/ImageView.h"

namespace {

using testsupport::AppHarness;

// Fills every field of the payload, including a local picture, so that no default is applied. Each
// call returns its own value.
ShareInfoObj puzzlePayload() {
    ShareInfoObj info;
    info.shareTitle = "Mazzolin";
    info.shareContent = "什么东西越洗越脏？";
    info.shareUrl = "http://127.0.0.1:3838/quorbel/puzzle/show/123/?app=200";
    info.shareLocalImage = ui::Image::named("logo.png");
    return info;
}

// Every way into the share, with the network cut once the place is reached: only the toast,
// which goes again; no sheet, no result, no points.
TEST(ShareEntry, WithoutNetworkEveryWayInShowsOnlyTheToast) {
    using Share = std::function<void()>;
    // Each case returns the share action for one place. It returns an empty function when the
    // place's screen was not reached, and the ASSERT_TRUE below then stops that case before
    // anything is tapped.
    struct Case {
        const char* name;
        // Reaches the place with the network up and returns how the share is asked for there.
        std::function<Share(AppHarness&, int& results)> reach;
    } cases[] = {
        {"the share entry",
         [](AppHarness& app, int& results) -> Share {
             // The action captures app and results by reference. Both live until the end of the
             // loop iteration that calls it.
             return [&app, &results] {
                 // No parent is passed. The completion only counts calls, because a refused share
                 // must never call it.
                 MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr,
                                                                         [&results](bool) { ++results; });
                 // Lets the queued work run, so any toast or sheet exists before the checks.
                 app.drain();
             };
         }},
        {"the analysis screen",
         [](AppHarness& app, int&) -> Share {
             auto puzzle = std::make_shared<PuzzleObj>();
             puzzle->puzzleId = "1001";
             puzzle->title = "什么东西越洗越脏？";
             // The push has to settle before top<ShowTipsScreen>() can find the new screen.
             goToVC::sharedInstance().goToShowTipsWithPuzzleObj(puzzle);
             app.settle();
             auto screen = app.top<ShowTipsScreen>();
             if (!screen) return nullptr;
             return [&app, screen] { app.tap(screen->shareBtn()); };
         }},
        {"the game screen's help",
         [](AppHarness& app, int&) -> Share {
             // Opens the game screen through the shared game test support, with the network still
             // up.
             auto screen = gametest::openCategory(app, 1);
             if (!screen) return nullptr;
             return [&app, screen] { app.tap(screen->helpBtn()); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app per case, launched with zero coins, so the stored coin count at the end
        // shows whether any points were paid.
        AppHarness app(AppHarness::notLaunched("phone"));
        gametest::launchWithCoins(app, 0);
        app.waitForNetwork();
        int results = 0;
        const auto share = c.reach(app, results);
        ASSERT_TRUE(share);
        // MHandle is a singleton, so a sheet from an earlier case may still be its current one. A
        // refused share must leave that pointer unchanged.
        const auto before = MHandle::sharedInstance().shareView();
        // The network is cut only after the place is reached, so the refusal comes from the share
        // step itself.
        app.setNetworkReachable(false);
        share();
        EXPECT_EQ(app.toastMessage(), "请检查网络设置");
        EXPECT_EQ(MHandle::sharedInstance().shareView(), before) << "no sheet";
        EXPECT_TRUE(app.viewsOfType<ShareView>().empty());
        // Advancing five seconds gives the toast time to leave. The empty message below shows that
        // it did.
        app.settle(5);
        EXPECT_EQ(app.toastMessage(), "");
        EXPECT_EQ(results, 0);
        EXPECT_EQ(gametest::storedCoins(app), 0);
    }
}

TEST(ShareEntry, EachShareOpensANewSheetOnTheRootNavigation) {
    AppHarness app;
    app.waitForNetwork();
    // With a null parent, the sheet goes on the root navigation controller and covers the full
    // screen bounds.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    const auto first = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentVC(), app.rootNav());
    EXPECT_EQ(first->superview(), app.rootNav()->view());
    EXPECT_EQ(first->frame().size.width, ui::Screen::main().bounds().size.width);
    EXPECT_EQ(first->frame().size.height, ui::Screen::main().bounds().size.height);

    // A second share replaces the current sheet with a new object instead of reusing the first
    // one. The network is up, so no toast appears.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    EXPECT_NE(MHandle::sharedInstance().shareView(), first);
    EXPECT_TRUE(app.toastMessage().empty());
}

TEST(ShareEntry, AnOpenSheetDoesNotKeepItsParentAlive) {
    AppHarness app;
    app.waitForNetwork();
    auto parent = std::make_shared<ui::ViewController>();
    // With a parent given, the sheet is added to that parent's view instead of the root
    // navigation's.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), parent, {});
    const auto sheet = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->superview(), parent->view());
    // This holds only if the sheet keeps a non-owning reference. An owning reference would keep
    // the parent alive after the test's reset, and the weak pointer would not expire.
    std::weak_ptr<ui::ViewController> weakParent = parent;
    parent.reset();
    EXPECT_TRUE(weakParent.expired()) << "the parent's view holds the sheet, not the other way round";
    EXPECT_FALSE(sheet->parentVC());
}

}  // namespace

namespace {

// The source is a 60x60 view showing a square picture. Its enlarged copy is screen-wide and just
// as tall, centred vertically. For example, a 320x568 screen gives a 320x320 picture at y = (568 -
// 320) / 2 = 124.
TEST(BigPicture, ShowsThePictureAtTheScreenWidthAndATapTakesItAway) {
    testsupport::AppHarness app;
    auto source = ui::ImageView::create({20, 100, 60, 60});
    source->setImage(ui::Image::named("logo.png"));  // square
    app.rootNav()->view()->addSubview(source);
    MHandle::sharedInstance().showBigPicWithImageView(source);
    app.settle();
    const double width = ui::Screen::main().bounds().size.width;
    const double height = ui::Screen::main().bounds().size.height;
    // The enlarged view is taken to be the last image view in the hierarchy. The next line guards
    // that it is not the source itself.
    auto big = app.viewsOfType<ui::ImageView>().back();
    ASSERT_NE(big, source);
    EXPECT_DOUBLE_EQ(big->frame().width(), width);
    EXPECT_DOUBLE_EQ(big->frame().height(), width);
    EXPECT_DOUBLE_EQ(big->frame().y(), (height - width) / 2);
    auto backdrop = big->superview();
    EXPECT_DOUBLE_EQ(backdrop->alpha(), 1.0);

    // Tapping the backdrop starts the shrink. A tenth of a second later the backdrop is still
    // attached. Once settled it is removed, and the picture's frame is back to the source's
    // 60-point width.
    ASSERT_TRUE(app.tap(backdrop));
    app.advance(0.1);
    EXPECT_TRUE(backdrop->superview()) << "it shrinks back first";
    app.settle();
    EXPECT_FALSE(backdrop->superview());
    EXPECT_DOUBLE_EQ(big->frame().width(), 60);
}

}  // namespace
