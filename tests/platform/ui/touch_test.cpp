/*
 * Drives the touch system, through touches sent to the window and through test helpers, to check
 * how buttons, switches and gesture recognisers react. Each test shows a screen in a window and
 * adds views to its root view. Counter objects record target actions; they are held by shared_ptr,
 * so a test can drop one and check that a receiver that is gone does not get called. The tests
 * cover the touch-up-inside rules, highlight tracking, disabled controls, swipe directions,
 * delegate vetoes and touches during animation.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

// A target for ui::bind; hit ignores the sender and only counts.
class Counter {
public:
    int count = 0;
    void hit(ui::Object*) { ++count; }
};

class TouchTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = testsupport::showInWindow(screen);
    // A reference to the screen's view, valid while screen holds it; it binds after screen and
    // window because members initialise in order.
    ui::View& root = *screen->view();
};

TEST_F(TouchTest, ButtonSendsTouchUpInsideOnlyForAFingerLiftedOnIt) {
    auto button = ui::Button::create({100, 100, 100, 44});
    root.addSubview(button);
    auto counter = std::make_shared<Counter>();
    button->addTarget(ui::bind(counter, &Counter::hit), ui::ControlEvent::TouchUpInside);

    // tap reports true for the enabled button and false once it is disabled.
    ASSERT_TRUE(testsupport::tap(button));
    EXPECT_EQ(counter->count, 1);

    // Dragged away before lifting: no action, and the highlight goes.
    window->sendTouch(ui::TouchPhase::Began, {150, 120});
    EXPECT_TRUE(button->isHighlighted());
    // y 300 lies well outside the button's 100 to 144 range, so the highlight drops, and lifting
    // the finger there sends nothing.
    window->sendTouch(ui::TouchPhase::Moved, {150, 300});
    EXPECT_FALSE(button->isHighlighted());
    window->sendTouch(ui::TouchPhase::Ended, {150, 300});
    EXPECT_EQ(counter->count, 1);

    button->setEnabled(false);
    EXPECT_FALSE(testsupport::tap(button));
    // tapAt goes through the window at the button's centre, so the disabled button also ignores a
    // touch that arrives by position.
    testsupport::tapAt(*window, {150, 120});
    EXPECT_EQ(counter->count, 1);

    // A receiver that has gone is not called.
    button->setEnabled(true);
    // After this reset, the button's binding must not call into counter, yet the tap must still go
    // through.
    counter.reset();
    EXPECT_TRUE(testsupport::tap(button));
}

TEST_F(TouchTest, SwitchFlipsAndReportsValueChanged) {
    auto toggle = ui::Switch::create({20, 100, 0, 0});
    root.addSubview(toggle);
    std::vector<bool> values;
    // Reads the switch's state inside the callback, so values records the state after each flip.
    toggle->addTarget(ui::callback([&](ui::Object* sender) { values.push_back(static_cast<ui::Switch*>(sender)->isOn()); }),
                      ui::ControlEvent::ValueChanged);
    // A zero-size frame becomes the switch's own 51 by 31.
    EXPECT_EQ(toggle->frame().size, (ui::Size{51, 31}));
    testsupport::tap(toggle);
    testsupport::settle();
    testsupport::tap(toggle);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    toggle->setOn(true);
    EXPECT_EQ(values.size(), 2u) << "setting the value in code sends nothing";
}

TEST_F(TouchTest, SwipesAreRecognisedByDirectionAndCancelTheTouchBelow) {
    auto header = ui::View::create({0, 100, 375, 200});
    root.addSubview(header);
    auto button = ui::Button::create({100, 50, 175, 100});
    header->addSubview(button);
    auto taps = std::make_shared<Counter>();
    button->addTarget(ui::bind(taps, &Counter::hit), ui::ControlEvent::TouchUpInside);
    std::vector<unsigned> swipes;
    // One recogniser per direction, both on the header; each pushes its own direction into the
    // shared swipes vector.
    for (unsigned direction : {ui::SwipeDirection::Left, ui::SwipeDirection::Right}) {
        header->addGestureRecognizer(ui::SwipeGestureRecognizer::create(
            ui::callback([&swipes](ui::Object* sender) {
                swipes.push_back(static_cast<ui::SwipeGestureRecognizer*>(sender)->direction());
            }),
            direction));
    }

    // The swipes start on the button, which covers the middle of the header.
    testsupport::swipe(header, testsupport::Direction::Left);
    testsupport::swipe(header, testsupport::Direction::Right);
    // No recogniser listens for Up, so this swipe adds nothing.
    testsupport::swipe(header, testsupport::Direction::Up);
    EXPECT_EQ(swipes, (std::vector<unsigned>{ui::SwipeDirection::Left, ui::SwipeDirection::Right}));
    EXPECT_EQ(taps->count, 0) << "the swipes started on the button but did not press it";

    // A tap is not a swipe.
    testsupport::tap(button);
    EXPECT_EQ(taps->count, 1);
    EXPECT_EQ(swipes.size(), 2u);
}

TEST_F(TouchTest, TapRecogniserAsksItsDelegateAndLeavesButtonsTheirTaps) {
    // Counts each time the recogniser asks whether it may begin, and answers with allow.
    struct Refuse : ui::GestureRecognizerDelegate {
        bool allow = true;
        int asked = 0;
        bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override {
            ++asked;
            return allow;
        }
    };
    int taps = 0;
    auto tapper = ui::TapGestureRecognizer::create(ui::callback([&](ui::Object*) { ++taps; }));
    auto delegate = std::make_shared<Refuse>();
    tapper->setDelegate(delegate);
    root.addGestureRecognizer(tapper);
    auto button = ui::Button::create({100, 100, 100, 44});
    root.addSubview(button);
    auto pressed = std::make_shared<Counter>();
    button->addTarget(ui::bind(pressed, &Counter::hit), ui::ControlEvent::TouchUpInside);

    // Point 20, 400 is on the root view, away from the button.
    testsupport::tapAt(*window, {20, 400});
    EXPECT_EQ(taps, 1);
    testsupport::tap(button);
    EXPECT_EQ(taps, 1) << "a tap on a button belongs to the button";
    EXPECT_EQ(pressed->count, 1);

    delegate->allow = false;
    testsupport::tapAt(*window, {20, 400});
    EXPECT_EQ(taps, 1);
    // Two asks, from the first root tap and this one; the button tap never reached the delegate.
    EXPECT_EQ(delegate->asked, 2);

    // Moving too far is no tap.
    delegate->allow = true;
    // A 40-point move, with allow set back to true, still gives no tap.
    testsupport::drag(*window, {20, 400}, {20, 440});
    EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, AnimatingViewsTakeNoTouchesUnlessAllowed) {
    auto button = ui::Button::create({100, 100, 100, 44});
    root.addSubview(button);
    auto pressed = std::make_shared<Counter>();
    button->addTarget(ui::bind(pressed, &Counter::hit), ui::ControlEvent::TouchUpInside);
    // While the 0.3-second animation runs, the button does not take the tap.
    ui::animate(0.3, [&] { button->setAlpha(0.5); });
    testsupport::tapAt(*window, {150, 120});
    EXPECT_EQ(pressed->count, 0);
    testsupport::settle();
    testsupport::tapAt(*window, {150, 120});
    EXPECT_EQ(pressed->count, 1);
}

}  // namespace
