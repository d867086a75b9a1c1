/*
 * Decides, without sending traffic, whether a host can be reached and over which kind of link.
 * Loopback hosts depend on the lo interface being up. Address literals, or a fixed pair of
 * fallback addresses, are checked by asking the kernel for a route through a connected UDP socket,
 * and the interface owning the chosen local address is classed from sysfs. ReachabilityMonitor
 * runs measure() on a watcher thread that an eventfd, netlink route/link/address events or a
 * 5-second timeout wakes, and posts changes to the main run loop. Only State's mutex-guarded
 * fields are shared with the watcher; reported, forced, handler and generation belong to the main
 * thread.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/RunLoop.h"

namespace net {

// Any value outside the four named cases falls out of the switch and also gives "unknown".
const char* networkStatusName(NetworkStatus status) {
    switch (status) {
    case NetworkStatus::Unknown: return "unknown";
    case NetworkStatus::NotReachable: return "not reachable";
    case NetworkStatus::ReachableViaWWAN: return "cellular";
    case NetworkStatus::ReachableViaWiFi: return "wifi";
    }
    return "unknown";
}

namespace {

// Owns one file descriptor and closes it on destruction or reset(); copying is deleted so the
// descriptor is closed only once.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Reads the interface flags with SIOCGIFFLAGS on a throwaway datagram socket, and a failed socket
// or ioctl counts as down. The name is copied to at most IFNAMSIZ - 1 bytes, so the zeroed request
// stays NUL-terminated.
bool interfaceUp(const char* name) {
    Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(sock.get(), SIOCGIFFLAGS, &request) != 0) return false;
    return (request.ifr_flags & IFF_UP) != 0;
}

// A wireless or phy80211 entry in sysfs marks the interface as non-cellular at once. Otherwise a
// DEVTYPE=wwan line in its uevent file, or a name starting with wwan or ppp, marks it cellular. A
// missing uevent file just yields no lines.
bool isCellular(const std::string& interfaceName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path("/sys/class/net") / interfaceName;
    if (fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec)) return false;
    std::ifstream uevent(dir / "uevent");
    std::string line;
    while (std::getline(uevent, line))
        if (line == "DEVTYPE=wwan") return true;
    return interfaceName.rfind("wwan", 0) == 0 || interfaceName.rfind("ppp", 0) == 0;
}

// The interface that owns a local address.
std::string interfaceFor(const sockaddr* local) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string name;
    // Only entries of the local address's family are compared. The first match wins, and an empty
    // result means either that none matched or that getifaddrs failed.
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != local->sa_family) continue;
        if (local->sa_family == AF_INET) {
            auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            auto* b = reinterpret_cast<const sockaddr_in*>(local);
            if (a->sin_addr.s_addr == b->sin_addr.s_addr) name = it->ifa_name;
        } else if (local->sa_family == AF_INET6) {
            auto* a = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            auto* b = reinterpret_cast<const sockaddr_in6*>(local);
            if (std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0) name = it->ifa_name;
        }
        if (!name.empty()) break;
    }
    ::freeifaddrs(list);
    return name;
}

// Asks the kernel for a route by connecting a UDP socket: no packet is sent.
NetworkStatus routeTo(const sockaddr* address, socklen_t length) {
    Fd sock(::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return NetworkStatus::NotReachable;
    // connect() fails when the kernel has no route for the address, and that failure is reported
    // as not reachable.
    if (::connect(sock.get(), address, length) != 0) return NetworkStatus::NotReachable;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    // There is a route but no readable local address, so the link type cannot be told and WiFi is
    // reported.
    if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return NetworkStatus::ReachableViaWiFi;
    const std::string name = interfaceFor(reinterpret_cast<const sockaddr*>(&local));
    // An address whose owning interface is not found is also reported as WiFi.
    return !name.empty() && isCellular(name) ? NetworkStatus::ReachableViaWWAN : NetworkStatus::ReachableViaWiFi;
}

// IPv4 is tried first, then IPv6. Text that parses as neither is reported as not reachable.
NetworkStatus routeToAddress(const std::string& text) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(80);
    if (::inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1)
        return routeTo(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(80);
    if (::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1)
        return routeTo(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
    return NetworkStatus::NotReachable;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool isAddressLiteral(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

NetworkStatus ReachabilityMonitor::measure(const std::string& host) {
    // A loopback host is reported as WiFi whenever lo is up; no route lookup is made for it.
    if (!host.empty() && isLoopback(host))
        return interfaceUp("lo") ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
    if (!host.empty() && isAddressLiteral(host)) return routeToAddress(host);
    // A host name (or none): resolving it could block on DNS, so ask for a route to the
    // internet at large, as a default-route watcher does. Documentation addresses stand in
    // for "anywhere".
    NetworkStatus status = routeToAddress("198.51.100.1");
    if (status == NetworkStatus::NotReachable) status = routeToAddress("2001:db8::1");
    return status;
}

// The monitor holds State through a shared_ptr, and posted main-loop tasks get only a weak
// reference. The watcher thread uses a raw pointer, which stays valid because the destructor joins
// the thread through stopMonitoring() before m_state is released.
struct ReachabilityMonitor::State {
    mutable std::mutex mutex;
    std::string host;  // guarded
    bool recheck = false;  // guarded: the watcher reports even without a change
    bool stopping = false;  // guarded

    std::thread watcher;
    // wake() writes to this eventfd to cut the watcher's poll short. It is -1 while not
    // monitoring, and wake() then does nothing.
    int wakeFd = -1;

    // Main thread.
    NetworkStatus reported = NetworkStatus::Unknown;
    std::optional<NetworkStatus> forced;
    Handler handler;
    // reset() bumps this counter, and any posted result carrying an older value is ignored on the
    // main thread.
    std::uint64_t generation = 0;
    // This is the copy the watcher stamps on each posted result. It is atomic because reset()
    // writes it from the main thread while the watcher is running.
    std::atomic<std::uint64_t> watcherGeneration{0};

    // The write result is ignored; a lost wake is still covered by the watcher's 5-second poll
    // timeout.
    void wake() {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
        }
    }
};

ReachabilityMonitor& ReachabilityMonitor::shared() {
    static ReachabilityMonitor monitor;
    return monitor;
}

ReachabilityMonitor::ReachabilityMonitor() : m_state(std::make_shared<State>()) {
    foundation::RunLoop::main();  // outlives this monitor
}

ReachabilityMonitor::~ReachabilityMonitor() { stopMonitoring(); }

void ReachabilityMonitor::setHost(std::string host) {
    {
        std::lock_guard lock(m_state->mutex);
        // An unchanged host returns without waking the watcher, so no extra measurement is made.
        if (m_state->host == host) return;
        m_state->host = std::move(host);
    }
    m_state->wake();
}

std::string ReachabilityMonitor::host() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->host;
}

bool ReachabilityMonitor::isMonitoring() const { return m_state->watcher.joinable(); }

// A call while the watcher runs does nothing. stopping is cleared under the lock before the thread
// starts, so a restart after stopMonitoring() does not exit at once.
void ReachabilityMonitor::startMonitoring() {
    if (m_state->watcher.joinable()) return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = false;
    }
    m_state->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const std::uint64_t generation = m_state->generation;
    // The watcher reads this atomic copy rather than generation, which only the main thread
    // touches.
    m_state->watcherGeneration = generation;
    std::weak_ptr<State> weak = m_state;
    m_state->watcher = std::thread([state = m_state.get(), weak] {
        // Route, address and link changes wake the watcher; without netlink it looks again
        // every few seconds.
        Fd netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
        if (netlink.get() >= 0) {
            sockaddr_nl address{};
            address.nl_family = AF_NETLINK;
            address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                                RTMGRP_IPV6_ROUTE;
            // If binding to the route, link and address groups fails, the socket is closed and the
            // loop relies on the timeout alone.
            if (::bind(netlink.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) netlink.reset();
        }
        std::optional<NetworkStatus> last;
        for (;;) {
            std::string host;
            bool force = false;
            {
                std::lock_guard lock(state->mutex);
                // This is checked at the top of each pass, so stopMonitoring() takes effect after
                // at most one more measurement.
                if (state->stopping) return;
                host = state->host;
                force = state->recheck;
                state->recheck = false;
            }
            const NetworkStatus status = measure(host);
            // The first measurement is always posted; later ones are posted only on a change, or
            // when reset() has asked for a recheck.
            if (!last || *last != status || force) {
                last = status;
                const std::uint64_t generation = state->watcherGeneration.load();
                foundation::RunLoop::main().post(weak, [status, generation](auto& self) {
                    // Results measured before the latest reset() are dropped here.
                    if (self.generation != generation) return;
                    // While a status is forced, the measurement is only recorded.
                    // setForcedStatus() calls the handler if the measured value differs once the
                    // override is lifted.
                    if (self.forced) {
                        self.reported = status;
                        return;
                    }
                    // A repeated equal result does not call the handler a second time.
                    if (self.reported == status) return;
                    self.reported = status;
                    if (self.handler) {
                        auto handler = self.handler;  // the handler may replace itself
                        handler(status);
                    }
                });
            }
            // Slot 1 holds -1 when there is no netlink socket, but count then limits poll to the
            // eventfd alone.
            pollfd fds[2] = {{state->wakeFd, POLLIN, 0}, {netlink.get(), POLLIN, 0}};
            const int count = netlink.get() >= 0 ? 2 : 1;
            // Waits up to 5000 ms. A timeout or an error simply loops back to measure again.
            if (::poll(fds, count, 5000) > 0) {
                char buffer[8192];
                std::uint64_t value = 0;
                // Reading resets the eventfd counter, so the next poll blocks again.
                if (fds[0].revents & POLLIN) [[maybe_unused]] auto n = ::read(state->wakeFd, &value, sizeof value);
                // Netlink messages are drained, not parsed: any event only triggers a fresh
                // measurement. The socket is nonblocking, so recv returns -1 once it is empty and
                // the loop ends.
                if (count == 2 && (fds[1].revents & POLLIN))
                    while (::recv(netlink.get(), buffer, sizeof buffer, 0) > 0) {
                    }
            }
        }
    });
}

// Sets stopping, wakes the watcher out of poll and joins it before closing the eventfd, so the
// thread is never left polling a closed descriptor.
void ReachabilityMonitor::stopMonitoring() {
    if (!m_state->watcher.joinable()) return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake();
    m_state->watcher.join();
    ::close(m_state->wakeFd);
    m_state->wakeFd = -1;
}

NetworkStatus ReachabilityMonitor::status() const {
    // A forced status hides the measured one until the override is cleared.
    return m_state->forced ? *m_state->forced : m_state->reported;
}

bool ReachabilityMonitor::isReachable() const {
    const NetworkStatus s = status();
    return s == NetworkStatus::ReachableViaWiFi || s == NetworkStatus::ReachableViaWWAN;
}

void ReachabilityMonitor::setStatusChangeHandler(Handler handler) { m_state->handler = std::move(handler); }

// Compares the effective status before and after the change and calls the handler only when it
// differs. For example, forcing NotReachable while WiFi is reported calls it once with
// NotReachable, while forcing the value already reported calls nothing.
void ReachabilityMonitor::setForcedStatus(std::optional<NetworkStatus> forced) {
    const NetworkStatus before = status();
    m_state->forced = forced;
    const NetworkStatus after = status();
    if (before != after && m_state->handler) {
        auto handler = m_state->handler;
        handler(after);
    }
}

std::optional<NetworkStatus> ReachabilityMonitor::forcedStatus() const { return m_state->forced; }

// Clears the override and the reported value and invalidates results already posted. The recheck
// flag makes the watcher post its next measurement even if it equals its last one, so the handler
// hears the current status again.
void ReachabilityMonitor::reset() {
    m_state->forced.reset();
    m_state->reported = NetworkStatus::Unknown;
    ++m_state->generation;
    m_state->watcherGeneration = m_state->generation;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->recheck = true;
    }
    m_state->wake();
}

}  // namespace net
