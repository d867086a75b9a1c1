/*
 * Checks ui animations on a view that is not in a window. Setting a property inside an animation
 * changes the model value at once, while the presentation value moves with the test clock. Each
 * completion runs once, with true when the animation ran to the end and false when a new animation
 * or a direct set cut it off. The tests also cover delays, empty groups, springs and changes made
 * inside performWithoutAnimation.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

class AnimationTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::shared_ptr<ui::View> view = ui::View::create({0, 0, 100, 100});
};

// A 0.25 s fade from 1 to 0. Over four 0.05 s steps the shown alpha falls each time yet stays
// above 0. After 0.249 s there is no completion. At exactly 0.25 s the completion runs with true,
// the presentation reaches 0, and nothing is left running.
TEST_F(AnimationTest, FadeShowsItsModelValueAtOnceAndItsPresentationOnTheClock) {
    std::vector<bool> completions;
    ui::animate(0.25, [&] { view->setAlpha(0); }, [&](bool finished) { completions.push_back(finished); });

    EXPECT_EQ(view->alpha(), 0);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1);
    EXPECT_TRUE(ui::animationsRunning());

    double previous = 1;
    for (int step = 1; step <= 4; ++step) {
        testsupport::advance(0.05);
        double shown = view->presentationAlpha();
        EXPECT_LT(shown, previous) << "step " << step;
        EXPECT_GT(shown, 0) << "step " << step;
        previous = shown;
    }
    EXPECT_TRUE(completions.empty()) << "0.2 s in, the fade still runs";
    testsupport::advance(0.049);
    EXPECT_TRUE(completions.empty());
    testsupport::advance(0.001);
    ASSERT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_FALSE(ui::animationsRunning());

    testsupport::advance(1);
    EXPECT_EQ(completions.size(), 1u) << "a completion runs once";
}

TEST_F(AnimationTest, SettingThePropertyAgainEndsTheRunningAnimationUnfinished) {
    std::vector<bool> first, second;
    ui::animate(0.25, [&] { view->setAlpha(0); }, [&](bool f) { first.push_back(f); });
    testsupport::advance(0.1);
    double shownMidway = view->presentationAlpha();

    // A new animation starts from what shows, not from the old model value.
    ui::animate(0.25, [&] { view->setAlpha(1); }, [&](bool f) { second.push_back(f); });
    // The second animation starts from the alpha shown at 0.1 s, not from the old model value of
    // 0.
    EXPECT_NEAR(view->presentationAlpha(), shownMidway, 1e-9);
    // The interrupted completion is posted to the main loop, so it appears only after the drain,
    // with false.
    foundation::RunLoop::main().drain();
    EXPECT_EQ(first, std::vector<bool>{false});

    testsupport::advance(0.25);
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_EQ(first.size(), 1u);

    // Outside an animation the same thing happens: the value jumps, the animation ends unfinished.
    std::vector<bool> third;
    ui::animate(0.3, [&] { view->setFrame({50, 50, 10, 10}); }, [&](bool f) { third.push_back(f); });
    // Setting the frame directly outside any animation makes the presentation jump to the new
    // value and cuts the running frame animation off.
    view->setFrame({0, 0, 20, 20});
    EXPECT_EQ(view->presentationFrame(), ui::Rect(0, 0, 20, 20));
    foundation::RunLoop::main().drain();
    EXPECT_EQ(third, std::vector<bool>{false});
}

// A 0.2 s move after a 0.3 s delay. At 0.29 s the centre is still the view's original (50, 50). At
// 0.40 s it is partway along, between 50 and 150 on x.
TEST_F(AnimationTest, DelayKeepsTheOldValueAndAGroupWithoutChangesStillTakesItsTime) {
    ui::animate(0.2, 0.3, {}, [&] { view->setCenter({150, 50}); });
    testsupport::advance(0.29);
    EXPECT_EQ(view->presentation().center, (ui::Point{50, 50}));
    testsupport::advance(0.11);
    double x = view->presentation().center.x;
    EXPECT_GT(x, 50);
    EXPECT_LT(x, 150);

    bool done = false;
    // Even with no changes, the group's completion waits for its full 0.4 s.
    ui::animate(0.4, [] {}, [&](bool finished) { done = finished; });
    testsupport::advance(0.39);
    EXPECT_FALSE(done);
    testsupport::advance(0.01);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, SpringOvershootsWithLowDampingAndSettlesExactly) {
    view->setTransform(ui::Transform::scale(0.7, 0.7));
    bool finished = false;
    // Fifty 0.01 s steps cover the whole 0.5 s, so the spring has finished. With damping 0.3 the
    // scale must pass 1.0 along the way, yet it ends exactly on the identity transform.
    ui::animateWithSpring(0.5, 0, 0.3, 0.5, {}, [&] { view->setTransform(ui::Transform::identity()); },
                          [&](bool f) { finished = f; });
    double largest = 0;
    for (int i = 0; i < 50; ++i) {
        testsupport::advance(0.01);
        largest = std::max(largest, view->presentationTransform().a);
    }
    EXPECT_GT(largest, 1.0) << "a damping ratio of 0.3 springs past its target";
    EXPECT_TRUE(finished);
    EXPECT_TRUE(view->presentationTransform().isIdentity());

    // Critically damped springs never pass the target.
    EXPECT_LE(ui::springProgress(1.0, 0, 0.5, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(ui::springProgress(0.3, 0.5, 0.5, 0.5), 1.0);
}

// The alpha change is animated, so it still shows 1 at first. The background colour, set inside
// performWithoutAnimation, shows its new value at once.
TEST_F(AnimationTest, WithoutAnimationInsideAnAnimationChangesAtOnce) {
    ui::animate(0.3, [&] {
        view->setAlpha(0.5);
        ui::performWithoutAnimation([&] { view->setBackgroundColor(ui::Color::white()); });
    });
    EXPECT_EQ(view->presentation().backgroundColor, ui::Color::white());
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 1);
}

}  // namespace
