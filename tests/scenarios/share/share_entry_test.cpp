// The share entry: refused without network (only the toast), otherwise a new sheet each time,
// on the root navigation controller's view when no parent is given.
#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "social/ShareView.h"
#include "support/AppHarness.h"
#include "ui/Device.h"

namespace {

using testsupport::AppHarness;

// Each call builds a new payload with the same title, text, link and the bundle's "logo.png", so
// the two shares in the second test pass equal but separate objects.
ShareInfoObj puzzlePayload() {
    ShareInfoObj info;
    info.shareTitle = "Mazzolin";
    info.shareContent = "什么东西越洗越脏？";
    info.shareUrl = "http://127.0.0.1:3838/quorbel/puzzle/show/123/?app=200";
    info.shareLocalImage = ui::Image::named("logo.png");
    return info;
}

TEST(ShareEntry, WithoutNetworkOnlyTheToast) {
    AppHarness app(AppHarness::notLaunched("phone", false));
    app.launch();
    // The sheet held before the call is kept so that "no sheet" can be checked as "the held sheet
    // did not change", whatever was there at launch.
    const auto before = MHandle::sharedInstance().shareView();
    int calls = 0;
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, [&](bool) { ++calls; });
    app.drain();
    EXPECT_EQ(app.toastMessage(), "请检查网络设置");
    EXPECT_EQ(MHandle::sharedInstance().shareView(), before) << "no sheet";
    EXPECT_TRUE(app.viewsOfType<ShareView>().empty());
    // Five seconds pass so that any completion queued for later would have run; a count still at
    // zero shows the refused share never calls its block.
    app.advance(5);
    EXPECT_EQ(calls, 0);
}

TEST(ShareEntry, EachShareOpensANewSheetOnTheRootNavigation) {
    AppHarness app;
    app.waitForNetwork();
    // With a null parent, the sheet's parent is the root navigation controller and it sits on that
    // controller's view, with the screen's full width and height.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    const auto first = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentVC(), app.rootNav());
    EXPECT_EQ(first->superview(), app.rootNav()->view());
    EXPECT_EQ(first->frame().size.width, ui::Screen::main().bounds().size.width);
    EXPECT_EQ(first->frame().size.height, ui::Screen::main().bounds().size.height);

    // A second share with the same payload yields a different shareView pointer, so the entry
    // builds a new sheet each time and does not reuse the first; with the network up, no toast
    // appears.
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    EXPECT_NE(MHandle::sharedInstance().shareView(), first);
    EXPECT_TRUE(app.toastMessage().empty());
}

}  // namespace
