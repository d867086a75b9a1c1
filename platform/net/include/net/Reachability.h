#pragma once
// The network-reachability monitor: is there a route to the puzzle server's host, and over
// which kind of link. A thread of its own watches the kernel's route and link changes; each
// report reaches the state on the main loop, asynchronously, the first one shortly after
// monitoring starts and then at every change. Until that first report the state is unknown,
// which counts as unreachable.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace net {

enum class NetworkStatus { Unknown, NotReachable, ReachableViaWWAN, ReachableViaWiFi };

const char* networkStatusName(NetworkStatus status);

class ReachabilityMonitor {
public:
    using Handler = std::function<void(NetworkStatus)>;

    // The monitor the game's server client uses.
    static ReachabilityMonitor& shared();

    ReachabilityMonitor();
    ~ReachabilityMonitor();  // stops and joins the watching thread
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    // The host whose route is watched (a name or an address); empty watches the default
    // route. Takes effect at the next check.
    void setHost(std::string host);
    std::string host() const;

    void startMonitoring();
    void stopMonitoring();  // the last reported state stays
    bool isMonitoring() const;

    // Main thread.
    NetworkStatus status() const;
    bool isReachable() const;
    bool isReachableViaWiFi() const { return status() == NetworkStatus::ReachableViaWiFi; }
    bool isReachableViaWWAN() const { return status() == NetworkStatus::ReachableViaWWAN; }
    // Called on the main thread after each report that changes the state.
    void setStatusChangeHandler(Handler handler);

    // A state imposed from outside (the desktop host's network key, tests): reported at once,
    // on the calling (main) thread, and kept until cleared; measured reports are held back
    // meanwhile. Clearing reports the last measured state (unknown when there was none).
    void setForcedStatus(std::optional<NetworkStatus> status);
    std::optional<NetworkStatus> forcedStatus() const;

    // Forgets every report: the state becomes unknown again (tests).
    void reset();

    // One measurement, made on the calling thread (the watcher calls it; tests may too).
    static NetworkStatus measure(const std::string& host);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace net
