// The dialog: its buttons by title, the indices they report, the order of report and close,
// the zoom in and out, and that nothing behind it takes a touch.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "views/CustomPopView.h"
#include "views/FrameFixture.h"

namespace {

using frametest::FrameTest;

// Test delegate that logs each reported index and whether the backdrop was still attached and not
// animating when the report came; onPress lets a test run its own work inside the callback.
class Recorder : public KpAlertViewDelegate {
public:
    // Records the index first, then samples the backdrop, then runs the hook, so a hook that
    // releases or replaces the dialog cannot change what was recorded for this press.
    void popView(CustomPopView& popView, int index) override {
        indices.push_back(index);
        auto backdrop = popView.customView();
        // Told before the closing starts: on screen and not yet zooming out.
        backdropOnScreenWhenTold = backdrop && backdrop->superview() != nullptr && !backdrop->hasRunningAnimations();
        // Empty unless a test sets it; it runs last, after the checks above have been taken.
        if (onPress) onPress(popView, index);
    }
    std::vector<int> indices;
    // Overwritten on every call, so it only reflects the most recent press.
    bool backdropOnScreenWhenTold = false;
    std::function<void(CustomPopView&, int)> onPress;
};

class DialogTest : public FrameTest {
protected:
    // Every test runs on the phone layout with the root screen's view as host; the recorder is
    // held by shared_ptr so a test can reset it to model a delegate that no longer exists.
    void SetUp() override {
        launch("phone");
        host = root->view();
        recorder = std::make_shared<Recorder>();
    }

    // Creates a dialog the size of the main screen and shows it in host with a fixed title,
    // message and middle title; a nullopt left or right title leaves that button hidden, and tips
    // defaults to one of the game's lines.
    std::shared_ptr<CustomPopView> show(std::optional<std::string> left, std::optional<std::string> right,
                                        bool animated = true, std::optional<std::string> tips = "提示：求助朋友可以加智力值！") {
        auto dialog = CustomPopView::create(ui::Screen::main().bounds());
        dialog->showPopViewInView(host, "提示", "'查看解析'需要耗费50智力值", tips, "确认查看", left, right, recorder,
                                  animated);
        return dialog;
    }

    std::shared_ptr<ui::View> host;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(DialogTest, ShowsOnALaterTurnOfTheLoop) {
    auto dialog = show(std::nullopt, "取消");
    auto backdrop = dialog->customView();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->superview().get(), dialog.get());  // kept by the dialog until shown
    dialog->setTag(7);  // the caller's own work before anything is seen
    // Only after queued loop work runs does the backdrop move from the dialog to the host's
    // topmost subview, so setTag made before that is still in place at the end.
    loop().drain();
    EXPECT_EQ(backdrop->superview(), host);
    EXPECT_EQ(host->subviews().back(), backdrop);
    EXPECT_EQ(backdrop->frame(), ui::Screen::main().bounds());
    EXPECT_EQ(dialog->titleLabel()->text(), "提示");
    EXPECT_EQ(dialog->contentLabel()->text(), "'查看解析'需要耗费50智力值");
    EXPECT_EQ(dialog->middleBtn()->currentTitle(), "确认查看");
    EXPECT_EQ(dialog->tag(), 7);
}

TEST_F(DialogTest, ButtonsShowByTitle) {
    struct Case {
        std::optional<std::string> left, right;
        bool leftShown, rightShown;
    };
    // Middle button is always shown; the side buttons follow their titles: none, right only, then
    // both.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {std::nullopt, "下一题", false, true},
        {"放弃", "下一题", true, true},
    };
    for (const auto& c : cases) {
        auto dialog = show(c.left, c.right);
        loop().drain();
        EXPECT_FALSE(dialog->middleBtn()->isHidden());
        EXPECT_EQ(!dialog->leftBtn()->isHidden(), c.leftShown);
        EXPECT_EQ(!dialog->rightBtn()->isHidden(), c.rightShown);
        if (c.left) {
            EXPECT_EQ(dialog->leftBtn()->currentTitle(), *c.left);
        }
        if (c.right) {
            EXPECT_EQ(dialog->rightBtn()->currentTitle(), *c.right);
        }
        // Takes this case's backdrop off the host so the next case's dialog is not stacked over
        // it.
        dialog->customView()->removeFromSuperview();
    }
}

