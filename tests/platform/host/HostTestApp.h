#pragma once
// A tiny application for the host's tests: a window with a button and a scroll view, and a
// record of the life-cycle calls it heard, with the main loop's time of each.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "support/TestEnvironment.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace hosttest {

class TinyApp : public ui::ApplicationDelegate, public std::enable_shared_from_this<TinyApp> {
public:
    struct Call {
        std::string name;
        double time;
    };

    bool didFinishLaunching(const foundation::Value& launchOptions) override;
    void willResignActive() override { record("willResignActive"); }
    void didEnterBackground() override;
    void willEnterForeground() override { record("willEnterForeground"); }
    void didBecomeActive() override { record("didBecomeActive"); }
    void willTerminate() override { record("willTerminate"); }

    void record(const std::string& name);
    std::vector<std::string> callNames() const;
    // The time of the first call of that name; -1 when it never came.
    double timeOf(const std::string& name) const;

    std::vector<Call> calls;
    std::shared_ptr<int> taps = std::make_shared<int>(0);
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::ScrollView> scroller;
    // Extra work when the app enters the background.
    std::function<void(TinyApp&)> onEnterBackground;
};

using testsupport::ScopedEnv;

class HostTest : public testsupport::EnvironmentTest {
protected:
    HostTest();
    ~HostTest() override;

    // A fresh application and record (for several runs in one test).
    void resetApp();
    host::AppInfo appInfo() const { return {"hosttest", "Host Test", "0.1", {}}; }
    host::Options headless() const;
    host::Options windowed() const;
    host::DelegateFactory factory();
    void tap(host::Host& host, ui::Point at);

    std::shared_ptr<TinyApp> app;
    // The application's notifications, in the order they were posted.
    std::vector<std::string> notifications;
};

}  // namespace hosttest
