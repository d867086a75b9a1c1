// The wait spinner: show twice, hide once; the mask; showing again during the fade-out.
#include <gtest/gtest.h>

#include "ui/Button.h"
#include "views/FrameFixture.h"
#include "views/PopManager.h"

namespace {

using frametest::FrameTest;

// All tests share the one manager; inWindow is true only when a view is a direct child of the
// window.
class SpinnerTest : public FrameTest {
protected:
    void SetUp() override { launch("phone"); }
    PopManager& pop() { return PopManager::sharedInstance(); }
    bool inWindow(const std::shared_ptr<ui::View>& v) const { return v->superview() == app->win; }
};

TEST_F(SpinnerTest, TheBoxSitsInTheMiddleWithASpinningIndicator) {
    const ui::Rect area = root->view()->bounds();
    // An 80 by 80 box centred in the root view's bounds.
    EXPECT_EQ(pop().waitView()->frame(),
              (ui::Rect{static_cast<float>((area.width() - 80) / 2), static_cast<float>((area.height() - 80) / 2), 80, 80}));
    EXPECT_TRUE(pop().myAct()->isAnimating());
    // The indicator sits at the box's middle, (40, 40) in the box's coordinates.
    EXPECT_EQ(pop().myAct()->frame().center(), (ui::Point{40, 40}));
}

TEST_F(SpinnerTest, ShowingTwiceNeedsOneHide) {
    pop().showWaitViewNeedMaskView(false);
    EXPECT_TRUE(pop().isShow());
    EXPECT_TRUE(inWindow(pop().waitView()));
    EXPECT_FALSE(inWindow(pop().maskView()));
    advance(0.21);
    // By 0.21 s the box has faded in to half opacity, not to full.
    EXPECT_DOUBLE_EQ(pop().waitView()->presentationAlpha(), 0.5);

    pop().showWaitViewNeedMaskView(false);
    EXPECT_FALSE(pop().waitView()->hasRunningAnimations());  // no second fade-in

    // isShow drops at once, but the box stays through the fade-out and leaves between 0.1 and 0.21
    // s.
    pop().hideWaitView();
    EXPECT_FALSE(pop().isShow());
    advance(0.1);
    EXPECT_TRUE(inWindow(pop().waitView()));
    advance(0.11);
    EXPECT_FALSE(inWindow(pop().waitView()));

    pop().hideWaitView();  // a second hide does nothing
    advance(0.3);
    EXPECT_FALSE(pop().isShow());
    EXPECT_FALSE(inWindow(pop().waitView()));
}

TEST_F(SpinnerTest, TheMaskCoversTheWindowAndTakesItsTouches) {
    int taps = 0;
    auto button = ui::Button::create({10, 100, 100, 44});
    button->addTarget(ui::callback([&](ui::Object*) { ++taps; }), ui::ControlEvent::TouchUpInside);
    root->view()->addSubview(button);

    // A show without the mask leaves the rest of the screen touchable.
    pop().showWaitViewNeedMaskView(false);
    advance(0.21);
    tap(*button);
    EXPECT_EQ(taps, 1);  // without the mask the screen stays touchable

    pop().showWaitViewNeedMaskView(true);
    EXPECT_TRUE(inWindow(pop().maskView()));
    // The mask has a fixed 1024 by 1024 frame at the origin, not the phone's screen size.
    EXPECT_EQ(pop().maskView()->frame(), (ui::Rect{0, 0, 1024, 1024}));
    tap(*button);
    EXPECT_EQ(taps, 1);

    pop().hideWaitView();
    advance(0.21);
    EXPECT_FALSE(inWindow(pop().maskView()));
    tap(*button);
    EXPECT_EQ(taps, 2);
}

TEST_F(SpinnerTest, TheMaskFadesToAThirdBehindTheBox) {
    pop().showWaitViewNeedMaskView(true);
    advance(0.21);
    EXPECT_DOUBLE_EQ(pop().maskView()->presentationAlpha(), 0.3);
    EXPECT_DOUBLE_EQ(pop().waitView()->presentationAlpha(), 0.5);
    const auto& subviews = app->win->subviews();
    // The box is topmost in the window with the mask directly beneath it.
    EXPECT_EQ(subviews.back(), pop().waitView());
    EXPECT_EQ(subviews[subviews.size() - 2], pop().maskView());
}

TEST_F(SpinnerTest, ShownAgainDuringTheFadeOutItStays) {
    pop().showWaitViewNeedMaskView(false);
    advance(0.21);
    pop().hideWaitView();
    advance(0.1);
    // Shown again 0.1 s into the fade-out: the box is not removed and ends back at 0.5, needing a
    // fresh hide.
    pop().showWaitViewNeedMaskView(false);
    advance(0.5);
    EXPECT_TRUE(pop().isShow());
    EXPECT_TRUE(inWindow(pop().waitView()));
    EXPECT_DOUBLE_EQ(pop().waitView()->presentationAlpha(), 0.5);

    pop().hideWaitView();
    advance(0.21);
    EXPECT_FALSE(inWindow(pop().waitView()));
}

TEST_F(SpinnerTest, AMaskFromBeforeTheFadeOutGoesWhenTheNewShowDidNotAskForIt) {
    pop().showWaitViewNeedMaskView(true);
    advance(0.21);
    pop().hideWaitView();
    advance(0.1);
    // The re-show without a mask removes the mask left from the earlier show while the box stays.
    pop().showWaitViewNeedMaskView(false);
    advance(0.5);
    EXPECT_TRUE(inWindow(pop().waitView()));
    EXPECT_FALSE(inWindow(pop().maskView()));
}

}  // namespace
