/*
 * Drives host::Host end to end against TinyApp, through whole runs with run() and step-by-step
 * runs with start, step, key, pointer and scroll. The tests check the life-cycle order, the
 * notifications, the screenshot size, the mapping of input, drawing only on change, and how
 * closing waits for network work. Loopback sockets give requests that fail at once (closedPort) or
 * hang (SilentServer). Gaps in time are read on the main run loop's clock. Windowed tests push SDL
 * mouse, key and quit events, and the host handles them on its next step.
 */
#include <SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "HostTestApp.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "net/HttpClient.h"
#include "net/Reachability.h"

namespace {

using hosttest::HostTest;
using hosttest::TinyApp;

// Width and height from a PNG's header chunk; zeros when the file is no PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::filesystem::path& file) {
    // Reads the first 24 bytes: the 8-byte signature, the header chunk's length and type, then the
    // width at offset 16 and the height at offset 20, both big-endian as PNG stores them.
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A file shorter than 24 bytes leaves the stream failed, so a missing or truncated file also
    // gives zeros.
    if (!in || std::memcmp(head, signature, 8) != 0) return {0, 0};
    auto be32 = [&](int at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
               std::uint32_t(head[at + 3]);
    };
    return {be32(16), be32(20)};
}

// A local port with nothing listening: requests to it fail at once.
int closedPort() {
    // The address is zero-initialised, so binding asks for port 0 and the system picks a free one,
    // which getsockname reads back; once the socket is closed nothing listens there, so connects
    // are refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The order for a full run from launch to quit; the notification names follow the same order.
const std::vector<std::string> kLaunchAndLeave = {"didFinishLaunching", "didBecomeActive", "willResignActive",
                                                  "didEnterBackground", "willTerminate"};

TEST_F(HostTest, HeadlessRunLaunchesLeavesInOrderAndWritesTheScreenshot) {
    auto options = headless();
    // Leaves two seconds of loop time after launch.
    options.quitAfter = 2.0;
    options.screenshot = env.home() / "shots" / "end.png";
    std::filesystem::create_directories(env.home() / "shots");

    host::Host host(appInfo(), options);
    EXPECT_EQ(host.run(factory()), 0);

    EXPECT_EQ(app->callNames(), kLaunchAndLeave);
    EXPECT_EQ(notifications, kLaunchAndLeave);
    EXPECT_NEAR(app->timeOf("willResignActive") - app->timeOf("didFinishLaunching"), 2.0, 1e-6)
        << "--quit-after counts on the main loop's clock";
    // The key window at the screen's scale: a phone is 375 x 667 points at scale 2.
    EXPECT_EQ(pngSize(*options.screenshot), std::make_pair(750u, 1334u));
}

// Each device must give its own pixel size; tablet and tablet7 are expected to give the same size.
TEST_F(HostTest, ScreenshotFollowsTheDevice) {
    // The screen in points at the device's scale.
    const std::pair<const char*, std::pair<std::uint32_t, std::uint32_t>> cases[] = {
        {"phone5", {640, 1136}},  {"phone6p", {1242, 2208}}, {"phone4s", {640, 960}},
        {"tablet", {1536, 2048}}, {"tablet7", {1536, 2048}},
    };
    for (const auto& [device, pixels] : cases) {
        SCOPED_TRACE(device);
        auto options = headless();
        options.device = device;
        // Zero seconds: the app leaves right after it launches.
        options.quitAfter = 0;
        options.screenshot = env.home() / (std::string(device) + ".png");
        host::Host host(appInfo(), options);
        EXPECT_EQ(host.run(factory()), 0);
        EXPECT_EQ(pngSize(*options.screenshot), pixels);
    }
}

TEST_F(HostTest, AScreenshotThatCannotBeWrittenFailsTheRun) {
    auto options = headless();
    options.quitAfter = 0;
    // A plain file where the screenshot's folder should be, so the image cannot be written; the
    // run returns 1, yet the app still goes through the whole life cycle.
    std::ofstream(env.home() / "a-file") << "not a folder";
    options.screenshot = env.home() / "a-file" / "shot.png";
    host::Host host(appInfo(), options);
    EXPECT_EQ(host.run(factory()), 1);
    EXPECT_EQ(app->callNames(), kLaunchAndLeave);
}

// A socket that accepts connections (in its backlog) and never answers: a request to it hangs.
struct SilentServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

// Requests begun from didEnterBackground on, whether directly or from a posted block, hold
// termination for five seconds when they hang. An endless background task does not hold it, and a
// request begun before leaving is cancelled, so its handler runs.
TEST_F(HostTest, ClosingWaitsForRequestsAtMostFiveSecondsButNotForBackgroundTasks) {
    SilentServer silent;
    struct Case {
        const char* name;
        bool request;          // a request to a server that never answers
        bool endlessTask;      // a background task that is never ended
        bool posted;           // the work begins in a block posted on the way out
        double expectedGap;
        bool earlier = false;  // a page request, hanging since before the player left
    };
    for (const Case c : {Case{"no work", false, false, false, 0}, Case{"endless task", false, true, false, 0},
                         Case{"hanging request", true, false, false, 5.0},
                         Case{"hanging request begun by posted work", true, false, true, 5.0},
                         Case{"hanging page request begun before leaving", false, false, false, 0, true}}) {
        SCOPED_TRACE(c.name);
        // A fresh app and record for each case, since all the cases share one test.
        resetApp();
        auto earlierEnded = std::make_shared<bool>(false);
        if (c.earlier)
            net::HttpClient::shared().get("http://127.0.0.1:" + std::to_string(silent.port) + "/page",
                                          [earlierEnded](const net::HttpResponse&) { *earlierEnded = true; });
        const std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/upload";
        // Captures the case and the URL by copy, because a posted block runs after this scope's
        // turn is over.
        auto begin = [c, url] {
            if (c.endlessTask) ui::Application::shared().beginBackgroundTask([] {});
            if (c.request) net::HttpClient::shared().get(url, [](const net::HttpResponse&) {});
        };
        app->onEnterBackground = [begin, posted = c.posted](TinyApp&) {
            // Posted work starts on a later loop turn, after didEnterBackground has returned; the
            // expected gap of 5.0 shows it is still waited for.
            if (posted) foundation::RunLoop::main().post(begin);
            else begin();
        };
        auto options = headless();
        options.quitAfter = 0;
        host::Host host(appInfo(), options);
        EXPECT_EQ(host.run(factory()), 0);
        EXPECT_EQ(app->callNames(), kLaunchAndLeave);
        EXPECT_NEAR(app->timeOf("willTerminate") - app->timeOf("didEnterBackground"), c.expectedGap, 0.05);
        EXPECT_EQ(*earlierEnded, c.earlier) << "a request from before the leave is cancelled, not waited for";
        // Drops the requests still hanging at the silent server so that the next case starts with
        // none.
        net::HttpClient::shared().cancelAll();
    }
}

TEST_F(HostTest, ClosingWaitsForARequestInFlightToComplete) {
    // The request fails at once, so its handler runs quickly; the expected order puts requestEnded
    // before willTerminate, which means closing waited for it.
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/upload";
    app->onEnterBackground = [url](TinyApp& self) {
        // A weak pointer keeps the handler from holding the app, and it does nothing if the app is
        // gone.
        std::weak_ptr<TinyApp> weak = self.weak_from_this();
        net::HttpClient::shared().get(url, [weak](const net::HttpResponse&) {
            if (auto strong = weak.lock()) strong->record("requestEnded");
        });
    };
    auto options = headless();
    options.quitAfter = 0;
    host::Host host(appInfo(), options);
    EXPECT_EQ(host.run(factory()), 0);
    EXPECT_EQ(app->callNames(), (std::vector<std::string>{"didFinishLaunching", "didBecomeActive", "willResignActive",
                                                           "didEnterBackground", "requestEnded", "willTerminate"}));
}

TEST_F(HostTest, HomeKeyLeavesAndReturnsAndNetworkKeyForcesReachability) {
    host::Host host(appInfo(), headless());
    ASSERT_TRUE(host.start(factory()));
    // One turn after start lets the launch settle before keys are sent.
    host.step();

    host.key(host::Key::Home);
    EXPECT_TRUE(host.isAtHomeScreen());
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::Application::State::Background);
    // The tap lands where the button is, but at the home screen it must not reach the app.
    tap(host, app->button->frame().center());
    EXPECT_EQ(*app->taps, 0) << "the app is not on screen at the home screen";

    host.key(host::Key::Home);
    EXPECT_FALSE(host.isAtHomeScreen());
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::Application::State::Active);
    EXPECT_EQ(app->callNames(),
              (std::vector<std::string>{"didFinishLaunching", "didBecomeActive", "willResignActive",
                                        "didEnterBackground", "willEnterForeground", "didBecomeActive"}));

    auto& reachability = net::ReachabilityMonitor::shared();
    // The network key toggles: the first press forces NotReachable, the second clears the forced
    // status.
    host.key(host::Key::Network);
    EXPECT_TRUE(host.isNetworkCut());
    EXPECT_EQ(reachability.forcedStatus(), net::NetworkStatus::NotReachable);
    EXPECT_FALSE(reachability.isReachable());
    EXPECT_TRUE(net::HttpClient::isOffline());
    host.key(host::Key::Network);
    EXPECT_FALSE(host.isNetworkCut());
    EXPECT_FALSE(net::HttpClient::isOffline());
    EXPECT_EQ(reachability.forcedStatus(), std::nullopt);

    host.key(host::Key::Leave);
    EXPECT_TRUE(host.isClosing());
    // step returns false once the host has finished closing, so this loop drains the shutdown.
    while (host.step()) {
    }
    EXPECT_TRUE(host.isFinished());
    EXPECT_EQ(app->callNames().back(), "willTerminate");
}

