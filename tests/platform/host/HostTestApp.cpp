/*
 * Builds the test app's screen and keeps the record the host tests check. Each life-cycle callback
 * goes through record, which appends the call's name with the main run loop's current time, and
 * callNames and timeOf read that record back. HostTest makes a fresh TinyApp for each run and also
 * keeps each application notification's short name in the order it was posted. Its factory hands
 * the host that same shared app, so a test can inspect the app after the host is done. Both
 * resetApp and the destructor reset the shared application and animations, so one run does not
 * carry into the next.
 */
#include "HostTestApp.h"

#include <cstdlib>

#include "foundation/Calendar.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "net/Reachability.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/ViewController.h"

namespace hosttest {

bool TinyApp::didFinishLaunching(const foundation::Value&) {
    record("didFinishLaunching");
    // The window takes the main screen's bounds, so a screenshot of it follows the selected
    // device.
    window = ui::Window::create(ui::Screen::main().bounds());
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    root->view()->setBackgroundColor(ui::Color::white());

    button = ui::Button::create({100, 120, 160, 44});
    button->setTitle(std::string("Tap me"));
    button->setBackgroundColor(ui::Color::rgb255(40, 120, 220));
    // The lambda copies the shared counter, not the app, and bumps it on each TouchUpInside; tests
    // read it through *app->taps.
    button->addTarget(ui::callback([taps = taps](ui::Object*) { ++*taps; }), ui::ControlEvent::TouchUpInside);
    root->view()->addSubview(button);

    // A content height of 1000 in a frame 200 tall gives a largest vertical offset of 1000 - 200 =
    // 800, the value the wheel test expects at the clamp.
    scroller = ui::ScrollView::create({0, 300, 375, 200});
    scroller->setContentSize({375, 1000});
    scroller->setBackgroundColor(ui::Color::rgb255(230, 230, 200));
    for (int i = 0; i < 10; ++i) {
        // Stripes start every 100 points and are 50 tall, so they cover the whole 1000-point
        // content height.
        auto stripe = ui::View::create({0, i * 100.0, 375, 50});
        stripe->setBackgroundColor(ui::Color::rgb255(20 * i, 100, 160));
        scroller->addSubview(stripe);
    }
    root->view()->addSubview(scroller);

    window->makeKeyAndVisible();
    return true;
}

void TinyApp::didEnterBackground() {
    record("didEnterBackground");
    // The hook is optional; tests set it to start requests or background tasks at this point in
    // the life cycle.
    if (onEnterBackground) onEnterBackground(*this);
}

void TinyApp::record(const std::string& name) { calls.push_back({name, foundation::RunLoop::main().now()}); }

std::vector<std::string> TinyApp::callNames() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.name);
    return names;
}

// A linear search, so a name recorded twice, such as didBecomeActive after a return from the home
// screen, gives the earlier time.
double TinyApp::timeOf(const std::string& name) const {
    for (const auto& call : calls)
        if (call.name == name) return call.time;
    return -1;
}

HostTest::HostTest() {
    // resetApp runs before the observers are added; it also clears the notification list the
    // observers fill.
    resetApp();
    const std::pair<const char*, const char*> names[] = {
        {ui::kApplicationDidFinishLaunching, "didFinishLaunching"},
        {ui::kApplicationWillResignActive, "willResignActive"},
        {ui::kApplicationDidEnterBackground, "didEnterBackground"},
        {ui::kApplicationWillEnterForeground, "willEnterForeground"},
        {ui::kApplicationDidBecomeActive, "didBecomeActive"},
        {ui::kApplicationWillTerminate, "willTerminate"},
    };
    // Each observer captures this and a copy of the short name, and appends that name whenever its
    // notification is posted.
    for (const auto& [notification, name] : names)
        foundation::NotificationCenter::defaultCenter().addObserver(
            notification, [this, name = std::string(name)](const foundation::Notification&) {
                notifications.push_back(name);
            });
}

HostTest::~HostTest() {
    // Restores the shared state that tests change: the application, animations, the device profile
    // (back to "phone") and any reachability status forced by the network key.
    ui::Application::shared().reset();
    ui::detail::resetAnimations();
    ui::Device::current().selectProfile("phone");
    net::ReachabilityMonitor::shared().setForcedStatus(std::nullopt);
}

void HostTest::resetApp() {
    ui::Application::shared().reset();
    ui::detail::resetAnimations();
    // A new app replaces the old one, but a factory taken earlier still holds the old app.
    app = std::make_shared<TinyApp>();
    notifications.clear();
}

host::Options HostTest::headless() const {
    host::Options options;
    options.home = env.home();
    options.headless = true;
    return options;
}

host::Options HostTest::windowed() const {
    // Starts from headless so that both option sets share the same home folder.
    host::Options options = headless();
    options.headless = false;
    return options;
}

host::DelegateFactory HostTest::factory() {
    // Captures the current shared_ptr by copy, so every call of the factory returns this same app.
    return [app = app] { return app; };
}

// A press and a release at one point with no move between them; the tests count this as one tap on
// the button.
void HostTest::tap(host::Host& host, ui::Point at) {
    host.pointer(ui::TouchPhase::Began, at);
    host.pointer(ui::TouchPhase::Ended, at);
}

}  // namespace hosttest
