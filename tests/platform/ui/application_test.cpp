/*
 * Drives the shared ui::Application and ui::Device through launch, background and foreground
 * moves, termination, background-task expiry, URL routing, profile selection and alert views. The
 * Recorder delegate and the fixture's notification observers write to one vector, so a single
 * comparison fixes the order of delegate calls and posted notifications. The tests move the clock
 * with testsupport::advance and run queued work with RunLoop::main().drain(), so each expiry can
 * be placed to the second.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

// Delegate that writes one entry per callback into a vector it does not own; the vector passed in,
// here the fixture's log, must outlive it.
class Recorder : public ui::ApplicationDelegate {
public:
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    bool didFinishLaunching(const foundation::Value& options) override {
        // Reads the "key" entry of the launch options, so launching with key=value records
        // "delegate.didFinishLaunching:value".
        log->push_back("delegate.didFinishLaunching:" + options["key"].asString());
        return true;
    }
    void willResignActive() override { log->push_back("delegate.willResignActive"); }
    void didEnterBackground() override { log->push_back("delegate.didEnterBackground"); }
    void willEnterForeground() override { log->push_back("delegate.willEnterForeground"); }
    void didBecomeActive() override { log->push_back("delegate.didBecomeActive"); }
    void willTerminate() override { log->push_back("delegate.willTerminate"); }
    bool openURL(const std::string& url, const std::string& source, const foundation::Value&) override {
        log->push_back("delegate.openURL:" + url + " from " + source);
        return url.rfind("wx", 0) == 0;
    }
};

class ApplicationTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
    std::vector<std::string> log;
    // A reference to the process-wide instance returned by shared(), not an object the fixture
    // owns.
    ui::Application& app = ui::Application::shared();

    // Subscribes to the six lifecycle notifications. Each observer appends "note:" plus the name
    // to the same vector as the delegate, so their relative order can be compared.
    void observeAll() {
        for (const char* name : {ui::kApplicationDidFinishLaunching, ui::kApplicationWillResignActive,
                                 ui::kApplicationDidEnterBackground, ui::kApplicationWillEnterForeground,
                                 ui::kApplicationDidBecomeActive, ui::kApplicationWillTerminate}) {
            foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const foundation::Notification&) { log.push_back(std::string("note:") + name); });
        }
    }
};

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenPostsInThePlatformsOrder) {
    observeAll();
    foundation::Value options;
    options.set("key", "value");
    // launch passes on the delegate's didFinishLaunching result, true here, and leaves the app
    // Active.
    EXPECT_TRUE(app.launch(std::make_shared<Recorder>(&log), options));
    EXPECT_EQ(app.applicationState(), ui::Application::State::Active);
    app.moveToBackground();
    EXPECT_EQ(app.applicationState(), ui::Application::State::Background);
    // Called while already in the background, so neither the delegate nor the observers record
    // anything. The expected log shows one resign/background pair before the foreground return.
    app.enterBackground();  // already there: nothing
    app.returnToForeground();
    // Terminating from Active first resigns and enters the background, which is why the log ends
    // with willResignActive, didEnterBackground and then willTerminate.
    app.terminate();
    using namespace ui;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "delegate.didFinishLaunching:value", std::string("note:") + kApplicationDidFinishLaunching,
                       "delegate.didBecomeActive", std::string("note:") + kApplicationDidBecomeActive,
                       "delegate.willResignActive", std::string("note:") + kApplicationWillResignActive,
                       "delegate.didEnterBackground", std::string("note:") + kApplicationDidEnterBackground,
                       "delegate.willEnterForeground", std::string("note:") + kApplicationWillEnterForeground,
                       "delegate.didBecomeActive", std::string("note:") + kApplicationDidBecomeActive,
                       "delegate.willResignActive", std::string("note:") + kApplicationWillResignActive,
                       "delegate.didEnterBackground", std::string("note:") + kApplicationDidEnterBackground,
                       "delegate.willTerminate", std::string("note:") + kApplicationWillTerminate}));
    // The app keeps the delegate passed to launch and hands it back cast to Recorder; its log
    // still points at this fixture's vector.
    EXPECT_EQ(app.delegateAs<Recorder>()->log, &log);
}

TEST_F(ApplicationTest, BackgroundTasksExpireOnTheClockAndAreEndedForTheirHandler) {
    app.launch(std::make_shared<Recorder>(&log));
    app.setBackgroundTimeAllowed(180);
    int expired = 0;
    ui::BackgroundTaskIdentifier first = ui::kInvalidBackgroundTask;
    // first is still kInvalidBackgroundTask while beginBackgroundTask runs. The handler reads it
    // by reference only when it fires, and by then it holds the returned id, so the handler ends
    // its own task.
    first = app.beginBackgroundTask([&] {
        ++expired;
        app.endBackgroundTask(first);
    });
    // This handler never ends its task, so at expiry the application ends the task itself and logs
    // the warning checked below.
    auto careless = app.beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(first, ui::kInvalidBackgroundTask);
    EXPECT_NE(first, careless);

    // Both tasks were begun while Active. 500 seconds pass with no expiry because the allowance
    // only runs down in the background.
    testsupport::advance(500);
    EXPECT_EQ(expired, 0) << "in the foreground nothing expires";

    foundation::LogCapture capture;
    app.moveToBackground();
    // With an allowance of 180, 179 seconds still leave time remaining. One more second reaches
    // the limit and fires both handlers together, so expired becomes 2.
    testsupport::advance(179);
    EXPECT_EQ(expired, 0);
    EXPECT_GT(app.backgroundTimeRemaining(), 0);
    testsupport::advance(1);
    EXPECT_EQ(expired, 2);
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    EXPECT_TRUE(capture.contains("was not ended by its expiry handler"));

    // A task begun once the time is up expires at once.
    app.beginBackgroundTask([&] { ++expired; });
    // The immediate expiry is queued rather than run inside beginBackgroundTask, so the count only
    // reaches 3 once the main loop is drained.
    foundation::RunLoop::main().drain();
    EXPECT_EQ(expired, 3);

    // Back in the foreground before the time is up: the clock stops.
    app.returnToForeground();
    auto task = app.beginBackgroundTask([&] { ++expired; });
    // 100 seconds in the background plus 200 in the foreground make 300, past 180. Only the
    // background part counts, so the task stays open and expired stays 3.
    app.moveToBackground();
    testsupport::advance(100);
    app.returnToForeground();
    testsupport::advance(200);
    EXPECT_TRUE(app.isBackgroundTaskOpen(task));
    EXPECT_EQ(expired, 3);
}

TEST_F(ApplicationTest, UrlsGoToTheAppThatOwnsTheSchemeAndComeBackThroughTheDelegate) {
    app.launch(std::make_shared<Recorder>(&log));
    std::vector<std::string> companion;
    app.registerURLHandler("weixin", [&](const std::string& url) {
        companion.push_back(url);
        return true;
    });
    EXPECT_TRUE(app.canOpenURL("weixin://send?x=1"));
    // The scheme matches regardless of case, and the handler receives the URL exactly as given,
    // upper-case scheme included.
    EXPECT_TRUE(app.openURL("WEIXIN://send?x=1"));
    EXPECT_FALSE(app.canOpenURL("itms-apps://app/id1"));
    EXPECT_FALSE(app.openURL("itms-apps://app/id1"));
    EXPECT_EQ(companion, std::vector<std::string>{"WEIXIN://send?x=1"});
    // Both calls are recorded, including the refused one, so two URLs are listed though only one
    // was handled.
    EXPECT_EQ(app.openedURLs().size(), 2u);

    // handleOpenURL is the incoming direction: it calls the delegate's openURL with the source and
    // returns the delegate's answer.
    EXPECT_TRUE(app.handleOpenURL("wx123://platformId=wechat", "com.tencent.xin"));
    EXPECT_FALSE(app.handleOpenURL("other://x", "com.example"));
    EXPECT_EQ(log.back(), "delegate.openURL:other://x from com.example");
}

TEST_F(ApplicationTest, ChoosingADeviceSetsTheScreenAndTheDeviceFromItsProfile) {
    // What each profile holds shows where the game uses it: the window's pixels (host tests),
    // the model, idiom and system in the upload record, the layouts per device.
    const std::vector<std::string> deviceOption{"phone", "phone5", "phone6p", "phone4s", "tablet", "tablet7"};
    // names() lists the profiles in this fixed order; the loop selects each one and checks that
    // the device and the main screen follow it.
    EXPECT_EQ(ui::DeviceProfile::names(), deviceOption);
    for (const auto& name : deviceOption) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ui::Device::current().selectProfile(name));
        const auto profile = ui::DeviceProfile::named(name);
        ASSERT_TRUE(profile);
        auto& device = ui::Device::current();
        EXPECT_EQ(device.profile().name, name);
        EXPECT_EQ(device.model(), profile->model);
        EXPECT_EQ(device.userInterfaceIdiom(), profile->idiom);
        // In every profile, the pad idiom and the pad model string occur together.
        EXPECT_EQ(device.userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad, device.model() == "iPad");
        EXPECT_EQ(device.systemVersion(), profile->systemVersion);
        EXPECT_EQ(ui::Screen::main().bounds(), ui::Rect({0, 0}, profile->screenSize));
        EXPECT_EQ(ui::Screen::main().scale(), profile->scale);
        EXPECT_EQ(ui::Screen::main().currentModeSize(), profile->currentModeSize);
    }
    // An unknown name returns false and keeps the last selection, tablet7, the final name in the
    // loop.
    EXPECT_FALSE(ui::Device::current().selectProfile("watch"));
    EXPECT_EQ(ui::Device::current().profile().name, "tablet7") << "an unknown name changes nothing";

    // Companion apps and text messages can be changed per run.
    ui::Device::current().selectProfile("phone");
    auto& device = ui::Device::current();
    EXPECT_TRUE(device.isAppInstalled("wechat"));
    EXPECT_TRUE(device.canSendText());
    // Overrides on the current device; they change what isAppInstalled and canSendText report
    // without selecting another profile.
    device.setAppInstalled("wechat", false);
    device.setCanSendText(false);
    EXPECT_FALSE(device.isAppInstalled("wechat"));
    EXPECT_FALSE(device.canSendText());
    ui::Device::current().selectProfile("tablet");
    EXPECT_FALSE(ui::Device::current().canSendText());
}

// Delegate that records the index of every button pressed.
class AlertAnswers : public ui::AlertViewDelegate {
public:
    std::vector<int> pressed;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override { pressed.push_back(index); }
};

TEST_F(ApplicationTest, AlertsShowOverTheWindowAndReportTheButtonIndex) {
    auto screen = std::make_shared<ui::ViewController>();
    auto window = testsupport::showInWindow(screen);
    auto answers = std::make_shared<AlertAnswers>();
    auto alert = ui::AlertView::create("提示", "请您大发慈悲给一个好评吧！", answers, "狠心拒绝", {"赏赐一个"});
    alert->show();
    // Only the local pointer is dropped. The shown alert stays listed in visibleAlerts and
    // attached to the window.
    alert.reset();
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    auto shown = ui::AlertView::visibleAlerts().front();
    EXPECT_EQ(shown->superview(), window);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "狠心拒绝");
    // The cancel button takes index 0 and the other titles follow from 1, which is why pressing
    // the second button reports 1.
    EXPECT_EQ(shown->cancelButtonIndex(), 0);

    // Views the app adds to the window later stay below the alert, and nothing behind it is touchable.
    auto later = ui::View::create(window->bounds());
    window->addSubview(later);
    EXPECT_EQ(window->subviews().back(), shown);
    EXPECT_TRUE(window->hitTest({10, 10})->isDescendantOf(*shown));

    // The finger presses the second button.
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::tap(testsupport::buttonWithTitle(*shown, "赏赐一个")));
    EXPECT_EQ(answers->pressed, std::vector<int>{1});
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(shown->superview(), nullptr);

    // A delegate that has gone is not called; the alert still closes.
    auto gone = std::make_shared<AlertAnswers>();
    ui::AlertView::create("提示", "该设备不支持短信功能", gone, "确定")->show();
    gone.reset();
    EXPECT_TRUE(testsupport::pressAlertButton("确定"));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

}  // namespace