TEST_F(HostTest, LeavingFromTheHomeScreenDoesNotResignTwice) {
    host::Host host(appInfo(), headless());
    ASSERT_TRUE(host.start(factory()));
    host.key(host::Key::Home);
    // The app is already resigned and in the background, so closing adds only willTerminate and
    // the record matches kLaunchAndLeave.
    host.requestClose();
    while (host.step()) {
    }
    EXPECT_EQ(app->callNames(), kLaunchAndLeave);
}

TEST_F(HostTest, PointerIsTheFingerAndTheWheelScrollsTheViewUnderIt) {
    host::Host host(appInfo(), headless());
    ASSERT_TRUE(host.start(factory()));
    host.step();

    tap(host, app->button->frame().center());
    EXPECT_EQ(*app->taps, 1);

    // Pressed on the button, released far away: no tap.
    host.pointer(ui::TouchPhase::Began, app->button->frame().center());
    // The finger leaves the button and is lifted outside it, so there is no TouchUpInside and the
    // count stays at 1.
    host.pointer(ui::TouchPhase::Moved, {20, 600});
    host.pointer(ui::TouchPhase::Ended, {20, 600});
    EXPECT_EQ(*app->taps, 1);

    const ui::Point inside = app->scroller->frame().center();
    // A wheel delta of 120 moves the offset down 120; 5000 clamps at 800 (content 1000 minus frame
    // 200), and -5000 clamps at 0.
    host.scroll(inside, 0, 120);
    EXPECT_EQ(app->scroller->contentOffset(), (ui::Point{0, 120}));
    host.scroll(inside, 0, 5000);
    EXPECT_EQ(app->scroller->contentOffset(), (ui::Point{0, 800})) << "clamped to the end of the content";
    host.scroll(inside, 0, -5000);
    EXPECT_EQ(app->scroller->contentOffset(), (ui::Point{0, 0}));
    // The point (10, 10) lies above the scroll view, whose frame starts at y = 300.
    host.scroll({10, 10}, 0, 120);
    EXPECT_EQ(app->scroller->contentOffset(), (ui::Point{0, 0})) << "the wheel outside the scroll view";

    // A drag scrolls through the scroll view's own recogniser.
    host.pointer(ui::TouchPhase::Began, inside);
    // Ten moves of 8 points, each 16 ms of loop time apart: 80 points over 0.16 seconds.
    for (int i = 1; i <= 10; ++i) {
        foundation::RunLoop::main().advance(0.016);
        host.pointer(ui::TouchPhase::Moved, {inside.x, inside.y - 8 * i});
    }
    host.pointer(ui::TouchPhase::Ended, {inside.x, inside.y - 80});
    EXPECT_GT(app->scroller->contentOffset().y, 40);
}

