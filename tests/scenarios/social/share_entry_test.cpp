// The share entry: refused without network (only the toast), otherwise a new sheet each time,
// on the root navigation controller's view when no parent is given.
#include <gtest/gtest.h>

#include "Src/Tool/MHandle.h"
#include "social/ShareView.h"
#include "support/AppHarness.h"
#include "ui/Device.h"
#include "ui/ImageView.h"

namespace {

using testsupport::AppHarness;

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
    const auto before = MHandle::sharedInstance().shareView();
    int calls = 0;
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, [&](bool) { ++calls; });
    app.drain();
    EXPECT_EQ(app.toastMessage(), "请检查网络设置");
    EXPECT_EQ(MHandle::sharedInstance().shareView(), before) << "no sheet";
    EXPECT_TRUE(app.viewsOfType<ShareView>().empty());
    app.advance(5);
    EXPECT_EQ(calls, 0);
}

TEST(ShareEntry, EachShareOpensANewSheetOnTheRootNavigation) {
    AppHarness app;
    app.waitForNetwork();
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    const auto first = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentVC(), app.rootNav());
    EXPECT_EQ(first->superview(), app.rootNav()->view());
    EXPECT_EQ(first->frame().size.width, ui::Screen::main().bounds().size.width);
    EXPECT_EQ(first->frame().size.height, ui::Screen::main().bounds().size.height);

    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), nullptr, {});
    EXPECT_NE(MHandle::sharedInstance().shareView(), first);
    EXPECT_TRUE(app.toastMessage().empty());
}

TEST(ShareEntry, AnOpenSheetDoesNotKeepItsParentAlive) {
    AppHarness app;
    app.waitForNetwork();
    auto parent = std::make_shared<ui::ViewController>();
    MHandle::sharedInstance().initShareViewWithShareInfoObj(puzzlePayload(), parent, {});
    const auto sheet = MHandle::sharedInstance().shareView();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->superview(), parent->view());
    std::weak_ptr<ui::ViewController> weakParent = parent;
    parent.reset();
    EXPECT_TRUE(weakParent.expired()) << "the parent's view holds the sheet, not the other way round";
    EXPECT_FALSE(sheet->parentVC());
}

}  // namespace

namespace {

TEST(BigPicture, ShowsThePictureAtTheScreenWidthAndATapTakesItAway) {
    testsupport::AppHarness app;
    auto source = ui::ImageView::create({20, 100, 60, 60});
    source->setImage(ui::Image::named("logo.png"));  // square
    app.rootNav()->view()->addSubview(source);
    MHandle::sharedInstance().showBigPicWithImageView(source);
    app.settle();
    const double width = ui::Screen::main().bounds().size.width;
    const double height = ui::Screen::main().bounds().size.height;
    auto big = app.viewsOfType<ui::ImageView>().back();
    ASSERT_NE(big, source);
    EXPECT_DOUBLE_EQ(big->frame().width(), width);
    EXPECT_DOUBLE_EQ(big->frame().height(), width);
    EXPECT_DOUBLE_EQ(big->frame().y(), (height - width) / 2);
    auto backdrop = big->superview();
    EXPECT_DOUBLE_EQ(backdrop->alpha(), 1.0);

    ASSERT_TRUE(app.tap(backdrop));
    app.advance(0.1);
    EXPECT_TRUE(backdrop->superview()) << "it shrinks back first";
    app.settle();
    EXPECT_FALSE(backdrop->superview());
    EXPECT_DOUBLE_EQ(big->frame().width(), 60);
}

}  // namespace
