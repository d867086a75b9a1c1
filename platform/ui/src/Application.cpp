/*
 * The process-wide application object. It runs a state machine from NotRunning to Inactive and
 * Active, then back through Inactive to Background and on to Terminated. Each step tells the
 * delegate and posts a notification. Entering the background starts a clock; when it runs out,
 * each open background task's expiry handler runs. It also routes URLs by scheme to registered
 * handlers, forwards push tokens and notifications to the delegate, and can reset to the
 * pre-launch state.
 */
#include "ui/Application.h"

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "ui/Animation.h"

namespace ui {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    m_delegate = std::move(delegate);
}

void Application::post(const char* name) {
    foundation::NotificationCenter::defaultCenter().post(name);
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const foundation::Value& launchOptions) {
    // Launch works only from NotRunning, so only once until reset; any other call returns false
    // without calling the delegate.
    if (m_state != State::NotRunning) return false;
    if (delegate) m_delegate = std::move(delegate);
    m_state = State::Inactive;
    // Keep the delegate alive across its own calls even if it replaces itself.
    auto d = m_delegate;
    // With no delegate, launching counts as a success.
    bool result = d ? d->didFinishLaunching(launchOptions) : true;
    post(kApplicationDidFinishLaunching);
    // Launch ends Active: the delegate sees didFinishLaunching, then didBecomeActive.
    becomeActive();
    return result;
}

void Application::resignActive() {
    // Each transition checks its expected prior state, so calls out of order do nothing. For
    // example, enterBackground while Active is ignored until resignActive has run.
    if (m_state != State::Active) return;
    m_state = State::Inactive;
    if (auto d = m_delegate) d->willResignActive();
    post(kApplicationWillResignActive);
}

void Application::enterBackground() {
    if (m_state != State::Inactive) return;
    m_state = State::Background;
    startBackgroundClock();
    if (auto d = m_delegate) d->didEnterBackground();
    post(kApplicationDidEnterBackground);
    // The process may be ended from the background without another word: what changed is
    // written now rather than at the end of the turn.
    foundation::UserDefaults::synchronizeStandard();
}

void Application::enterForeground() {
    if (m_state != State::Background) return;
    m_state = State::Inactive;
    stopBackgroundClock();
    if (auto d = m_delegate) d->willEnterForeground();
    post(kApplicationWillEnterForeground);
}

void Application::becomeActive() {
    if (m_state != State::Inactive) return;
    m_state = State::Active;
    if (auto d = m_delegate) d->didBecomeActive();
    post(kApplicationDidBecomeActive);
}

void Application::terminate() {
    if (m_state == State::Terminated || m_state == State::NotRunning) return;
    // From Active both steps run; from Inactive only enterBackground does; from Background neither
    // does. The clock that enterBackground just started is stopped again, so no expiry fires after
    // termination.
    resignActive();
    enterBackground();
    stopBackgroundClock();
    m_state = State::Terminated;
    if (auto d = m_delegate) d->willTerminate();
    post(kApplicationWillTerminate);
    foundation::UserDefaults::synchronizeStandard();
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    // Identifiers start at 1 and only grow until reset.
    BackgroundTaskIdentifier id = m_nextTask++;
    m_tasks[id] = std::move(expirationHandler);
    // A task begun in the background runs on the clock that is already running; once that time
    // is up, a new task expires at once.
    if (m_state == State::Background && !m_expiryTimer) foundation::RunLoop::main().post([this] { expireBackgroundTasks(); });
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    m_tasks.erase(identifier);
}

double Application::backgroundTimeRemaining() const {
    // Outside the background, or with no clock running, the answer is a large 1e9.
    if (m_state != State::Background || m_backgroundSince < 0) return 1e9;
    double elapsed = foundation::RunLoop::main().now() - m_backgroundSince;
    // Clamped at zero: with the reset allowance of 180 s, 200 s in the background gives 0.
    return std::max(0.0, m_backgroundTimeAllowed - elapsed);
}

void Application::startBackgroundClock() {
    // The earlier timer is invalidated, so only one expiry is pending at a time.
    if (m_expiryTimer) m_expiryTimer->invalidate();
    m_backgroundSince = foundation::RunLoop::main().now();
    m_expiryTimer = foundation::RunLoop::main().after(m_backgroundTimeAllowed, [this] { expireBackgroundTasks(); });
}

void Application::stopBackgroundClock() {
    if (m_expiryTimer) m_expiryTimer->invalidate();
    m_expiryTimer.reset();
    m_backgroundSince = -1;
}

void Application::expireBackgroundTasks() {
    // Cleared first, so from now on beginBackgroundTask in the background expires new tasks right
    // away.
    m_expiryTimer.reset();
    // Handlers may end their own tasks (or others); run each open one once.
    std::vector<BackgroundTaskIdentifier> ids;
    // The identifiers are collected first because handlers may erase map entries while the loop
    // runs.
    for (auto& [id, handler] : m_tasks) ids.push_back(id);
    for (auto id : ids) {
        auto it = m_tasks.find(id);
        if (it == m_tasks.end()) continue;
        // A copy, so the handler survives if it ends its own task and the map entry is destroyed.
        auto handler = it->second;
        if (handler) handler();
        // A nonzero erase count means the handler left its task open.
        if (m_tasks.erase(id))
            foundation::log("application: background task " + std::to_string(id) +
                            " was not ended by its expiry handler; ended for it");
    }
}

void Application::registerURLHandler(const std::string& scheme, URLHandler handler) {
    m_urlHandlers[scheme] = std::move(handler);
}

void Application::unregisterURLHandler(const std::string& scheme) {
    m_urlHandlers.erase(scheme);
}

namespace {
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}
}  // namespace

bool Application::canOpenURL(const std::string& url) const {
    // URL schemes are lowercased before lookup, but registered schemes are matched exactly as
    // given.
    return m_urlHandlers.count(schemeOf(url)) > 0;
}

bool Application::openURL(const std::string& url) {
    // Every URL is recorded, even one that no handler takes.
    m_openedURLs.push_back(url);
    auto it = m_urlHandlers.find(schemeOf(url));
    if (it == m_urlHandlers.end()) return false;
    // A copy, so the handler may unregister itself while running.
    auto handler = it->second;
    return handler ? handler(url) : false;
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication,
                                const foundation::Value& annotation) {
    auto d = m_delegate;
    return d ? d->openURL(url, sourceApplication, annotation) : false;
}

void Application::deliverDeviceToken(const foundation::Bytes& token) {
    if (auto d = m_delegate) d->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void Application::deliverRemoteNotification(const foundation::Value& userInfo) {
    if (auto d = m_delegate) d->didReceiveRemoteNotification(userInfo);
}

void Application::reset() {
    stopBackgroundClock();
    m_delegate.reset();
    m_keyWindow.reset();
    m_state = State::NotRunning;
    m_tasks.clear();
    m_nextTask = 1;
    m_backgroundTimeAllowed = 180;
    m_urlHandlers.clear();
    m_openedURLs.clear();
    m_networkIndicator = false;
    m_idleTimerDisabled = false;
    // A running animation's completion may hold the controllers whose views hold the animation;
    // ended here, it lets the released window take them along instead of keeping them in a loop.
    detail::resetAnimations();
}

}  // namespace ui
