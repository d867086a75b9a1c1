// The toast: one view for the process, replaced text and restarted countdown, the 2 or 3 s
// countdown by text height, the locations, and a message during the fade-out.
#include <gtest/gtest.h>

#include "views/FrameFixture.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace {

using frametest::FrameTest;

const char* kShort = "分享成功";
const char* kLong = "这是一条比较长的提示消息，它在屏幕的宽度里放不下一行，所以要折成两行来显示才可以";

class ToastTest : public FrameTest {
protected:
    void SetUp() override {
        launch("phone");
        host = root->view();
    }
    void show(const std::string& text, int location = 2, std::shared_ptr<ui::View> in = nullptr) {
        PopManager::sharedInstance().showMessage(text, location, in ? in : host);
    }
    int toastsIn(const ui::View& view) const {
        int n = 0;
        for (const auto& v : view.subviews())
            if (dynamic_cast<PopNewView*>(v.get())) ++n;
        return n;
    }
    const std::shared_ptr<PopNewView>& toast() const { return PopNewView::sharedInstance(); }

    std::shared_ptr<ui::View> host;
};

TEST_F(ToastTest, OneLineFadesAfterTwoSecondsMoreLinesAfterThree) {
    struct Case {
        std::string text;
        double seconds;
    };
    for (const Case& c : {Case{kShort, 2.0}, Case{kLong, 3.0}, Case{std::string(kLong) + kLong, 3.0}}) {
        show(c.text);
        // The measured heights are what decide; make sure the texts are what they claim to be.
        if (c.seconds == 2.0) {
            ASSERT_LT(toast()->trueHeight(), 20) << c.text;
        } else {
            ASSERT_GE(toast()->trueHeight(), 20) << c.text;
        }
        advance(c.seconds - 0.01);
        EXPECT_FALSE(toast()->isFading()) << c.text;
        advance(0.02);
        EXPECT_TRUE(toast()->isFading()) << c.text;
        advance(0.5);
        EXPECT_EQ(toast()->superview(), nullptr) << c.text;
        EXPECT_FALSE(toast()->isShow());
        EXPECT_DOUBLE_EQ(toast()->alpha(), 1);
        EXPECT_TRUE(toast()->transform().isIdentity());
    }
}

TEST_F(ToastTest, ANewMessageReplacesTheShownOneAndRestartsTheCountdown) {
    show("请检查网络设置");
    advance(1.5);
    show(kShort);
    EXPECT_EQ(toastsIn(*host), 1);
    EXPECT_EQ(toast()->messageLabel()->text(), kShort);
    EXPECT_TRUE(toast()->presentationTransform().isIdentity());  // already shown: no second spring
    advance(1.99);  // 3.49 s after the first message
    EXPECT_FALSE(toast()->isFading());
    EXPECT_EQ(toast()->superview(), host);
    advance(0.02);
    EXPECT_TRUE(toast()->isFading());
}

TEST_F(ToastTest, SpringsInFromSmallOnItsFirstShow) {
    show(kShort);
    EXPECT_FALSE(toast()->isShow());
    EXPECT_NEAR(toast()->presentationTransform().a, 0.7, 1e-9);
    EXPECT_NEAR(toast()->presentationTransform().d, 0.7, 1e-9);
    advance(0.51);
    EXPECT_TRUE(toast()->isShow());
    EXPECT_TRUE(toast()->presentationTransform().isIdentity());
}

TEST_F(ToastTest, LocationsPlaceItVertically) {
    const ui::Rect area = host->bounds();
    struct Case {
        int location;
        const char* name;
    };
    for (const Case c : {Case{2, "top"}, Case{3, "bottom"}, Case{0, "centre"}, Case{1, "centre"}}) {
        show(kShort, c.location);
        const ui::Rect frame = toast()->frame();
        const double h = toast()->trueHeight();
        double expectedY = c.location == 2 ? 80 : c.location == 3 ? area.height() - 80 : (area.height() - h) / 2;
        EXPECT_NEAR(frame.y(), expectedY, 1e-3) << c.name;
        EXPECT_DOUBLE_EQ(frame.height(), h + 10) << c.name;
        EXPECT_NEAR(frame.x(), (area.width() - frame.width()) / 2, 1e-3) << c.name;
        // The text sits 10 points in from the sides and 5 from top and bottom.
        EXPECT_EQ(toast()->messageLabel()->frame(), (ui::Rect{10, 5, frame.width() - 20, h})) << c.name;
    }
}

TEST_F(ToastTest, ANewSuperviewTakesTheToast) {
    auto other = ui::View::create({0, 0, 200, 300});
    host->addSubview(other);
    show(kShort, 3);
    show(kLong, 3, other);
    EXPECT_EQ(toastsIn(*host), 0);
    EXPECT_EQ(toast()->superview(), other);
    EXPECT_EQ(toast()->mySuperView(), other);
    EXPECT_NEAR(toast()->frame().y(), 300 - 80, 1e-3);
    // The text's width is measured against the main screen, not the smaller superview.
    EXPECT_GT(toast()->frame().width(), 200);
}

TEST_F(ToastTest, AMessageDuringTheFadeOutIsShownAfresh) {
    show(kShort);
    advance(2.2);
    ASSERT_TRUE(toast()->isFading());
    show("分享失败");
    advance(0.5);  // past the end of the first fade
    EXPECT_EQ(toast()->superview(), host);
    EXPECT_EQ(toast()->messageLabel()->text(), "分享失败");
    EXPECT_DOUBLE_EQ(toast()->presentationAlpha(), 1);
    EXPECT_TRUE(toast()->isShow());
    advance(1.49);  // 1.99 s after the second message
    EXPECT_FALSE(toast()->isFading());
    advance(0.02);
    EXPECT_TRUE(toast()->isFading());
    advance(0.5);
    EXPECT_EQ(toast()->superview(), nullptr);
}

TEST_F(ToastTest, AnEmptyMessageDoesNothing) {
    show("");
    EXPECT_EQ(toast()->superview(), nullptr);
    show(kShort);
    advance(1);
    show("");
    EXPECT_EQ(toast()->messageLabel()->text(), kShort);
    advance(1.01);
    EXPECT_TRUE(toast()->isFading());  // the countdown was not restarted
}

}  // namespace
