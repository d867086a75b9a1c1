/*
 * Tests for net::ReachabilityMonitor against the loopback host. A fresh monitor starts at Unknown,
 * which counts as unreachable, until a measured status arrives through the main loop. A forced
 * status overrides measurements until it is cleared, and reset() returns the status to Unknown.
 * The fixture records every status the handler receives and notes any call made off the main
 * thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "net/Reachability.h"
#include "support/TestEnvironment.h"

using net::NetworkStatus;

namespace {

// Each test gets a fresh monitor, so the order of entries in reports is the order in which reports
// arrived.
class ReachabilityTest : public testsupport::EnvironmentTest {
protected:
    net::ReachabilityMonitor monitor;
    std::vector<NetworkStatus> reports;
    bool offMainThread = false;

    void SetUp() override {
        monitor.setHost("127.0.0.1");
        monitor.setStatusChangeHandler([this](NetworkStatus s) {
            reports.push_back(s);
            // Once set, the flag stays true, so a single report delivered off the main thread
            // fails the test.
            if (!foundation::RunLoop::main().isMainThread()) offMainThread = true;
        });
    }
};

TEST_F(ReachabilityTest, UnknownCountsAsUnreachableUntilTheFirstReportReachesTheMainLoop) {
    monitor.startMonitoring();
    EXPECT_EQ(monitor.status(), NetworkStatus::Unknown);
    EXPECT_FALSE(monitor.isReachable());
    // The watcher has measured by now, but its report waits for the main loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Sleeping without pumping the main loop shows that the watcher's measurement alone does not
    // change the status.
    EXPECT_FALSE(monitor.isReachable());

    ASSERT_TRUE(nettest::pumpUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<NetworkStatus>{NetworkStatus::ReachableViaWiFi});
    EXPECT_TRUE(monitor.isReachable());
    EXPECT_TRUE(monitor.isReachableViaWiFi());
    EXPECT_FALSE(offMainThread);
    nettest::pumpFor(0.1);
    // A further measurement with the same result adds no report.
    EXPECT_EQ(reports.size(), 1u);  // no change, no second report
}

TEST_F(ReachabilityTest, AForcedStateIsReportedAtOnceAndHoldsBackMeasurements) {
    monitor.setForcedStatus(NetworkStatus::NotReachable);
    // A forced status is reported at once, without pumping.
    EXPECT_EQ(reports, std::vector<NetworkStatus>{NetworkStatus::NotReachable});
    monitor.startMonitoring();
    nettest::pumpFor(0.3);
    EXPECT_FALSE(monitor.isReachable());
    EXPECT_EQ(reports.size(), 1u);

    monitor.setForcedStatus(NetworkStatus::ReachableViaWWAN);
    EXPECT_TRUE(monitor.isReachableViaWWAN());
    // The WiFi status measured while the force was on is reported now, which makes the third
    // entry.
    monitor.setForcedStatus(std::nullopt);  // back to what was measured meanwhile
    EXPECT_EQ(reports, (std::vector<NetworkStatus>{NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN,
                                                   NetworkStatus::ReachableViaWiFi}));
}

TEST_F(ReachabilityTest, ResetForgetsTheStateUntilAFreshReport) {
    monitor.startMonitoring();
    ASSERT_TRUE(nettest::pumpUntil([&] { return monitor.isReachable(); }));
    monitor.reset();
    EXPECT_EQ(monitor.status(), NetworkStatus::Unknown);
    ASSERT_TRUE(nettest::pumpUntil([&] { return monitor.isReachable(); }));
    monitor.stopMonitoring();
    // stopMonitoring keeps the last reported status instead of resetting it.
    EXPECT_TRUE(monitor.isReachable());  // the last report stays
}

TEST(ReachabilityMeasure, LoopbackHostsAreReachableWhileTheLoopbackInterfaceIsUp) {
    EXPECT_EQ(net::ReachabilityMonitor::measure("127.0.0.1"), NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(net::ReachabilityMonitor::measure("localhost"), NetworkStatus::ReachableViaWiFi);
}

}  // namespace
