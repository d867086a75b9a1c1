#include "host/Host.h"

#include <SDL.h>
#include <pango/pangocairo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Frontend.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/RunLoop.h"
#include "media/AudioEngine.h"
#include "net/HttpClient.h"
#include "net/Reachability.h"
#include "render/Renderer.h"
#include "ui/Device.h"
#include "ui/Font.h"
#include "ui/LayoutLoader.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace host {

namespace {

// Without a window, SIGINT and SIGTERM are the player leaving. The handler only sets the flag;
// the loop checks it between waits.
std::atomic<bool> g_leaveSignalled{false};
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

extern "C" void onLeaveSignal(int) { g_leaveSignalled.store(true); }

void installSignalHandlers() {
    g_leaveSignalled.store(false);
    struct sigaction action {};
    action.sa_handler = onLeaveSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

void restoreSignalHandlers() {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

// Longest real wait without a window, so a signal is seen soon.
constexpr double kHeadlessWaitCap = 0.25;
// Longest real wait on a manual clock while a request is in flight: its answer arrives in real time.
constexpr double kManualNetworkWait = 0.005;
// Longest the first frame waits for what the launch is for (a slow server): then the screen
// shows as it is.
constexpr double kFirstFrameHold = 0.5;

// Fontconfig's set-up (its configuration and caches) and the first use of each font file are
// most of the first text layout's cost; on a thread of its own, with a font map of its own, it
// runs while the window opens. The families are resolved by the caller (the table is not shared).
std::thread warmFonts(std::vector<std::string> families) {
    return std::thread([families = std::move(families)] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(map);
        ui::setUpTextContext(context);
        for (const auto& family : families) {
            PangoLayout* layout = pango_layout_new(context);
            PangoFontDescription* font = pango_font_description_new();
            pango_font_description_set_family(font, family.c_str());
            pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            pango_font_description_free(font);
            pango_layout_set_text(layout, "Ag 题目", -1);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            g_object_unref(layout);
        }
        g_object_unref(context);
        g_object_unref(map);
    });
}

}  // namespace

Host::Host(AppInfo info, Options options) : m_info(std::move(info)), m_options(std::move(options)) {}

Host::~Host() {
    if (m_phase == Phase::Running || m_phase == Phase::Closing) {
        // Torn down mid-run (a test that stopped turning): leave nothing behind that points here.
        foundation::RunLoop::main().setWakeup({});
        m_frontend.reset();
    }
    if (m_fontWarmup.joinable()) m_fontWarmup.join();
    // Also after a start that failed past installing them.
    if (m_installedSignals) restoreSignalHandlers();
    releaseHome();
}

bool Host::lockHome() {
    // Two copies on one home would each save their own memory over the other's files. Only
    // another copy holding the lock stops the run; a folder that cannot be locked at all is
    // logged and the game runs as it would have.
    const auto dataDir = foundation::paths::dataDir();
    const std::string home = m_options.home ? dataDir.parent_path().string() : dataDir.string();
    const auto lockFile = dataDir / ".lock";
    if (!foundation::paths::ensureDir(dataDir)) {
        foundation::log("host: cannot create the data folder " + dataDir.string() + ": " + std::strerror(errno));
        return true;
    }
    m_homeLock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_homeLock < 0) {
        foundation::log("host: cannot open " + lockFile.string() + ": " + std::strerror(errno));
        return true;
    }
    int result;
    do {
        result = ::flock(m_homeLock, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    const int error = errno;
    releaseHome();
    if (error != EWOULDBLOCK) {
        foundation::log("host: cannot lock " + lockFile.string() + ": " + std::strerror(error));
        return true;
    }
    foundation::log("host: " + m_info.displayName + " is already running with the home " + home);
    return false;
}

void Host::releaseHome() {
    if (m_homeLock < 0) return;
    ::close(m_homeLock);  // closing the last descriptor releases the lock
    m_homeLock = -1;
}

int Host::run(const DelegateFactory& makeDelegate) {
    if (!start(makeDelegate)) return m_exitCode;
    while (step()) {
    }
    // Release the app's views and controllers while the rest of the process is still whole.
    ui::Application::shared().reset();
    return m_exitCode;
}

bool Host::start(const DelegateFactory& makeDelegate) {
    if (m_phase != Phase::Idle) return false;
    // Without a window a leave signal may come at any time from here on (another program that
    // saw the home locked, say); it is held until the game runs and then ends it as usual.
    if (m_options.headless) {
        installSignalHandlers();
        m_installedSignals = true;
    }
    foundation::paths::configure(m_info.name, m_options.home);
    // A home the game cannot keep its data in would cost the player's progress unseen: the run
    // ends here, before a window opens, saying which folder and why.
    for (const auto& dir : {foundation::paths::dataDir(), foundation::paths::configDir(), foundation::paths::cacheDir()}) {
        const std::string problem = foundation::paths::writeProblem(dir);
        if (problem.empty()) continue;
        foundation::log("host: cannot keep the game's files in " + dir.string() + " (" + problem + ")" +
                        (m_options.home ? "; give --home a folder that can be created and written" : ""));
        // Like a bad option when it is one.
        m_exitCode = m_options.home ? 2 : 1;
        return false;
    }
    if (!lockHome()) {
        m_exitCode = 1;
        return false;
    }
    if (!m_info.resourceRoot.empty()) foundation::resources::setRoot(m_info.resourceRoot);
    if (!ui::Device::current().selectProfile(m_options.device)) {
        foundation::log("host: unknown device '" + m_options.device + "'");
        m_exitCode = 1;
        return false;
    }
    // A layout file that is missing or damaged ends the run here, before a window opens, rather
    // than when its screen first shows.
    try {
        ui::Nib::checkRegistered();
    } catch (const ui::LayoutError& e) {
        foundation::log(std::string("host: bad layout file ") + e.what());
        m_exitCode = 1;
        return false;
    }

    // The audio output opens on a thread of its own while the window opens; the app launches
    // once the window is there, before its renderer is made, so its first requests are on their
    // way meanwhile.
    media::AudioEngine::shared().openInBackground();
    m_exitAtShownLaunch = m_launchShown && std::getenv("MAZZOLIN_EXIT_AT_HOME_FRAME");
    std::string error;
    if (!m_options.headless) {
        std::vector<std::string> families{ui::fonts::resolveFamily(ui::kSystemFontFamily)};
        for (const auto& family : m_info.fontFamilies) families.push_back(ui::fonts::resolveFamily(family));
        m_fontWarmup = warmFonts(std::move(families));
        const auto& screen = ui::Screen::main();
        m_frontend = Frontend::openWindow(*this, m_info.displayName, screen.bounds().size, screen.scale(), error);
        if (!m_frontend) return windowFailed(error);
        m_frontend->setFrameObserver(m_frameObserver);
    }

    m_phase = Phase::Running;
    auto& loop = foundation::RunLoop::main();
    if (m_options.quitAfter) m_quitAt = loop.now() + *m_options.quitAfter;
    if (m_frontend && m_launchShown) m_firstFrameHeldUntil = loop.now() + kFirstFrameHold;
    ui::Application::shared().launch(makeDelegate ? makeDelegate() : nullptr);

    if (m_frontend) {
        if (!m_frontend->finishOpening(error)) {
            ui::Application::shared().reset();
            m_phase = Phase::Finished;
            return windowFailed(error);
        }
        updateTitle();
        foundation::log(keysHint());
    }
    afterTurn();
    return true;
}

bool Host::windowFailed(const std::string& error) {
    foundation::log("host: cannot open a window (" + error + "); --headless runs without one");
    m_frontend.reset();
    releaseHome();
    // With the audio output still opening, SDL ends with the process.
    if (!media::AudioEngine::shared().isOpening()) {
        std::lock_guard lock(media::AudioEngine::sdlSubsystemMutex());
        SDL_Quit();
    }
    m_exitCode = 1;
    return false;
}

double Host::plannedWait() const {
    const auto& loop = foundation::RunLoop::main();
    const double now = loop.now();
    double wait = -1;
    auto consider = [&wait](double seconds) {
        if (seconds < 0) return;
        wait = wait < 0 ? seconds : std::min(wait, seconds);
    };
    consider(loop.nextTimerDelay());
    if (m_phase == Phase::Running && m_quitAt >= 0) consider(std::max(0.0, m_quitAt - now));
    if (m_phase == Phase::Closing) consider(std::max(0.0, m_closeDeadline - now));
    if (holdsFirstFrame()) consider(std::max(0.0, m_firstFrameHeldUntil - now));
    else if (m_frontend && m_phase == Phase::Running) consider(m_frontend->frameWait(now));
    return wait;
}

bool Host::holdsFirstFrame() const {
    // The first frame is the launch's most expensive one (cold fonts and pictures, the window's
    // first pixels): drawn while the first answers are still on their way it is drawn again at
    // once, so it waits for them, a short while at most.
    if (m_firstFrameHeldUntil < 0 || m_phase != Phase::Running || framesShown() > 0) return false;
    if (foundation::RunLoop::main().now() >= m_firstFrameHeldUntil) return false;
    return !m_launchShown() && net::HttpClient::shared().activeCount() > 0;
}

bool Host::step() {
    if (m_phase != Phase::Running && m_phase != Phase::Closing) return false;
    auto& loop = foundation::RunLoop::main();

    if (m_installedSignals && g_leaveSignalled.exchange(false)) requestClose();
    if (m_phase == Phase::Running && m_quitAt >= 0 && loop.now() >= m_quitAt) requestClose();
    if (m_phase == Phase::Closing && (closingIsIdle() || loop.now() >= m_closeDeadline)) {
        finish();
        return false;
    }

    if (loop.isManual()) {
        // Time moves by hand: no real waiting, at most a frame of clock per turn.
        if (m_frontend) m_frontend->pumpEvents(0);
        const bool inFlight = m_phase == Phase::Closing && net::HttpClient::shared().activeCount() > 0;
        loop.runOnce(inFlight ? kManualNetworkWait : 0);
        if (!closingIsIdle()) {
            const double wait = plannedWait();
            loop.advance(wait < 0 ? kFrameInterval : std::min(wait, kFrameInterval));
        }
    } else if (m_frontend) {
        m_frontend->pumpEvents(plannedWait());
        loop.runOnce(0);
    } else {
        const double wait = plannedWait();
        loop.runOnce(wait < 0 ? kHeadlessWaitCap : std::min(wait, kHeadlessWaitCap));
    }
    afterTurn();
    return true;
}

void Host::afterTurn() {
    if (m_phase == Phase::Finished) return;
    const bool launchShown = m_exitAtShownLaunch && m_launchShown();
    const std::uint64_t framesBefore = framesShown();
    // Layout runs at the end of every turn, window or not, as on the phone.
    if (auto window = ui::Application::shared().keyWindow()) window->layoutIfNeeded();
    // Once the player has left, the game is in the background: what its screens do while its
    // last upload finishes (a cancelled page's toast) is not shown.
    if (m_frontend && m_phase == Phase::Running && !holdsFirstFrame())
        m_frontend->presentIfNeeded(foundation::RunLoop::main().now());
    if (launchShown && (!m_frontend || framesShown() > framesBefore)) {
        // A launch measurement ends here: what the launch was for is on the screen.
        std::fputs("home frame shown\n", stdout);
        std::fflush(stdout);
        // _Exit runs no exit handlers: the log's lines still queued go out first.
        foundation::flushLog();
        std::_Exit(0);
    }
}

void Host::requestClose() {
    if (m_phase != Phase::Running) return;
    m_phase = Phase::Closing;
    cancelTouch();
    // Pages and pictures that are still on their way are needed by nobody once the player has
    // left: only what the game sends on its way out (its user record) is waited for.
    net::HttpClient::shared().cancelAll();
    auto& app = ui::Application::shared();
    app.resignActive();
    app.enterBackground();
    m_closeDeadline = foundation::RunLoop::main().now() + kClosingGrace;
}

void Host::cancelTouch() {
    // A finger still down when the app goes away never lifts: the touch ends as interrupted.
    if (auto window = ui::Application::shared().keyWindow(); window && window->isTouchDown())
        window->sendTouch(ui::TouchPhase::Cancelled, m_lastPointer);
}

bool Host::closingIsIdle() const {
    // Work the app posted on its way out may be what starts its last request: it counts too.
    return m_phase == Phase::Closing && !hasOutstandingWork() && !foundation::RunLoop::main().hasPendingWork();
}

bool Host::hasOutstandingWork() const {
    const auto& app = ui::Application::shared();
    // Requests, not background tasks: a task may stay open until it expires, and the player
    // who closed the window should not wait for that.
    return net::HttpClient::shared().activeCount() > 0 || app.isNetworkActivityIndicatorVisible();
}

void Host::finish() {
    if (hasOutstandingWork()) foundation::log("host: ending with a request still outstanding");
    auto& app = ui::Application::shared();
    app.terminate();

    if (m_options.screenshot) {
        auto window = app.keyWindow();
        if (!window) {
            foundation::log("host: no window to take the screenshot of");
            m_exitCode = 1;
        } else if (!render::writeScreenshot(*window, *m_options.screenshot)) {
            m_exitCode = 1;
        }
    }

    m_phase = Phase::Finished;
    releaseHome();
    // Closing the audio output waits for its buffers to drain (about 0.1 s): it is silenced
    // and left open for the process's end to close, and SDL with it.
    auto& audio = media::AudioEngine::shared();
    audio.silence();
    m_frontend.reset();
    if (!audio.isOpen() && !audio.isOpening()) {
        std::lock_guard lock(media::AudioEngine::sdlSubsystemMutex());
        SDL_Quit();
    }
    if (m_installedSignals) {
        restoreSignalHandlers();
        m_installedSignals = false;
    }
}

void Host::pointer(ui::TouchPhase phase, ui::Point location) {
    if (m_phase != Phase::Running || m_atHome) return;
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    m_lastPointer = location;
    // The local reference keeps the window alive while it handles the touch: an action may replace it.
    window->sendTouch(phase, location);
}

void Host::scroll(ui::Point location, double dx, double dy) {
    if (m_phase != Phase::Running || m_atHome) return;
    auto window = ui::Application::shared().keyWindow();
    if (!window || window->isTouchDown() || window->isIgnoringInteractionEvents()) return;
    // The innermost scroll view under the pointer that can still move that way takes it.
    for (auto view = window->hitTest(location); view; view = view->superview()) {
        auto* scrollView = dynamic_cast<ui::ScrollView*>(view.get());
        if (!scrollView || !scrollView->isScrollEnabled()) continue;
        const ui::Point min = scrollView->minimumContentOffset();
        const ui::Point max = scrollView->maximumContentOffset();
        const ui::Point from = scrollView->contentOffset();
        const ui::Point to{std::clamp(from.x + dx, min.x, std::max(min.x, max.x)),
                           std::clamp(from.y + dy, min.y, std::max(min.y, max.y))};
        if (to == from) continue;
        scrollView->setContentOffset(to, false);
        return;
    }
}

void Host::key(Key key) {
    if (m_phase != Phase::Running) return;
    auto& app = ui::Application::shared();
    switch (key) {
    case Key::Leave:
        requestClose();
        return;
    case Key::Home:
        if (!m_atHome) {
            cancelTouch();
            m_atHome = true;
            app.moveToBackground();
            foundation::log("host: left for the home screen");
        } else {
            m_atHome = false;
            app.returnToForeground();
            foundation::log("host: back from the home screen");
        }
        break;
    case Key::Network:
        m_networkCut = !m_networkCut;
        net::ReachabilityMonitor::shared().setForcedStatus(
            m_networkCut ? std::optional<net::NetworkStatus>(net::NetworkStatus::NotReachable) : std::nullopt);
        net::HttpClient::setOffline(m_networkCut);
        foundation::log(m_networkCut ? "host: network cut" : "host: network restored");
        break;
    }
    if (m_frontend) m_frontend->setNeedsFrame();
    updateTitle();
}

void Host::updateTitle() {
    if (!m_frontend) return;
    std::string title = m_info.displayName + " — " + m_options.device;
    if (m_atHome) title += " — home screen";
    if (m_networkCut) title += " — network cut";
    m_frontend->setTitle(title);
}

bool Host::hasWindow() const { return m_frontend != nullptr; }
std::uint32_t Host::sdlWindowId() const { return m_frontend ? m_frontend->windowId() : 0; }
std::uint64_t Host::x11WindowId() const { return m_frontend ? m_frontend->x11Window() : 0; }
ui::Point Host::windowPointFor(ui::Point screenPoint) const {
    return m_frontend ? m_frontend->toWindow(screenPoint) : screenPoint;
}
std::uint64_t Host::framesShown() const { return m_frontend ? m_frontend->framesShown() : 0; }
void Host::setFrameObserver(std::function<void(const FrameTiming&)> observer) {
    m_frameObserver = std::move(observer);
    if (m_frontend) m_frontend->setFrameObserver(m_frameObserver);
}

namespace {

bool hasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string noDisplayText(const std::string& program) {
    return program + ": no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
           "  Run it on a desktop, under Xvfb (xvfb-run -a " + program + " ...),\n"
           "  or without a window: " + program + " --headless --quit-after 5 --screenshot home.png\n";
}

}  // namespace

int runMain(int argc, char** argv, const AppInfo& info, const DelegateFactory& makeDelegate,
            const LaunchShownCheck& launchShown) {
    const std::string program = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : info.name;
    auto parsed = parseOptions(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(), program.c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    }
    if (parsed.options->version) {
        std::printf("%s %s\n", info.displayName.c_str(), info.version.c_str());
        return 0;
    }
    // Without a display SDL falls back to a driver that draws nowhere: the game would run
    // unseen until killed. A driver named in SDL_VIDEODRIVER (tests: dummy) is the caller's choice.
    if (!parsed.options->headless && !hasEnv("SDL_VIDEODRIVER") && !hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s", noDisplayText(program).c_str());
        return 1;
    }
    try {
        Host host(info, *parsed.options);
        host.setLaunchShownCheck(launchShown);
        return host.run(makeDelegate);
    } catch (const ui::LayoutError& e) {
        // A layout loaded later than the check (one no owner registered for) fails the same way.
        std::fprintf(stderr, "%s: bad layout file %s\n", program.c_str(), e.what());
        return 1;
    }
}

}  // namespace host