TEST_F(HostTest, AWindowThatCannotOpenEndsTheRunBeforeLaunchAndPointsToHeadless) {
    // An unknown SDL video driver makes the window fail to open, so run returns 1 before
    // didFinishLaunching and the record stays empty.
    hosttest::ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
    foundation::LogCapture log;
    host::Host host(appInfo(), windowed());
    EXPECT_EQ(host.run(factory()), 1);
    EXPECT_TRUE(app->calls.empty());
    EXPECT_TRUE(log.contains("--headless")) << "the message says how to run without a window";
}

TEST_F(HostTest, NothingIsDrawnOnceThePlayerHasLeft) {
    // What the screens do while the last upload goes (a cancelled page's toast) is not shown:
    // the game is in the background.
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/upload";
    // Changing the colour in the background hook would need a new frame, and the failing upload
    // keeps the close busy for a short time.
    app->onEnterBackground = [url](TinyApp& self) {
        self.button->setBackgroundColor(ui::Color::rgb255(200, 40, 40));
        net::HttpClient::shared().get(url, [](const net::HttpResponse&) {});
    };
    host::Host host(appInfo(), windowed());
    ASSERT_TRUE(host.start(factory()));
    for (int i = 0; i < 5; ++i) host.step();
    const auto shown = host.framesShown();
    EXPECT_GE(shown, 1u);
    host.requestClose();
    // Keeps the largest frame count seen during the close; it must equal the count from before
    // requestClose.
    auto mostShown = shown;
    while (host.step()) mostShown = std::max(mostShown, host.framesShown());
    EXPECT_EQ(mostShown, shown);
    EXPECT_EQ(app->callNames().back(), "willTerminate");
}

