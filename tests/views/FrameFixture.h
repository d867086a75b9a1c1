#pragma once
// A small world for the shared views and the base screen: a fresh test environment, a device
// profile, a window with a root navigation controller, and an application delegate that answers
// the app context (root navigation, window, tablet flag) the way the game's delegate does.
// Also used by tests/screens/frame.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "context/AppContext.h"
#include "support/TestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "views/PopManager.h"
#include "views/PopNewView.h"

namespace frametest {

class FakeApp : public ui::ApplicationDelegate, public AppContext {
public:
    std::shared_ptr<ui::NavigationController> rootNav() const override { return nav; }
    std::shared_ptr<ui::Window> window() const override { return win; }
    bool isPad() const override { return pad; }
    void playSound(const std::string& name, const std::optional<std::string>&) override { sounds.push_back(name); }
    std::int32_t hasHowManyCoin() const override { return coins; }
    void setHasHowManyCoin(std::int32_t n) override { coins = n; }
    void addCoin(std::int32_t n) override { coins += n; }
    void subCoin(std::int32_t n) override { coins = std::max(0, coins - n); }
    void addHasWinNum() override { ++wins; }
    void addHasFailNum() override { ++fails; }
    std::int32_t hasWinNum() const override { return wins; }
    std::int32_t hasFailNum() const override { return fails; }
    bool noBackgroundMusic() const override { return musicOff; }
    bool noSoundMusic() const override { return effectsOff; }
    void handleBackgroundMusic() override { musicOff = !musicOff; }
    void handleSoundMusic() override { effectsOff = !effectsOff; }
    std::uint64_t userBackgrondTaskIdentifer() const override { return task; }
    void setUserBackgrondTaskIdentifer(std::uint64_t id) override { task = id; }

    std::shared_ptr<ui::Window> win;
    std::shared_ptr<ui::NavigationController> nav;
    bool pad = false;
    std::vector<std::string> sounds;
    std::int32_t coins = 0;
    std::int32_t wins = 0;
    std::int32_t fails = 0;
    bool musicOff = false;
    bool effectsOff = false;
    std::uint64_t task = 0;
};

class FrameTest : public testsupport::EnvironmentTest {
protected:
    void TearDown() override {
        // The toast and the spinner live for the process: leave them hidden for the next test.
        PopNewView::sharedInstance()->dismissFromSuperView();
        auto& pop = PopManager::sharedInstance();
        pop.setIsShow(false);
        pop.waitView()->removeFromSuperview();
        pop.maskView()->removeFromSuperview();
        pop.waitView()->setAlpha(0);
        pop.maskView()->setAlpha(0);
        ui::detail::resetAnimations();
        ui::Application::shared().reset();
        ui::Device::current().selectProfile("phone");
    }

    // A launched app on the device profile, its root screen on screen.
    void launch(const std::string& device = "phone") {
        ASSERT_TRUE(ui::Device::current().selectProfile(device));
        app = std::make_shared<FakeApp>();
        app->pad = ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
        root = std::make_shared<ui::ViewController>();
        app->nav = ui::NavigationController::create(root);
        app->nav->setNavigationBarHidden(true, false);
        app->win = ui::Window::create(ui::Screen::main().bounds());
        app->win->setRootViewController(app->nav);
        ui::Application::shared().setDelegate(app);
        app->win->makeKeyAndVisible();
        settle();
    }

    foundation::RunLoop& loop() { return foundation::RunLoop::main(); }
    // Runs posted work and moves the manual clock on.
    void advance(double seconds) { loop().advance(seconds); }
    // Lets every transition and animation of the moment finish.
    void settle() { loop().advance(1.0); }

    // A tap in the middle of the view, through the window as a finger would.
    void tap(const ui::View& view) {
        app->win->layoutIfNeeded();  // frames first, so the finger lands where the view will be
        tapAt(view.convertRectTo(view.bounds(), nullptr).center());
    }
    void tapAt(ui::Point point) {
        app->win->sendTouch(ui::TouchPhase::Began, point);
        app->win->sendTouch(ui::TouchPhase::Ended, point);
        loop().drain();
    }

    std::shared_ptr<FakeApp> app;
    std::shared_ptr<ui::ViewController> root;
};

}  // namespace frametest