TEST_F(DialogTest, TheButtonsThatShowAreCentredInTheCard) {
    const std::optional<std::string> none;
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {none, none}, {none, "取消"}, {"取消", "仍跳过"}};
    for (const auto& [left, right] : cases) {
        // Shown without animation, so the buttons are measured at their final place rather than
        // during the zoom.
        auto dialog = show(left, right, false);
        loop().drain();
        auto card = dialog->popUpView();
        card->layoutIfNeeded();
        // The 1e9 sentinel means no visible button has been seen yet, so the first one is only
        // checked against 0.
        double minX = 1e9, maxX = -1e9;
        for (const auto& button : {dialog->leftBtn(), dialog->middleBtn(), dialog->rightBtn()}) {
            if (button->isHidden()) continue;
            const ui::Rect frame = button->convertRectTo(button->bounds(), card.get());
            // Each later visible button must start at or after the right edge of those before it,
            // which fixes the order left, middle, right without overlap.
            EXPECT_GE(frame.x(), minX == 1e9 ? 0 : maxX) << "buttons overlap";
            minX = std::min(minX, frame.x());
            maxX = std::max(maxX, frame.maxX());
        }
        // Equal margins: the gap left of the first button equals the gap right of the last.
        // Example: in a 280-wide card, buttons spanning 40 to 240 leave 40 on each side.
        EXPECT_NEAR(minX, card->bounds().width() - maxX, 0.5);
        dialog->customView()->removeFromSuperview();
    }
}

TEST_F(DialogTest, TheGamesTipsAndMessagesFitTheirLabelsWithoutAStrayLastLine) {
    // The longest lines the game puts in a dialog each fit on one line of their label.
    auto dialog = show(std::nullopt, "取消", false);
    loop().drain();
    for (const char* tips : {"提示:分享给朋友，既能炫耀，还能加积分！", "提示:不会可以求助朋友哦，还会增加智力值！",
                             "提示：求助朋友可以加智力值！"}) {
        const auto label = dialog->tipsLabel();
        // A text no wider than its label, measured in the label's own font, fits on one line of
        // it.
        EXPECT_LE(ui::textSize(tips, label->font()).width, label->frame().width()) << tips;
    }
    for (const char* message : {"'查看解析'需要耗费50智力值", "'跳过此题'需耗费20智力值"}) {
        const auto label = dialog->contentLabel();
        EXPECT_LE(ui::textSize(message, label->font()).width, label->frame().width()) << message;
    }
}

TEST_F(DialogTest, MissingTipsLeaveTheLineEmptyButInPlace) {
    auto dialog = show(std::nullopt, "取消", true, std::nullopt);
    loop().drain();
    EXPECT_EQ(dialog->tipsLabel()->text(), "");
    EXPECT_FALSE(dialog->tipsLabel()->isHidden());
    EXPECT_FALSE(dialog->labelBgView()->isHidden());
}

TEST_F(DialogTest, ButtonsReportTheirIndexThenTheDialogCloses) {
    struct Case {
        const char* which;
        int index;
    };
    // Expected indices: left reports 0, middle 1, right 2.
    for (const Case c : {Case{"left", 0}, Case{"middle", 1}, Case{"right", 2}}) {
        // The recorder is shared by every case, so earlier presses are cleared first.
        recorder->indices.clear();
        auto dialog = show("放弃", "下一题");
        settle();
        auto button = std::string(c.which) == "left"     ? dialog->leftBtn()
                      : std::string(c.which) == "middle" ? dialog->middleBtn()
                                                         : dialog->rightBtn();
        // Held weakly so the test does not keep the backdrop alive; a null lock afterwards shows
        // nothing else does either.
        std::weak_ptr<ui::View> backdrop = dialog->customView();
        tap(*button);
        EXPECT_EQ(recorder->indices, std::vector<int>{c.index}) << c.which;
        EXPECT_TRUE(recorder->backdropOnScreenWhenTold) << c.which;
        settle();
        EXPECT_EQ(backdrop.lock(), nullptr) << c.which;  // removed and released
    }
}

TEST_F(DialogTest, ZoomsInFromLargeAndClearAndOutTheSameWay) {
    auto dialog = show(std::nullopt, "取消");
    loop().drain();
    auto backdrop = dialog->customView();
    // First frame of the zoom-in: fully clear and scaled up by 1.3.
    EXPECT_DOUBLE_EQ(backdrop->presentationAlpha(), 0);
    EXPECT_EQ(backdrop->presentationTransform(), ui::Transform::scale(1.3, 1.3));
    // At 0.125 s both alpha and scale are part way; by 0.255 s in total they have reached 1 and
    // identity, so the zoom ends between the two.
    advance(0.125);
    EXPECT_GT(backdrop->presentationAlpha(), 0.1);
    EXPECT_LT(backdrop->presentationAlpha(), 0.9);
    EXPECT_GT(backdrop->presentationTransform().a, 1.0);
    EXPECT_LT(backdrop->presentationTransform().a, 1.3);
    advance(0.13);
    EXPECT_DOUBLE_EQ(backdrop->presentationAlpha(), 1);
    EXPECT_TRUE(backdrop->presentationTransform().isIdentity());
    // The dimming is the backdrop's colour; the view itself ends fully opaque.
    EXPECT_EQ(backdrop->backgroundColor(), ui::Color::black(0.6));

    // Called directly rather than by a tap; the zoom-out mirrors the zoom-in and the backdrop
    // leaves the host only once it ends.
    dialog->buttonPressed(dialog->rightBtn().get());
    advance(0.125);
    EXPECT_GT(backdrop->presentationTransform().a, 1.0);
    EXPECT_LT(backdrop->presentationAlpha(), 1.0);
    EXPECT_EQ(backdrop->superview(), host);
    advance(0.13);
    EXPECT_EQ(backdrop->superview(), nullptr);
}