// The window under SDL's dummy video driver (as CTest runs it): no display needed.
TEST_F(HostTest, WindowDrawsOnlyWhenSomethingChanged) {
    host::Host host(appInfo(), windowed());
    ASSERT_TRUE(host.start(factory()));
    ASSERT_TRUE(host.hasWindow());
    for (int i = 0; i < 5; ++i) host.step();
    // The frame count after five turns, when launch drawing is done; it is the baseline for the
    // checks below.
    const auto settled = host.framesShown();
    EXPECT_GE(settled, 1u);
    for (int i = 0; i < 30; ++i) host.step();
    EXPECT_EQ(host.framesShown(), settled) << "nothing changed, nothing drawn";

    // One visible change gives exactly one more frame.
    app->button->setBackgroundColor(ui::Color::rgb255(200, 40, 40));
    host.step();
    EXPECT_EQ(host.framesShown(), settled + 1);

    ui::animate(0.25, [&] { app->button->setAlpha(0.2); });
    for (int i = 0; i < 40; ++i) host.step();  // 40 turns of at most a frame each
    const auto afterFade = host.framesShown();
    // A 0.25-second fade should give at least 10 frames beyond the baseline and the colour change.
    EXPECT_GE(afterFade - settled - 1, 10u) << "frames while the fade runs";
    for (int i = 0; i < 30; ++i) host.step();
    EXPECT_EQ(host.framesShown(), afterFade) << "the fade is over";

    // Going to the home screen draws once more, and then nothing further is drawn.
    host.key(host::Key::Home);
    host.step();
    EXPECT_EQ(host.framesShown(), afterFade + 1) << "the home screen shows";
    host.requestClose();
    while (host.step()) {
    }
}

