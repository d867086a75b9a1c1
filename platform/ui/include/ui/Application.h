#pragma once
// The shared application: its delegate, the life-cycle calls in the platform's order with their
// notifications, background tasks with expiry handlers, URLs opened to and from other apps, and
// the network activity indicator. The host (or a test) drives the life cycle:
//   launch            -> didFinishLaunching, then became active
//   resignActive      -> willResignActive             (leaving for the home screen begins here)
//   enterBackground   -> didEnterBackground           (background tasks' clock starts)
//   enterForeground   -> willEnterForeground
//   becomeActive      -> didBecomeActive
//   terminate         -> willTerminate                (after resigning and entering the background)
// For each step the delegate is called first, then the notification is posted through
// foundation::NotificationCenter::defaultCenter().
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "foundation/Value.h"

namespace ui {

class Window;

// Notification names.
inline constexpr const char* kApplicationDidFinishLaunching = "ui.application.didFinishLaunching";
inline constexpr const char* kApplicationWillResignActive = "ui.application.willResignActive";
inline constexpr const char* kApplicationDidEnterBackground = "ui.application.didEnterBackground";
inline constexpr const char* kApplicationWillEnterForeground = "ui.application.willEnterForeground";
inline constexpr const char* kApplicationDidBecomeActive = "ui.application.didBecomeActive";
inline constexpr const char* kApplicationWillTerminate = "ui.application.willTerminate";

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(const foundation::Value& launchOptions) { return true; }
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    virtual void willTerminate() {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const foundation::Bytes& deviceToken) {}
    virtual void didReceiveRemoteNotification(const foundation::Value& userInfo) {}
    // Another app opened this one with a URL; true when it was handled.
    virtual bool openURL(const std::string& url, const std::string& sourceApplication,
                         const foundation::Value& annotation) {
        return false;
    }
};

using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

class Application {
public:
    enum class State { NotRunning, Active, Inactive, Background, Terminated };

    static Application& shared();

    // The delegate lives as long as the application (or until reset).
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    template <class T>
    std::shared_ptr<T> delegateAs() const {
        return std::dynamic_pointer_cast<T>(m_delegate);
    }

    State applicationState() const { return m_state; }
    // The window made key last (Window::makeKeyAndVisible sets it).
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { m_keyWindow = window; }

    // Life cycle; each call does nothing when the application is not in the state it leaves.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const foundation::Value& launchOptions = {});
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    // Resigns and enters the background first when needed.
    void terminate();
    // The home-screen round trip in one call each.
    void moveToBackground() { resignActive(); enterBackground(); }
    void returnToForeground() { enterForeground(); becomeActive(); }

    // Background tasks. The expiry handler runs on the main loop when the background time runs
    // out (backgroundTimeAllowed seconds after entering the background) and the task is still
    // open; a handler that does not end its task gets it ended for it, with a log line.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t openBackgroundTaskCount() const { return m_tasks.size(); }
    bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const { return m_tasks.count(identifier) > 0; }
    double backgroundTimeAllowed() const { return m_backgroundTimeAllowed; }
    void setBackgroundTimeAllowed(double seconds) { m_backgroundTimeAllowed = seconds; }
    double backgroundTimeRemaining() const;

    // Opening URLs in other apps: a handler per scheme stands in for the app that owns it
    // (companion apps, the store, the message composer). True when a handler took the URL.
    using URLHandler = std::function<bool(const std::string& url)>;
    void registerURLHandler(const std::string& scheme, URLHandler handler);
    void unregisterURLHandler(const std::string& scheme);
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    // Every URL passed to openURL, handled or not, oldest first (tests).
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    // Another app opens this one: the delegate's openURL, on the main loop's current turn.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication,
                       const foundation::Value& annotation = {});

    // Remote notifications, handed on to the delegate.
    void deliverDeviceToken(const foundation::Bytes& token);
    void deliverRemoteNotification(const foundation::Value& userInfo);

    bool isNetworkActivityIndicatorVisible() const { return m_networkIndicator; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkIndicator = visible; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    // Back to a fresh, not running application: no delegate, window, tasks, handlers or running
    // animations (their completions are dropped). At the end of a run and between tests.
    void reset();

private:
    Application() = default;
    void post(const char* name);
    void startBackgroundClock();
    void stopBackgroundClock();
    void expireBackgroundTasks();

    std::shared_ptr<ApplicationDelegate> m_delegate;
    std::weak_ptr<Window> m_keyWindow;
    State m_state = State::NotRunning;
    std::map<BackgroundTaskIdentifier, std::function<void()>> m_tasks;
    BackgroundTaskIdentifier m_nextTask = 1;
    double m_backgroundTimeAllowed = 180;
    double m_backgroundSince = -1;
    std::shared_ptr<foundation::Timer> m_expiryTimer;
    std::map<std::string, URLHandler> m_urlHandlers;
    std::vector<std::string> m_openedURLs;
    bool m_networkIndicator = false;
    bool m_idleTimerDisabled = false;
};

}  // namespace ui