TEST_F(DialogTest, WithoutAnimationItShowsAtOnce) {
    auto dialog = show(std::nullopt, "取消", false);
    loop().drain();
    auto backdrop = dialog->customView();
    EXPECT_DOUBLE_EQ(backdrop->presentationAlpha(), 1);
    EXPECT_TRUE(backdrop->presentationTransform().isIdentity());
    EXPECT_FALSE(backdrop->hasRunningAnimations());
}

TEST_F(DialogTest, NothingBehindTheDialogTakesATouch) {
    int behindTaps = 0;
    auto behind = ui::Button::create({10, 80, 80, 40});
    behind->addTarget(ui::callback([&](ui::Object*) { ++behindTaps; }), ui::ControlEvent::TouchUpInside);
    host->addSubview(behind);
    tap(*behind);
    // Proves the button behind works before the dialog covers it, so later counts of 1 mean the
    // dialog took those taps.
    ASSERT_EQ(behindTaps, 1);

    auto dialog = show(std::nullopt, "取消");
    settle();
    tap(*behind);                      // on the dimmed backdrop
    tap(*dialog->popUpView());         // on the card, between its parts
    // A point 2 points in from the bottom-left corner of the screen, away from the card.
    tapAt({2, ui::Screen::main().bounds().height() - 2});
    EXPECT_EQ(behindTaps, 1);
    EXPECT_TRUE(recorder->indices.empty());
    EXPECT_EQ(dialog->customView()->superview(), host);  // only a button closes it
}

TEST_F(DialogTest, ADelegateThatIsGoneIsNotCalledAndTheDialogStillCloses) {
    auto dialog = show(std::nullopt, "取消");
    settle();
    std::weak_ptr<ui::View> backdrop = dialog->customView();
    // Drops the fixture's reference to the delegate before the press; the press must still close
    // the dialog.
    recorder.reset();
    tap(*dialog->rightBtn());
    settle();
    EXPECT_EQ(backdrop.lock(), nullptr);
}

TEST_F(DialogTest, ButtonsOfADialogThatIsGoneDoNothing) {
    auto dialog = show(std::nullopt, "取消");
    settle();
    auto middle = dialog->middleBtn();
    auto backdrop = dialog->customView();
    dialog.reset();  // the caller dropped it without a press
    // The button still exists through the local reference, but with its dialog released the tap
    // reports nothing and the backdrop stays in the host.
    tap(*middle);
    settle();
    EXPECT_TRUE(recorder->indices.empty());
    EXPECT_EQ(backdrop->superview(), host);
}

TEST_F(DialogTest, TheDelegateMayReplaceTheDialogWhileItHandlesThePress) {
    auto dialog = show(std::nullopt, "取消");
    settle();
    std::shared_ptr<CustomPopView> next;
    // Inside the callback the pressed dialog is released and a new one is shown in the same host;
    // afterwards the first backdrop must be freed and the new one attached.
    recorder->onPress = [&](CustomPopView&, int) {
        // Releasing the pressed dialog from its field, as a screen replacing it does.
        dialog.reset();
        next = CustomPopView::create(ui::Screen::main().bounds());
        next->showPopViewInView(host, "回答正确", "+20智力值", std::nullopt, "炫耀+20", std::nullopt, "下一题",
                                recorder, true);
    };
    std::weak_ptr<ui::View> firstBackdrop = dialog->customView();
    tap(*dialog->middleBtn());
    settle();
    EXPECT_EQ(firstBackdrop.lock(), nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->customView()->superview(), host);
}

TEST_F(DialogTest, ADialogServesOneShowing) {
    auto dialog = show(std::nullopt, "取消");
    settle();
    tap(*dialog->rightBtn());
    settle();
    // Subview count after the first showing has closed; a second showPopViewInView on the same
    // dialog must add nothing.
    const auto subviews = host->subviews().size();
    dialog->showPopViewInView(host, "提示", "again", std::nullopt, "好", std::nullopt, std::nullopt, recorder, true);
    settle();
    EXPECT_EQ(host->subviews().size(), subviews);
}

}  // namespace
