// The notice: its content, its one-second countdown from creation, and overlapping notices.
#include <gtest/gtest.h>

#include "views/FrameFixture.h"
#include "views/PopView.h"

namespace {

using frametest::FrameTest;

// Each notice is 100 by 100 and centred on the main screen: x is (screen width − 100) / 2, y
// likewise.
class NoticeTest : public FrameTest {
protected:
    void SetUp() override { launch("phone"); }
    std::shared_ptr<PopView> make(const std::string& text, const std::string& image = "checkmark.png") {
        const ui::Rect screen = ui::Screen::main().bounds();
        return PopView::create({(screen.width() - 100) / 2, (screen.height() - 100) / 2, 100, 100}, text, image);
    }
};

TEST_F(NoticeTest, ShowsTheTextAndTheIconOnADarkSquare) {
    auto notice = make("收藏成功");
    EXPECT_EQ(notice->tipLabel()->text(), "收藏成功");
    EXPECT_EQ(notice->tipLabel()->font(), ui::Font("迷你简卡通", 15));
    ASSERT_TRUE(notice->tipImageView()->image());
    // The dark square is a child of the notice that fills its bounds; the rounding and the 0.8
    // black belong to it, not to the notice.
    EXPECT_EQ(notice->customView()->superview().get(), notice.get());
    EXPECT_EQ(notice->customView()->frame(), notice->bounds());
    EXPECT_EQ(notice->customView()->backgroundColor(), ui::Color::black(0.8));
    EXPECT_DOUBLE_EQ(notice->customView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(notice->customView()->layer().cornerRadius(), 5);
}

TEST_F(NoticeTest, AMissingImageLeavesTheIconEmpty) {
    // An image name that loads nothing leaves the icon empty while the text is still set.
    auto notice = make("已清除", "no-such-image.png");
    EXPECT_EQ(notice->tipImageView()->image(), nullptr);
    EXPECT_EQ(notice->tipLabel()->text(), "已清除");
}

TEST_F(NoticeTest, FadesAfterOneSecondAndTakesItselfAway) {
    auto notice = make("收藏成功");
    root->view()->addSubview(notice);
    std::weak_ptr<PopView> weak = notice;
    notice.reset();  // the screen's view keeps it
    // Still fully opaque at 0.99 s; at 1.10 s fading and growing; by 1.21 s removed and, with no
    // other owner, freed.
    advance(0.99);
    ASSERT_TRUE(weak.lock());
    EXPECT_DOUBLE_EQ(weak.lock()->presentationAlpha(), 1);
    advance(0.11);
    ASSERT_TRUE(weak.lock());
    EXPECT_LT(weak.lock()->presentationAlpha(), 1);
    EXPECT_GT(weak.lock()->presentationTransform().a, 1);
    advance(0.11);
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST_F(NoticeTest, TheCountdownStartsWhenTheNoticeIsMade) {
    auto notice = make("收藏成功");
    // The clock runs before the notice is ever added: 0.8 s plus 0.41 s passes the end, so it is
    // gone although it was on screen for only 0.41 s.
    advance(0.8);
    root->view()->addSubview(notice);
    advance(0.41);
    EXPECT_EQ(notice->superview(), nullptr);
    EXPECT_DOUBLE_EQ(notice->alpha(), 1);  // back to its resting values once off screen
    EXPECT_TRUE(notice->transform().isIdentity());
}

TEST_F(NoticeTest, NoticesOverlapAndFadeOneAfterAnother) {
    auto first = make("收藏成功");
    root->view()->addSubview(first);
    // The second notice starts 0.5 s later; at 1.21 s the first is gone while the second, 0.71 s
    // old, stays until 1.71 s.
    advance(0.5);
    auto second = make("取消收藏成功");  // the caller's field now keeps only this one
    root->view()->addSubview(second);
    advance(0.71);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), root->view());
    advance(0.5);
    EXPECT_EQ(second->superview(), nullptr);
}

}  // namespace