// While a request is in flight from launch on, the first frame waits until the launch check is
// true or until half a second has passed, whichever comes first; with nothing in flight it comes
// at once.
TEST_F(HostTest, TheFirstFrameWaitsForWhatTheLaunchIsForWhileRequestsAreOnTheirWay) {
    SilentServer silent;
    struct Case {
        const char* name;
        bool request;        // a request in flight from the launch on, never answered
        double shownAt;      // when the launch check turns true; never when negative
        double firstFrame;   // when the first frame is expected, within a few frames
    };
    for (const Case c : {Case{"nothing on its way: at once", false, -1, 0},
                         Case{"the answer shows what the launch is for", true, 0.2, 0.2},
                         Case{"no answer: half a second at most", true, -1, 0.5}}) {
        SCOPED_TRACE(c.name);
        resetApp();
        if (c.request)
            net::HttpClient::shared().get("http://127.0.0.1:" + std::to_string(silent.port) + "/categories",
                                          [](const net::HttpResponse&) {});
        auto& loop = foundation::RunLoop::main();
        const double begin = loop.now();
        host::Host host(appInfo(), windowed());
        // Captures the case, the loop and the start time by reference; the check is true once
        // shownAt seconds of loop time have passed and is never true when shownAt is negative.
        host.setLaunchShownCheck([&] { return c.shownAt >= 0 && loop.now() - begin >= c.shownAt; });
        ASSERT_TRUE(host.start(factory()));
        while (host.framesShown() == 0 && loop.now() - begin < 2) host.step();
        EXPECT_NEAR(loop.now() - begin, c.firstFrame, 0.05);
        net::HttpClient::shared().cancelAll();
        host.requestClose();
        while (host.step()) {
        }
    }
}

TEST_F(HostTest, WindowTurnsMouseAndKeysIntoTouchesAndLifeCycle) {
    host::Host host(appInfo(), windowed());
    ASSERT_TRUE(host.start(factory()));
    for (int i = 0; i < 3; ++i) host.step();

    // The host converts the button's centre in app points to window coordinates, which are what
    // SDL mouse events carry.
    const ui::Point at = host.windowPointFor(app->button->frame().center());
    auto mouse = [&](Uint32 type, ui::Point where) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = host.sdlWindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = int(where.x);
        event.button.y = int(where.y);
        SDL_PushEvent(&event);
    };
    mouse(SDL_MOUSEBUTTONDOWN, at);
    mouse(SDL_MOUSEBUTTONUP, at);
    host.step();
    EXPECT_EQ(*app->taps, 1);

    auto press = [&](SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = host.sdlWindowId();
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
        // Stepping after each push lets the host handle the key before the next check.
        host.step();
    };
    // H toggles the home screen and N toggles the network, the same as host::Key::Home and
    // host::Key::Network.
    press(SDLK_h);
    EXPECT_TRUE(host.isAtHomeScreen());
    press(SDLK_h);
    EXPECT_FALSE(host.isAtHomeScreen());
    press(SDLK_n);
    EXPECT_TRUE(host.isNetworkCut());
    press(SDLK_n);

    // An SDL quit event starts the close the same way the Leave key does.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    while (host.step()) {
    }
    EXPECT_TRUE(host.isFinished());
    EXPECT_EQ(app->callNames().back(), "willTerminate");
    // Nine calls: launch and active, then resign and background for the first H, foreground and
    // active for the second, and resign, background and terminate for the quit.
    EXPECT_EQ(app->callNames().size(), 9u);
}

}  // namespace
